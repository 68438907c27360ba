/*
 * Serves the help document, the message boxes about the program, its release notes and its two web
 * pages. help() unpacks the embedded help to helpPath() and passes that path to the launcher given
 * at construction, and helpClosed() removes the help files again, so it has to come after the
 * viewer has ended. The message boxes go through the prompts service and the pages through
 * core::openLink. No state is kept here besides the services and the launcher.
 */
#include "shell/help_about.h"

#include "core/titles.h"

#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::shell {

namespace {

// Newest first; the first version line has no blank before its date, as it always had.
constexpr std::string_view kReleaseNotes = R"(V2.9(2025.12.01)
1. 适配V2025计价软件，安装路径检测、运行检测和卸载均增加V2025版本。
2. 功能(12)——解析报告增加“第N页，共M页”页码，导出PDF时保留书签。
3. 功能(11)——切换默认打印机增加“备选方案”，可安装其他PDF虚拟打印机。
4. 修正非中文系统下部分提示文字显示为乱码的问题。

V2.8 (2025.03.18)
1. 功能(12)——增加“文本阅读”，可直接查看询标文件的原始内容。
2. 功能(12)——结构检查发现的问题集中列出，可选择继续解析或终止解析。
3. 功能(8)——手动修复前自动备份Windows Installer组件，便于尝试还原。

V2.7 (2024.09.06)
1. 功能(11)——新增切换默认打印机窗口，解决打印时“CreateFile错误”的问题。
2. 功能(10)——新增批量复制工具，供技术支持人员使用。
3. 功能(7)——更新各版本计价软件的下载地址。

V2.6 (2023.11.20)
1. 新增运行参数“all”，同时启用纯净模式和中文语言环境。
2. 功能(12)——双击电子询标文件即可由本程序打开并解析。
3. 功能(3)——恢复的文件名前加“恢复_”，不再覆盖原有文件。

V2.5 (2022.08.15)
1. 功能(11)——新增修复打印环境和清理打印机注册信息。
2. 功能(9)——增加系统信息、设备管理器等管理控制台的快捷按钮。
3. 主窗口标题显示程序版本及运行参数。

V2.4 (2021.04.12)
1. 适配V2020计价软件。
2. 功能(12)——解析报告增加“计价工料机价格表”。
3. 功能(12)——预算基价版本为2020时，解析窗口和报告的相应标题随之改变。

V2.3 (2020.06.30)
1. 新增运行参数“cj”（纯净模式），可同时运行多个本程序。
2. 功能(6)——强力卸载时安装信息文件夹移入回收站，必要时可以还原。
3. 功能(2)——可直接用记事本打开所选的计价文件。

V2.2 (2019.05.08)
1. 新增功能(12)——解析电子询标文件，生成解析报告并可打印或导出PDF。
2. 功能(12)——新增“标准依据”，可查看询标文件数据格式标准。

V2.0 (2017.03.01)
1. 适配V2016计价软件。
2. 新增功能(11)——维护PDF虚拟打印机。
3. 原功能(4)、功能(5)并入功能(9)。
4. 启动时检测计价软件是否正在运行，并提示保存后退出。

V1.8 (2015.10.22)
1. 新增功能(8)——修复软件启动。
2. 新增运行参数“lm1”“lm2”，解决非中文系统下的乱码问题。
3. 同一时间只允许运行一个本程序。

V1.5 (2014.07.15)
1. 新增功能(9)——检测本机信息。
2. 新增功能(10)——获取常用软件。
3. 功能(1)——新增“一键注册”，一次放置并注册全部系统文件。

V1.2 (2013.09.10)
1. 适配Ver2012计价软件。
2. 新增功能(6)——卸载计价软件。
3. 新增功能(7)——下载软件及信息。

V1.0 (2012.06.18)
1. 首次发布。
2. 功能(1)——注册计价软件所需的系统文件。
3. 功能(2)——查看计价文件的类型和版本。
4. 功能(3)——从自动备份中提取计价文件。)";

} // namespace

std::string_view releaseNotes() {
    // The view refers to a string literal, so it stays valid for the whole run and callers need no
    // copy.
    return kReleaseNotes;
}

fs::path HelpAbout::helpPath() const {
    // Worked out anew from the program folder at each call; help() both writes and opens the
    // document under this path.
    return m_services.platform.programDir() / fs::path(core::kSystemHelpFile);
}

void HelpAbout::help() {
    const fs::path path = helpPath();
    // The result does not matter: a file left open by a viewer is shown as it is.
    core::extractPayloadToFile(m_services.payloads, "help_mnta", "chm", path);
    platform::ShellRequest request;
    request.verb = "Open";
    request.file = path.string();
    // The launcher's answer is not passed on. Whether or not a viewer started, the unpacked file
    // stays in place, and its removal is left to helpClosed().
    m_launchHelp(request);
}

void HelpAbout::helpClosed() {
    core::deleteHelpFiles(m_services.platform);
}

void HelpAbout::about(const std::string& version) {
    // A std::string, so that + can join it to the literals. With version "2.9" the second line of
    // the box ends in "V2.9".
    const std::string name(core::kAppTitle);
    m_services.prompts.message(name + "\n维护工具 V" + version, "关于" + name, platform::MsgIcon::Application);
}

void HelpAbout::showVersion(const std::string& version) {
    m_services.prompts.message("程序当前版本为：V" + version, kVersionCaption, platform::MsgIcon::Information);
}

void HelpAbout::openUpdatePage() {
    core::openLink(m_services.platform, kUpdateLink);
}

void HelpAbout::openContactPage() {
    core::openLink(m_services.platform, kContactLink);
}

} // namespace qhkj::shell
