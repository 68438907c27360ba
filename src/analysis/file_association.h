#pragma once

#include "core/services.h"

#include <filesystem>
#include <string>

namespace qhkj::analysis {

inline constexpr const char* kBsxExtensionKey = ".BSX";
inline constexpr const char* kBsxClass = "QPX.BSX";
inline constexpr const char* kBsxCommandKey = "QPX.BSX\\shell\\open\\command";
inline constexpr const char* kBsxIconKey = "QPX.BSX\\DefaultIcon";
inline constexpr const char* kBsxVerValue = "ver";
// The version year this program writes; registrations of this year or later are kept.
inline constexpr const char* kBsxVer = "2020";
inline constexpr int kBsxVerYear = 2020;

// The registration of this program as the one that opens inquiry files (.bsx), under
// HKEY_CLASSES_ROOT, with the icon under %WINDIR%\QHKJQPX.
class FileAssociation {
public:
    // program: the running executable, which the registration starts with the file.
    FileAssociation(core::Services services, std::filesystem::path program);

    // True when the command key names an existing program with a "ver" of 2020 or later.
    // Throws std::invalid_argument for a "ver" that is not a whole number, RegistryError when
    // the registry cannot be read.
    bool isRegistered() const;
    // Writes the icon (when missing), the three keys and "ver", then tells the shell. Throws
    // std::system_error when the icon folder cannot be made, RegistryError when a value cannot
    // be written; what was written before stays.
    void registerProgram();

    // The association step of the analysis panel: registers unless a suitable registration is in
    // place. A failure is shown in the application's error box, and nothing more is written.
    void ensureRegistered();

    // The command value this program writes: the executable, a blank and "%1" in quotes.
    std::string command() const;
    std::filesystem::path iconFile() const;

private:
    core::Services m_services;
    std::filesystem::path m_program;
};

// A registry "ver" read as a whole number (optional blanks in front, optional sign, decimal
// digits). Throws std::invalid_argument with the message the error box shows otherwise.
int wholeNumber(const std::string& text);

} // namespace qhkj::analysis
