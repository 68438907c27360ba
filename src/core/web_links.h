#pragma once

#include "platform/platform.h"

#include <span>
#include <string>
#include <string_view>

namespace qhkj::core {

// A web page of the maker that a link label opens. The address is a setting: the value
// under HKEY_CURRENT_USER\Software\QHKJ\Links named after the link, else the default.
struct WebLink {
    std::string_view id;
    std::string_view caption;
    std::string_view defaultAddress;
};

inline constexpr std::string_view kLinksKey = "\\Software\\QHKJ\\Links";

std::span<const WebLink> downloadLinks();
const WebLink& webLink(std::string_view id);

// The configured address; the default when none is set or the store cannot be read.
std::string linkAddress(platform::Platform& platform, const WebLink& link);
// Opens the address in the browser; false when nothing could be started.
bool openLink(platform::Platform& platform, const WebLink& link);

} // namespace qhkj::core
