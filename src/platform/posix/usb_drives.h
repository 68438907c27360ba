#pragma once

#include "platform/platform.h"
#include "platform/posix/shell_execute.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qhkj::platform {

// A disk on the USB bus and its mounted devices (the disk itself, partitions, and what lies in
// them), deepest mount point first.
struct UsbDisk {
    std::string device; // "/dev/sdb"
    std::vector<std::string> mounted;
};

// The USB disks in the answer of `lsblk -J -p -o NAME,TRAN,RM,MOUNTPOINT,TYPE`, in its order.
// Empty when the text is not such an answer.
std::vector<UsbDisk> usbDisksFromLsblk(std::string_view json);

// Lists the block devices with lsblk and then, in the background, runs `udisksctl unmount` on
// every mounted device of each USB disk and `udisksctl power-off` on the disk once all of them
// were unmounted. Both programs come from the search path. Null when either is missing or lsblk
// could not be started. The handle's wait() answers 0 when every disk was powered off, else 1.
std::unique_ptr<ChildProcess> ejectUsbDisks(const SearchPath& searchPath = {});

} // namespace qhkj::platform
