#include "platform/posix/posix_platform.h"
#include "platform/posix/windows_programs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qhkj::platform;
using qhkj::test::readFile;
using qhkj::test::TempDir;
using qhkj::test::writeFile;
using qhkj::test::writeScript;

namespace {

// Text after the last line end is dropped: "a\nb\n" gives {a, b}, but "a\nb" gives only {a}. That
// suits the recorder, which ends each entry with a line end. An empty argument still shows up, as
// an empty entry.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// Desktop tools that record how they were called: the name, then each argument, one a line.
// The search path holds only them, so nothing of the machine's own desktop (or Wine) takes part.
class DesktopCounterpartTest : public ::testing::Test {
protected:
    // The path members have their values before this body runs, so the settings can use them. The
    // registry file and the runtime folder are put in the temp folder too, which keeps each test's
    // state to itself.
    DesktopCounterpartTest() {
        PosixSettings settings;
        settings.registryFile = m_dir / "registry.db";
        settings.runtimeDir = m_dir.path();
        settings.searchPath.folders = m_bin.string();
        m_platform = std::make_unique<PosixPlatform>(settings);
        fs::create_directories(m_bin);
        fs::create_directories(m_folder);
        // The item to select or to open has to exist, since requests for a missing path are
        // expected to fail.
        writeFile(m_file, "QHKJ BSY");
    }

    // Starts from an empty folder for each case, so a tool of the case before cannot be found by
    // accident. "opt" goes as well because the Wine cases put link targets there. Anything a case
    // adds by hand must therefore come after this call.
    void install(const std::vector<std::string>& tools) {
        fs::remove_all(m_bin);
        fs::remove_all(m_dir / "opt");
        fs::create_directories(m_bin);
        for (const std::string& tool : tools) {
            // "gdbus!" is a gdbus whose call fails, as it does where no file manager answers.
            const bool fails = tool.ends_with('!');
            const std::string name = fails ? tool.substr(0, tool.size() - 1) : tool;
            recorder(m_bin / name, fails ? 1 : 0);
        }
    }

    void recorder(const fs::path& path, int exitCode = 0) {
        fs::create_directories(path.parent_path());
        writeScript(path, "printf '%s\\n' \"${0##*/}\" \"$@\" >> '" + m_log.string() + "'\nexit " +
                              std::to_string(exitCode) + "\n");
    }

    // The calls made to start the request, once whatever it started has ended; nullopt when
    // the request could not be started.
    std::optional<std::vector<std::string>> start(const std::string& file, std::vector<std::string> arguments) {
        // No error if there is no log yet. From here on, a log that exists was written for this
        // request.
        fs::remove(m_log);
        ShellRequest request;
        request.file = file;
        request.arguments = std::move(arguments);
        auto child = m_platform->shellExecute(request);
        if (!child) return std::nullopt;
        child->wait();
        // A program that started but logged nothing gives an empty list, which is a different
        // answer from nullopt. The case with a copy of /bin/true depends on that difference.
        return fs::exists(m_log) ? lines(readFile(m_log)) : std::vector<std::string>{};
    }

    // Must stay the first member: the paths below are built from it. Members are destroyed in
    // reverse order, so the platform is gone before the folder object is.
    TempDir m_dir;
    fs::path m_bin = m_dir / "bin";
    fs::path m_log = m_dir / "calls.txt";
    // The space and the Chinese characters show that a path reaches the tool whole, as one
    // argument.
    fs::path m_folder = m_dir / "V2025 安装";
    // The comma is also what separates Explorer's parameters, so this name shows that the path is
    // not cut there. In a file URI the comma, the space and the Chinese characters all need
    // escapes.
    fs::path m_file = m_dir / "工程, A.bsy";
    std::unique_ptr<PosixPlatform> m_platform;
};

// Where several tools could serve, the expected calls fix the preference: gdbus before dbus-send,
// and xdg-open on the containing folder when neither can show the item; hardinfo before
// gnome-system-monitor; gnome-logs before ksystemlog.
TEST_F(DesktopCounterpartTest, WindowsProgramsStartTheDesktopsOwnTools) {
    const std::string folder = m_folder.string();
    const std::string file = m_file.string();
    // Each byte of the UTF-8 name is escaped by itself: 工 is E5 B7 A5 and 程 is E7 A8 8B, then %2C
    // for the comma and %20 for the space. The temp folder's path goes in as it is, so it must
    // hold only characters that need no escape.
    const std::string fileUri = "file://" + m_dir.path().string() + "/%E5%B7%A5%E7%A8%8B%2C%20A.bsy";
    // gdbus reads its parameters as GVariant text, so the list of URIs comes with brackets and
    // quotes and the empty second parameter is a pair of quote characters. dbus-send gets the same
    // two values as array:string: and string:. The time limits agree as well: 5 seconds here, 5000
    // milliseconds there.
    const std::vector<std::string> gdbusCall = {"gdbus",
                                                "call",
                                                "--session",
                                                "--timeout",
                                                "5",
                                                "--dest",
                                                "org.freedesktop.FileManager1",
                                                "--object-path",
                                                "/org/freedesktop/FileManager1",
                                                "--method",
                                                "org.freedesktop.FileManager1.ShowItems",
                                                "['" + fileUri + "']",
                                                "\"\""};
    // The failing gdbus logs its call before it exits with 1, so the log holds that call and then
    // the fallback, which opens the containing folder and not the file itself.
    std::vector<std::string> gdbusThenFolder = gdbusCall;
    gdbusThenFolder.insert(gdbusThenFolder.end(), {"xdg-open", m_dir.path().string()});

    // The calls are one flat list: a tool's name, its arguments, then the next tool's name if
    // there was a second call.
    struct Case {
        const char* label;
        std::vector<std::string> installed;
        std::string file;
        std::vector<std::string> arguments;
        std::vector<std::string> calls;
    };
    // Parameters are translated for a desktop tool, as "/n," and the folder become just the
    // folder, or dropped, as the "ignored" given to msinfo32 is. Only a real program of the
    // requested name, in the last case, gets them unchanged.
    const Case cases[] = {
        {"folder", {"xdg-open", "gdbus"}, "Explorer.exe", {"/n," + folder}, {"xdg-open", folder}},
        {"folder, any spelling", {"xdg-open"}, "EXPLORER", {"/N," + folder}, {"xdg-open", folder}},
        {"select through gdbus", {"xdg-open", "gdbus", "dbus-send"}, "Explorer.exe", {"/n,/select," + file}, gdbusCall},
        {"select through dbus-send",
         {"xdg-open", "dbus-send"},
         "explorer.exe",
         {"/n,/select," + file},
         {"dbus-send", "--session", "--print-reply", "--reply-timeout=5000", "--dest=org.freedesktop.FileManager1",
          "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems", "array:string:" + fileUri,
          "string:"}},
        {"no file manager answers the call",
         {"xdg-open", "gdbus!"},
         "Explorer.exe",
         {"/n,/select," + file},
         gdbusThenFolder},
        {"no D-Bus tool", {"xdg-open"}, "Explorer.exe", {"/n,/select," + file}, {"xdg-open", m_dir.path().string()}},
        {"text file", {"xdg-open"}, "notepad.exe", {file}, {"xdg-open", file}},
        {"text file, any spelling", {"xdg-open"}, "NotePad", {file}, {"xdg-open", file}},
        {"system information, first choice", {"gnome-system-monitor", "hardinfo"}, "msinfo32", {}, {"hardinfo"}},
        {"system information, last choice", {"ksysguard"}, "MSINFO32.EXE", {"ignored"}, {"ksysguard"}},
        {"computer management", {"gnome-control-center"}, "compmgmt.msc", {}, {"gnome-control-center"}},
        {"device manager", {"hardinfo"}, "DevMgmt.msc", {}, {"hardinfo"}},
        {"services", {"systemdgenie"}, "services.msc", {}, {"systemdgenie"}},
        {"event viewer", {"ksystemlog", "gnome-logs"}, "eventvwr.msc", {}, {"gnome-logs"}},
        {"a real program of that name comes first",
         {"Explorer.exe", "xdg-open"},
         "Explorer.exe",
         {"/n," + folder},
         {"Explorer.exe", "/n," + folder}},
    };
    for (const Case& c : cases) {
        install(c.installed);
        const auto calls = start(c.file, c.arguments);
        // Ends the test here, since the next line reads the optional's value.
        ASSERT_TRUE(calls.has_value()) << c.label;
        EXPECT_EQ(*calls, c.calls) << c.label;
    }
}

// A refused request must leave no trace: start() gives nullopt and no tool has run, not even one
// that is installed and could have done part of the work.
TEST_F(DesktopCounterpartTest, FailsWhereTheDesktopHasNoCounterpartOrNothingIsThere) {
    const std::string missing = (m_dir / "gone").string();
    struct Case {
        const char* label;
        std::vector<std::string> installed;
        std::string file;
        std::vector<std::string> arguments;
    };
    // The registry editor is refused even when a program of that name is in the search path,
    // unlike Explorer.exe in the test above. Opening a folder takes xdg-open, so gdbus alone is
    // not enough for it.
    const Case cases[] = {
        {"no system information viewer", {"xdg-open", "gdbus"}, "msinfo32", {}},
        {"no services manager", {"gnome-control-center"}, "services.msc", {}},
        {"the registry editor is the tool's own window", {"xdg-open", "sqlitebrowser"}, "regedit", {}},
        {"nor a registry editor of that name", {"regedit", "regedit.exe"}, "regedit", {}},
        {"in any spelling", {"Regedit.exe", "REGEDIT"}, "REGEDIT.EXE", {}},
        {"a console's name needs its extension", {"gnome-control-center"}, "compmgmt", {}},
        {"folder without a file manager", {"gdbus"}, "Explorer.exe", {"/n," + m_folder.string()}},
        {"missing folder", {"xdg-open"}, "Explorer.exe", {"/n," + missing}},
        {"missing item to select", {"xdg-open", "gdbus"}, "Explorer.exe", {"/n,/select," + missing}},
        {"no parameters", {"xdg-open"}, "Explorer.exe", {}},
        {"missing text file", {"xdg-open"}, "notepad.exe", {missing}},
    };
    for (const Case& c : cases) {
        install(c.installed);
        EXPECT_EQ(start(c.file, c.arguments), std::nullopt) << c.label;
        // start() removed the old log first, so a log here would mean that a tool was run for a
        // request reported as failed.
        EXPECT_FALSE(fs::exists(m_log)) << c.label;
    }
}

// Wine installs stand-ins for the Windows programs (often in /usr/bin) that start wine; they
// must give way to the desktop's own tools. "wine" itself records, so a stand-in that is
// wrongly run shows up in the log.
TEST_F(DesktopCounterpartTest, WinesStandInsGiveWayToTheDesktopsTools) {
    const std::string file = m_file.string();
    const std::string folder = m_folder.string();
    const std::string log = m_log.string();
    // Puts a shell script with the given body into the search path, for use after install(), which
    // would delete it.
    auto script = [this](const char* name, const std::string& body) { writeScript(m_bin / name, body); };
    struct Case {
        const char* label;
        std::vector<std::string> installed;
        std::function<void()> standIn;
        std::string file;
        std::vector<std::string> arguments;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"a script that execs wine",
         {"xdg-open", "wine"},
         [&] { script("notepad", "exec wine notepad.exe \"$@\"\n"); },
         "notepad",
         {file},
         {"xdg-open", file}},
        {"Wine's launcher script through WINELOADER",
         {"xdg-open", "wine"},
         [&] {
             // Neither the script nor its fallback path contains the word "wine" in lower case;
             // the name WINELOADER is the only clue.
             script("explorer", "appname=\"${0##*/}.exe\"\nexec \"${WINELOADER:-/opt/x/bin/loader}\" \"$appname\" "
                                "\"$@\"\n");
         },
         "Explorer.exe",
         {"/n," + folder},
         {"xdg-open", folder}},
        {"a script whose interpreter is wine",
         {"hardinfo", "wine"},
         [&] {
             // The clue is in the interpreter line alone, as there is no script body. The file
             // gets execute permission because it has to look like a program that could be
             // started.
             writeFile(m_bin / "msinfo32", "#!/usr/bin/wine64\n");
             fs::permissions(m_bin / "msinfo32", fs::perms::owner_all);
         },
         "msinfo32",
         {},
         {"hardinfo"}},
        {"a link into a wine folder",
         {"xdg-open", "wine"},
         [&] {
             // The target is an ordinary recorder, so only the folder name "wine-stable" can give
             // it away. The link is relative and is resolved from the folder that holds it, the
             // one in the search path.
             recorder(m_dir / "opt" / "wine-stable" / "bin" / "notepad");
             fs::create_symlink("../opt/wine-stable/bin/notepad", m_bin / "notepad.exe");
         },
         "notepad.exe",
         {file},
         {"xdg-open", file}},
        {"a chain of links that passes through Wine's folder",
         {"xdg-open", "wine"},
         [&] {
             // The chain is bin/explorer, then opt/lib/wine/explorer, then opt/share/launcher. The
             // last path has nothing of Wine in it, so resolving the link straight to its end
             // would miss the clue; the step in between has to be looked at.
             recorder(m_dir / "opt" / "share" / "launcher");
             fs::create_directories(m_dir / "opt" / "lib" / "wine");
             fs::create_symlink("../../share/launcher", m_dir / "opt" / "lib" / "wine" / "explorer");
             fs::create_symlink(m_dir / "opt" / "lib" / "wine" / "explorer", m_bin / "explorer");
         },
         "explorer",
         {"/n," + folder},
         {"xdg-open", folder}},
        {"a hard link of the wine in the search path",
         {"xdg-open", "wine"},
         [&] { fs::create_hard_link(m_bin / "wine", m_bin / "notepad"); },
         "NOTEPAD",
         {file},
         {"xdg-open", file}},
        {"an ELF launcher that reads Wine's loader variables",
         {"gnome-control-center", "wine"},
         [&] {
             // The literal is split after "\x7f" because the E that follows is a hex digit and
             // would be read as part of the escape. The length 7 covers that byte, "ELF" and three
             // header bytes. With 300 zero bytes after them, the variable's name starts at byte
             // 307, so a look at the header alone does not find it.
             writeFile(m_bin / "compmgmt.msc", std::string("\x7f"
                                                           "ELF\2\1\1",
                                                           7) +
                                                   std::string(300, '\0') + "WINELOADER\0WINEPRELOADRESERVE");
             fs::permissions(m_bin / "compmgmt.msc", fs::perms::owner_all);
         },
         "compmgmt.msc",
         {},
         {"gnome-control-center"}},
        {"a desktop candidate that is Wine's is skipped too",
         {"ksysguard", "wine"},
         [&] { script("hardinfo", "exec wine hardinfo.exe\n"); },
         "msinfo32",
         {},
         {"ksysguard"}},
        {"a real program comes first",
         {"xdg-open", "wine"},
         [&] { recorder(m_bin / "notepad"); },
         "notepad",
         {file},
         {"notepad", file}},
        {"a script that names wine only inside longer words is real",
         {"xdg-open", "wine"},
         [&] {
             // Logs "editor" instead of its own name, which shows that this very script ran and
             // not xdg-open.
             script("notepad.exe",
                    "# twine, winery and swine\nprintf '%s\\n' editor \"$1\" >> '" + log + "'\n");
         },
         "notepad.exe",
         {file},
         {"editor", file}},
        {"a real ELF program comes first",
         {"hardinfo", "wine"},
         [&] { fs::copy_file("/bin/true", m_bin / "msinfo32"); },
         "msinfo32",
         {},
         {}},
    };
    for (const Case& c : cases) {
        install(c.installed);
        // Has to follow install(): the hard link case needs the "wine" that install() has just
        // written.
        c.standIn();
        const auto calls = start(c.file, c.arguments);
        ASSERT_TRUE(calls.has_value()) << c.label;
        EXPECT_EQ(*calls, c.calls) << c.label;
    }
}

// Asks the detection directly, without a platform or a process to start. A link is no clue by
// itself, as the one to /bin/true shows, and a path where nothing exists counts as not Wine's.
TEST(WineStandInTest, TellsWinesProgramsFromTheSystems) {
    TempDir dir;
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    // The target of the link cases, and the file in the search path that a hard link is compared
    // with.
    writeScript(bin / "wine", "exit 0\n");
    const SearchPath searchPath{bin.string()};
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool wine;
    };
    const Case cases[] = {
        {"exec wine", [](const fs::path& p) { writeScript(p, "exec wine regedit.exe \"$@\"\n"); }, true},
        {"WINELOADER", [](const fs::path& p) { writeScript(p, "exec \"$WINELOADER\" x.exe\n"); }, true},
        {"wine-development", [](const fs::path& p) { writeScript(p, "/usr/bin/wine-development x.exe\n"); }, true},
        {"link to wine", [&](const fs::path& p) { fs::create_symlink(bin / "wine", p); }, true},
        {"hard link to wine", [&](const fs::path& p) { fs::create_hard_link(bin / "wine", p); }, true},
        {"link into a .wine prefix",
         [&](const fs::path& p) {
             // The script in the prefix does nothing but exit, so the ".wine" folder in the link's
             // target is the only clue.
             fs::create_directories(dir / ".wine" / "drive_c");
             writeScript(dir / ".wine" / "drive_c" / "x", "exit 0\n");
             fs::create_symlink(dir / ".wine" / "drive_c" / "x", p);
         },
         true},
        {"plain script", [](const fs::path& p) { writeScript(p, "exec xdg-open \"$1\"\n"); }, false},
        {"longer words", [](const fs::path& p) { writeScript(p, "echo swine twine winery\n"); }, false},
        {"system ELF", [](const fs::path& p) { fs::copy_file("/bin/true", p); }, false},
        {"link to a system program", [](const fs::path& p) { fs::create_symlink("/bin/true", p); }, false},
        {"missing", [](const fs::path&) {}, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Numbered folders: a case's own name must not be what gives it away.
        const fs::path program = dir / "cases" / std::to_string(++index) / "regedit";
        // Makes the folder but not the program: creating a link or copying a file fails if the
        // name is already taken.
        fs::create_directories(program.parent_path());
        c.make(program);
        EXPECT_EQ(isWineStandIn(program, searchPath), c.wine) << c.name;
    }
}

// Switches are taken off up to the first part that is not one, and the rest is the path with its
// commas: "/n,/select,/srv/a,b.bsy" gives "/srv/a,b.bsy" with select set. "/separate" is passed
// over without being taken for "/select", and "/new/folder" is a path although it starts like
// "/n". Switches alone leave the path empty.
TEST(ExplorerParametersTest, SwitchesComeBeforeThePath) {
    struct Case {
        const char* parameters;
        const char* path;
        bool select;
    };
    const Case cases[] = {
        {"/n,/srv/V2025", "/srv/V2025", false},
        {"/n,/select,/srv/a,b.bsy", "/srv/a,b.bsy", true},
        {"/SELECT,\"/srv/a b.bsy\"", "/srv/a b.bsy", true},
        {"/N, /e,/srv/x", "/srv/x", false},
        {"/separate,/srv/x", "/srv/x", false},
        {"/srv/plain", "/srv/plain", false},
        {"/new/folder", "/new/folder", false},
        {"/e", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        const ExplorerTarget target = parseExplorerParameters(c.parameters);
        EXPECT_EQ(target.path, c.path) << c.parameters;
        EXPECT_EQ(target.select, c.select) << c.parameters;
    }
}

// Letter case does not matter and ".exe" may be left out, but ".msc" may not: "services.MSC" is
// known and "services" is not. A name with a folder in front is not matched, whichever kind of
// slash it uses.
TEST(WindowsProgramTest, KnowsTheNamesTheToolStarts) {
    struct Case {
        const char* file;
        std::optional<WindowsProgram> program;
    };
    const Case cases[] = {
        {"Explorer.exe", WindowsProgram::FileExplorer},
        {"explorer", WindowsProgram::FileExplorer},
        {"NOTEPAD.EXE", WindowsProgram::Notepad},
        {"msinfo32", WindowsProgram::SystemInformation},
        {"Regedit.exe", WindowsProgram::RegistryEditor},
        {"services.MSC", WindowsProgram::Services},
        {"C:\\Windows\\explorer.exe", std::nullopt},
        {"/usr/bin/explorer.exe", std::nullopt},
        {"explorer.com", std::nullopt},
        {"services", std::nullopt},
        {"regsvr32.exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowsProgram(c.file), c.program) << c.file;
}

// Slashes, letters, digits and - _ . ~ stay as they are. Escaping ' matters to the gdbus call,
// which puts the URI in single quotes, and escaping the comma matters to dbus-send, which
// separates array items with commas.
TEST(FileUriTest, EncodesEverythingButPlainCharacters) {
    EXPECT_EQ(fileUri("/srv/a b/工,'1\".txt"), "file:///srv/a%20b/%E5%B7%A5%2C%271%22.txt");
    EXPECT_EQ(fileUri("/srv/A-Z_0~9.x"), "file:///srv/A-Z_0~9.x");
}

} // namespace
