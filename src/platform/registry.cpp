#include "platform/registry.h"

namespace qhkj::platform {

const char* regRootName(RegRoot root) {
    switch (root) {
    case RegRoot::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case RegRoot::CurrentUser:
        return "HKEY_CURRENT_USER";
    case RegRoot::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    }
    return "HKEY_UNKNOWN";
}

} // namespace qhkj::platform
