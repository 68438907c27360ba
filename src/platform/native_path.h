#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace qhkj::platform {

// C libraries take file names as char strings: on Linux those are the path's own bytes, on Windows
// a narrow name would go through the ANSI code page and lose every character outside it. These two
// are the only way a path reaches such an interface.

// Opens a file like std::fopen (mode "rb", "wb", ...); null with errno set when it cannot.
std::FILE* openFile(const std::filesystem::path& file, const char* mode);

// The path as the name that SQLite (sqlite3_open_v2), libxml2 and libxlsxwriter take: its bytes
// unchanged on Linux, UTF-8 on Windows.
std::string pathForLibrary(const std::filesystem::path& file);

// A path from UTF-8 text (registry values, list files, the suite's own names). A path made from a
// plain std::string on Windows would take the bytes as single characters.
inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Whether a folder may be entered and searched (its execute permission on Linux); false with errno
// set when not.
bool folderIsSearchable(const std::filesystem::path& folder);

} // namespace qhkj::platform
