#pragma once

#include "core/services.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qhkj::maintenance {

inline constexpr const char* kNoPrinterInstalled = "系统没有安装打印机，请先安装虚拟打印机！";
inline constexpr const char* kPickAnotherPrinter = "请选择其他打印机！";
inline constexpr const char* kDefaultPrinterSwitched = "已成功切换默认打印机！";
inline constexpr const char* kDefaultPrinterAcroPdf = "已成功切换默认打印机AcroPDF！";

inline constexpr const char* kAcroPdfPrinterName = "AcroPDF";
inline constexpr const char* kLegacyPrinterModeKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
inline constexpr const char* kLegacyPrinterModeValue = "LegacyDefaultPrinterMode";

// The printer name of a "device" entry: the part before the first comma; empty without a comma.
std::string printerOfDevice(const std::string& device);

// What the window shows when it opens.
struct PrinterChoice {
    std::vector<std::string> printers; // the drop-down list, first entry selected
    bool showOneKey = false;
};

// Makes another printer than the PDF virtual printer the default: the first other one, one the
// user picks, or AcroPDF installed from the payload.
class DefaultPrinterSwitch {
public:
    // Starts a program and waits for it (the launcher RzL_printer_acro); false when not started.
    using Launch = std::function<bool(const platform::ShellRequest&)>;
    // True while the launcher waits for a program.
    using Busy = std::function<bool()>;

    DefaultPrinterSwitch(core::Services services, Launch launchAcro, Busy acroBusy)
        : m_services(services), m_launchAcro(std::move(launchAcro)), m_acroBusy(std::move(acroBusy)) {}

    // Reads the printer list and the default printer; nullopt (after the message) when there is
    // no printer, and the window is not to be opened.
    std::optional<PrinterChoice> prepare();
    // The first printer of the list that is not the PDF printer.
    void switchInOneStep();
    // The printer picked in the drop-down list: its text and position.
    void manual(const std::string& pickedText, int pickedIndex);
    // Installs AcroPDF silently from the payload; acrobatInstallerFinished follows when the installer ends.
    void installAcrobatPrinter();
    void acrobatInstallerFinished();

    const std::vector<std::string>& printers() const { return m_printers; }
    static std::filesystem::path acroInstaller(const platform::Platform& platform);

private:
    bool setDefault(std::size_t index, const char* message);
    void showError(const std::string& text);

    core::Services m_services;
    Launch m_launchAcro;
    Busy m_acroBusy;
    std::vector<std::string> m_printers;
};

} // namespace qhkj::maintenance
