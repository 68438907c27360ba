/*
 * Opens folders and starts system tools by filling a shell request and handing it to the platform;
 * the result of the start is ignored, and no state is kept between calls.
 */
#include "maintenance/machine_info.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::maintenance {

namespace {

constexpr ConsoleButton kConsoles[] = {
    {"RzBitBtn1", "计算机管理", "compmgmt.msc"}, {"RzBitBtn2", "设备管理器", "devmgmt.msc"},
    {"RzBitBtn3", "服务管理器", "services.msc"}, {"RzBitBtn4", "事件查看器", "eventvwr.msc"},
    {"RzBitBtn5", "注册表管理", "regedit"},
};

} // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const ConsoleButton> consoleButtons() {
    return kConsoles;
}

MachineInfo::MachineInfo(core::Services services) : m_services(services) {}

void MachineInfo::openFolder(const std::string& pathText) {
    // With ec, a path that cannot be examined counts as no folder instead of throwing.
    std::error_code ec;
    if (pathText.empty() || !fs::is_directory(pathText, ec)) return;
    platform::ShellRequest request;
    request.verb = "open";
    request.file = "Explorer.exe";
    // Switch and path form one argument: "C:\Kit" becomes "/n,C:\Kit".
    request.arguments = {"/n," + pathText};
    // A file manager that cannot be started is not reported.
    m_services.platform.shellStart(request);
}

void MachineInfo::showSystemInformation() {
    platform::ShellRequest request;
    request.verb = "open";
    request.file = "msinfo32";
    m_services.platform.shellStart(request);
}

void MachineInfo::startConsole(const ConsoleButton& button) {
    platform::ShellRequest request;
    request.verb = "";
    request.file = std::string(button.program);
    m_services.platform.shellStart(request);
}

} // namespace qhkj::maintenance
