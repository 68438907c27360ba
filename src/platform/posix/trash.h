#pragma once

#include <chrono>
#include <filesystem>

namespace qhkj::platform {

// Moves a file or folder into a freedesktop.org trash folder (trashDir/files) and writes its
// trashinfo record (trashDir/info), so that file managers can restore it. A name already in the
// trash gets a numbered suffix. False when nothing was moved; the record is then removed again.
bool moveToXdgTrash(const std::filesystem::path& path, const std::filesystem::path& trashDir,
                    std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

} // namespace qhkj::platform
