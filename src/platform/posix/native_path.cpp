/*
 * Hands paths to C calls and libraries as their own bytes: on POSIX the native form needs no
 * conversion of encoding.
 */
#include "platform/native_path.h"

#include <unistd.h>

namespace qhkj::platform {

std::FILE* openFile(const std::filesystem::path& file, const char* mode) {
    return std::fopen(file.c_str(), mode);
}

std::string pathForLibrary(const std::filesystem::path& file) {
    return file.native();
}

bool folderIsSearchable(const std::filesystem::path& folder) {
    return ::access(folder.c_str(), X_OK) == 0;
}

} // namespace qhkj::platform
