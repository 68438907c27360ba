#pragma once

#include "platform/registry.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qhkj::platform {

// A named lock that lives as long as the object. Creating it never fails for an
// existing lock; it reports instead that another holder had it first, like a
// named mutex whose creation answers "already exists".
class NamedMutex {
public:
    virtual ~NamedMutex() = default;
    virtual bool alreadyExisted() const = 0;
};

enum class ShowWindow { Hidden, Normal, Minimized, Maximized };

struct ShellRequest {
    std::string verb = "open"; // "open" or "runas"
    std::string file;          // program, document, folder or web address
    std::vector<std::string> arguments;
    ShowWindow show = ShowWindow::Normal;
    std::filesystem::path workingDir; // empty: inherit
};

// A program started through the shell.
class ChildProcess {
public:
    // Destroying a handle that was not waited for leaves the program running.
    virtual ~ChildProcess() = default;
    // Blocks until the program ends; answers its exit code (-1 when it was killed).
    virtual int wait() = 0;
    virtual bool hasFinished() = 0;
};

// The printers of the system and the user's default printer.
class Printers {
public:
    virtual ~Printers() = default;
    // Names of the local and connected printers, in the order the system lists them.
    virtual std::vector<std::string> printerNames() = 0;
    // The default printer's "device" entry: printer, driver and port names joined by commas;
    // empty when no default is set.
    virtual std::string defaultPrinterDevice() = 0;
    // Makes the printer named before the first comma of the entry the default. Throws
    // std::system_error when the setting cannot be written.
    virtual void setDefaultPrinterDevice(const std::string& device) = 0;
    // Tells running programs that a section of the user's settings changed; does not wait for them.
    virtual void broadcastSettingChange(const std::string& section) = 0;
};

// A kind of document and the program that opens it, as the registry's classes describe them.
struct FileType {
    std::string extension;         // without the dot: "bsx"
    std::string className;         // the class the extension points to: "QPX.BSX"
    std::string description;       // what file managers call such a document
    std::string programName;       // what they call the program
    std::filesystem::path program; // opens a document given as its only parameter
    std::filesystem::path icon;    // an .ico file; empty: the desktop's default
};

// One square picture of an icon file, as PNG bytes.
struct IconPicture {
    int size = 0; // width and height in pixels
    std::vector<std::byte> png;
};

// Reads every picture of an icon file. The platform decodes no images itself: the window program
// hands it Qt's reader, and where none is given a desktop registration goes without pictures.
using IconReader = std::function<std::vector<IconPicture>(const std::filesystem::path&)>;

// Operating-system services. Every method may be called from the GUI thread only,
// except where it says otherwise.
class Platform {
public:
    virtual ~Platform() = default;

    virtual Registry& registry() = 0;
    virtual Printers& printers() = 0;

    // Folders; none has a trailing separator.
    virtual std::filesystem::path programDir() const = 0;
    virtual std::filesystem::path windowsDir() const = 0;
    virtual std::filesystem::path programFilesDir() const = 0;
    // The system folder that the program sees (the 32-bit one on a 64-bit system).
    virtual std::filesystem::path systemDir() const = 0;
    virtual std::filesystem::path desktopDir() const = 0;

    // True when the program runs on a 64-bit system.
    virtual bool isWin64() const = 0;

    virtual std::unique_ptr<NamedMutex> createNamedMutex(const std::string& name) = 0;

    // True when a process with exactly this image file name runs (case-sensitive).
    virtual bool isProcessRunning(const std::string& imageName) const = 0;

    // Starts a program, document, folder or address. Null when it could not be started.
    // Safe to call from any thread.
    virtual std::unique_ptr<ChildProcess> shellExecute(const ShellRequest& request) = 0;
    // Starts without waiting; false when it could not be started.
    bool shellStart(const ShellRequest& request) { return shellExecute(request) != nullptr; }

    // Locale ids as the system numbers them (2052 Chinese PRC, 0x0800 system default).
    virtual void setThreadLocale(std::uint32_t lcid) = 0;
    virtual std::uint32_t threadLocale() const = 0;
    virtual void setConsoleOutputCodePage(std::uint32_t codePage) = 0;
    virtual std::uint32_t consoleOutputCodePage() const = 0;

    // Moves a file or folder with its contents to the desktop's trash, from where the user can
    // restore it. False when nothing was moved; this default has no trash.
    virtual bool moveToTrash(const std::filesystem::path& /*path*/) { return false; }

    // Starts ejecting every USB mass-storage drive and does not wait for it to finish; the
    // handle tells when it has. Null when it could not be started; this default cannot eject.
    virtual std::unique_ptr<ChildProcess> ejectUsbDrives() { return nullptr; }

    // Tells the shell that file associations changed, after the registry's classes took this
    // type. A desktop that does not read those classes (Linux) also gets the type registered in
    // its own way for the current user; throws std::system_error when that cannot be written.
    virtual void notifyAssociationChanged(const FileType& /*registered*/) {}
};

inline constexpr std::uint32_t kLocaleChinesePrc = 2052;
inline constexpr std::uint32_t kLocaleSystemDefault = 0x0800;
inline constexpr std::uint32_t kCodePageGbk = 936;

// The platform of the machine the program runs on, configured from the environment.
std::unique_ptr<Platform> makeNativePlatform(IconReader iconReader = {});
// A platform whose registry store and folders (program, Windows, program files, desktop, locks)
// all lie inside root, for a run that must leave the user's settings alone; only the program
// folder is written by an analysis. Printers and trash stay the user's.
std::unique_ptr<Platform> makePlatformInside(const std::filesystem::path& root);

} // namespace qhkj::platform
