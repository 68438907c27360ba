#pragma once

#include "platform/platform.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qhkj::platform {

// Printers of CUPS. The user's default printer is the "Default" line of the user's lpoptions
// file, which every CUPS program reads; without one, the server's default counts.
class CupsPrinters final : public Printers {
public:
    explicit CupsPrinters(std::filesystem::path lpoptionsFile) : m_lpoptions(std::move(lpoptionsFile)) {}

    // The file that libcups reads for the user: ~/.cups/lpoptions.
    static std::filesystem::path userLpoptionsFile();

    std::vector<std::string> printerNames() override;
    // "name,," for the default printer: CUPS has no driver and port names to add.
    std::string defaultPrinterDevice() override;
    void setDefaultPrinterDevice(const std::string& device) override;
    // Programs of CUPS read lpoptions again when they print; nobody needs telling.
    void broadcastSettingChange(const std::string& /*section*/) override {}

    // The printer of the file's "Default" line, if any.
    std::optional<std::string> lpoptionsDefault() const;

private:
    std::filesystem::path m_lpoptions;
};

} // namespace qhkj::platform
