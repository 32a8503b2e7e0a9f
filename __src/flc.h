// The online link to the bus driver: the module keeps a single one, constructed when the module is
// loaded (before the application object) and destroyed when it is unloaded.
#pragma once

class FLC {
public:
    FLC() = default;
    ~FLC() = default;
    FLC(const FLC&) = delete;
    FLC& operator=(const FLC&) = delete;
};

// The module's link object, defined beside the application object in the module's entry file.
extern FLC theFlc;
