/*
 * Gives registry roots their display names and cuts key paths into parts.
 */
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

std::vector<std::string> splitKeyPath(const std::string& key) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // After the last part start is size() + 1, which ends the loop. "\A\\B" gives "A" and "B", and
    // an empty path gives no parts.
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string::npos) end = key.size();
        if (end > start) parts.push_back(key.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace qhkj::platform
