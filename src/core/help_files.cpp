/*
 * Uses the error_code form of remove, so a failure on the first file still lets the second go.
 */
#include "core/help_files.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::core {

void deleteHelpFiles(const platform::Platform& platform) {
    std::error_code ec;
    fs::remove(platform.programDir() / fs::path(kManualHelpFile), ec);
    fs::remove(platform.programDir() / fs::path(kSystemHelpFile), ec);
}

} // namespace qhkj::core
