/*
 * Puts msiltcfg.dll through backup, removal and restore on a test machine, with stub payloads and
 * recorded program starts instead of the real tools. RepairMachine ties the recorded platform, the
 * expected paths and the repair object together; each test lays out files, calls a method, then
 * reads the dialogs, the files and the starts. The stub utility runs as a program of its own and
 * reports through a log file, so tests wait for its line before going on. It only logs, so a test
 * that needs the library gone removes it itself.
 */
#include "maintenance/startup_repair.h"

#include "support/test_services.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgIcon;

namespace {

// Shown as soon as the utility has started, while the library is still in place. The break is CR
// LF, and the tests compare the whole text exactly.
const std::string kStarted = "已修复启动配置，请尝试重启计价软件！\r\n如问题仍然存在，请尝试手动修复！";

// Stub payloads: an SDelete stand-in that records its arguments, a help document.
struct RepairMachine : test::AppMachine {
    test::StubPayloads payloads;
    fs::path log = dir / "sdelete.log";
    std::vector<platform::ShellRequest> helpStarts;
    // The answer of the fake viewer start. The callback reads it at each call, so a test can
    // change it after the machine is built.
    bool helpStarted = true;
    maintenance::StartupRepairFiles files;
    std::unique_ptr<test::RecordingPlatform> recording;
    // Declared last and so destroyed first, while the platform, the payloads and the list its
    // callback fills still exist.
    std::unique_ptr<maintenance::StartupRepair> repair;

    // Without the utility payload the repair still makes the backup and tries one start, which
    // fails. With `win64` false the test machine is a 32-bit system, where the repair finds no
    // library.
    explicit RepairMachine(bool win64 = true, bool withUtility = true) : test::AppMachine(win64) {
        // The script logs its first two arguments and their count, parted by bars. A library path
        // and /accepteula give a line ending in "|/accepteula|2"; a path split at a blank would
        // raise the count.
        if (withUtility) payloads.put("sdelete", "exe", "#!/bin/sh\necho \"$1|$2|$#\" >> '" + log.string() + "'\n");
        payloads.put("help_manual", "chm", "manual help");
        // Comes first, because the paths and the repair object below both dereference it. Starts
        // are counted only if they go through this platform.
        recording = std::make_unique<test::RecordingPlatform>(settings);
        files = maintenance::startupRepairFiles(*recording);
        // The callback captures `this`, so the machine must stay where it was built.
        repair = std::make_unique<maintenance::StartupRepair>(core::Services{*recording, payloads, prompts},
                                                              [this](const platform::ShellRequest& r) {
                                                                  helpStarts.push_back(r);
                                                                  return helpStarted;
                                                              });
    }
    std::vector<std::string> messages() const { return prompts.messageTexts(); }
};

// The other tests take their paths from the same function and would follow a wrong one, so the
// expected places are spelled out here.
TEST(StartupRepairFiles, LiveInSysWow64AndTheProgramFolder) {
    test::AppMachine m;
    const auto f = maintenance::startupRepairFiles(*m.platform);
    EXPECT_EQ(f.library, m.settings.windowsDir / "SysWOW64" / "msiltcfg.dll");
    EXPECT_EQ(f.backup, m.settings.windowsDir / "SysWOW64" / "msiltcfg_bak.dll");
    EXPECT_EQ(f.utility, m.settings.windowsDir / "SysWOW64" / "sdelete.exe");
    EXPECT_EQ(f.help, m.settings.programDir / "手动修复帮助.chm");
}

// Taken together, the rows fix an order: a placeholder utility stops the run before the backup,
// and a backup that fails stops it before the utility is written or started.
TEST(TryRepair, AnswersEachSituation) {
    enum Setup { NoLibrary, BackupBlocked, UtilityMissing, UtilityPlaceholder, Started, On32Bit };
    struct Case {
        const char* name;
        Setup setup;
        std::string message;
        MsgIcon icon;
        bool backedUp;
        bool utilityWritten;
    };
    const Case cases[] = {
        {"library missing", NoLibrary, "尝试修复失败，请使用其他修复方式！", MsgIcon::Information, false, false},
        {"backup cannot be written", BackupBlocked, "尝试修复失败！请执行手动修复！", MsgIcon::Information, false,
         false},
        {"utility cannot start", UtilityMissing, "尝试修复失败！请执行手动修复！", MsgIcon::Information, true, false},
        // The note is neither written nor opened, and nothing claims a repair.
        {"utility is a placeholder note", UtilityPlaceholder, core::placeholderMessage("sdelete.exe"), MsgIcon::Warning,
         false, false},
        {"utility started", Started, kStarted, MsgIcon::Information, true, true},
        {"32-bit system", On32Bit, "尝试修复失败，请使用其他修复方式！", MsgIcon::Information, false, false},
    };
    for (const auto& c : cases) {
        RepairMachine m(c.setup != On32Bit, c.setup != UtilityMissing);
        // Replaces the script stored by the constructor. The repair object already exists at this
        // point, so the payload has to be looked up when the repair runs.
        if (c.setup == UtilityPlaceholder)
            m.payloads.put("sdelete", "exe",
                           std::string(core::kPlaceholderMarker) + "\n\nThis file stands in for sdelete.exe.\n");
        // The library does exist here, but in the system folder of a 32-bit machine. The failure
        // message shows that the repair does not fall back to that folder.
        if (c.setup == On32Bit) test::writeFile(m.platform->systemDir() / "msiltcfg.dll", "library");
        if (c.setup != NoLibrary && c.setup != On32Bit) test::writeFile(m.files.library, "library");
        // A folder under the backup's name makes the copy fail whatever rights the tests run with.
        if (c.setup == BackupBlocked) fs::create_directories(m.files.backup);
        m.repair->repair();
        EXPECT_EQ(m.messages(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示") << c.name;
        EXPECT_EQ(m.prompts.messages()[0].icon, c.icon) << c.name;
        // The file type is tested first, so the blocked case, with a folder at this path, does not
        // get as far as reading it.
        EXPECT_EQ(fs::is_regular_file(m.files.backup) && test::readFile(m.files.backup) == "library", c.backedUp)
            << c.name;
        EXPECT_EQ(fs::exists(m.files.utility), c.utilityWritten) << c.name;
        // A missing utility still counts as one attempted start, although no script runs and no
        // log appears.
        EXPECT_EQ(m.recording->starts.size(), c.setup == Started || c.setup == UtilityMissing ? 1u : 0u) << c.name;
        if (c.setup == Started) {
            EXPECT_EQ(test::waitForLines(m.log, 1),
                      std::vector<std::string>{m.files.library.string() + "|/accepteula|2"});
        } else {
            EXPECT_FALSE(fs::exists(m.log)) << c.name;
        }
        if (c.setup != NoLibrary && c.setup != On32Bit) {
            EXPECT_TRUE(fs::exists(m.files.library)) << c.name; // nothing removed it yet, or ever
        }
        EXPECT_TRUE(m.helpStarts.empty());
    }
}

// The second run must stop before the backup step, because by then the backup is the one copy
// left.
TEST(TryRepair, SecondRunFindsNoLibraryAndKeepsTheBackup) {
    RepairMachine m;
    test::writeFile(m.files.library, "library");
    m.repair->repair();
    test::waitForLines(m.log, 1);
    fs::remove(m.files.library); // what the utility would have done
    m.repair->repair();
    EXPECT_EQ(m.messages(), (std::vector<std::string>{kStarted, "尝试修复失败，请使用其他修复方式！"}));
    EXPECT_EQ(test::readFile(m.files.backup), "library");
    EXPECT_EQ(test::readFile(m.files.utility).substr(0, 2), "#!"); // the utility stays
}

// Restoring copies and does not move: the backup is still there after each row that had one. A
// library that is present is overwritten without a question.
TEST(TryRestore, AnswersEachSituation) {
    enum Setup { NoBackup, Restores, LibraryReplaced, LibraryBlocked, On32Bit };
    struct Case {
        const char* name;
        Setup setup;
        std::string message;
    };
    const Case cases[] = {
        {"no backup", NoBackup, "并未找到备份文件！"},
        {"library gone", Restores, "还原成功！"},
        {"library present", LibraryReplaced, "还原成功！"},
        {"library cannot be replaced", LibraryBlocked, "还原失败！ 5"},
        {"32-bit system", On32Bit, "并未找到备份文件！"},
    };
    for (const auto& c : cases) {
        RepairMachine m(c.setup != On32Bit);
        // As with the repair, a backup in the 32-bit system folder is not looked for, so the
        // answer is the same as with no backup.
        if (c.setup == On32Bit) test::writeFile(m.platform->systemDir() / "msiltcfg_bak.dll", "backup");
        if (c.setup != NoBackup && c.setup != On32Bit) test::writeFile(m.files.backup, "backup");
        if (c.setup == LibraryReplaced) test::writeFile(m.files.library, "damaged");
        // The folder in the way makes the copy fail, and the message ends in 5, the number that
        // the WindowsErrorCode test expects for refused access.
        if (c.setup == LibraryBlocked) fs::create_directories(m.files.library);
        m.repair->restore();
        EXPECT_EQ(m.messages(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示") << c.name;
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information) << c.name;
        if (c.setup == Restores || c.setup == LibraryReplaced) {
            EXPECT_EQ(test::readFile(m.files.library), "backup") << c.name;
        }
        if (c.setup != NoBackup && c.setup != On32Bit) {
            EXPECT_EQ(test::readFile(m.files.backup), "backup") << c.name;
        }
    }
}

// The backup follows the library: v1 is saved, lost and restored, then v2 is saved over it. A
// repair that kept an existing backup would leave v1 here.
TEST(TryRestore, AfterRepairBringsTheLibraryBackAndANewRepairRefreshesTheBackup) {
    RepairMachine m;
    test::writeFile(m.files.library, "v1");
    m.repair->repair();
    test::waitForLines(m.log, 1);
    fs::remove(m.files.library);
    m.repair->restore();
    EXPECT_EQ(test::readFile(m.files.library), "v1");
    EXPECT_EQ(test::readFile(m.files.backup), "v1");
    test::writeFile(m.files.library, "v2");
    m.repair->repair();
    // The backup is written before repair() returns, so it can be read without waiting for the
    // second log line.
    EXPECT_EQ(test::readFile(m.files.backup), "v2");
    EXPECT_EQ(m.messages(), (std::vector<std::string>{kStarted, "还原成功！", kStarted}));
}

// A viewer that cannot start brings no message, and the help file stays where it was written.
TEST(ManualRepair, BacksUpOpensTheHelpAndCleansUpWhenItCloses) {
    struct Case {
        const char* name;
        bool library;
        bool started;
    };
    const Case cases[] = {
        {"library present", true, true}, {"library absent", false, true}, {"viewer cannot start", true, false}};
    for (const auto& c : cases) {
        RepairMachine m;
        m.helpStarted = c.started;
        // An older backup is there in each row, so a refreshed one can be told from one left
        // alone: it turns into "library" if the library exists and stays "old backup" if not.
        test::writeFile(m.files.backup, "old backup");
        if (c.library) test::writeFile(m.files.library, "library");
        m.repair->manualRepair();
        EXPECT_EQ(test::readFile(m.files.backup), c.library ? "library" : "old backup") << c.name;
        EXPECT_EQ(test::readFile(m.files.help), "manual help") << c.name;
        ASSERT_EQ(m.helpStarts.size(), 1u) << c.name;
        EXPECT_EQ(m.helpStarts[0].verb, "Open");
        EXPECT_EQ(m.helpStarts[0].file, m.files.help.string());
        EXPECT_TRUE(m.helpStarts[0].arguments.empty());
        EXPECT_TRUE(m.prompts.messages().empty()) << c.name;
    }
    RepairMachine m;
    m.repair->manualRepair();
    // helpClosed() also deletes this second help file, which the test writes itself.
    test::writeFile(m.settings.programDir / "系统帮助.chm", "system help");
    m.repair->helpClosed();
    EXPECT_FALSE(fs::exists(m.files.help));
    EXPECT_FALSE(fs::exists(m.settings.programDir / "系统帮助.chm"));
    m.repair->helpClosed(); // missing files are no error
}

// The result is the number shown after a failed restore. Several causes share one code: EACCES,
// EPERM and EISDIR all give 5. ENOENT gives 3, the Windows code for a missing path, and not 2, the
// one for a missing file.
TEST(WindowsErrorCode, MapsFailedCopies) {
    struct Case {
        int errnoValue;
        int code;
    };
    const Case cases[] = {{EACCES, 5}, {EPERM, 5}, {EISDIR, 5}, {ENOENT, 3}, {ETXTBSY, 32}, {ENOSPC, 112}};
    for (const auto& c : cases)
        EXPECT_EQ(maintenance::windowsErrorCode(std::error_code(c.errnoValue, std::generic_category())), c.code)
            << c.errnoValue;
}

} // namespace
