#pragma once

#include "platform/platform.h"
#include "platform/posix/cups_printers.h"
#include "platform/posix/shell_execute.h"
#include "platform/posix/sqlite_registry.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qhkj::platform {

// Where the Linux platform keeps and finds things.
struct PosixSettings {
    std::filesystem::path registryFile;
    std::filesystem::path programDir;
    bool createProgramDir = false; // made on first use: the per-user folder of an installed program
    std::filesystem::path windowsDir;
    std::filesystem::path programFilesDir;
    std::filesystem::path runtimeDir; // lock files of named mutexes, created private when missing
    std::filesystem::path desktopDir;
    std::filesystem::path trashDir;      // holds files/ and info/; empty: the user's XDG trash
    std::filesystem::path lpoptionsFile; // the user's CUPS options, which name the default printer
    // Where file associations are registered with the desktop; either empty: they are not.
    std::filesystem::path xdgDataHome;
    std::filesystem::path xdgConfigHome;
    bool win64 = false;
    SearchPath searchPath; // where programs started by name are found; unset: PATH
    IconReader iconReader; // the pictures of a registered type's icon; unset: none are installed

    // QHKJ_REGISTRY, QHKJ_PROGRAM_DIR, WINDIR, PROGRAMFILES, QHKJ_WIN64, XDG_RUNTIME_DIR (else
    // XDG_CACHE_HOME/qhkj) and XDG_DESKTOP_DIR (trash and file associations under XDG_DATA_HOME and XDG_CONFIG_HOME),
    // with XDG-style defaults under the home folder.
    static PosixSettings fromEnvironment();
};

// Relative to the executable's folder: present only in an installed prefix (cmake --install, the package).
inline constexpr std::string_view kInstalledMarker = "../share/qhkj/installed";

struct ProgramFolder {
    std::filesystem::path path;
    bool perUser = false; // the executable's folder is read-only: a folder of the user's stands in
};

// The folder the program writes its working files into. QHKJ_PROGRAM_DIR (overrideDir) wins; an
// installed executable (kInstalledMarker exists) gets dataHome/qhkj/program; a build tree keeps the
// executable's folder.
ProgramFolder chooseProgramFolder(const std::filesystem::path& executableDir,
                                  const std::optional<std::filesystem::path>& overrideDir,
                                  const std::filesystem::path& dataHome);

// Locale id for a locale name such as "zh_CN.UTF-8"; the system default id when unknown.
std::uint32_t localeIdFromName(std::string_view localeName);

// Platform services on Linux: the registry is a SQLite file, named mutexes are lock files,
// programs are started with posix_spawn and Windows programs through wine.
class PosixPlatform : public Platform {
public:
    explicit PosixPlatform(PosixSettings settings);

    const PosixSettings& settings() const { return m_settings; }
    // Where programs started by name are found from now on; for callers (tests) that decide it
    // after creation. Not to be called while another thread starts a program.
    void setSearchPath(SearchPath searchPath) { m_settings.searchPath = std::move(searchPath); }

    Registry& registry() override;
    // CUPS; the default printer is kept in settings().lpoptionsFile.
    Printers& printers() override;

    // Created on first use when settings().createProgramDir says so.
    std::filesystem::path programDir() const override;
    std::filesystem::path windowsDir() const override;
    std::filesystem::path programFilesDir() const override;
    // WINDIR\SysWOW64 on a 64-bit system, WINDIR\system32 otherwise.
    std::filesystem::path systemDir() const override;
    std::filesystem::path desktopDir() const override;

    bool isWin64() const override;

    std::unique_ptr<NamedMutex> createNamedMutex(const std::string& name) override;

    bool isProcessRunning(const std::string& imageName) const override;

    std::unique_ptr<ChildProcess> shellExecute(const ShellRequest& request) override;

    // Sets the process locale and LANG, which programs started afterwards inherit; the system
    // default goes back to the LANG the platform was created with.
    void setThreadLocale(std::uint32_t lcid) override;
    std::uint32_t threadLocale() const override;
    // Only recorded: a Linux terminal's encoding follows the locale.
    void setConsoleOutputCodePage(std::uint32_t codePage) override;
    std::uint32_t consoleOutputCodePage() const override;

    // Into the XDG trash of settings().trashDir.
    bool moveToTrash(const std::filesystem::path& path) override;

    // Through udisks2: unmounts and powers off every USB disk; null without udisksctl.
    std::unique_ptr<ChildProcess> ejectUsbDrives() override;

    // Registers the type under settings().xdgDataHome and xdgConfigHome (xdg_file_type.h).
    void notifyAssociationChanged(const FileType& registered) override;

private:
    PosixSettings m_settings;
    SqliteRegistry m_registry;
    CupsPrinters m_printers;
    mutable std::once_flag m_programDirMade;
    std::optional<std::string> m_startLang;
    std::uint32_t m_threadLocale;
    std::uint32_t m_codePage;
};

} // namespace qhkj::platform
