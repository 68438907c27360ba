#pragma once

#include "platform/platform.h"

#include <memory>

namespace qhkj::platform::win32 {

// In the background, asks the Configuration Manager to eject the USB mass-storage device behind
// every drive letter on the USB bus. The handle's wait() answers 0 when every such device was
// ejected (or there was none), 1 when one refused. Never null: finding the drives cannot fail.
std::unique_ptr<ChildProcess> startUsbEject();

} // namespace qhkj::platform::win32
