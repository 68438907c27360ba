#include "platform/native_path.h"

#include <cerrno>
#include <cstring>

namespace qhkj::platform {

std::FILE* openFile(const std::filesystem::path& file, const char* mode) {
    // The mode is plain ASCII ("rb", "wb+"), so widening it byte by byte is exact.
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return ::_wfopen(file.c_str(), wideMode.c_str());
}

std::string pathForLibrary(const std::filesystem::path& file) {
    const std::u8string utf8 = file.u8string();
    return std::string(utf8.begin(), utf8.end());
}

bool folderIsSearchable(const std::filesystem::path& folder) {
    // Windows has no search permission apart from reading the folder.
    std::error_code ec;
    std::filesystem::directory_iterator probe(folder, ec);
    if (ec) errno = ec.value();
    return !ec;
}

} // namespace qhkj::platform
