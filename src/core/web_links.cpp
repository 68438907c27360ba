/*
 * Holds the built-in table of links and opens one in two steps: linkAddress picks the address,
 * then openLink passes it to the shell. Each id is also the name of the registry value that
 * overrides its address, so renaming an id cuts it off from a setting stored under the old name.
 */
#include "core/web_links.h"

#include <array>
#include <stdexcept>

namespace qhkj::core {

namespace {

constexpr std::array<WebLink, 8> kDownloadLinks{{
    {"RzURL_2025", "下载2025计价软件", "https://www.qhkj.example/download/v2025"},
    {"RzURL_2020", "下载2020计价软件", "https://www.qhkj.example/download/v2020"},
    {"RzURL_2016", "下载2016计价软件", "https://www.qhkj.example/download/v2016"},
    {"RzURL_2012", "下载2012计价软件", "https://www.qhkj.example/download/ver2012"},
    {"RzURL_2008", "下载2008计价软件", "https://www.qhkj.example/download/ver2008"},
    {"RzURL_2004", "下载2004计价软件", "https://www.qhkj.example/download/ver2004"},
    {"RzURL_info", "下载造价信息数据文件", "https://www.qhkj.example/data/cost-information"},
    {"RzURL_index", "阅读造价指数", "https://www.qhkj.example/data/cost-index"},
}};

} // namespace

std::span<const WebLink> downloadLinks() {
    return kDownloadLinks;
}

const WebLink& webLink(std::string_view id) {
    for (const auto& l : kDownloadLinks)
        if (l.id == id) return l;
    throw std::out_of_range("unknown link " + std::string(id));
}

std::string linkAddress(platform::Platform& platform, const WebLink& link) {
    try {
        auto value = platform.registry().readString(platform::RegRoot::CurrentUser, std::string(kLinksKey),
                                                    std::string(link.id));
        // An empty value counts as not set, so blanking the setting brings the default back.
        if (value && !value->empty()) return *value;
    } catch (const platform::RegistryError&) {
        // An unreadable store falls back to the built-in address.
    }
    return std::string(link.defaultAddress);
}

// The address is looked up anew on each call, so a changed setting applies from the next opening.
bool openLink(platform::Platform& platform, const WebLink& link) {
    platform::ShellRequest request;
    request.file = linkAddress(platform, link);
    return platform.shellStart(request);
}

} // namespace qhkj::core
