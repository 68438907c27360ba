/*
 * Tests what happens between the command line and a usable main window, without showing a window.
 * The command line step turns the arguments into a startup state, and a MainController takes that
 * state and in start() deals with the instance lock, running programs, install paths, busy cursor
 * and title. Later questions go to the same controller: whether the program may go on, whether a
 * handed-over file opens by itself, and what to delete at the end. Pure mode runs through most of
 * it, since it skips the lock, the warnings, the stop key and automatic opening. Tests use
 * simulated machines, whose registry, folders and recorded prompts belong to that machine.
 */
#include "shell/startup.h"

#include "core/suite_versions.h"
#include "support/test_child.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgIcon;
using platform::RegRoot;

namespace {

const std::string kTitle = "《启衡科技岚川建设工程计价系统》- 维护工具";
// Ends in a backslash so that a program's file name can be appended directly.
const std::string kAppPaths = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// A running program with the given file name: a copy of sleep.
test::TestChild runningProgram(const fs::path& folder, const std::string& name) {
    // The process has to run under the wanted file name, because that name is what the check looks
    // for. Copying a harmless program gives any name without the real software.
    const fs::path exe = folder / name;
    fs::copy_file("/bin/sleep", exe, fs::copy_options::overwrite_existing);
    fs::permissions(exe, fs::perms::owner_all);
    // The path is passed again as the program's own name, followed by the sleep time of 30
    // seconds. The process must still be alive when the controller starts, so callers keep the
    // result in a variable.
    return test::TestChild(exe, {exe.string(), "30"});
}

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    bool pure;
    bool wrongParameter;
    // Without a value the test expects the setting found before the step, so a word that changes
    // too much fails as well.
    std::optional<std::uint32_t> locale; // nullopt: untouched
    std::optional<std::uint32_t> codePage;
    const char* titleTail;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, WordsSetModeLocaleAndTitle) {
    const auto& c = GetParam();
    test::AppMachine m;
    // Sets a known starting value. The expected change to 936 then differs from it, and an
    // untouched setting can be told from a changed one.
    m.platform->setConsoleOutputCodePage(65001);
    const auto localeBefore = m.platform->threadLocale();

    auto state = shell::runCommandLineStep(c.args, *m.platform, m.prompts);

    EXPECT_EQ(state.pureMode, c.pure) << c.name;
    if (c.wrongParameter) {
        ASSERT_EQ(m.prompts.messages().size(), 1u) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].text, "运行参数有误，请检查！");
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示");
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
    } else {
        EXPECT_TRUE(m.prompts.messages().empty()) << c.name;
    }
    EXPECT_EQ(m.platform->threadLocale(), c.locale.value_or(localeBefore)) << c.name;
    EXPECT_EQ(m.platform->consoleOutputCodePage(), c.codePage.value_or(65001u)) << c.name;

    // The state from the first step is handed on, because the title is built from it. For lm1 the
    // expected title is kTitle followed by "(V2.9) 参数：(lm1)"; pure mode puts its own mark before
    // the parameter.
    shell::MainController controller(m.services(), state);
    ASSERT_TRUE(controller.start());
    EXPECT_EQ(controller.title(), kTitle + "(V2.9)" + c.titleTail) << c.name;
}

// The word "all" combines the effects of lm1 and cj: locale 2052, code page 936 and pure mode. lm2
// changes the locale alone. Further arguments are ignored and do not appear in the title. Words
// are case-sensitive, so LM1 is reported as wrong, yet the title still shows it.
INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"none", {}, false, false, std::nullopt, std::nullopt, ""},
        CommandLineCase{"lm1", {"lm1"}, false, false, 2052u, 936u, " 参数：(lm1)"},
        CommandLineCase{"lm2", {"lm2"}, false, false, 0x0800u, std::nullopt, " 参数：(lm2)"},
        CommandLineCase{"cj", {"cj"}, true, false, std::nullopt, std::nullopt, " 【纯净模式】  参数：(cj)"},
        CommandLineCase{"all", {"all", "ignored"}, true, false, 2052u, 936u, " 【纯净模式】  参数：(all)"},
        CommandLineCase{"upper_case_is_unknown", {"LM1"}, false, true, std::nullopt, std::nullopt, " 参数：(LM1)"},
        CommandLineCase{"missing_file",
                        {"/no/such/file.bsx"},
                        false,
                        true,
                        std::nullopt,
                        std::nullopt,
                        " 参数：(/no/such/file.bsx)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A path to an existing file counts as a valid parameter and is kept unchanged, including its
// space and Chinese characters.
TEST(CommandLine, ExistingFileIsHandedOverWithoutMessage) {
    test::AppMachine m;
    const fs::path file = m.dir / "招标 工程.bsx";
    test::writeFile(file, "<root/>");
    auto state = shell::runCommandLineStep({file.string()}, *m.platform, m.prompts);
    EXPECT_FALSE(state.pureMode);
    EXPECT_EQ(state.firstParam, file.string());
    EXPECT_TRUE(m.prompts.messages().empty());
}

TEST(CommandLine, FolderIsNotAFile) {
    test::AppMachine m;
    // A folder exists, but only a file is accepted, so it gets the same message as an unknown
    // word.
    shell::runCommandLineStep({m.dir.path().string()}, *m.platform, m.prompts);
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"运行参数有误，请检查！"});
}

TEST(SingleInstance, SecondNormalInstanceIsRefused) {
    test::AppMachine m;
    // Stays alive to the end of the test and keeps the lock the second instance runs into. A
    // refused instance must also block automatic opening, or it could still load a file.
    shell::MainController first(m.services(), {});
    ASSERT_TRUE(first.start());
    EXPECT_TRUE(m.prompts.messages().empty());

    shell::MainController second(m.services(), {});
    EXPECT_FALSE(second.start());
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    EXPECT_EQ(m.prompts.messages()[0].text, "程序不可重复执行");
    EXPECT_EQ(m.prompts.messages()[0].caption, "提示");
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(second.autoOpenBlocked());
}

// Three controllers live at once on one machine. Pure mode does not ask for the lock, so the
// normal instance's hold on it does not matter.
TEST(SingleInstance, PureModeInstancesRunBesideANormalOne) {
    test::AppMachine m;
    shell::MainController normal(m.services(), {});
    ASSERT_TRUE(normal.start());
    shell::MainController pure1(m.services(), {"cj", true});
    shell::MainController pure2(m.services(), {"cj", true});
    EXPECT_TRUE(pure1.start());
    EXPECT_TRUE(pure2.start());
    EXPECT_TRUE(m.prompts.messages().empty());
}

// The reverse order of the test above. If pure mode took the lock, the normal instance would be
// refused here.
TEST(SingleInstance, PureModeHoldsNoLockSoANormalInstanceStarts) {
    test::AppMachine m;
    shell::MainController pure(m.services(), {"cj", true});
    ASSERT_TRUE(pure.start());
    shell::MainController normal(m.services(), {});
    EXPECT_TRUE(normal.start());
    EXPECT_TRUE(m.prompts.messages().empty());
}

TEST(RunningPrograms, OneWarningPerRunningVersionInOrder) {
    test::AppMachine m;
    // Started with 2025 before 2016, while the warnings are expected the other way round: their
    // order follows the versions and not the start of the processes.
    const auto v2025 = runningProgram(m.dir.path(), "qpx2025.exe");
    const auto v2016 = runningProgram(m.dir.path(), "qpx2016.exe");
    const auto upper = runningProgram(m.dir.path(), "QPX2020.EXE"); // another spelling does not count

    shell::MainController controller(m.services(), {});
    ASSERT_TRUE(controller.start());
    ASSERT_EQ(m.prompts.messageTexts(), (std::vector<std::string>{"V2016计价软件正在运行，请保存并退出！",
                                                                  "V2025计价软件正在运行，请保存并退出！"}));
    for (const auto& msg : m.prompts.messages()) {
        EXPECT_EQ(msg.caption, "提示");
        EXPECT_EQ(msg.icon, MsgIcon::Warning);
    }
}

TEST(RunningPrograms, PureModeDoesNotWarn) {
    test::AppMachine m;
    // Never read again, but it keeps the process running while the controller starts. Without it
    // the missing warning would prove nothing.
    const auto v2012 = runningProgram(m.dir.path(), "qpx2012.exe");
    shell::MainController controller(m.services(), {"cj", true});
    ASSERT_TRUE(controller.start());
    EXPECT_TRUE(m.prompts.messages().empty());
}

// Three states must stay distinct: a key with a path shows the path, a key without one shows an
// empty text, and a missing key shows 未安装.
TEST(InstallPaths, PresentAbsentAndWithoutPath) {
    test::AppMachine m;
    auto& reg = m.registry();
    reg.createKey(RegRoot::LocalMachine, kAppPaths + "qpx2025.exe");
    // The key was created in small letters and is written in capitals. Registry names ignore case,
    // so both must reach the same key.
    reg.writeString(RegRoot::LocalMachine, kAppPaths + "QPX2025.EXE", "Path", "/opt/QHKJ/V2025");
    reg.createKey(RegRoot::LocalMachine, kAppPaths + "qpx2020.exe"); // no "Path"
    reg.createKey(RegRoot::LocalMachine, kAppPaths + "qpx2004.exe");
    reg.writeString(RegRoot::LocalMachine, kAppPaths + "qpx2004.exe", "Path", "/opt/QHKJ/Ver2004");

    shell::MainController controller(m.services(), {});
    ASSERT_TRUE(controller.start());
    EXPECT_TRUE(m.prompts.messages().empty());
    const std::pair<const char*, const char*> expected[] = {
        {"V2025", "/opt/QHKJ/V2025"}, {"V2020", ""},         {"V2016", "未安装"},
        {"Ver2012", "未安装"},        {"Ver2008", "未安装"}, {"Ver2004", "/opt/QHKJ/Ver2004"},
    };
    for (const auto& [label, text] : expected)
        EXPECT_EQ(controller.pathText(label), text) << label;
    // The dialog folders all come from the V2025 entry, even though Ver2004 has a path too. The
    // backup dialog starts in the ProjectBackup folder below it.
    EXPECT_EQ(controller.pricingFileDialogDir(), fs::path("/opt/QHKJ/V2025"));
    EXPECT_EQ(controller.dllSaveDialogDir(), fs::path("/opt/QHKJ/V2025"));
    EXPECT_EQ(controller.backupDialogDir(), fs::path("/opt/QHKJ/V2025/ProjectBackup"));
}

TEST(InstallPaths, V2025NotInstalledKeepsDialogFolders) {
    test::AppMachine m;
    shell::MainController controller(m.services(), {});
    ASSERT_TRUE(controller.start());
    EXPECT_EQ(controller.pathText("V2025"), "未安装");
    // The text 未安装 is for display only and must not end up as a folder, so the paths stay empty.
    EXPECT_TRUE(controller.pricingFileDialogDir().empty());
    EXPECT_TRUE(controller.backupDialogDir().empty());
    EXPECT_TRUE(controller.dllSaveDialogDir().empty());
}

struct RegistryFaultCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get the
    // machine as their argument. It is called before the controller exists.
    void (*breakIt)(test::AppMachine&);
    std::vector<std::pair<const char*, const char*>> expectedTexts;
};

class RegistryFaultTest : public ::testing::TestWithParam<RegistryFaultCase> {};

// A registry error during the start is shown but does not end it: start() still succeeds and the
// title is still set.
TEST_P(RegistryFaultTest, ShowsTheErrorAndGoesOn) {
    const auto& c = GetParam();
    test::AppMachine m;
    c.breakIt(m);

    shell::MainController controller(m.services(), {"lm1"});
    ASSERT_TRUE(controller.start()) << c.name;
    // One message, although several versions are looked up. The first error ends the reading of
    // the paths, so it is not repeated for each version.
    ASSERT_EQ(m.prompts.messages().size(), 1u) << c.name;
    const auto& msg = m.prompts.messages()[0];
    EXPECT_EQ(msg.caption, "注册表读写时错误！");
    EXPECT_EQ(msg.icon, MsgIcon::Warning);
    EXPECT_FALSE(msg.text.empty());
    for (const auto& [label, text] : c.expectedTexts)
        EXPECT_EQ(controller.pathText(label), text) << c.name << " " << label;
    // The busy cursor is not prepared in this run; the title still is.
    EXPECT_FALSE(controller.busyCursorFile().has_value());
    EXPECT_FALSE(fs::exists(m.settings.programDir / "AppStarting.ani"));
    EXPECT_EQ(controller.title(), kTitle + "(V2.9) 参数：(lm1)");
}

// The unreadable store fails at the first lookup, which leaves all checked texts empty. In the
// second case the error comes at V2016: Ver2004 and Ver2012 were already found missing and show
// 未安装, while V2016 itself and the later V2025 stay empty. An empty text here therefore means that
// the lookup failed or was never reached.
INSTANTIATE_TEST_SUITE_P(
    Faults, RegistryFaultTest,
    ::testing::Values(RegistryFaultCase{"store_is_not_a_database",
                                        [](test::AppMachine& m) {
                                            test::writeFile(m.settings.registryFile, std::string(4096, 'x'));
                                        },
                                        {{"Ver2004", ""}, {"V2025", ""}}},
                      RegistryFaultCase{"path_of_the_wrong_type",
                                        [](test::AppMachine& m) {
                                            m.registry().createKey(RegRoot::LocalMachine, kAppPaths + "qpx2016.exe");
                                            // The value exists but is a number, and reading it as
                                            // text has to count as an error, unlike a value that
                                            // is absent.
                                            m.registry().writeInteger(RegRoot::LocalMachine, kAppPaths + "qpx2016.exe",
                                                                      "Path", 7);
                                        },
                                        {{"Ver2004", "未安装"}, {"Ver2012", "未安装"}, {"V2016", ""}, {"V2025", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BusyCursor, WrittenToTheProgramFolder) {
    test::AppMachine m;
    shell::MainController controller(m.services(), {});
    ASSERT_TRUE(controller.start());
    const fs::path cursor = m.settings.programDir / "AppStarting.ani";
    // Compares an optional with a path, which is true only if a value is present and equal.
    ASSERT_EQ(controller.busyCursorFile(), cursor);
    EXPECT_EQ(test::readFile(cursor), test::payloadBytes("AppStartingani", "ani"));
}

TEST(BusyCursor, UnwritableProgramFolderGivesNoCursorAndNoMessage) {
    test::AppMachine m;
    // With the folder gone, writing fails for every user. The cursor is a nicety, so its failure
    // stays silent, unlike a registry error.
    fs::remove_all(m.settings.programDir);
    shell::MainController controller(m.services(), {});
    ASSERT_TRUE(controller.start());
    EXPECT_FALSE(controller.busyCursorFile().has_value());
    EXPECT_TRUE(m.prompts.messages().empty());
}

// The key does not affect start(), which succeeds in all three cases. It is mayRun() that answers
// false, without any message, and pure mode does not heed the key.
TEST(StopKey, EndsANormalInstanceSilently) {
    struct Case {
        const char* name;
        bool keyPresent;
        bool pure;
        bool keepsRunning;
    };
    const Case cases[] = {
        {"absent", false, false, true},
        {"present", true, false, false},
        {"present_in_pure_mode", true, true, true},
    };
    for (const auto& c : cases) {
        // A new machine for each case, so that neither a key nor a lock carries over to the next.
        test::AppMachine m;
        if (c.keyPresent) m.registry().createKey(RegRoot::CurrentUser, "\\Software\\QHKJ\\K"); // any spelling
        shell::MainController controller(m.services(), {c.pure ? "cj" : "", c.pure});
        ASSERT_TRUE(controller.start()) << c.name;
        EXPECT_EQ(controller.mayRun(), c.keepsRunning) << c.name;
        EXPECT_TRUE(m.prompts.messages().empty()) << c.name;
    }
}

TEST(StopKey, RegistryErrorIsShown) {
    test::AppMachine m;
    test::writeFile(m.settings.registryFile, std::string(4096, 'x'));
    shell::MainController controller(m.services(), {});
    ASSERT_TRUE(controller.start());
    // start() has already reported the damaged registry. Clearing that leaves only the message
    // raised by mayRun() to be counted.
    m.prompts.clear();
    // An error is not taken for a present key, so the program goes on running.
    EXPECT_TRUE(controller.mayRun());
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    EXPECT_EQ(m.prompts.messages()[0].caption, "注册表读写时错误！");
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Warning);
    EXPECT_FALSE(m.prompts.messages()[0].text.empty());
}

// All conditions must hold together: the parameter names an existing file, the mode is normal and
// the instance was not refused. The other cases each break one of them.
TEST(AutoOpen, OnlyAnExistingFileInNormalModeUnblocked) {
    test::AppMachine m;
    const fs::path file = m.dir / "询标.bsx";
    test::writeFile(file, "<root/>");
    struct Case {
        const char* name;
        std::string param;
        bool pure;
        bool secondInstance;
        bool opens;
    };
    const Case cases[] = {
        {"existing_file", file.string(), false, false, true},
        {"no_parameter", "", false, false, false},
        {"word", "lm1", false, false, false},
        {"missing_file", (m.dir / "gone.bsx").string(), false, false, false},
        {"pure_mode", file.string(), true, false, false},
        {"second_instance", file.string(), false, true, false},
    };
    for (const auto& c : cases) {
        // The outer machine only provides the file. Each case gets its own one here, so the lock
        // is held solely where a second instance is wanted.
        test::AppMachine machine;
        // Declared outside the condition so that the first instance lives on, with its lock, while
        // the second one starts and is questioned.
        std::unique_ptr<shell::MainController> first;
        if (c.secondInstance) {
            first = std::make_unique<shell::MainController>(machine.services(), shell::StartupState{});
            ASSERT_TRUE(first->start());
        }
        shell::MainController controller(machine.services(), {c.param, c.pure});
        // The result is not checked because it differs: the second instance is refused, and the
        // questions below are asked after that refusal.
        controller.start();
        auto opened = controller.takeHandedOverFile();
        EXPECT_EQ(opened.has_value(), c.opens) << c.name;
        // Taking the file does not reset the flag. It stays set until clearAutoOpen(), which the
        // next test relies on.
        EXPECT_EQ(controller.autoOpen(), c.opens) << c.name;
        if (opened) {
            EXPECT_EQ(*opened, fs::path(c.param)) << c.name;
        }
    }
}

TEST(AutoOpen, StartsOnceAndNeverAfterTheViewerBlocksIt) {
    test::AppMachine m;
    const fs::path file = m.dir / "询标.bsx";
    test::writeFile(file, "<root/>");
    shell::MainController controller(m.services(), {file.string(), false});
    ASSERT_TRUE(controller.start());
    // The first call has to deliver the file, otherwise the empty answers further down would prove
    // nothing.
    ASSERT_TRUE(controller.takeHandedOverFile().has_value());
    controller.clearAutoOpen();
    // A later activation (an error box of the analysis closing) does not start it again.
    EXPECT_FALSE(controller.takeHandedOverFile().has_value());
    EXPECT_FALSE(controller.autoOpen());
    // Blocking after clearing must not revive the request either.
    controller.blockAutoOpen();
    EXPECT_FALSE(controller.takeHandedOverFile().has_value());
}

// Two files in different folders are to go: devcon.exe in the system folder, which the test puts
// there itself, and the cursor file that start() has written to the program folder.
TEST(Close, DeletesTheLeftoverFilesAndIgnoresMissingOnes) {
    test::AppMachine m;
    shell::MainController controller(m.services(), {});
    ASSERT_TRUE(controller.start());
    const fs::path devcon = m.platform->systemDir() / "devcon.exe";
    test::writeFile(devcon, "x");
    // Confirms that the cursor file really exists first, so its absence afterwards is due to the
    // deletion.
    ASSERT_TRUE(fs::exists(m.settings.programDir / "AppStarting.ani"));
    controller.removeLeftoverFiles();
    EXPECT_FALSE(fs::exists(devcon));
    EXPECT_FALSE(fs::exists(m.settings.programDir / "AppStarting.ani"));
    controller.removeLeftoverFiles(); // nothing left: no error
    EXPECT_FALSE(fs::exists(devcon));
}

} // namespace
