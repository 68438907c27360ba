#include "analysis/driver_rig.h"
#include "support/shared.h"
