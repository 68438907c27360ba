#include "maintenance/pdf_printer.h"

#include "core/titles.h"
#include "platform/native_path.h"
#include "platform/system_error_text.h"

#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::maintenance {

namespace {

constexpr DriverFile kDriverFiles[] = {
    {"ConvertAgent.dll", "x_ConvertAgent", "dll"},
    {"InstallPrnX64.exe", "x_InstallPrnX64", "exe"},
    {"PrinterSettings.dll", "x_PrinterSettings", "dll"},
    {"PrinterTools.exe", "x_PrinterTools", "exe"},
    {"setup.inf", "x_setup", "inf"},
    {"amd64/cfonts.dll", "x64_cfonts", "dll"},
    {"amd64/prints.dll", "x64_prints", "dll"},
    {"amd64/psetX64.dll", "x64_psetX64", "dll"},
    {"amd64/smartv4mon.dll", "x64_smartv4mon", "dll"},
    {"amd64/smpSys.dll", "x64_smpSys", "dll"},
    {"amd64/smpUi.dll", "x64_smpUi", "dll"},
    {"amd64/smpUni.dll", "x64_smpUni", "dll"},
    {"i386/smartv4mon.dll", "x86_smartv4mon", "dll"},
    {"i386/smpPrinter.GPD", "x86_smpPrinter", "GPD"},
    {"i386/smpSys.dll", "x86_smpSys", "dll"},
    {"i386/smpUi.dll", "x86_smpUi", "dll"},
    {"i386/smpUi.ini", "x86_smpUi", "ini"},
    {"i386/smpUni.dll", "x86_smpUni", "dll"},
};

constexpr const char* kRegistrationKeys[] = {
    "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\PDF 虚拟打印机",
    "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\PrinterMigrationEx\\PDF 虚拟打印机",
};

// Creates the folder when it is missing; false when that fails.
bool ensureFolder(const fs::path& folder, std::error_code& ec) {
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directory(folder, ec);
    return !ec && fs::is_directory(folder, ec);
}

} // namespace

std::span<const DriverFile> driverFiles() {
    return kDriverFiles;
}

std::span<const char* const> printerRegistrationKeys() {
    return kRegistrationKeys;
}

fs::path printerTools(const platform::Platform& platform) {
    return core::printerDir(platform) / "PrinterTools.exe";
}

void PdfPrinter::inform(const std::string& text) {
    m_services.prompts.message(text, core::kCaptionHint, platform::MsgIcon::Information);
}

bool PdfPrinter::refusePlaceholders(std::span<const DriverFile> files) {
    const DriverFile* first = nullptr;
    std::size_t count = 0;
    for (const auto& d : files) {
        if (!core::isPlaceholderPayload(m_services.payloads, d.payload, d.type)) continue;
        if (!first) first = &d;
        ++count;
    }
    if (!first) return false;
    const std::string name = platform::pathFromUtf8(first->file).filename().string();
    m_services.prompts.message(core::placeholderMessage(name, count), core::kCaptionHint, platform::MsgIcon::Warning);
    return true;
}

void PdfPrinter::indicatorOffUnlessWaiting() {
    if (!m_installerBusy || !m_installerBusy()) m_indicator(false);
}

void PdfPrinter::run(const std::string& parameter, bool elevated) {
    // Notes in place of the driver would be handed to a document viewer as the installer.
    if (refusePlaceholders(kDriverFiles)) return;
    m_indicator(true);
    const fs::path folder = core::printerDir(m_services.platform);
    for (const fs::path& f : {folder, folder / "amd64", folder / "i386"}) {
        std::error_code ec;
        if (!ensureFolder(f, ec)) {
            // Nothing runs: the indicator goes before the application's standard error box.
            indicatorOffUnlessWaiting();
            const std::string reason = ec ? platform::errorPhrase(ec) : std::string("已有同名的文件，不是文件夹");
            m_services.prompts.message("无法建立文件夹 " + f.string() + "：" + reason, std::string(core::kAppTitle),
                                       platform::MsgIcon::Error);
            return;
        }
    }
    // A file that cannot be written (in use) is skipped; the installer copes with what is there.
    for (const auto& d : kDriverFiles)
        core::extractPayloadToFile(m_services.payloads, d.payload, d.type, folder / d.file);

    platform::ShellRequest request;
    request.file = printerTools(m_services.platform).string();
    request.arguments = {parameter};
    if (elevated) {
        request.verb = "runas";
        m_services.platform.shellStart(request);
        // Not waited for: nothing would end the indicator.
        indicatorOffUnlessWaiting();
        return;
    }
    request.verb = "Open";
    // Set before the launch, as the launcher's properties are: a request ignored while busy
    // still decides the message of the running installer.
    m_installerParameters = parameter;
    // False when it did not start, or when the launcher was busy and its own run goes on.
    if (!m_launchInstaller(request)) indicatorOffUnlessWaiting();
}

void PdfPrinter::installerFinished() {
    m_indicator(false);
    inform(m_installerParameters == "install" ? kInstallDone : kUninstallDone);
}

void PdfPrinter::repairEnvironment() {
    // A note over the system's library would break printing, not repair it.
    if (core::isPlaceholderPayload(m_services.payloads, "srclientdll", "dll")) {
        m_services.prompts.message(core::placeholderMessage("srclient.dll"), core::kCaptionHint,
                                   platform::MsgIcon::Warning);
        return;
    }
    core::extractPayloadToFile(m_services.payloads, "srclientdll", "dll",
                               m_services.platform.systemDir() / "srclient.dll");
    inform(kEnvironmentRepaired);
}

void PdfPrinter::cleanRegistry() {
    try {
        for (const char* key : kRegistrationKeys)
            m_services.platform.registry().deleteKey(platform::RegRoot::LocalMachine, key);
    } catch (const platform::RegistryError& e) {
        m_services.prompts.message(e.what(), core::kCaptionRegistryError, platform::MsgIcon::Warning);
        return;
    }
    inform(kPrinterRegistryCleaned);
}

void PdfPrinter::startGraphical() {
    const fs::path program = printerTools(m_services.platform);
    std::error_code ec;
    if (!fs::exists(program, ec)) {
        inform(kInstallerMissing);
        return;
    }
    // Left by a build without the real files: not a program.
    if (core::isPlaceholderFile(program)) {
        m_services.prompts.message(core::placeholderMessage(program.filename().string()), core::kCaptionHint,
                                   platform::MsgIcon::Warning);
        return;
    }
    platform::ShellRequest request;
    request.verb = "Open";
    request.file = program.string();
    m_launchGraphical(request);
}

} // namespace qhkj::maintenance
