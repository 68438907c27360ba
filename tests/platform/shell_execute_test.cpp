/*
 * Checks how PosixPlatform starts programs and opens documents, by running small shell scripts
 * that leave their arguments, working folder or process id in files of a temporary folder. A test
 * builds a ShellRequest, hands it to run(), and compares the exit code and the recorded files with
 * what it expects; a null child means that nothing could be started. The script runs beside the
 * test, so its files are read only after wait() has returned or after polling for them. Programs
 * such as wine or xdg-open are scripts that a test puts into the fixture's bin folder, or leaves
 * out to check the failure.
 */
#include "platform/posix/posix_platform.h"
#include "platform/posix/shell_execute.h"
#include "support/temp_dir.h"
#include "support/test_child.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>

namespace fs = std::filesystem;
using namespace qhkj::platform;
using qhkj::test::readFile;
using qhkj::test::TempDir;
using qhkj::test::writeFile;
using qhkj::test::writeScript;

namespace {

// Builds the text a recorder script leaves for the same arguments: {"a b", ""} gives "a b\n\n", so
// an empty argument shows as a blank line. An empty list gives no text at all, whereas the shell's
// printf would still print one newline; compare only runs that have at least one argument.
std::string linesOf(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += item + "\n";
    return text;
}

// An empty workingDir stands for "none given"; the program is then expected to inherit the folder
// of the test process.
ShellRequest request(const std::string& file, std::vector<std::string> arguments = {}, fs::path workingDir = {},
                     std::string verb = "open") {
    ShellRequest request;
    request.verb = std::move(verb);
    request.file = file;
    request.arguments = std::move(arguments);
    request.workingDir = std::move(workingDir);
    return request;
}

// Single quotes for the shell; the temp folders never contain one.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

class ShellExecuteTest : public ::testing::Test {
protected:
    // Leaves m_bin empty, so that no wine, help viewer or desktop opener can be found until a test
    // writes a script of that name there.
    ShellExecuteTest() {
        PosixSettings settings;
        settings.registryFile = m_dir / "registry.db";
        settings.runtimeDir = m_dir.path();
        // Programs started by name come from m_bin only, whatever the computer has installed.
        settings.searchPath.folders = m_bin.string();
        m_platform = std::make_unique<PosixPlatform>(settings);
        fs::create_directories(m_bin);
    }

    // A script that records its arguments, one a line, and its working folder.
    fs::path recorder(const fs::path& path, int exitCode = 0) {
        fs::create_directories(path.parent_path());
        // printf repeats its format for each argument and prints "-n" or a backslash literally,
        // which echo may not. Both redirections replace the result of an earlier run. pwd -P
        // resolves symbolic links, so tests compare the folder with fs::canonical.
        writeScript(path, "printf '%s\\n' \"$@\" > " + quoted(m_args) + "\npwd -P > " + quoted(m_pwd) + "\nexit " +
                              std::to_string(exitCode) + "\n");
        return path;
    }

    std::unique_ptr<ChildProcess> run(const ShellRequest& r) { return m_platform->shellExecute(r); }

    // Must stay the first member: the initialisers of the paths below use it, and members are
    // initialised in the order of declaration. It is also destroyed last, after m_platform, whose
    // registry file and runtime folder lie inside it.
    TempDir m_dir;
    fs::path m_bin = m_dir / "bin";
    fs::path m_args = m_dir / "args.txt";
    fs::path m_pwd = m_dir / "pwd.txt";
    std::unique_ptr<PosixPlatform> m_platform;
};

TEST_F(ShellExecuteTest, ArgumentsArriveVerbatimEvenWithBlanksInThePath) {
    const fs::path script = recorder(m_dir / "my scripts" / "record args.sh");
    // Each item would change if a shell parsed it again: $HOME would expand, "a;b" would split
    // into two commands, * would become file names, and the empty argument would vanish.
    const std::vector<std::string> arguments = {
        "two words", "it's \"quoted\"", "$HOME", "a;b", "*", "`id`", "$(id)", "back\\slash", "", "-n",
    };

    auto child = run(request(script.string(), arguments));

    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->wait(), 0);
    EXPECT_EQ(readFile(m_args), linesOf(arguments));
}

TEST_F(ShellExecuteTest, AcceptsOpenAndRunasButNoOtherVerb) {
    const fs::path script = recorder(m_dir / "record.sh");
    // Case must not matter, and an empty verb counts as acceptable too.
    for (const char* verb : {"open", "runas", "OPEN", "RunAs", ""}) {
        // Without this, the file of the previous verb could satisfy the comparison below. The verb
        // also travels as the argument, so the content shows which run wrote it.
        fs::remove(m_args);
        auto child = run(request(script.string(), {verb}, {}, verb));
        ASSERT_NE(child, nullptr) << verb;
        EXPECT_EQ(child->wait(), 0);
        EXPECT_EQ(readFile(m_args), linesOf({verb}));
    }
    for (const char* verb : {"edit", "print", "explore", "properties"})
        EXPECT_EQ(run(request(script.string(), {}, {}, verb)), nullptr) << verb;
}

TEST_F(ShellExecuteTest, WaitReportsTheExitCode) {
    struct Case {
        const char* body;
        int code;
    };
    // 255 is the largest exit status a process can report and must not turn into -1, which is
    // reserved here for a script that ends by a signal, as the last one does by killing itself.
    const Case cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -9 $$", -1}};
    for (const Case& c : cases) {
        const fs::path script = m_dir / "exit.sh";
        writeScript(script, std::string(c.body) + "\n");
        auto child = run(request(script.string()));
        ASSERT_NE(child, nullptr) << c.body;
        EXPECT_EQ(child->wait(), c.code) << c.body;
        // The system hands out the status of an ended process only once, so the handle has to
        // remember it for the second call.
        EXPECT_EQ(child->wait(), c.code) << "asking twice, " << c.body;
        EXPECT_TRUE(child->hasFinished());
    }
}

TEST_F(ShellExecuteTest, RunsInTheWorkingFolderAndFindsRelativeFilesThere) {
    const fs::path work = m_dir / "work dir";
    recorder(work / "tools" / "record.sh");

    // The relative path exists only below work, so the script is found only if the file is looked
    // up there and not in the test's own folder.
    auto child = run(request("tools/record.sh", {"x"}, work));

    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->wait(), 0);
    EXPECT_EQ(readFile(m_pwd), fs::canonical(work).string() + "\n");
    EXPECT_EQ(readFile(m_args), "x\n");
}

TEST_F(ShellExecuteTest, InheritsTheWorkingFolderWhenNoneIsGiven) {
    const fs::path script = recorder(m_dir / "record.sh");
    auto child = run(request(script.string()));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->wait(), 0);
    EXPECT_EQ(readFile(m_pwd), fs::canonical(fs::current_path()).string() + "\n");
}

TEST_F(ShellExecuteTest, FailsForWhatCannotBeFoundOrStarted) {
    const fs::path script = recorder(m_dir / "record.sh");
    const fs::path unexecutable = m_dir / "program";
    // A compiled program, unlike a script, cannot fall back to the shell when it lacks execute
    // permission; RunsAScriptWithoutExecutePermissionThroughTheShell covers the other side.
    fs::copy_file("/bin/true", unexecutable);
    fs::permissions(unexecutable, fs::perms::owner_read | fs::perms::owner_write);

    struct Case {
        const char* label;
        ShellRequest request;
    };
    const Case cases[] = {
        {"missing absolute file", request((m_dir / "missing.sh").string())},
        {"missing relative file", request("sub/missing.sh", {}, m_dir.path())},
        {"bare name in neither folder nor search path", request("qhkj-no-such-command", {}, m_dir.path())},
        {"empty file", request("")},
        {"missing working folder", request(script.string(), {}, m_dir / "missing")},
        {"program without execute permission", request(unexecutable.string())},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.request), nullptr) << c.label;
    // Only the case with the missing working folder names the recorder script. Its output must not
    // exist, so the request failed before the script ran, instead of running it in some other
    // folder.
    EXPECT_FALSE(fs::exists(m_args));
}

TEST_F(ShellExecuteTest, FindsABareNameThroughPath) {
    recorder(m_bin / "qhkj-probe");

    auto child = run(request("qhkj-probe", {"via path"}, m_dir.path()));

    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->wait(), 0);
    EXPECT_EQ(readFile(m_args), "via path\n");
}

TEST_F(ShellExecuteTest, PrefersAFileInTheWorkingFolderToPath) {
    // The two copies differ in their exit code: 1 would mean that the search path won, 2 that the
    // working folder did.
    recorder(m_bin / "qhkj-probe", 1);
    recorder(m_dir / "work" / "qhkj-probe", 2);

    auto child = run(request("qhkj-probe", {}, m_dir / "work"));

    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->wait(), 2);
}

TEST_F(ShellExecuteTest, RunsAScriptWithoutExecutePermissionThroughTheShell) {
    const fs::path script = recorder(m_dir / "plain.sh");
    fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write);

    auto child = run(request(script.string(), {"a b"}));

    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->wait(), 0);
    EXPECT_EQ(readFile(m_args), "a b\n");
}

TEST_F(ShellExecuteTest, RunsAnElfProgramDirectly) {
    auto child = run(request("/bin/sh", {"-c", "exit 7"}));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->wait(), 7);
}

TEST_F(ShellExecuteTest, RunsAWindowsProgramThroughWine) {
    const fs::path program = m_dir / "Setup Dir" / "setup.exe";
    fs::create_directories(program.parent_path());
    // The length is given because the literal contains zero bytes; without it the string would end
    // after three bytes, at the first zero.
    writeFile(program, std::string("MZ\x90\0\x03\0\0\0", 8));
    recorder(m_bin / "wine");

    auto child = run(request(program.string(), {"/S", "/D=C:\\Program Files\\X"}));

    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->wait(), 0);
    // wine gets the program's path as its first argument, followed by the request's arguments with
    // blanks and backslashes untouched.
    EXPECT_EQ(readFile(m_args), linesOf({program.string(), "/S", "/D=C:\\Program Files\\X"}));
}

TEST_F(ShellExecuteTest, AWindowsProgramFailsWithoutWine) {
    const fs::path program = m_dir / "setup.exe";
    writeFile(program, std::string("MZ\x90\0\x03\0\0\0", 8));

    EXPECT_EQ(run(request(program.string())), nullptr);
}

TEST_F(ShellExecuteTest, HandsDocumentsFoldersAndAddressesToTheDesktop) {
    const fs::path document = m_dir / "My Documents" / "notes.txt";
    fs::create_directories(document.parent_path());
    writeFile(document, "hello");
    recorder(m_bin / "xdg-open");

    struct Case {
        std::string file;
        std::string opened;
    };
    const Case cases[] = {
        {document.string(), document.string()},
        {document.parent_path().string(), document.parent_path().string()},
        {"https://example.com/a b?x=1&y=2", "https://example.com/a b?x=1&y=2"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"file:///tmp/x", "file:///tmp/x"},
    };
    for (const Case& c : cases) {
        fs::remove(m_args);
        // The extra argument must be dropped: the opener's record holds one line, the file or
        // address itself, with blanks and & unchanged.
        auto child = run(request(c.file, {"ignored"}));
        ASSERT_NE(child, nullptr) << c.file;
        EXPECT_EQ(child->wait(), 0);
        EXPECT_EQ(readFile(m_args), linesOf({c.opened}));
    }
}

TEST_F(ShellExecuteTest, DocumentsFailWithoutADesktopOpener) {
    const fs::path document = m_dir / "notes.txt";
    writeFile(document, "hello");

    EXPECT_EQ(run(request(document.string())), nullptr);
    EXPECT_EQ(run(request("https://example.com")), nullptr);
}

TEST_F(ShellExecuteTest, CompiledHelpGoesToTheFirstHelpViewerFound) {
    // The upper-case extension checks that help files are recognised whatever the case, and the
    // blank and the non-ASCII letters that the path arrives whole.
    const fs::path help = m_dir / "系统 帮助.CHM";
    const fs::path text = m_dir / "notes.txt";
    writeFile(help, "ITSF");
    writeFile(text, "hello");

    struct Case {
        std::vector<std::string> installed;
        fs::path file;
        std::string program; // the program that got the file; empty when nothing could open it
    };
    // The rows fix the order of preference for help: xchm, then kchmviewer, then xdg-open. Help
    // viewers must not be used for other documents, so the text file fails in the fourth row
    // although two viewers are installed.
    const Case cases[] = {
        {{"xchm", "kchmviewer", "xdg-open"}, help, "xchm"},
        {{"kchmviewer", "xdg-open"}, help, "kchmviewer"},
        {{"xdg-open"}, help, "xdg-open"},
        {{"xchm", "kchmviewer"}, text, ""},
        {{"xchm", "xdg-open"}, text, "xdg-open"},
        {{}, help, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " with " + std::to_string(c.installed.size()) + " programs");
        // Starts each row with an empty folder; a viewer left from the row before would be found
        // first and hide the one under test.
        fs::remove_all(m_bin);
        fs::create_directories(m_bin);
        // Each program writes its own name before its arguments, so the first line of m_args tells
        // which one was chosen.
        for (const std::string& name : c.installed)
            writeScript(m_bin / name, "printf '%s\\n' " + name + " \"$@\" > " + quoted(m_args) + "\n");
        fs::remove(m_args);
        auto child = run(request(c.file.string(), {"ignored"}));
        if (c.program.empty()) {
            EXPECT_EQ(child, nullptr);
            continue;
        }
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->wait(), 0);
        EXPECT_EQ(readFile(m_args), linesOf({c.program, c.file.string()}));
    }
}

TEST(WebAddressTest, NeedsASchemeOfAtLeastTwoCharacters) {
    struct Case {
        const char* text;
        bool address;
    };
    // One letter before the colon is a drive, as in "c:/x". A scheme also has to start with a
    // letter, which rules out "1http", and may contain + but no slash or blank, which rules out
    // "/tmp/a:b" and "my file:x".
    const Case cases[] = {
        {"http://x", true},    {"HTTPS://x", true},    {"mailto:a@b", true}, {"file:///tmp", true},
        {"svn+ssh://h", true}, {"C:\\Windows", false}, {"c:/x", false},      {"/tmp/a:b", false},
        {"notes.txt", false},  {"1http://x", false},   {":x", false},        {"my file:x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWebAddress(c.text), c.address) << c.text;
}

// A script that waits for a "go" file before it ends; it ends by itself after a while as a safety net.
class RunningChildTest : public ShellExecuteTest {
protected:
    RunningChildTest() {
        // The process id goes to a ".part" file that is then renamed, so whoever sees m_pidFile
        // finds it complete, not still empty. The loop gives up after 3000 sleeps of 0.02 s, about
        // 60 s, and the exit code is 5 either way.
        writeScript(m_script, "echo $$ > " + quoted(m_pidFile) + ".part\nmv " + quoted(m_pidFile) + ".part " +
                                  quoted(m_pidFile) + "\ni=0\nwhile [ ! -e " + quoted(m_go) +
                                  " ] && [ $i -lt 3000 ]; do sleep 0.02; i=$((i+1)); done\nexit 5\n");
    }

    // Returns once the script is running, with the id of its shell. EXPECT is used because gtest's
    // ASSERT macros work only in functions that return void.
    pid_t startedPid() {
        EXPECT_TRUE(qhkj::test::waitUntil([&] { return fs::exists(m_pidFile); }));
        return static_cast<pid_t>(std::stol(readFile(m_pidFile)));
    }

    fs::path m_script = m_dir / "wait for go.sh";
    fs::path m_pidFile = m_dir / "pid";
    fs::path m_go = m_dir / "go";
};

TEST_F(RunningChildTest, HasFinishedTurnsTrueOnlyWhenTheProgramEnds) {
    auto child = run(request(m_script.string()));
    ASSERT_NE(child, nullptr);
    // Called for the waiting alone: it makes sure that hasFinished() is asked about a script that
    // is really running.
    startedPid();
    EXPECT_FALSE(child->hasFinished());

    writeFile(m_go, "");
    EXPECT_TRUE(qhkj::test::waitUntil([&] { return child->hasFinished(); }));
    // The exit code must still be available after polling has already noticed the end.
    EXPECT_EQ(child->wait(), 5);
}

TEST_F(RunningChildTest, WaitWorksFromAnotherThreadWhileTheGuiThreadPolls) {
    auto child = run(request(m_script.string()));
    ASSERT_NE(child, nullptr);
    // launch::async forces a thread of its own; a deferred call would not run wait() until get(),
    // and it would never overlap with the polling.
    auto exitCode = std::async(std::launch::async, [&] { return child->wait(); });
    startedPid();
    EXPECT_FALSE(child->hasFinished());

    // Has to come before get(), which otherwise blocks until the script gives up by itself.
    writeFile(m_go, "");
    EXPECT_EQ(exitCode.get(), 5);
    EXPECT_TRUE(child->hasFinished());
}

TEST_F(RunningChildTest, ADroppedHandleLeavesNoZombie) {
    auto child = run(request(m_script.string()));
    ASSERT_NE(child, nullptr);
    const pid_t pid = startedPid();

    child.reset(); // still running: someone else must collect it
    // The go file is not written yet, so the entry must remain: dropping the handle may neither
    // wait for the script nor end and collect it.
    EXPECT_TRUE(qhkj::test::processEntryExists(pid));
    writeFile(m_go, "");

    // An ended process keeps its entry until its parent collects it, so the entry's disappearance
    // proves that this happened.
    EXPECT_TRUE(qhkj::test::waitUntil([&] { return !qhkj::test::processEntryExists(pid); }));
}

TEST_F(RunningChildTest, AHandleDroppedAfterTheProgramEndedLeavesNoZombie) {
    auto child = run(request(m_script.string()));
    ASSERT_NE(child, nullptr);
    const pid_t pid = startedPid();
    writeFile(m_go, "");
    const fs::path status = "/proc/" + std::to_string(pid) + "/status";
    // Waits for state Z, ended but not collected, by reading /proc. Calling hasFinished() or
    // wait() here could collect the process and leave nothing for the drop to do. A status file
    // that cannot be read counts as "not yet".
    ASSERT_TRUE(qhkj::test::waitUntil([&] {
        std::ifstream in(status);
        std::string line;
        while (std::getline(in, line)) {
            if (line.starts_with("State:")) return line.find('Z') != std::string::npos;
        }
        return false;
    }));

    child.reset();
    // Checked without polling: the process must be collected by the time reset() returns.
    EXPECT_FALSE(qhkj::test::processEntryExists(pid));
}

} // namespace
