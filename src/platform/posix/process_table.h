#pragma once

#include <string>

namespace qhkj::platform {

// Image name of a process as the tool knows it: the file name of its executable, or, for a
// program run by the wine loader (executable named "wine..."), the last part of its argv[0]
// ("C:\Program Files\X\app.exe" gives "app.exe").
std::string imageNameOf(const std::string& exePath, const std::string& argv0);

// True when /proc lists a process whose image name equals imageName exactly. Processes whose
// entries cannot be read (other users', kernel threads, ones that just ended) are skipped.
bool isImageRunning(const std::string& imageName);

} // namespace qhkj::platform
