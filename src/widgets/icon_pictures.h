#pragma once

#include "platform/platform.h"

#include <filesystem>
#include <vector>

namespace qhkj::widgets {

// Every square picture of an icon file (an .ico holds one per size), in file order, as PNG;
// pictures Qt cannot read are left out. This is the IconReader the window program gives the platform.
std::vector<platform::IconPicture> readIconPictures(const std::filesystem::path& iconFile);

} // namespace qhkj::widgets
