/*
 * Tells whether a program with a given image name is running by walking /proc, where entries with
 * numeric names are processes. The exe link of each gives the executable's path, and imageNameOf
 * turns it, or argv[0] for wine, into the name to compare.
 */
#include "platform/posix/process_table.h"

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::platform {

namespace {

bool isPid(const char* name) {
    if (*name == '\0') return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

std::string lastPart(const std::string& path, const char* separators) {
    const std::size_t cut = path.find_last_of(separators);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Arguments in cmdline are separated by NUL bytes, so the read ends after argv[0]; an unreadable
// file gives an empty string.
std::string firstArgument(const fs::path& procEntry) {
    std::ifstream in(procEntry / "cmdline", std::ios::binary);
    std::string argv0;
    std::getline(in, argv0, '\0');
    return argv0;
}

} // namespace

std::string imageNameOf(const std::string& exePath, const std::string& argv0) {
    std::string exe = exePath;
    // Linux appends this to the exe link once the file is removed or replaced, so "/opt/app
    // (deleted)" still has to give "app".
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
    std::string name = lastPart(exe, "/");
    if (name.starts_with("wine")) return lastPart(argv0, "\\/");
    return name;
}

bool isImageRunning(const std::string& imageName) {
    // The deleter closes the folder on each way out, including the early return on a match.
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return false;
    while (const dirent* entry = ::readdir(proc.get())) {
        if (!isPid(entry->d_name)) continue;
        const fs::path procEntry = fs::path("/proc") / entry->d_name;
        std::error_code ec;
        const fs::path exe = fs::read_symlink(procEntry / "exe", ec);
        if (ec) continue;
        const std::string exeName = lastPart(exe.string(), "/");
        // Only wine programs need their command line; skip reading it for everything else.
        const bool wine = exeName.starts_with("wine");
        if (imageNameOf(exe.string(), wine ? firstArgument(procEntry) : std::string()) == imageName) return true;
    }
    return false;
}

} // namespace qhkj::platform
