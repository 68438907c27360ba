/*
 * Runs the command-line program as a child process and checks its exit status, both output streams
 * and the files it leaves behind. The tests start the program through the fixture's run, which
 * keeps the captured streams in a folder of their own, so that listing a folder under test never
 * picks them up. The identify and restore tests walk tables of cases, with the case name in each
 * failure message. For restore, the folder tree is recorded before the command and compared
 * afterwards.
 */
#include "maintenance/pricing_file.h"

#include "support/child_programs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qhkj;

namespace {

// Every file and folder below `root`, relative to it.
std::set<std::string> treeOf(const fs::path& root) {
    std::set<std::string> entries;
    // The iteration order of a directory is unspecified. The set sorts the names, so two listings
    // can be compared directly.
    for (const auto& e : fs::recursive_directory_iterator(root))
        entries.insert(fs::relative(e.path(), root).string());
    return entries;
}

struct PricingFileCli : ::testing::Test {
    test::TempDir files;
    test::TempDir output; // the captured streams, apart from the files looked at

    test::ProgramRun run(const std::vector<std::string>& args, const fs::path& cwd = {}) {
        return test::runProgram(QHKJ_CLI, args, output.path(), cwd);
    }
};

TEST_F(PricingFileCli, IdentifyPrintsTheFourCaptions) {
    // The answer is always four lines. For a foreign file the type, version and first line are
    // empty, but their line ends are still printed.
    const std::string notFromSuite = "您打开的不是启衡科技的计价文件！\n\n\n\n";
    struct Case {
        const char* name;
        std::string content;
        std::string out;
    };
    // The short version is what remains of an 18-byte header: bytes 17 and 18 hold "V2". The
    // unknown type "bsl" leaves its line empty, because type codes count in upper case only.
    const Case cases[] = {
        {"budget", "QHKJ BSY 2025010V2025 \xB9\xA4\xB3\xCC\r\nsecond line", // 工程 in GBK
         "您打开的启衡科技计价文件为：\nBSY文件(预算文件)\nV2025\n计价文件首行信息为： QHKJ BSY 2025010V2025 工程\n"},
        {"tender", "QHKJ BSJ 2025010V2016\n",
         "您打开的启衡科技计价文件为：\nBSJ文件(标书文件或标书结算文件)\nV2016\n"
         "计价文件首行信息为： QHKJ BSJ 2025010V2016\n"},
        {"unknown_type_short_version", "QHKJ bsl 2025010V2",
         "您打开的启衡科技计价文件为：\n\nV2\n计价文件首行信息为： QHKJ bsl 2025010V2\n"},
        {"lower_case_marker", "qhkj BSY 2025010V2025\n", notFromSuite},
        {"empty", "", notFromSuite},
    };
    for (const auto& c : cases) {
        // All cases use the extension .bsy, even the one whose header says BSJ, so the printed
        // type has to come from the content.
        const fs::path file = files / (std::string(c.name) + ".bsy");
        test::writeFile(file, c.content);
        const test::ProgramRun r = run({"identify", file.string()});
        // A file from elsewhere is still a valid answer for identify, hence status 0. Restore ends
        // with 1 for such a file.
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

TEST_F(PricingFileCli, IdentifyReportsAFileItCannotRead) {
    fs::create_directories(files / "folder.bsy");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* errPart;
    };
    // The last two cases fail on the number of arguments, so a.bsy and b.bsy need not exist. The
    // error then shows the usage text instead of a file name.
    const Case cases[] = {
        {"missing", {"identify", (files / "none.bsy").string()}, "none.bsy"},
        {"folder", {"identify", (files / "folder.bsy").string()}, "folder.bsy"},
        {"no_file", {"identify"}, "qhkj identify"},
        {"two_files", {"identify", "a.bsy", "b.bsy"}, "qhkj identify"},
    };
    for (const auto& c : cases) {
        const test::ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << c.name << ": " << r.err;
    }
}

TEST_F(PricingFileCli, RestoreWritesOnlyTheRestoredFile) {
    struct Case {
        const char* name;
        const char* backup;  // below the folder of the case
        const char* content; // of the backup; nullptr for a backup that is missing
        const char* cwd;     // when set, the command runs there and names the backup relative to it
        const char* target;  // the restored file; "" when nothing may be written
        const char* blocker; // when set, a folder that stands where the target goes
        // 0 for a restored file, 1 for a backup whose header is not the suite's, 2 when reading or
        // writing fails.
        int status;
        std::string errPart;
    };
    const std::string notABackup(maintenance::kNotASuiteBackup);
    // The first backup has a line break and an end mark inside. Reading the header stops there,
    // but the copy must carry on to the last byte.
    const Case cases[] = {
        {"beside_backup_folder", "预算/ProjectBackup/工程A.bsy.bak",
         "QHKJ BSY 2025010V2025\r\nwhole file \x1A end mark", nullptr, "预算/恢复_工程A.BSY", nullptr, 0, ""},
        {"relative_name", "预算/ProjectBackup/工程B.bak", "QHKJ BSL 2025010V2020\n", "预算", "预算/恢复_工程B.BSL",
         nullptr, 0, ""},
        {"not_from_suite", "预算/ProjectBackup/x.bak", "qhkj BSY 2025010V2025\n", nullptr, "", nullptr, 1, notABackup},
        {"empty", "预算/ProjectBackup/y.bak", "", nullptr, "", nullptr, 1, notABackup},
        {"target_is_a_folder", "预算/工程C.bak", "QHKJ BSJ 2025010V2025\n", nullptr, "", "预算/恢复_工程C.BSJ", 2,
         "恢复_工程C.BSJ"},
        {"unreadable", "预算/missing.bak", nullptr, nullptr, "", nullptr, 2, "missing.bak"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path backup = dir / c.backup;
        fs::create_directories(backup.parent_path());
        if (c.content) test::writeFile(backup, c.content);
        if (c.blocker) fs::create_directories(dir / c.blocker);
        const bool restores = *c.target != '\0';
        // A restore replaces an earlier one without asking.
        if (restores) test::writeFile(dir / c.target, "an older and much longer restored file");
        // Taken after the old target and the blocker are in place. A successful restore overwrites
        // a name that is already listed, so the tree must stay the same in that case too.
        const std::set<std::string> before = treeOf(dir.path());

        const fs::path cwd = c.cwd ? dir / c.cwd : fs::path();
        // For "relative_name" this gives "ProjectBackup/工程B.bak", seen from the folder 预算.
        const std::string arg = c.cwd ? fs::relative(backup, cwd).string() : backup.string();
        const test::ProgramRun r = run({"restore", arg}, cwd);

        EXPECT_EQ(r.status, c.status) << c.name;
        if (restores) {
            // The full target path is printed even when the backup was named relative to the
            // working folder.
            EXPECT_EQ(r.out, (dir / c.target).string() + "\n") << c.name;
            EXPECT_EQ(r.err, "") << c.name;
            EXPECT_EQ(test::readFile(dir / c.target), c.content) << c.name;
        } else {
            EXPECT_EQ(r.out, "") << c.name;
            EXPECT_NE(r.err.find(c.errPart), std::string::npos) << c.name << ": " << r.err;
        }
        // Nothing else is written, not even the copy's temporary file.
        EXPECT_EQ(treeOf(dir.path()), before) << c.name;
        // The tree holds names only and would not show a folder replaced by a file of the same
        // name.
        if (c.blocker) {
            EXPECT_TRUE(fs::is_directory(dir / c.blocker)) << c.name;
        }
    }
}

TEST_F(PricingFileCli, HelpListsTheCommands) {
    const test::ProgramRun r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("identify 文件"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("restore 备份文件.bak"), std::string::npos) << r.out;
}

} // namespace
