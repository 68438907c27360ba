#pragma once

#include "platform/platform.h"
#include "platform/posix/shell_execute.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qhkj::platform {

// The Windows programs that the tool starts by bare name.
enum class WindowsProgram {
    FileExplorer,       // "Explorer.exe"
    Notepad,            // "notepad.exe"
    SystemInformation,  // "msinfo32"
    ComputerManagement, // "compmgmt.msc"
    DeviceManager,      // "devmgmt.msc"
    Services,           // "services.msc"
    EventViewer,        // "eventvwr.msc"
    RegistryEditor,     // "regedit"
};

// The program a bare name stands for, compared without regard to case; ".exe" may be left out
// of a program's name, as the Windows shell allows. Nothing for a path or another name.
std::optional<WindowsProgram> windowsProgram(std::string_view file);

// Desktop programs that stand in for a Windows program, first choice first; the file manager and
// text editor are reached otherwise, and the registry editor is the tool's own window (see
// startDesktopCounterpart).
std::span<const char* const> desktopCandidates(WindowsProgram program);

// What Explorer's parameters ask for: a folder to open, or an item to show selected in its folder.
struct ExplorerTarget {
    std::string path;
    bool select = false;
};

// Reads Explorer's comma-separated switches ("/n,", "/e,", "/select,") in front of the path;
// quotes around the path are dropped. Whatever follows "/select," is the path, commas included.
ExplorerTarget parseExplorerParameters(std::string_view parameters);

// "file://" address of an absolute path; every byte outside the unreserved set and '/' is
// percent-encoded, so the address holds no comma, quote or blank.
std::string fileUri(const std::filesystem::path& path);

// True when the program is Wine's stand-in for a Windows program rather than a program of this
// system: a symbolic link on the way to it or the folder it lies in is Wine's ("wine",
// "wine-stable", "wine64", ...), it is a "#!" script whose text names wine or WINELOADER, an ELF
// file that carries Wine's loader variables, or the very file that "wine" in the search path is.
bool isWineStandIn(const std::filesystem::path& program, const SearchPath& searchPath = {});

// Starts the Linux desktop's own counterpart of a Windows program, not waiting for it:
// - Explorer opening a folder: xdg-open on the folder;
// - Explorer selecting an item: the file manager's org.freedesktop.FileManager1.ShowItems call
//   through gdbus or dbus-send, and when that call fails or neither is installed, xdg-open on the
//   item's folder;
// - Notepad: xdg-open on the file;
// - the registry editor: nothing outside; the tool opens its own registry viewer instead;
// - the others: the first of desktopCandidates found in the search path (and not Wine's),
//   without parameters.
// Null when the desktop has no counterpart, the named file or folder does not exist, or the
// program could not be started.
std::unique_ptr<ChildProcess> startDesktopCounterpart(WindowsProgram program, const ShellRequest& request,
                                                      const SearchPath& searchPath = {});

} // namespace qhkj::platform
