#include "platform/posix/posix_platform.h"
