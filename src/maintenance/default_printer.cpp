/*
 * Changes the default printer to one other than the PDF virtual printer. prepare fills m_printers,
 * the list that the one-step switch and the manual pick then index, so it has to run before them.
 * Both end in setDefault, which writes the registry, sets the device and tells running programs.
 * The AcroPDF route is split in two: one method unpacks and launches the installer, the other
 * rereads the list once it has ended and makes the switch.
 */
#include "maintenance/default_printer.h"

#include "core/payload_store.h"
#include "core/titles.h"
#include "maintenance/pdf_printer.h"
#include "platform/system_error_text.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::maintenance {

// For example, "A,winspool,Ne00:" gives "A", while "A" alone and ",x" both give an empty string.
std::string printerOfDevice(const std::string& device) {
    const std::size_t comma = device.find(',');
    return comma == std::string::npos ? std::string() : device.substr(0, comma);
}

fs::path DefaultPrinterSwitch::acroInstaller(const platform::Platform& platform) {
    return platform.programDir() / "acropdf.exe";
}

std::optional<PrinterChoice> DefaultPrinterSwitch::prepare() {
    m_printers = m_services.platform.printers().printerNames();
    if (m_printers.empty()) {
        m_services.prompts.message(kNoPrinterInstalled, core::kCaptionHint, platform::MsgIcon::Information);
        return std::nullopt;
    }
    const std::size_t pdfPrinters = std::ranges::count(m_printers, std::string(kPdfPrinterName)) ? 1 : 0;
    PrinterChoice choice;
    choice.printers = m_printers;
    // One-step switching needs a printer besides the PDF one and a readable current default. A
    // list with just the PDF printer gives 1 > 1, so false; with one more it is 2 > 1.
    choice.showOneKey = m_printers.size() > pdfPrinters &&
                        !printerOfDevice(m_services.platform.printers().defaultPrinterDevice()).empty();
    return choice;
}

void DefaultPrinterSwitch::switchInOneStep() {
    const auto other = std::ranges::find_if(m_printers, [](const std::string& p) { return p != kPdfPrinterName; });
    if (other == m_printers.end()) return;
    setDefault(static_cast<std::size_t>(other - m_printers.begin()), kDefaultPrinterSwitched);
}

void DefaultPrinterSwitch::manual(const std::string& pickedText, int pickedIndex) {
    if (pickedText == kPdfPrinterName) {
        m_services.prompts.message(kPickAnotherPrinter, core::kCaptionHint, platform::MsgIcon::Information);
        return;
    }
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. An index outside the list is ignored without a message.
    if (pickedIndex < 0 || static_cast<std::size_t>(pickedIndex) >= m_printers.size()) return;
    setDefault(static_cast<std::size_t>(pickedIndex), kDefaultPrinterSwitched);
}

void DefaultPrinterSwitch::installAcrobatPrinter() {
    // While the installer runs its file is in use: nothing is rewritten and nothing started.
    if (m_acroBusy()) return;
    const fs::path installer = acroInstaller(m_services.platform);
    // A note in place of the installer would open as a document and install nothing.
    if (core::isPlaceholderPayload(m_services.payloads, "acropdf", "exe")) {
        m_services.prompts.message(core::placeholderMessage(installer.filename().string()), core::kCaptionHint,
                                   platform::MsgIcon::Warning);
        return;
    }
    core::extractPayloadToFile(m_services.payloads, "acropdf", "exe", installer);
    platform::ShellRequest request;
    request.verb = "Open";
    request.file = installer.string();
    request.arguments = {"/SP-", "/VERYSILENT", "/NORESTART"};
    request.show = platform::ShowWindow::Hidden;
    request.workingDir = m_services.platform.programDir();
    m_launchAcro(request);
}

void DefaultPrinterSwitch::acrobatInstallerFinished() {
    // The list from prepare predates the installation, and setDefault looks its index up in
    // m_printers, so the list is replaced before the search.
    m_printers = m_services.platform.printers().printerNames();
    const auto acro = std::ranges::find(m_printers, std::string(kAcroPdfPrinterName));
    if (acro == m_printers.end()) return;
    // The installer file is deleted only after a successful switch; a failed deletion is ignored
    // through ec.
    if (!setDefault(static_cast<std::size_t>(acro - m_printers.begin()), kDefaultPrinterAcroPdf)) return;
    std::error_code ec;
    fs::remove(acroInstaller(m_services.platform), ec);
}

// The index must lie within m_printers, as it is not checked here. Registry errors return before
// the device is touched, but a device error leaves the legacy mode value written.
bool DefaultPrinterSwitch::setDefault(std::size_t index, const char* message) {
    auto& registry = m_services.platform.registry();
    try {
        using platform::RegRoot;
        registry.createKey(RegRoot::CurrentUser, kLegacyPrinterModeKey);
        // The type is tested first, so a missing value or one of another type is never read as an
        // integer; it is simply overwritten with 1.
        const bool alreadyLegacy =
            registry.valueType(RegRoot::CurrentUser, kLegacyPrinterModeKey, kLegacyPrinterModeValue) ==
                platform::RegValueType::Integer &&
            registry.readInteger(RegRoot::CurrentUser, kLegacyPrinterModeKey, kLegacyPrinterModeValue) == 1;
        if (!alreadyLegacy)
            registry.writeInteger(RegRoot::CurrentUser, kLegacyPrinterModeKey, kLegacyPrinterModeValue, 1);
    } catch (const platform::RegistryError& e) {
        showError(e.what());
        return false;
    }
    auto& printers = m_services.platform.printers();
    try {
        // Only names are known, so driver and port stay empty.
        printers.setDefaultPrinterDevice(m_printers[index] + ",,");
    } catch (const std::system_error& e) {
        showError(platform::describeError(e));
        return false;
    }
    // Running programs are told only after the device has been set, so that they reread the new
    // default.
    printers.broadcastSettingChange("windows");
    m_services.prompts.message(message, core::kCaptionHint, platform::MsgIcon::Information);
    return true;
}

void DefaultPrinterSwitch::showError(const std::string& text) {
    m_services.prompts.message(text, std::string(core::kAppTitle), platform::MsgIcon::Error);
}

} // namespace qhkj::maintenance
