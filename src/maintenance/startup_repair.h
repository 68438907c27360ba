#pragma once

#include "core/services.h"

#include <filesystem>
#include <functional>
#include <system_error>

namespace qhkj::maintenance {

// The files of the start-up repair, all in WINDIR/SysWOW64 except the help document.
struct StartupRepairFiles {
    std::filesystem::path library; // msiltcfg.dll
    std::filesystem::path backup;  // msiltcfg_bak.dll
    std::filesystem::path utility; // sdelete.exe
    std::filesystem::path help;    // program folder/手动修复帮助.chm
};
StartupRepairFiles startupRepairFiles(const platform::Platform& platform);

inline constexpr const char* kRepairStarted =
    "已修复启动配置，请尝试重启计价软件！\r\n如问题仍然存在，请尝试手动修复！";
inline constexpr const char* kRepairFailed = "尝试修复失败！请执行手动修复！";
inline constexpr const char* kRepairNoLibrary = "尝试修复失败，请使用其他修复方式！";
inline constexpr const char* kRestoreDone = "还原成功！";
inline constexpr const char* kRestoreFailed = "还原失败！ ";
inline constexpr const char* kRestoreNoBackup = "并未找到备份文件！";

// The Windows error number that a failed file copy would report for this error (5 for a
// denied access); other errors keep their own number.
int windowsErrorCode(const std::error_code& error);

// Try repair, try restore and manual repair of the Windows Installer library.
class StartupRepair {
public:
    // Opens a document and waits for its viewer (the launcher RzL_myhelp); false when not started.
    using Launch = std::function<bool(const platform::ShellRequest&)>;

    StartupRepair(core::Services services, Launch launchHelp)
        : m_services(services), m_launchHelp(std::move(launchHelp)) {}

    // Backs up the library and starts the secure-delete utility on it, without waiting.
    void repair();
    // Copies the backup over the library.
    void restore();
    // Backs up the library, then opens the manual-repair help and waits for its viewer.
    void manualRepair();
    // The help viewer has ended: its documents leave the program folder.
    void helpClosed();

private:
    void inform(const std::string& text);

    core::Services m_services;
    Launch m_launchHelp;
};

} // namespace qhkj::maintenance
