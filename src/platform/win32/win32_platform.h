#pragma once

#include "platform/platform.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qhkj::platform::win32 {

// Where the Windows platform keeps and finds things; an empty folder is asked from the system.
struct Win32Settings {
    std::unique_ptr<Registry> registry; // null: the system registry
    std::filesystem::path programDir;
    std::filesystem::path windowsDir;
    std::filesystem::path programFilesDir;
    std::filesystem::path desktopDir;
    // Appended to every mutex name, so that mutexes of a private platform meet no others.
    std::string mutexSuffix;
};

// Command line of a program that gets exactly these arguments from CommandLineToArgvW and the C
// runtime: each is quoted when it has blanks or quotes or is empty, with backslashes before a
// quote doubled.
std::wstring quoteArguments(const std::vector<std::string>& arguments);

// Platform services on Windows, through the system's own interfaces.
class Win32Platform : public Platform {
public:
    explicit Win32Platform(Win32Settings settings);
    ~Win32Platform() override;

    Registry& registry() override;
    // The spooler's printers; the default one is the "device" entry of the user's [windows] settings.
    Printers& printers() override;

    // The executable's folder, or QHKJ_PROGRAM_DIR; when the executable's folder cannot be written
    // (an installed program), %LOCALAPPDATA%\qhkj\program, created on first use.
    std::filesystem::path programDir() const override;
    std::filesystem::path windowsDir() const override;
    // Program Files of 32-bit programs, where the suite we maintain is installed.
    std::filesystem::path programFilesDir() const override;
    // SysWOW64 on a 64-bit system, system32 otherwise; inside windowsDir() when the settings named it.
    std::filesystem::path systemDir() const override;
    std::filesystem::path desktopDir() const override;
    bool isWin64() const override;

    // A mutex of the system's object namespace: another process of the session sees it too.
    std::unique_ptr<NamedMutex> createNamedMutex(const std::string& name) override;
    // Image names compare without regard to case, as the system's file names do.
    bool isProcessRunning(const std::string& imageName) const override;
    // ShellExecuteExW; a document opened by a program that was already running gives a handle
    // that has finished with 0.
    std::unique_ptr<ChildProcess> shellExecute(const ShellRequest& request) override;

    void setThreadLocale(std::uint32_t lcid) override;
    std::uint32_t threadLocale() const override;
    void setConsoleOutputCodePage(std::uint32_t codePage) override;
    std::uint32_t consoleOutputCodePage() const override;

    // Into the recycle bin, without asking or showing progress.
    bool moveToTrash(const std::filesystem::path& path) override;
    // Asks the Configuration Manager to eject the device of every removable USB drive.
    std::unique_ptr<ChildProcess> ejectUsbDrives() override;
    // SHChangeNotify: the classes are already in the registry.
    void notifyAssociationChanged(const FileType& registered) override;

private:
    Win32Settings m_settings;
    std::unique_ptr<Printers> m_printers;
    bool m_systemWindowsDir = true; // the system's Windows folder, not one of the settings
};

// The spooler's printers.
std::unique_ptr<Printers> makeSpoolerPrinters();

} // namespace qhkj::platform::win32
