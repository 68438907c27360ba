/*
 * Tests the command line's check command, and the JSON output of validate, by running the real
 * program as a child process. inquiry() describes a sound or a faulty file, the fixture writes it
 * to a temp folder, and run() gives back exit status, standard output and standard error to
 * compare. A status of 0 means nothing was found and 1 that there are findings or problems; 2 is
 * for a file that is not well-formed XML, or for no file given, and 3 for one that cannot be read
 * or that stops the structure check.
 */
#include "support/bsx_generator.h"
#include "support/child_programs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace qhkj::review {
namespace {

using bsx::TableKind;
using bsx::gen::Fault;
using bsx::gen::FaultKind;
using nlohmann::json;

// A sound file with consistent totals, or one whose first item row's 合价 is off by 10.
bsx::gen::GeneratorOptions inquiry(bool wrongAmount = false) {
    bsx::gen::GeneratorOptions options;
    options.rows = 2;
    options.consistentTotals = true;
    if (wrongAmount) {
        // Sets one cell of a row in the first 专业工程. Rows count from 1, as in the messages.
        auto cell = [](TableKind table, std::size_t row, const char* column, const char* value) {
            return Fault{.kind = FaultKind::SetCell,
                         .table = table,
                         .specialty = 1,
                         .position = row,
                         .attribute = column,
                         .value = value};
        };
        // Row 1 claims 1000.00 where 10.000 × 99.0000 is 990, which is off by 10. Row 2 is right:
        // 2.500 × 4.0000 = 10.00. The sums are set to match the claimed values, 1000 + 10 = 1010
        // for the amount and 10 + 2.5 = 12.5 for the quantity, so that the row's own error is the
        // only finding. Change a cell and its sum has to follow.
        options.faults = {
            cell(TableKind::Items, 1, "c6", "10.000"),
            cell(TableKind::Items, 1, "c7", "99.0000"),
            cell(TableKind::Items, 1, "c8", "1000.00"),
            cell(TableKind::Items, 2, "c6", "2.500"),
            cell(TableKind::Items, 2, "c7", "4.0000"),
            cell(TableKind::Items, 2, "c8", "10.00"),
            cell(TableKind::ItemAmount, 1, "c5", "1010"),
            {.kind = FaultKind::SetSpecialtyAttribute,
             .specialty = 1,
             .attribute = "分部分项工程项目清单计价表工程量合计",
             .value = "12.500"},
        };
    }
    return options;
}

// The full line for the finding that inquiry(true) produces. JSON output splits it up: rule, place
// and column become fields, and the message keeps only the part after the first colon.
const char* const kAmountLine =
    "K15 专业工程[1] 01 分部分项工程项目清单计价表 第1行 c8：合价1000.00与工程量×单价（10.000×99.0000＝990）相差10，"
    "超过0.01";

// Expects one whole JSON object per line. An empty line or stray text makes parse throw, which
// fails the test that called this.
std::vector<json> jsonLines(const std::string& out) {
    std::vector<json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::parse(line));
    return lines;
}

// Input files and the child's output have separate folders, so neither can be mistaken for the
// other.
class CheckCliTest : public testing::Test {
protected:
    test::ProgramRun run(const std::vector<std::string>& args) {
        return test::runProgram(QHKJ_CLI, args, m_output.path());
    }
    std::string write(const std::string& name, const bsx::gen::GeneratorOptions& options) {
        const auto file = m_files / name;
        bsx::gen::writeInquiryFile(file, options);
        return file.string();
    }
    std::string writeText(const std::string& name, const std::string& text) {
        const auto file = m_files / name;
        test::writeFile(file, text);
        return file.string();
    }
    // The closing tag </b> does not match <a>. It stands on the third line, and the tests expect
    // the error to name that line.
    std::string notWellFormed() {
        return writeText("bad.bsx", "<?xml version=\"1.0\"?>\n<Heading>\n  <a></b>\n</Heading>\n");
    }
    // Also contains the wrong amount. If the content check still ran after the structure check had
    // stopped, that finding would show in the output.
    std::string stopsTheStructureCheck() {
        bsx::gen::GeneratorOptions options = inquiry(true);
        options.faults.push_back({.kind = FaultKind::SpecialtyNoChildren, .specialty = 2});
        return write("stops.bsx", options);
    }
    test::TempDir m_files;
    test::TempDir m_output;
};

// Silence is part of the contract: a sound file prints no line at all, on either stream.
TEST_F(CheckCliTest, SoundFilesPrintNothing) {
    for (const std::string& file : {std::string(QHKJ_SAMPLE_BSX), write("sound.bsx", inquiry())}) {
        const auto r = run({"check", file});
        EXPECT_EQ(r.status, 0) << file;
        EXPECT_EQ(r.out, "") << file;
        EXPECT_EQ(r.err, "") << file;
    }
}

// With a single file there is no "== " heading; the finding's line is the entire output.
TEST_F(CheckCliTest, PrintsOneLinePerFinding) {
    const auto r = run({"check", write("a.bsx", inquiry(true))});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(kAmountLine) + "\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CheckCliTest, StructureProblemsComeFirst) {
    bsx::gen::GeneratorOptions options = inquiry(true);
    // Without a declared encoding the structure check reports a problem but goes on, so the
    // content check still runs and its line follows.
    options.encoding = std::nullopt;
    const auto r = run({"check", write("a.bsx", options)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "1.询标文件中：编码非“UTF-8”，请检查！\n" + std::string(kAmountLine) + "\n");
}

// The worst file decides, wherever it stands in the list. "missing first" has it at the start and
// "findings and not well-formed" in the middle, so taking the first or the last file's status
// would fail.
TEST_F(CheckCliTest, ExitStatusIsTheHighestOfTheFiles) {
    const std::string sound = write("sound.bsx", inquiry());
    const std::string findings = write("findings.bsx", inquiry(true));
    const std::string bad = notWellFormed();
    const std::string stops = stopsTheStructureCheck();
    const std::string missing = (m_files / "none.bsx").string();
    struct Case {
        const char* name;
        std::vector<std::string> files;
        int status;
    };
    const Case cases[] = {
        {"sound", {sound}, 0},
        {"findings", {findings}, 1},
        {"not well-formed", {bad}, 2},
        {"structure check stops", {stops}, 3},
        {"missing", {missing}, 3},
        {"sound and findings", {sound, findings}, 1},
        {"findings and not well-formed", {findings, bad, sound}, 2},
        {"missing first", {missing, bad, findings}, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"check"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        EXPECT_EQ(run(args).status, c.status) << c.name;
        // The same files once more, with the option after them: the form of the output must not
        // change the status.
        args.push_back("--json");
        EXPECT_EQ(run(args).status, c.status) << c.name << " --json";
    }
}

// With several files each gets a heading, even one that has nothing to list under it. Errors go to
// standard error with the file's path in front, so they do not mix with the findings.
TEST_F(CheckCliTest, SeveralFilesAndErrors) {
    const std::string findings = write("findings.bsx", inquiry(true));
    const std::string stops = stopsTheStructureCheck();
    const std::string bad = notWellFormed();
    const auto r = run({"check", findings, stops, bad});
    EXPECT_EQ(r.status, 3);
    // A structure check that stops gives neither its lines nor a content check.
    EXPECT_EQ(r.out, "== " + findings + "\n" + kAmountLine + "\n== " + stops + "\n== " + bad + "\n");
    EXPECT_NE(r.err.find("qhkj: " + stops + ": 第2个“专业工程”节点的子节点不足两个"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("qhkj: " + bad + ": XML语法错误，第3行"), std::string::npos) << r.err;
}

// The first file has one structure problem and two findings, one from the heading without a 专业工程,
// table row or number, hence the nulls. The other two files cannot be checked at all and still get
// an object each.
TEST_F(CheckCliTest, JsonGivesOneObjectPerFile) {
    bsx::gen::GeneratorOptions options = inquiry(true);
    options.encoding = std::nullopt;
    options.faults.push_back({.kind = FaultKind::SetHeadingAttribute, .attribute = "计价文件名称", .value = ""});
    const std::string file = write("a.bsx", options);
    const std::string missing = (m_files / "none.bsx").string();
    const std::string bad = notWellFormed();
    const auto r = run({"check", "--json", file, missing, bad});
    EXPECT_EQ(r.status, 3);
    // With --json the errors are in the objects, so standard error stays empty although the status
    // is 3.
    EXPECT_EQ(r.err, "");
    const std::vector<json> lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;

    const json expected = json::parse(R"({"file": null, "structure": ["1.询标文件中：编码非“UTF-8”，请检查！"],
        "findings": [
          {"rule": "K01", "specialty": null, "table": "Heading", "row": null, "field": "计价文件名称",
           "message": "属性“计价文件名称”的值为空"},
          {"rule": "K15", "specialty": 1, "table": "分部分项工程项目清单计价表", "row": 1, "field": "c8",
           "message": "合价1000.00与工程量×单价（10.000×99.0000＝990）相差10，超过0.01"}]})");
    // The path changes from run to run. It is checked by itself, then set to null so that the rest
    // can be compared in one go.
    json first = lines[0];
    EXPECT_EQ(first["file"], file);
    first["file"] = nullptr;
    EXPECT_EQ(first, expected);
    // The parsed object keeps its keys sorted, so the order in which they were written can only be
    // seen in the raw text.
    const std::string raw = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(raw.rfind("{\"file\":", 0), 0u) << raw;
    EXPECT_LT(raw.find("\"structure\":"), raw.find("\"findings\":")) << raw;

    // A file that failed has the same two lists, only empty, so a reader of the output need not
    // treat them as optional.
    for (const auto& [line, path] : {std::pair{lines[1], missing}, std::pair{lines[2], bad}}) {
        EXPECT_EQ(line["file"], path);
        EXPECT_TRUE(line["error"].is_string()) << line.dump();
        EXPECT_EQ(line["structure"], json::array());
        EXPECT_EQ(line["findings"], json::array());
    }
    EXPECT_NE(lines[1]["error"].get<std::string>().find("无法读取文件"), std::string::npos);
    // The message starts right away, without the "qhkj: " and path that it has on standard error;
    // the path is in "file".
    EXPECT_EQ(lines[2]["error"].get<std::string>().rfind("XML语法错误，第3行", 0), 0u);
}

// Giving no file is status 2, also when an option is there, and an unknown option is 64. Both
// print the usage to standard error and nothing to standard output.
TEST_F(CheckCliTest, UsageErrors) {
    const std::string usage = "用法: qhkj check 文件... [--json] [--progress]\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"check"}, 2, usage},
        {{"check", "--json"}, 2, usage},
        {{"check", "--csv", QHKJ_SAMPLE_BSX}, 64, "qhkj check: 未知的选项“--csv”\n" + usage},
    };
    for (const Case& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(CheckCliTest, HelpListsCheckAndJson) {
    const auto r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  check 文件... [--json] [--progress]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  validate 文件... [--json] [--progress]\n"), std::string::npos) << r.out;
}

// validate reports only structure problems, and each object carries the file's own status while
// the program exits with the highest, 3 here.
TEST_F(CheckCliTest, ValidateJson) {
    bsx::gen::GeneratorOptions options;
    options.encoding = std::nullopt;
    const std::string problems = write("problems.bsx", options);
    const std::string stops = stopsTheStructureCheck();
    const auto r = run({"validate", QHKJ_SAMPLE_BSX, problems, stops, "--json"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "");
    const std::vector<json> lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // The path is put into the JSON text as it is, so it must not contain a quote or a backslash.
    EXPECT_EQ(lines[0],
              json::parse(R"({"file": ")" + std::string(QHKJ_SAMPLE_BSX) + R"(", "status": 0, "problems": []})"));
    EXPECT_EQ(lines[1], json::parse(R"({"file": ")" + problems +
                                    R"(", "status": 1, "problems": ["1.询标文件中：编码非“UTF-8”，请检查！"]})"));
    // The list is empty for a check that stopped; the reason is in "error", of which only the type
    // is checked.
    EXPECT_EQ(lines[2]["status"], 3);
    EXPECT_EQ(lines[2]["problems"], json::array());
    EXPECT_TRUE(lines[2]["error"].is_string());
    // Without --json nothing changes.
    const auto plain = run({"validate", problems});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "1.询标文件中：编码非“UTF-8”，请检查！\n");
}

} // namespace
} // namespace qhkj::review
