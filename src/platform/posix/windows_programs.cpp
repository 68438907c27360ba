/*
 * Recognises Windows program names and starts a desktop counterpart for them. For Explorer and
 * Notepad the arguments are joined into one line, parsed and resolved to an existing path, which
 * goes to xdg-open or, to select an item, to the file manager over D-Bus. The system tools instead
 * take the first candidate on the search path that isWineStandIn does not reject. A null handle
 * means that the start counts as failed.
 */
#include "platform/posix/windows_programs.h"

#include "platform/posix/shell_execute.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace qhkj::platform {

namespace {

struct ProgramName {
    const char* name;
    WindowsProgram program;
};

// Names are kept in lower case because windowsProgram compares them with a lowered name.
constexpr ProgramName kNames[] = {
    {"explorer.exe", WindowsProgram::FileExplorer},      {"notepad.exe", WindowsProgram::Notepad},
    {"msinfo32.exe", WindowsProgram::SystemInformation}, {"compmgmt.msc", WindowsProgram::ComputerManagement},
    {"devmgmt.msc", WindowsProgram::DeviceManager},      {"services.msc", WindowsProgram::Services},
    {"eventvwr.msc", WindowsProgram::EventViewer},       {"regedit.exe", WindowsProgram::RegistryEditor},
};

// Each candidate list is in order of preference, as runFirstFound starts the first usable entry.
constexpr const char* kSystemInformation[] = {"hardinfo2", "hardinfo", "kinfocenter", "gnome-system-monitor",
                                              "ksysguard"};
constexpr const char* kComputerManagement[] = {"gnome-control-center", "systemsettings",    "xfce4-settings-manager",
                                               "mate-control-center",  "cinnamon-settings", "lxqt-config"};
constexpr const char* kDeviceManager[] = {"hardinfo2", "hardinfo", "kinfocenter", "lshw-gtk"};
constexpr const char* kServices[] = {"systemdgenie", "stacer"};
constexpr const char* kEventViewer[] = {"gnome-logs", "ksystemlog"};

constexpr std::string_view kFileManagerService = "org.freedesktop.FileManager1";
constexpr std::string_view kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr std::string_view kShowItems = "org.freedesktop.FileManager1.ShowItems";

std::string lowered(std::string_view text) {
    std::string out(text);
    // Changes ASCII letters only, whatever the locale, so UTF-8 bytes and the length stay the
    // same.
    for (char& c : out)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    // The prefix must be given in lower case, as only the text is lowered.
    return text.size() >= prefix.size() && lowered(text.substr(0, prefix.size())) == prefix;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string unquoted(std::string_view text) {
    text = trimmed(text);
    // A lone quote is both front and back, so two characters are required before a pair is cut
    // off.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// The parameters as the program's command line would hold them.
std::string commandLine(const std::vector<std::string>& arguments) {
    // No quotes are added: "/select," and "my file.txt" become "/select, my file.txt", which still
    // parses because everything after the switches is taken as one path.
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += argument;
    }
    return line;
}

// An existing file or folder named relative to the request's working folder; empty otherwise.
fs::path existingPath(const std::string& text, const ShellRequest& request) {
    if (text.empty()) return {};
    std::error_code ec;
    const fs::path base = request.workingDir.empty() ? fs::current_path(ec) : fs::absolute(request.workingDir, ec);
    if (ec) return {};
    // An absolute text replaces base here, so only relative names depend on the working folder.
    const fs::path path = (base / text).lexically_normal();
    if (!fs::exists(path, ec)) return {};
    return path;
}

std::unique_ptr<ChildProcess> run(const SearchPath& searchPath, const std::string& program,
                                  std::vector<std::string> arguments) {
    const auto found = findInPath(program, searchPath);
    if (!found) return nullptr;
    // The callers pass arguments without argv[0]; the plain program name is put there, while the
    // resolved path is what gets started.
    arguments.insert(arguments.begin(), program);
    return spawnProcess(*found, arguments, {});
}

std::unique_ptr<ChildProcess> runFirstFound(const SearchPath& searchPath, std::span<const char* const> candidates) {
    for (const char* candidate : candidates) {
        const auto found = findInPath(candidate, searchPath);
        // A rejected candidate only moves the search on to the next name, but once one is accepted
        // its start is final, even when the result is null.
        if (found && !isWineStandIn(*found, searchPath)) return spawnProcess(*found, {candidate}, {});
    }
    return nullptr;
}

// Wine's own names: the loader and its variants ("wine64", "wine-stable", "wine-preloader"),
// its prefix folder and the variable its launcher scripts pass the loader in.
bool isWineWord(std::string_view word) {
    const std::string w = lowered(word);
    // The bare name must match exactly, so "wine-preloader" and "wine64-stable" count while
    // "winery" does not.
    return w == "wine" || w == ".wine" || w.starts_with("wineloader") || w.starts_with("wine-") ||
           w.starts_with("wine64") || w.starts_with("wine32");
}

bool pathNamesWine(const fs::path& path) {
    // Folders count as well as the file name, so /opt/wine-stable/bin/notepad is caught by its
    // second folder.
    return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return isWineWord(part.string()); });
}

bool isWordCharacter(char c) {
    // With the hyphen and underscore included, "wine-stable" stays one word and "my_wine" does not
    // yield "wine". The dot is left out, so "/.wine/" is tested as "wine", which matches too.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool textNamesWine(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && !isWordCharacter(text[at]))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && isWordCharacter(text[at]))
            ++at;
        if (at > start && isWineWord(text.substr(start, at - start))) return true;
    }
    return false;
}

// Runs a first program; when it cannot start or ends with a failure, the fallback instead.
class FallbackProcess : public ChildProcess {
public:
    using Starter = std::function<std::unique_ptr<ChildProcess>()>;

    static std::unique_ptr<ChildProcess> start(std::unique_ptr<ChildProcess> first, Starter fallback) {
        // With nothing to wait for, the fallback starts on the caller's thread and its own handle
        // is returned.
        if (!first) return fallback();
        // Owned by both the thread and the handle, so it lasts until the later of them is gone.
        auto state = std::make_shared<State>();
        try {
            // Detached: the handle may be dropped at once, while the fallback still has to run.
            std::thread([state, first = std::shared_ptr<ChildProcess>(std::move(first)), fallback] {
                int code = first->wait();
                if (code != 0) {
                    auto second = fallback();
                    // The fallback's exit code replaces the first one; -1 stands for a fallback
                    // that did not start.
                    code = second ? second->wait() : -1;
                }
                // Locked only after the waiting is over, so hasFinished() can answer while a
                // program is still running.
                std::lock_guard lock(state->mutex);
                state->exitCode = code;
                state->done = true;
                state->changed.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: the call still runs, but without its fallback the start counts as failed.
            return nullptr;
        }
        return std::unique_ptr<ChildProcess>(new FallbackProcess(state));
    }

    int wait() override {
        std::unique_lock lock(m_state->mutex);
        // The condition is tested before sleeping, so a run that ended before this call returns at
        // once.
        m_state->changed.wait(lock, [this] { return m_state->done; });
        return m_state->exitCode;
    }

    bool hasFinished() override {
        std::lock_guard lock(m_state->mutex);
        return m_state->done;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        int exitCode = -1;
    };

    // Private, so handles come from start(), which therefore uses new rather than make_unique.
    explicit FallbackProcess(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    std::shared_ptr<State> m_state;
};

std::unique_ptr<ChildProcess> showItemCall(const SearchPath& searchPath, const fs::path& item) {
    // fileUri encodes the apostrophe as %27 and the comma as %2C, so a file name can neither end
    // the quoted text given to gdbus nor split the array given to dbus-send.
    const std::string uri = fileUri(item);
    if (findInPath("gdbus", searchPath))
        return run(searchPath, "gdbus",
                   {"call", "--session", "--timeout", "5", "--dest", std::string(kFileManagerService), "--object-path",
                    std::string(kFileManagerPath), "--method", std::string(kShowItems), "['" + uri + "']", "\"\""});
    // The timeout equals the one above, in milliseconds instead of seconds. --print-reply makes
    // dbus-send wait for the answer, without which a failed call could not lead to the fallback.
    if (findInPath("dbus-send", searchPath))
        return run(searchPath, "dbus-send",
                   {"--session", "--print-reply", "--reply-timeout=5000", "--dest=" + std::string(kFileManagerService),
                    std::string(kFileManagerPath), std::string(kShowItems), "array:string:" + uri, "string:"});
    return nullptr;
}

std::unique_ptr<ChildProcess> startExplorer(const ShellRequest& request, const SearchPath& searchPath) {
    const ExplorerTarget target = parseExplorerParameters(commandLine(request.arguments));
    const fs::path path = existingPath(target.path, request);
    if (path.empty()) return nullptr;
    if (!target.select) return run(searchPath, "xdg-open", {path.string()});
    const fs::path folder = path.parent_path();
    // The fallback captures copies of searchPath and folder because it may run on the detached
    // thread after this function has returned. It opens the folder without selecting the item.
    return FallbackProcess::start(showItemCall(searchPath, path),
                                  [searchPath, folder] { return run(searchPath, "xdg-open", {folder.string()}); });
}

} // namespace

std::optional<WindowsProgram> windowsProgram(std::string_view file) {
    // The whole name is compared, so one with a folder in front finds no entry.
    const std::string name = lowered(file);
    for (const ProgramName& entry : kNames) {
        const std::string_view known = entry.name;
        if (name == known) return entry.program;
        // "notepad" matches "notepad.exe" less its last four characters; "services" without ".msc"
        // finds nothing.
        if (known.ends_with(".exe") && name == known.substr(0, known.size() - 4)) return entry.program;
    }
    return std::nullopt;
}

std::span<const char* const> desktopCandidates(WindowsProgram program) {
    switch (program) {
    case WindowsProgram::SystemInformation:
        return kSystemInformation;
    case WindowsProgram::ComputerManagement:
        return kComputerManagement;
    case WindowsProgram::DeviceManager:
        return kDeviceManager;
    case WindowsProgram::Services:
        return kServices;
    case WindowsProgram::EventViewer:
        return kEventViewer;
    // These have no candidate list; startDesktopCounterpart deals with them itself.
    case WindowsProgram::FileExplorer:
    case WindowsProgram::Notepad:
    case WindowsProgram::RegistryEditor:
        break;
    }
    return {};
}

ExplorerTarget parseExplorerParameters(std::string_view parameters) {
    ExplorerTarget target;
    std::string_view rest = trimmed(parameters);
    // Each pass removes one leading switch. "/n,/select,a b.txt" first loses "/n,", then
    // "/select," sets select and ends the loop, leaving "a b.txt" as the path.
    for (;;) {
        if (startsWithNoCase(rest, "/select,")) {
            target.select = true;
            rest = trimmed(rest.substr(8));
            break;
        }
        bool matched = false;
        for (std::string_view flag : {"/n", "/e", "/separate"}) {
            if (!startsWithNoCase(rest, flag)) continue;
            const std::string_view after = rest.substr(flag.size());
            // A switch counts only at the end of the text or before a comma. This keeps the path
            // "/etc" whole, although it begins with "/e".
            if (after.empty()) {
                rest = after;
                matched = true;
            } else if (after.front() == ',') {
                rest = trimmed(after.substr(1));
                matched = true;
            }
            if (matched) break;
        }
        if (!matched) break;
    }
    target.path = unquoted(rest);
    return target;
}

std::string fileUri(const fs::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0x0F];
        }
    }
    return uri;
}

bool isWineStandIn(const fs::path& program, const SearchPath& searchPath) {
    // Every hop of a link chain, as a link into Wine's folders may be followed by a plain name.
    fs::path hop = program;
    // The limit ends the walk when links point at each other in a circle.
    for (int hops = 0; hops < 40; ++hops) {
        if (pathNamesWine(hop)) return true;
        std::error_code ec;
        if (!fs::is_symlink(hop, ec)) break;
        const fs::path target = fs::read_symlink(hop, ec);
        if (ec) break;
        // A relative target is resolved from the link's own folder: /usr/bin/notepad linking to
        // ../lib/wine/notepad becomes /usr/lib/wine/notepad, which the next pass recognises.
        hop = (target.is_absolute() ? target : hop.parent_path() / target).lexically_normal();
    }
    std::error_code ec;
    const fs::path real = fs::canonical(program, ec);
    if (ec) return false;
    // The walk above follows only the last part of the path; canonical also resolves links among
    // the folders before it.
    if (pathNamesWine(real)) return true;

    for (const char* loader : {"wine", "wine64"}) {
        const auto found = findInPath(loader, searchPath);
        // Compares the files themselves, so a hard link to the loader under an unrelated name is
        // found as well.
        if (found && fs::equivalent(*found, real, ec)) return true;
    }

    const std::string magic = leadingBytes(real, 4);
    // A script is judged by the words in its text, comments included, so a mere mention of Wine is
    // enough to reject it.
    if (magic.starts_with("#!")) return textNamesWine(leadingBytes(real, 64 * 1024));
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // would become part of it.
    if (magic == "\x7f"
                 "ELF") {
        // Wine's loaders and launchers read these; a program of this system has no use for them.
        const std::string image = leadingBytes(real, 8 * 1024 * 1024);
        // The search is case-sensitive and runs over raw bytes; zero bytes in the image do not
        // stop std::string::find.
        return image.find("WINELOADER") != std::string::npos || image.find("WINEPRELOADRESERVE") != std::string::npos;
    }
    return false;
}

std::unique_ptr<ChildProcess> startDesktopCounterpart(WindowsProgram program, const ShellRequest& request,
                                                      const SearchPath& searchPath) {
    switch (program) {
    case WindowsProgram::FileExplorer:
        return startExplorer(request, searchPath);
    case WindowsProgram::Notepad: {
        // The whole line is taken as one file name, so spaces need no quotes. A missing file gives
        // null rather than an empty editor.
        const fs::path file = existingPath(unquoted(commandLine(request.arguments)), request);
        if (file.empty()) return nullptr;
        return run(searchPath, "xdg-open", {file.string()});
    }
    case WindowsProgram::RegistryEditor:
        // The tool's registry is its own store, which only its own viewer shows.
        return nullptr;
    case WindowsProgram::SystemInformation:
    case WindowsProgram::ComputerManagement:
    case WindowsProgram::DeviceManager:
    case WindowsProgram::Services:
    case WindowsProgram::EventViewer:
        return runFirstFound(searchPath, desktopCandidates(program));
    }
    return nullptr;
}

} // namespace qhkj::platform
