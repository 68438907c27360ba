/*
 * Runs the built command-line program as a child process and checks what its caller can observe:
 * the exit status, the text on standard error and the files left behind. The fixture lays out an
 * input, a working and a temporary folder side by side. Each test writes generated input, calls
 * run and then compares whole folder listings, so a stray file fails it as surely as a missing
 * one.
 */
#include "analysis/detail_statements.h"
#include "support/analysis_rig.h"
#include "support/bsx_generator.h"
#include "support/child_programs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qhkj::analysis {
namespace {

namespace fs = std::filesystem;
using bsx::gen::FaultKind;
using bsx::gen::GeneratorOptions;
using test::filesIn;
using test::queryFile;

// Runs the built qhkj analyze in `cwd` with TMPDIR set to `tmp`; its output goes to files beside
// `errFile`, outside both.
qhkj::test::ProgramRun runCli(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& tmp,
                              const fs::path& errFile) {
    std::vector<std::string> all{"analyze"};
    all.insert(all.end(), args.begin(), args.end());
    return qhkj::test::runProgram(QHKJ_CLI, all, errFile.parent_path(), cwd,
                                  {"TMPDIR=" + tmp.string(), "LANG=C.UTF-8"});
}

// GoogleTest builds a new fixture for each test, so the folders start empty there. Within one test
// they are shared, and a second run sees what the first left behind.
class CliTest : public testing::Test {
protected:
    void SetUp() override {
        for (const fs::path& d : {m_inputs, m_work, m_tmp})
            fs::create_directories(d);
    }
    fs::path input(const std::string& name, const std::string& content) {
        const fs::path file = m_inputs / name;
        qhkj::test::writeFile(file, content);
        return file;
    }
    qhkj::test::ProgramRun run(const std::vector<std::string>& args) {
        // The capture file sits directly in m_dir, so it never shows up in the listings of the
        // three subfolders.
        return runCli(args, m_work, m_tmp, m_dir / "stderr.txt");
    }

    // Must stay the first member: fields are initialised in declaration order, and the three paths
    // below are built from it.
    qhkj::test::TempDir m_dir;
    fs::path m_inputs = m_dir / "inputs";
    fs::path m_work = m_dir / "work";
    fs::path m_tmp = m_dir / "tmp";
};

TEST_F(CliTest, WritesTheFilledWorkingCopyAndNothingElse) {
    // The row counts expected below belong to these sizes, so changing either means new counts.
    // For example, t_xx1 holds 2 rows, and t_xx2 holds 2 * 4 = 8.
    GeneratorOptions options;
    options.specialties = 2;
    options.rows = 4;
    const fs::path file = input("工程A.bsx", bsx::gen::inquiryFileText(options));
    // Plain text under the output name shows that the run replaces an existing file; were it kept,
    // the queries below would find no database.
    qhkj::test::writeFile(m_work / "out.sqlite", "an older file in the way");

    // The output name is relative and resolves against the child's working directory, which is why
    // the result is looked up in m_work.
    const qhkj::test::ProgramRun r = run({file.string(), "--db", "out.sqlite"});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(filesIn(m_work), std::vector<std::string>{"out.sqlite"});
    EXPECT_EQ(filesIn(m_tmp), std::vector<std::string>{}) << "the temporary program folder is gone";
    EXPECT_EQ(filesIn(m_inputs), std::vector<std::string>{"工程A.bsx"});

    const fs::path db = m_work / "out.sqlite";
    struct Count {
        const char* table;
        const char* rows;
    };
    for (const Count& c :
         {Count{"t_qdhz", "4"}, Count{"t_fbfxhj", "4"}, Count{"t_cshj", "4"}, Count{"t_glj", "4"}, Count{"t_xx1", "2"},
          Count{"t_xx2", "8"}, Count{"t_xx3", "8"}, Count{"t_xxname", "4"}, Count{"rp1", "8"}, Count{"rp2", "8"},
          Count{"rp3", "1"}, Count{"rp4", "1"}, Count{"rp5", "0"}, Count{"rp6", "1"}, Count{"xxreport", "10"}})
        EXPECT_EQ(queryFile(db, std::string("select count(*) from ") + c.table)[0][0], c.rows) << c.table;
    EXPECT_EQ(queryFile(db, sql::kSelectRp2Except, {"表名"})[0][0], bsx::gen::GeneratedValues::kProjectName);
}

TEST_F(CliTest, ExitStatusesAndMessages) {
    struct Case {
        const char* name;
        std::string content;
        int status;
        std::vector<std::string> errLines; // pieces that standard error must hold
        // Whether out.sqlite must exist after the run; among these cases only status 0 leaves one.
        bool written;
    };
    // The status tells how the run ended: 0 even when problems were reported, 2 for malformed XML,
    // 3 for an error while loading, 4 for a root without usable content.
    const std::vector<Case> cases = {
        {"problems, analysed anyway",
         bsx::gen::inquiryFileText({.faults = {{FaultKind::MissingHeadingAttribute, {}, 1, 1, "运行机器网卡地址"}}}),
         0,
         {"1.询标文件中：“Heading”节点不存在“运行机器网卡地址”属性，请检查！"},
         true},
        {"not well-formed", "<Heading><a></Heading>", 2, {"解析询标文件时出现错误，请检查！", "第1行第"}, false},
        {"error during loading",
         bsx::gen::inquiryFileText({.faults = {{FaultKind::SpecialtyOnlyMeasures, {}, 1}}}),
         3,
         {"解析询标文件时出现错误，请检查！", "共有1个子节点"},
         false},
        {"no Heading",
         bsx::gen::inquiryFileText({.faults = {{FaultKind::RootNotHeading}}}),
         4,
         {"您的询标文件中不包含Heading节点，请检查！"},
         false},
        {"Heading without children",
         bsx::gen::inquiryFileText({.faults = {{FaultKind::HeadingWithoutChildren}}}),
         4,
         {"您的询标文件中不包含任何信息节点，请检查！"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = input("in.bsx", c.content);
        // The first case writes this file. Left in place, it would look like output of the failing
        // cases after it.
        fs::remove(m_work / "out.sqlite");

        // Here the option comes before the input and its path is absolute, the reverse of the test
        // above, so both forms are covered.
        const qhkj::test::ProgramRun r = run({"--db", (m_work / "out.sqlite").string(), file.string()});

        EXPECT_EQ(r.status, c.status) << r.err;
        for (const std::string& piece : c.errLines)
            EXPECT_NE(r.err.find(piece), std::string::npos) << r.err;
        EXPECT_EQ(filesIn(m_work), c.written ? std::vector<std::string>{"out.sqlite"} : std::vector<std::string>{});
        EXPECT_EQ(filesIn(m_tmp), std::vector<std::string>{});
    }
}

TEST_F(CliTest, UsageErrors) {
    const fs::path file = input("a.bsx", bsx::gen::inquiryFileText({}));
    // In order: no output option, no input, an option without its value, two inputs, and an
    // unknown option after otherwise complete arguments.
    for (const std::vector<std::string>& args : {std::vector<std::string>{file.string()},
                                                 {"--db", "out.sqlite"},
                                                 {file.string(), "--db"},
                                                 {file.string(), file.string(), "--db", "out.sqlite"},
                                                 {file.string(), "--db", "out.sqlite", "--colour"}}) {
        const qhkj::test::ProgramRun r = run(args);
        // An unknown option has a status of its own; the other usage errors are those of a bad file.
        EXPECT_EQ(r.status, args.back() == "--colour" ? 64 : 2);
        EXPECT_NE(r.err.find("用法: qhkj analyze"), std::string::npos) << r.err;
    }
    // Checked once after the loop, because none of the five calls may leave a file.
    EXPECT_EQ(filesIn(m_work), std::vector<std::string>{});
}

TEST_F(CliTest, ProgressIsNotDrawnWithoutATerminal) {
    // The child's standard error goes to a file, so even with --progress it must stay empty.
    const qhkj::test::ProgramRun r =
        run({input("a.bsx", bsx::gen::inquiryFileText({})).string(), "--db", "o.sqlite", "--progress"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

} // namespace
} // namespace qhkj::analysis
