#pragma once

#include "core/services.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace qhkj::maintenance {

inline constexpr const char* kPdfPrinterName = "PDF 虚拟打印机";

inline constexpr const char* kInstallDone = "安装进程已完成！";
inline constexpr const char* kUninstallDone = "卸载进程已完成！";
inline constexpr const char* kEnvironmentRepaired = "系统环境已修复！";
inline constexpr const char* kPrinterRegistryCleaned = "打印机安装环境已净化，请重新安装虚拟打印机！";
inline constexpr const char* kInstallerMissing = "未找到指定执行程序，请重新安装《启衡科技岚川建设工程计价系统》！";

// One driver file: where it goes below the printer folder ('/'-separated) and its payload.
struct DriverFile {
    const char* file;
    const char* payload;
    const char* type;
};

// The 18 driver files in the order they are written.
std::span<const DriverFile> driverFiles();

// The printer installer program in the printer folder.
std::filesystem::path printerTools(const platform::Platform& platform);

// The registry keys under HKEY_LOCAL_MACHINE that the clean-up deletes, in order.
std::span<const char* const> printerRegistrationKeys();

// Install, uninstall, repair and clean-up of the PDF virtual printer.
class PdfPrinter {
public:
    // Starts a program and waits for it (the launchers RzLPDF and RzLGlyph); false when not started.
    using Launch = std::function<bool(const platform::ShellRequest&)>;
    // Shows or hides the busy indicator.
    using Indicator = std::function<void(bool visible)>;
    // True while the installer's launcher waits for a program.
    using Busy = std::function<bool()>;

    PdfPrinter(core::Services services, Launch launchInstaller, Launch launchGraphical, Indicator indicator,
               Busy installerBusy = {})
        : m_services(services), m_launchInstaller(std::move(launchInstaller)),
          m_launchGraphical(std::move(launchGraphical)), m_indicator(std::move(indicator)),
          m_installerBusy(std::move(installerBusy)) {}

    // Writes the driver files and runs the installer with "install" or "uninstall"; elevated
    // (Shift held at the click) starts it through "runas" without waiting. With placeholder
    // driver files it says so and does nothing. The busy indicator shows until the waited
    // installer ends, and goes at once when nothing is waited for.
    void install(bool elevated) { run("install", elevated); }
    void uninstall(bool elevated) { run("uninstall", elevated); }
    // The waited installer has ended.
    void installerFinished();
    // The parameters last given to the waited installer.
    const std::string& installerParameters() const { return m_installerParameters; }

    void repairEnvironment();
    void cleanRegistry();
    void startGraphical();

private:
    void run(const std::string& parameter, bool elevated);
    void inform(const std::string& text);
    // Says that the real files are missing when any of the payloads is a placeholder.
    bool refusePlaceholders(std::span<const DriverFile> files);
    // Hides the indicator unless a waited installer still runs, which hides it when it ends.
    void indicatorOffUnlessWaiting();

    core::Services m_services;
    Launch m_launchInstaller;
    Launch m_launchGraphical;
    Indicator m_indicator;
    Busy m_installerBusy;
    std::string m_installerParameters;
};

} // namespace qhkj::maintenance
