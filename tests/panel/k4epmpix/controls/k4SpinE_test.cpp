#include "tests/panel/k4epmpix/controls/ControlsFixture.h"
