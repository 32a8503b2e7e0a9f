// The online link to the bus driver. It has no work of its own until network detection arrives;
// the module already constructs and destroys its single object at load and unload.
#include "__src/flc.h"
