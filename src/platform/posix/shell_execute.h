#pragma once

#include "platform/platform.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>

namespace qhkj::platform {

// Spawn attributes that start a program from a clean signal state, whatever this thread blocks
// or this program ignores. The caller destroys them with posix_spawnattr_destroy.
void initCleanSpawnAttributes(posix_spawnattr_t& attributes);

// Starts program with the given argument vector (argv[0] included), in workingDir unless it is
// empty. Arguments go to the program as they are; no shell sees them. Null when the program
// could not be started, including when it could not be executed or the folder is missing.
// quiet sends the program's standard output and error to /dev/null.
std::unique_ptr<ChildProcess> spawnProcess(const std::filesystem::path& program, const std::vector<std::string>& argv,
                                           const std::filesystem::path& workingDir, bool quiet = false);

// Where programs are looked for by bare name: colon-separated folders, tried in order.
struct SearchPath {
    // Unset: the PATH of the environment at the time of each lookup.
    std::optional<std::string> folders;
};

// First executable file with this name in the folders of the search path; empty entries are ignored.
std::optional<std::filesystem::path> findInPath(const std::string& name, const SearchPath& searchPath = {});

// The first `count` bytes of a file (fewer when it is shorter; none when it cannot be read).
std::string leadingBytes(const std::filesystem::path& path, std::size_t count);

// True for "scheme:rest" with a scheme of two or more letters (so "C:\x" is not one).
bool isWebAddress(const std::string& text);

// Opens what the request names the way a desktop shell would:
// - a web address goes to xdg-open;
// - a "#!" script runs directly when executable, else through /bin/sh;
// - an ELF program runs directly;
// - an "MZ" program runs through wine, when wine is in the search path;
// - compiled help (.chm) opens in xchm or kchmviewer, the first found in the search path;
// - anything else (documents, folders, help without a viewer) goes to xdg-open, when it is there.
// A relative file is taken from the request's working folder (or the current one); a bare
// name that is not there is looked up in the search path. A Windows program's name starts a
// program of that name from the search path only when it is not Wine's stand-in, else the
// desktop's counterpart (windows_programs.h); the registry editor is never looked up, as the
// tool's registry is its own store, not Wine's. "runas" works as "open": there is no elevation
// to ask for. The show state is left to the program, as windows on Linux have no say in it at start.
std::unique_ptr<ChildProcess> shellExecuteRequest(const ShellRequest& request, const SearchPath& searchPath = {});

} // namespace qhkj::platform
