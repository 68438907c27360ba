#pragma once

#include "core/services.h"

#include <filesystem>
#include <span>
#include <string_view>

namespace qhkj::maintenance {

// A runtime file that the pricing suite needs in the system folder.
struct SystemFile {
    std::string_view button;      // "Rzdll1"
    std::string_view caption;     // "MSVCR71.DLL"
    std::string_view payloadName; // "msvcr71DLL"
    std::string_view payloadType; // "dll"
    std::string_view fileName;    // "msvcr71.DLL", in the system folder
    bool registered;              // an ActiveX control that regsvr32 registers
};

// In the order of the one-click run: the two DLLs, then the three controls.
std::span<const SystemFile> systemFiles();
const SystemFile& systemFile(std::string_view button);

// Places the system files from the payload store and registers the controls.
class SystemFileRegistration {
public:
    explicit SystemFileRegistration(core::Services services) : m_services(services) {}

    // A plain DLL: written to the system folder, or, when one is there already and the
    // user agrees, to a file chosen in the save dialog that starts in saveDialogDir.
    void placeDll(const SystemFile& file, const std::filesystem::path& saveDialogDir);
    // A control: written when missing, then registered; an existing file is only re-registered.
    void placeControl(const SystemFile& file);
    // All five, replacing existing files, registering the controls.
    void placeAll();

    std::filesystem::path targetOf(const SystemFile& file) const;

private:
    bool write(const SystemFile& file, const std::filesystem::path& path);
    void registerControl(const std::filesystem::path& path);
    void reportWriteFailure(const std::filesystem::path& path);

    core::Services m_services;
};

} // namespace qhkj::maintenance
