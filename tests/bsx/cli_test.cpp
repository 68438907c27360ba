/*
 * Runs the command-line program as a child process and checks its exit status and both output
 * streams. Problems found in a readable file go to standard output with status 1; a file that is
 * malformed, missing or structurally unusable is reported on standard error with status 2 or 3.
 * The fixture writes the input files, and each test passes their paths as arguments and compares
 * the captured text.
 */
#include "support/bsx_generator.h"
#include "support/child_programs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qhkj::bsx {
namespace {

using gen::FaultKind;

using RunResult = test::ProgramRun;

// Runs the built qhkj with `args`, capturing both output streams in files of `dir`.
RunResult runCli(const std::vector<std::string>& args, const test::TempDir& dir) {
    return test::runProgram(QHKJ_CLI, args, dir.path());
}

// Input files and captured streams have separate folders, so a capture can neither overwrite an
// input nor be taken for one.
class CliTest : public testing::Test {
protected:
    std::string write(const std::string& name, const gen::GeneratorOptions& options) {
        const auto file = m_files / name;
        gen::writeInquiryFile(file, options);
        return file.string();
    }
    std::string writeText(const std::string& name, const std::string& text) {
        const auto file = m_files / name;
        test::writeFile(file, text);
        return file.string();
    }
    test::TempDir m_files;
    test::TempDir m_output;
};

TEST_F(CliTest, SoundFilePrintsNothing) {
    const RunResult r = runCli({"validate", write("a.bsx", {})}, m_output);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, SampleFileIsSound) {
    const RunResult r = runCli({"validate", QHKJ_SAMPLE_BSX}, m_output);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, ProblemsGoToStandardOutput) {
    gen::GeneratorOptions options;
    // A declaration without an encoding is a problem of its own, so the missing table is expected
    // as number 2: the numbers run through the whole file.
    options.encoding = std::nullopt;
    options.faults = {{.kind = FaultKind::MissingTable, .table = TableKind::Price}};
    const RunResult r = runCli({"validate", write("a.bsx", options)}, m_output);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "1.询标文件中：编码非“UTF-8”，请检查！\n"
                     "2.询标文件中：“Heading”节点不存在“计价工料机价格表”子节点，请检查！\n");
    EXPECT_EQ(r.err, "");
}

struct FailureCase {
    const char* name;
    int status;
    const char* errPart;
};

// CliTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CliFailureTest : public CliTest, public testing::WithParamInterface<FailureCase> {
protected:
    // Picks the input by the name of the case. A name not tested for here, such as
    // SpecialtyWithoutChildren, falls through to a generated file whose first specialty has no
    // children.
    std::string fileFor(std::string_view name) {
        if (name == "NotWellFormed")
            return writeText("bad.bsx", "<?xml version=\"1.0\"?>\n<Heading>\n  <a></b>\n</Heading>\n");
        if (name == "Missing") return (m_files / "none.bsx").string();
        gen::GeneratorOptions options;
        options.faults = {{.kind = FaultKind::SpecialtyNoChildren, .specialty = 1}};
        return write("abort.bsx", options);
    }
};

TEST_P(CliFailureTest, ReportsOnStandardError) {
    const std::string file = fileFor(GetParam().name);
    const RunResult r = runCli({"validate", file}, m_output);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.out, "");
    // Searching backwards from position 0 can match only at the very start, so the message must
    // begin with the program name and the path as it was given.
    EXPECT_EQ(r.err.rfind("qhkj: " + file + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(GetParam().errPart), std::string::npos) << r.err;
}

// In the first case the third line, two spaces and <a></b>, is 9 characters long; the position
// reported is column 10, just behind the wrong end tag.
const FailureCase kFailureCases[] = {
    {"NotWellFormed", 2, "第3行第10列"},
    {"Missing", 3, "文件或文件夹不存在"},
    {"SpecialtyWithoutChildren", 3, "第1个“专业工程”节点的子节点不足两个"},
};

INSTANTIATE_TEST_SUITE_P(Files, CliFailureTest, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(CliTest, SeveralFilesEachUnderAHeader) {
    const std::string sound = write("sound.bsx", {});
    gen::GeneratorOptions options;
    options.faults = {{.kind = FaultKind::MissingHeadingAttribute, .attribute = "计价文件大小"}};
    const std::string faulty = write("faulty.bsx", options);
    const std::string bad = writeText("bad.bsx", "<Heading>");
    const RunResult r = runCli({"validate", sound, faulty, bad}, m_output);
    // Taken alone, these files would give 0, 1 and 2. The run ends with 2, and the sound file
    // before the bad one does not hide it.
    EXPECT_EQ(r.status, 2);
    // Headers appear for the sound and the unreadable file too, though the latter's error text
    // goes to standard error.
    EXPECT_EQ(r.out, "== " + sound + "\n== " + faulty +
                         "\n1.询标文件中：“Heading”节点不存在“计价文件大小”属性，请检查！\n== " + bad + "\n");
    EXPECT_NE(r.err.find("qhkj: " + bad + ": "), std::string::npos) << r.err;
}

TEST_F(CliTest, ValidateWithoutFileIsUsageError) {
    const RunResult r = runCli({"validate"}, m_output);
    // A malformed file gives the same status, so the usage text on standard error is what tells
    // the two apart.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("qhkj validate"), std::string::npos);
}

TEST_F(CliTest, HelpListsValidate) {
    const RunResult r = runCli({"--help"}, m_output);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("validate 文件..."), std::string::npos) << r.out;
}

} // namespace
} // namespace qhkj::bsx
