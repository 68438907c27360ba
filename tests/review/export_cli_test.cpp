// qhkj export as a user runs it: the exit statuses and what is left on disk.
#include "support/bsx_generator.h"
#include "support/child_programs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace gen = qhkj::bsx::gen;
using qhkj::test::readFile;
using qhkj::test::TempDir;
using qhkj::test::writeFile;

// Plants the faults in an otherwise default generated file, so a case differs from a plain file
// only in what it names.
void writeGenerated(const fs::path& file, std::vector<gen::Fault> faults) {
    gen::GeneratorOptions options;
    options.faults = std::move(faults);
    writeFile(file, gen::inquiryFileText(options));
}

// Each case prepares a folder, runs the real program in it and then compares the exit status, both
// output streams and whether the workbook exists. Only the first two cases expect success.
TEST(ExportCommand, ExitStatusesAsAnalyzeAndFiveWhenWritingFails) {
    // The function member is a plain pointer, so the lambdas in the table cannot capture anything
    // and receive the two paths as parameters.
    struct Case {
        const char* name;
        // Prepares the folder and answers the words after "export"; `in` and `out` are the usual names.
        std::vector<std::string> (*words)(const fs::path& in, const fs::path& out);
        int status;
        const char* err; // a part of standard error; "" for none at all
        // Whether `out` exists after the run; a refused or failed export must not leave a file
        // there.
        bool written;
    };
    const Case
        cases
            [] =
                {
                    {"the sample",
                     [](const fs::path& in, const fs::path& out) -> std::vector<std::string> {
                         fs::copy_file(QHKJ_SAMPLE_BSX, in);
                         return {in.string(), "--xlsx", out.string()};
                     },
                     0, "", true},
                    {"structure problems are listed and the tables exported",
                     [](const fs::path& in, const fs::path& out) -> std::vector<std::string> {
                         // A missing table is a problem that the program lists on standard error,
                         // numbered from "1.", yet it still exports what is there and exits with
                         // 0.
                         writeGenerated(in,
                                        {{.kind = gen::FaultKind::MissingTable, .table = qhkj::bsx::TableKind::Price}});
                         // The input comes last here and first in the other cases, which shows
                         // that the order of the words is free.
                         return {"--xlsx", out.string(), in.string()};
                     },
                     0, "1.", true},
                    {"no --xlsx",
                     [](const fs::path& in, const fs::path&) -> std::vector<std::string> {
                         // The input is good, so the status 2 can only come from the missing
                         // option.
                         fs::copy_file(QHKJ_SAMPLE_BSX, in);
                         return {in.string()};
                     },
                     2, "用法: qhkj export 文件 --xlsx 输出.xlsx [--with-check]", false},
                    {"--with-check twice",
                     [](const fs::path& in, const fs::path& out) -> std::vector<std::string> {
                         // A known option given twice counts as wrong usage with status 2, whereas
                         // the unknown option in the next case gives 64.
                         fs::copy_file(QHKJ_SAMPLE_BSX, in);
                         return {in.string(), "--xlsx", out.string(), "--with-check", "--with-check"};
                     },
                     2, "用法: qhkj export", false},
                    {"an unknown option",
                     [](const fs::path& in, const fs::path& out) -> std::vector<std::string> {
                         fs::copy_file(QHKJ_SAMPLE_BSX, in);
                         return {in.string(), "--xlsx", out.string(), "--pdf"};
                     },
                     64, "用法: qhkj export", false},
                    {"not well-formed",
                     [](const fs::path& in, const fs::path& out) -> std::vector<std::string> {
                         // The inner element is never closed, so </Heading> meets the wrong open
                         // element and parsing stops with a syntax error.
                         writeFile(in, "<?xml version=\"1.0\"?>\n<Heading><工程量清单总价汇总表></Heading>\n");
                         return {in.string(), "--xlsx", out.string()};
                     },
                     2, "XML语法错误", false},
                    {"the output is the input",
                     [](const fs::path& in, const fs::path&) -> std::vector<std::string> {
                         // Uses the input path as the output too; `out` is never mentioned, so it
                         // must not appear.
                         fs::copy_file(QHKJ_SAMPLE_BSX, in);
                         return {in.string(), "--xlsx", in.string()};
                     },
                     2, "输出文件不能是输入文件本身", false},
                    {"a file that does not exist",
                     [](const fs::path& in, const fs::path& out) -> std::vector<std::string> {
                         // Nothing creates `in`, so opening it fails. Only the program's own
                         // prefix of the message is compared.
                         return {in.string(), "--xlsx", out.string()};
                     },
                     3, "qhkj: ", false},
                    {"a structure check that cannot finish",
                     [](const fs::path& in, const fs::path& out) -> std::vector<std::string> {
                         // Unlike the missing table above, this damage stops the structure check
                         // itself: the specialty has fewer than two child nodes. The export then
                         // ends with 3 and writes nothing.
                         writeGenerated(in, {{.kind = gen::FaultKind::SpecialtyOnlyItems, .specialty = 2}});
                         return {in.string(), "--xlsx", out.string()};
                     },
                     3, "子节点不足两个", false},
                    {"a root that is not Heading",
                     [](const fs::path& in, const fs::path& out) -> std::vector<std::string> {
                         // The XML is well-formed and only its root is wrong, hence 4 and not the
                         // 2 of a syntax error.
                         writeGenerated(in, {{.kind = gen::FaultKind::RootNotHeading}});
                         return {in.string(), "--xlsx", out.string()};
                     },
                     4, "您的询标文件中不包含Heading节点，请检查！", false},
                    {"Heading without children",
                     [](const fs::path& in, const fs::path& out) -> std::vector<std::string> {
                         writeGenerated(in, {{.kind = gen::FaultKind::HeadingWithoutChildren}});
                         return {in.string(), "--xlsx", out.string()};
                     },
                     4, "您的询标文件中不包含任何信息节点，请检查！", false},
                    {"an output folder that does not exist",
                     [](const fs::path& in, const fs::path& out) -> std::vector<std::string> {
                         // The input can be read and the "missing" folder is never created, so the
                         // failure arises only when the workbook is written. That is what sets
                         // status 5 apart from the input errors.
                         fs::copy_file(QHKJ_SAMPLE_BSX, in);
                         return {in.string(), "--xlsx", (out.parent_path() / "missing" / "out.xlsx").string()};
                     },
                     5, "无法写入文件 ", false},
                };
    for (const Case& c : cases) {
        // Adds the case's name to failure messages, which would otherwise look alike for all
        // passes of the loop.
        SCOPED_TRACE(c.name);
        // A new folder for each case; a workbook left by an earlier one would spoil the check that
        // `out` does not exist.
        TempDir dir;
        const fs::path in = dir / "in.bsx";
        const fs::path out = dir / "out.xlsx";
        const qhkj::test::ProgramRun run = qhkj::test::runProgram(
            QHKJ_CLI,
            [&] {
                // This runs while the arguments of runProgram are evaluated, so c.words has put
                // the input in place before the program starts.
                std::vector<std::string> args{"export"};
                for (std::string& word : c.words(in, out))
                    args.push_back(std::move(word));
                return args;
            }(),
            dir.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        // Searching for empty text succeeds in any string, so a case that expects silence needs a
        // comparison of its own.
        if (std::string(c.err).empty())
            EXPECT_EQ(run.err, "");
        else
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // Holds for failures as well: usage and error texts belong on standard error.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(fs::exists(out), c.written);
        if (c.written) {
            // Zip archives such as .xlsx files begin with these two bytes, so this catches an
            // empty or plain text file.
            EXPECT_EQ(readFile(out).substr(0, 2), "PK") << "a zip archive";
        }
    }
}

// With --with-check the content check's findings follow as the last sheet; the sample has none, so
// the sheet holds only its captions.
TEST(ExportCommand, WithCheckAddsTheFindingsSheet) {
    TempDir dir;
    const fs::path out = dir / "out.xlsx";
    const qhkj::test::ProgramRun run = qhkj::test::runProgram(
        QHKJ_CLI, {"export", QHKJ_SAMPLE_BSX, "--xlsx", out.string(), "--with-check"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // With -p unzip writes the entry to standard output, so the test can search the XML without
    // unpacking files.
    const qhkj::test::ProgramRun workbook =
        qhkj::test::runProgram(QHKJ_UNZIP, {"-p", out.string(), "xl/workbook.xml"}, dir.path());
    // One search text covers both neighbouring entries, which proves that the findings sheet
    // directly follows the ninth sheet as number 10.
    EXPECT_NE(workbook.out.find(
                  "<sheet name=\"文件信息\" sheetId=\"9\" r:id=\"rId9\"/><sheet name=\"复核结果\" sheetId=\"10\""),
              std::string::npos)
        << workbook.out;
    const qhkj::test::ProgramRun findings =
        qhkj::test::runProgram(QHKJ_UNZIP, {"-p", out.string(), "xl/worksheets/sheet10.xml"}, dir.path());
    EXPECT_NE(findings.out.find("<t>规则</t>"), std::string::npos) << findings.out;
    // The captions take row 1, so the first finding would be in row 2.
    EXPECT_EQ(findings.out.find("<row r=\"2\""), std::string::npos) << "the sample has no finding";
}

} // namespace
