#pragma once

#include "platform/platform.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qhkj::platform {

// File name of the lock file that stands for a named mutex: "qhkj-<FNV-1a 64 of the name>.lock".
std::string lockFileName(const std::string& mutexName);

// A named mutex made of an advisory flock on a file in lockDir. Another open of the same file,
// in this process or another, counts as another holder; the kernel drops the lock when the
// holder's process ends. The file is left in place so that every holder locks the same inode.
// A missing lockDir is created, readable by the user alone.
// When the lock file cannot be opened at all, the mutex reports that nobody held it.
std::unique_ptr<NamedMutex> createFlockMutex(const std::filesystem::path& lockDir, const std::string& mutexName);

} // namespace qhkj::platform
