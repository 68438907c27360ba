/*
 * Checks the comparison of tender files by running the command-line program on generated inquiry
 * files, and in the last test by calling compareFiles directly. A PlannedFile says what sets a
 * file apart, optionsOf turns it into generator options, write stores the file in the fixture's
 * temporary folder, and run starts the program on the returned paths. findingText flattens a JSON
 * finding to one line, so tables of cases can state their expectations as plain strings. File
 * numbers in those strings are positions on the command line counted from 1, so the order in which
 * a test passes its files matters.
 */
#include "review/comparison.h"
#include "support/bsx_generator.h"
#include "support/child_programs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace qhkj::review {
namespace {

using bsx::TableKind;
using bsx::gen::Fault;
using bsx::gen::FaultKind;
using json = nlohmann::ordered_json;

// Replaces one attribute of the Heading element, where the machine and pricing file fingerprints
// behind rules F1 to F4 are kept.
Fault heading(const char* attribute, std::string value) {
    return {.kind = FaultKind::SetHeadingAttribute, .attribute = attribute, .value = std::move(value)};
}
// Replaces an attribute of the project total table, which holds the preparing unit that F5
// compares and the declared inquiry type.
Fault project(const char* attribute, std::string value) {
    return {.kind = FaultKind::SetTableAttribute,
            .table = TableKind::ProjectTotal,
            .attribute = attribute,
            .value = std::move(value)};
}
// Rows count from 1. The specialty is fixed at 1 because optionsOf generates a single one. Across
// the cases, column c2 is the code, c6 the quantity, c7 the unit price and c8 the amount.
Fault item(std::size_t row, const char* column, std::string value) {
    return {.kind = FaultKind::SetCell,
            .table = TableKind::Items,
            .specialty = 1,
            .position = row,
            .attribute = column,
            .value = std::move(value)};
}
// Sets the c8 price that P2 compares in the separate price table. No specialty is given here,
// unlike for item rows.
Fault quote(std::size_t row, std::string value) {
    return {.kind = FaultKind::SetCell,
            .table = TableKind::Price,
            .position = row,
            .attribute = "c8",
            .value = std::move(value)};
}
// New unit prices for the item rows from..to, so that they no longer equal another file's.
std::vector<Fault> otherPrices(std::size_t from, std::size_t to) {
    // Both ends are included, so otherPrices(1, 2) changes two rows, to 1.1 and 1.2. Two files
    // given the same range get the same new prices and still agree with each other on those rows.
    std::vector<Fault> faults;
    for (std::size_t row = from; row <= to; ++row)
        faults.push_back(item(row, "c7", "1." + std::to_string(row)));
    return faults;
}
// The counterpart of otherPrices for the price table, with values such as 0.1 and 0.2. Keeping the
// two apart lets a case push P1 and P2 to different sides of the threshold.
std::vector<Fault> otherQuotes(std::size_t from, std::size_t to) {
    std::vector<Fault> faults;
    for (std::size_t row = from; row <= to; ++row)
        faults.push_back(quote(row, "0." + std::to_string(row)));
    return faults;
}
// Item rows 1..n get the codes 010101001001, 010101001002, …
std::vector<Fault> codes(std::size_t n) {
    // The padding keeps codes at twelve digits: row 7 ends in 007 and row 12 in 012. That holds up
    // to row 99; row 100 would give thirteen digits.
    std::vector<Fault> faults;
    for (std::size_t row = 1; row <= n; ++row)
        faults.push_back(item(row, "c2", "010101001" + std::string(row < 10 ? "00" : "0") + std::to_string(row)));
    return faults;
}
// Joins fault lists so that a case can be written as one expression. The faults of a stay ahead of
// those of b, and order matters because the earlier fault on the same target wins.
std::vector<Fault> operator+(std::vector<Fault> a, const std::vector<Fault>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One generated file: `id` gives it fingerprints of its own, `seed` its prices; `faults` come first
// and so win over those fingerprints.
struct PlannedFile {
    // Keep this to one digit from 1 to 9. It is pasted onto the end of fixed texts, so 9 gives a
    // MAC ending in 09 and the 19th as the day, while 10 would give a MAC group of three digits.
    int id = 1;
    // Files with the same seed and row count start with equal prices, which is how the P1 and P2
    // cases are built; different seeds keep those rules quiet.
    std::uint64_t seed = 1;
    // Ten is also the smallest number of comparable rows at which P1 and P2 report: the case with
    // 9 fully equal rows expects no finding.
    std::size_t rows = 10;
    std::string type = "投标报价";
    std::vector<Fault> faults = {};
};

// Turns a plan into a file that shares no fingerprint with a file of another id unless its faults
// plant one.
bsx::gen::GeneratorOptions optionsOf(const PlannedFile& plan) {
    bsx::gen::GeneratorOptions options;
    options.specialties = 1;
    options.rows = plan.rows;
    // Keeps the generated rows free of calculation slips of their own: even the byte-identical
    // pair expects no P3, so a P3 finding comes from planted cells.
    options.consistentTotals = true;
    options.priceSeed = plan.seed;
    options.faults = plan.faults;
    const std::string n = std::to_string(plan.id);
    // From here on the id's own values go behind the planted faults. With id 1 the CPU ID ends in
    // 1, the file size is 587361 and the preparing unit is 投标单位1, the values the byte-identical
    // case expects.
    options.faults.push_back(heading("运行机器CPUID号", "BFEBFBFF0000000" + n));
    options.faults.push_back(heading("运行机器网卡地址", "00-1A-2B-3C-4D-0" + n));
    options.faults.push_back(heading("计价文件名称", "投标" + n + ".bsy"));
    options.faults.push_back(heading("计价文件大小", "58736" + n));
    options.faults.push_back(heading("计价文件修改时间", "2024-03-1" + n + " 16:42:07"));
    options.faults.push_back(project("编制单位", "投标单位" + n));
    // The type comes from the plan and not from the id, because a file's declared type and its
    // role on the command line are tested independently.
    options.faults.push_back(project("询标文件类型", plan.type));
    return options;
}

// Seed 50 must stay the same as in asControl; otherwise the generated bidders would deviate from
// the control in rows that no case planted.
const PlannedFile kControl{.id = 9, .seed = 50, .type = "招标控制价"};
// A bidder that priced exactly as the control, so that only what a case plants differs.
PlannedFile asControl(int id, std::vector<Fault> faults = {}) {
    // The type stays at the default bid, and the id must differ from the control's 9, or the two
    // would share fingerprints and add F findings.
    return {.id = id, .seed = 50, .faults = std::move(faults)};
}

// A finding of the JSON output in one line: rule, files, then every other key but the message.
std::string findingText(const json& f) {
    // For example, rule F1 with files [1,2], the value X and some message becomes "F1 [1,2]
    // value=X". The ordered JSON type keeps the keys as the program printed them, so the expected
    // strings fix the key order too.
    std::string out = f.at("rule").get<std::string>() + " " + f.at("files").dump();
    // Strings are taken without their quotes, while numbers are dumped as JSON, which gives
    // rows=10. The message is left out so that its wording can change without touching the tables.
    for (const auto& [key, value] : f.items())
        if (key != "rule" && key != "files" && key != "message")
            out += " " + key + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
    return out;
}

// GoogleTest builds a new fixture for each test, so the folders start empty and the file counter
// starts at 0 every time.
class CompareCliTest : public testing::Test {
protected:
    // Input files and the program's output go to separate folders, so captured output cannot
    // collide with a generated file.
    test::ProgramRun run(const std::vector<std::string>& args) {
        return test::runProgram(QHKJ_CLI, args, m_output.path());
    }
    // The counter gives each file its own name, so the same plan written twice yields two files
    // with equal content, as the F6 case needs.
    std::string write(const PlannedFile& plan) {
        const auto file = m_files / ("f" + std::to_string(++m_written) + ".bsx");
        bsx::gen::writeInquiryFile(file, optionsOf(plan));
        return file.string();
    }
    // The closing tag on the third line does not match the opening one;
    // UnusableFilesAndExitStatuses relies on that line number in the error text. The name is
    // fixed, so a second call in the same test would overwrite the first file.
    std::string notWellFormed() {
        const auto file = m_files / "bad.bsx";
        test::writeFile(file, "<?xml version=\"1.0\"?>\n<Heading>\n  <a></b>\n</Heading>\n");
        return file.string();
    }
    test::TempDir m_files;
    test::TempDir m_output;
    int m_written = 0;
};

// Each rule is tried with a planted match and, for several rules, with a near miss that must stay
// silent. Counts are checked as well as texts, so an unexpected extra finding fails the case.
TEST_F(CompareCliTest, PlantedFindingsAndTheirNearMisses) {
    const std::string code = "010101001001";
    struct Case {
        const char* name;
        std::vector<PlannedFile> files;
        // Left empty, the files are all bidders and the U rules have nothing to compare against.
        // An index of 0 makes the first file number 1 and the control.
        std::optional<std::size_t> control; // index into files
        // Options such as "--same-share 70" lower the P threshold: with three of ten quotes
        // changed, 0.7 is then enough for P2, while all ten item prices differ and P1 stays
        // silent.
        std::vector<std::string> args;
        // Listed in the order the program prints them. For U rules the bidder's number comes
        // before the control's, hence [2,1] when the control is the first file.
        std::vector<std::string> findings;
    };
    // Worked numbers for the less obvious cases. Changing 2 of 10 prices leaves a share of 0.8,
    // which P1 reports, while 21 of 100 leaves 0.79, which it does not. With 11 rows and one blank
    // price, 10 rows count and 8 agree. For U4, 67.92 against 80 is -15.1 %, 230.1 against 200 is
    // 15.05 % and prints as 15.1, and 169.9 against 200 is -15.05 % and prints as -15.1; 115
    // against 100 is exactly 15 and stays silent.
    const Case cases[] = {
        {"different bidders", {{.id = 1, .seed = 1}, {.id = 2, .seed = 2}}, {}, {}, {}},
        {"F1 CPU ID without regard to case and blanks",
         {{.id = 1, .seed = 1, .faults = {heading("运行机器CPUID号", "BFEBFBFF000906EA")}},
          {.id = 2, .seed = 2, .faults = {heading("运行机器CPUID号", " bfebfbff 000906ea")}}},
         {},
         {},
         {"F1 [1,2] value=BFEBFBFF000906EA"}},
        {"F1 near miss: one digit differs",
         {{.id = 1, .seed = 1, .faults = {heading("运行机器CPUID号", "BFEBFBFF000906EA")}},
          {.id = 2, .seed = 2, .faults = {heading("运行机器CPUID号", "BFEBFBFF000906EB")}}},
         {},
         {},
         {}},
        {"F2 MAC with colons matches one with dashes, among three files",
         {{.id = 1, .seed = 1, .faults = {heading("运行机器网卡地址", "00-1a-2B-3c-4D-5e")}},
          {.id = 2, .seed = 2},
          {.id = 3, .seed = 3, .faults = {heading("运行机器网卡地址", "00:1A:2B:3C:4D:5E")}}},
         {},
         {},
         {"F2 [1,3] value=001A2B3C4D5E"}},
        {"F3 same pricing file name; case counts",
         {{.id = 1, .seed = 1, .faults = {heading("计价文件名称", "教学楼.bsy")}},
          {.id = 2, .seed = 2, .faults = {heading("计价文件名称", "教学楼.bsy")}},
          {.id = 3, .seed = 3, .faults = {heading("计价文件名称", "教学楼.BSY")}}},
         {},
         {},
         {"F3 [1,2] value=教学楼.bsy"}},
        {"F4 same size and time; same size alone is not",
         {{.id = 1,
           .seed = 1,
           .faults = {heading("计价文件大小", "5873664"), heading("计价文件修改时间", "2024-03-18 16:42:07")}},
          {.id = 2,
           .seed = 2,
           .faults = {heading("计价文件大小", "5873664"), heading("计价文件修改时间", "2024-03-18 16:42:07")}},
          {.id = 3, .seed = 3, .faults = {heading("计价文件大小", "5873664")}}},
         {},
         {},
         {"F4 [1,2] value=5873664 2024-03-18 16:42:07"}},
        {"F4 near miss: both empty",
         {{.id = 1, .seed = 1, .faults = {heading("计价文件大小", ""), heading("计价文件修改时间", "")}},
          {.id = 2, .seed = 2, .faults = {heading("计价文件大小", ""), heading("计价文件修改时间", "")}}},
         {},
         {},
         {}},
        {"F5 same preparing unit among bidders; the control's does not count",
         {{.id = 1, .seed = 1, .faults = {project("编制单位", "岚川恒信")}},
          {.id = 2, .seed = 2, .faults = {project("编制单位", "岚川恒信")}},
          {.id = 3, .seed = 3, .type = "招标控制价", .faults = {project("编制单位", "岚川恒信")}}},
         2,
         {},
         {"F5 [1,2] value=岚川恒信"}},
        {"F5 near miss: a bidder and the control",
         {{.id = 1, .seed = 1, .faults = {project("编制单位", "岚川恒信")}},
          {.id = 2, .seed = 2},
          {.id = 3, .seed = 3, .type = "招标控制价", .faults = {project("编制单位", "岚川恒信")}}},
         2,
         {},
         {}},
        {"F6 byte-identical files share every fingerprint and price",
         {{.id = 1, .seed = 1}, {.id = 1, .seed = 1}},
         {},
         {},
         {"F1 [1,2] value=BFEBFBFF00000001", "F2 [1,2] value=001A2B3C4D01", "F3 [1,2] value=投标1.bsy",
          "F4 [1,2] value=587361 2024-03-11 16:42:07", "F5 [1,2] value=投标单位1", "F6 [1,2] value=*",
          "P1 [1,2] share=1.0 rows=10", "P2 [1,2] share=1.0 rows=10"}},
        {"P1 at 80 % of 10 rows",
         {{.id = 1, .seed = 1}, {.id = 2, .seed = 1, .faults = otherPrices(1, 2) + otherQuotes(1, 3)}},
         {},
         {},
         {"P1 [1,2] share=0.8 rows=10"}},
        {"P1 and P2 near miss: 79 % of 100 rows",
         {{.id = 1, .seed = 1, .rows = 100},
          {.id = 2, .seed = 1, .rows = 100, .faults = otherPrices(1, 21) + otherQuotes(1, 21)}},
         {},
         {},
         {}},
        {"P1 and P2 near miss: all equal but 9 rows",
         {{.id = 1, .seed = 1, .rows = 9}, {.id = 2, .seed = 1, .rows = 9}},
         {},
         {},
         {}},
        {"P1 counts only rows with numbers in both files",
         {{.id = 1, .seed = 1, .rows = 11, .faults = {item(11, "c7", "")}},
          {.id = 2, .seed = 1, .rows = 11, .faults = otherPrices(1, 2) + otherQuotes(1, 11)}},
         {},
         {},
         {"P1 [1,2] share=0.8 rows=10"}},
        {"P2 at 70 % with --same-share 70; prices equal as numbers",
         {{.id = 1, .seed = 1, .faults = {quote(4, "12.5")}},
          {.id = 2, .seed = 1, .faults = otherPrices(1, 10) + otherQuotes(1, 3) + std::vector{quote(4, "12.50")}}},
         {},
         {"--same-share", "70"},
         {"P2 [1,2] share=0.7 rows=10"}},
        {"P3 the same slip on the same row",
         {{.id = 1, .seed = 1, .faults = {item(2, "c2", code), item(2, "c8", "1.00")}},
          {.id = 2, .seed = 2, .faults = {item(2, "c2", code), item(2, "c8", "2.00")}}},
         {},
         {},
         {"P3 [1,2] specialty=01 code=010101001001 occurrence=1"}},
        {"P3 near miss: slips on other rows",
         {{.id = 1, .seed = 1, .faults = {item(2, "c8", "1.00")}},
          {.id = 2, .seed = 2, .faults = {item(3, "c8", "1.00")}}},
         {},
         {},
         {}},
        {"no difference from the control", {kControl, asControl(1)}, 0, {}, {}},
        {"U1 changed quantity; 12.50 equals 12.5",
         {PlannedFile{.id = 9,
                      .seed = 50,
                      .type = "招标控制价",
                      .faults = {item(3, "c6", "12.5"), item(4, "c2", code), item(4, "c6", "7.000")}},
          asControl(1, {item(3, "c6", "12.50"), item(4, "c2", code), item(4, "c6", "7.100")})},
         0,
         {},
         {"U1 [2,1] specialty=01 code=010101001001 occurrence=1 bidder=7.100 control=7.000"}},
        {"U1 matches a repeated code by its occurrence",
         {PlannedFile{
              .id = 9,
              .seed = 50,
              .type = "招标控制价",
              .faults = {item(1, "c2", code), item(2, "c2", code), item(1, "c6", "1.000"), item(2, "c6", "5.000")}},
          asControl(1, {item(1, "c2", code), item(2, "c2", code), item(1, "c6", "1.000"), item(2, "c6", "6.000")})},
         0,
         {},
         {"U1 [2,1] specialty=01 code=010101001001 occurrence=2 bidder=6.000 control=5.000"}},
        {"U2 left out and U3 added",
         {PlannedFile{.id = 9,
                      .seed = 50,
                      .rows = 10,
                      .type = "招标控制价",
                      .faults = {item(10, "c2", "010101001010"), item(10, "c6", "7.000")}},
          PlannedFile{.id = 1, .seed = 50, .rows = 9},
          PlannedFile{.id = 2,
                      .seed = 50,
                      .rows = 11,
                      .faults = {item(10, "c2", "010101001010"), item(10, "c6", "7.000"),
                                 item(11, "c2", "010101001011"), item(11, "c6", "8.000")}}},
         0,
         {},
         {"U2 [2,1] specialty=01 code=010101001010 occurrence=1 control=7.000",
          "U3 [3,1] specialty=01 code=010101001011 occurrence=1 bidder=8.000"}},
        {"U4 beyond ±15 %, rounded half away from zero; 15.0 % exactly and a control price of 0 are not",
         {PlannedFile{.id = 9,
                      .seed = 50,
                      .type = "招标控制价",
                      .faults = codes(7) + std::vector{item(1, "c7", "100.0000"), item(2, "c7", "100"),
                                                       item(3, "c7", "80.0000"), item(4, "c7", "0"),
                                                       item(5, "c7", "200.0000"), item(6, "c7", "200"),
                                                       item(7, "c7", "另计")}},
          asControl(1,
                    codes(7) + std::vector{item(1, "c7", "116.0000"), item(2, "c7", "115.0000"),
                                           item(3, "c7", "67.9200"), item(4, "c7", "5.0000"), item(5, "c7", "230.1000"),
                                           item(6, "c7", "169.9"), item(7, "c7", "1.0000")})},
         0,
         {},
         {"U4 [2,1] specialty=01 code=010101001001 occurrence=1 bidder=116.0000 control=100.0000 deviation=16.0",
          "U4 [2,1] specialty=01 code=010101001003 occurrence=1 bidder=67.9200 control=80.0000 deviation=-15.1",
          "U4 [2,1] specialty=01 code=010101001005 occurrence=1 bidder=230.1000 control=200.0000 deviation=15.1",
          "U4 [2,1] specialty=01 code=010101001006 occurrence=1 bidder=169.9 control=200 deviation=-15.1"}},
        {"U4 with a wider --band",
         {PlannedFile{.id = 9,
                      .seed = 50,
                      .type = "招标控制价",
                      .faults = codes(2) + std::vector{item(1, "c7", "100.0000"), item(2, "c7", "100")}},
          asControl(1, codes(2) + std::vector{item(1, "c7", "116.0000"), item(2, "c7", "121.0000")})},
         0,
         {"--band", "20"},
         {"U4 [2,1] specialty=01 code=010101001002 occurrence=1 bidder=121.0000 control=100 deviation=21.0"}},
    };
    // The files of a case are written only when its turn comes, all into the same folder, and the
    // running counter keeps the cases from overwriting each other.
    for (const Case& c : cases) {
        std::vector<std::string> args{"compare", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            // An empty optional equals no index, so cases without a control never pass the option.
            // Otherwise it must come directly before its own file, because the next argument is
            // taken as its value.
            if (c.control == i) args.push_back("--control");
            args.push_back(write(c.files[i]));
        }
        const auto r = run(args);
        // Status 1 means that something was found, not that the run failed; 0 means that the files
        // were compared without a finding.
        EXPECT_EQ(r.status, c.findings.empty() ? 0 : 1) << c.name << "\n" << r.err;
        const json out = json::parse(r.out);
        std::vector<std::string> found;
        for (const json& f : out.at("findings")) {
            // findingText drops the message, so this is where its presence is checked.
            EXPECT_FALSE(f.at("message").get<std::string>().empty()) << c.name;
            found.push_back(findingText(f));
        }
        // Must stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(found.size(), c.findings.size()) << c.name << "\n" << r.out;
        for (std::size_t i = 0; i < found.size(); ++i) {
            // "*" stands for the SHA-256 of the generated bytes.
            const std::string& want = c.findings[i];
            // For "F6 [1,2] value=*" the star is at index 15, so the text before it must match
            // exactly and the whole line must be 15 + 64 = 79 characters long, all of the rest
            // being lowercase hexadecimal digits.
            const auto star = want.find('*');
            if (star == std::string::npos) {
                EXPECT_EQ(found[i], want) << c.name;
            } else {
                EXPECT_EQ(found[i].substr(0, star), want.substr(0, star)) << c.name;
                EXPECT_EQ(found[i].size(), star + 64) << found[i];
                // Searching from the star onwards leaves the prefix out, which contains characters
                // that are not hexadecimal.
                EXPECT_EQ(found[i].find_first_not_of("0123456789abcdef", star), std::string::npos) << found[i];
            }
        }
    }
}

// Checks the files array of the JSON output: number, path, declared type, preparing unit and role,
// with the control given last.
TEST_F(CompareCliTest, FilesAndRoles) {
    const std::string bidder = write({.id = 1, .seed = 1});
    const std::string control = write(kControl);
    const auto r = run({"compare", "--json", bidder, "--control", control});
    EXPECT_EQ(r.status, 1) << r.err; // the bidder's prices are not the control's
    // The control declares the control type here, so the warning that ControlThatSaysItIsABid
    // expects must not appear.
    EXPECT_EQ(r.err, "");
    const json out = json::parse(r.out);
    // The paths are pasted into the JSON text without escaping, which works as long as the
    // temporary folder's path has no quotes or backslashes. With ordered_json the order of the
    // keys is compared as well.
    EXPECT_EQ(out.at("files"), json::parse(R"([
        {"n": 1, "path": ")" + bidder + R"(", "type": "投标报价", "unit": "投标单位1", "role": "bidder"},
        {"n": 2, "path": ")" + control + R"(", "type": "招标控制价", "unit": "投标单位9", "role": "control"}])"));
    // The bidder stands first and the control second, so even a U finding, which names the bidder
    // first, reads [1,2] here.
    for (const json& f : out.at("findings"))
        EXPECT_EQ(f.at("files"), json::parse("[1,2]")) << f.dump();
}

// The option decides the role and not the type written in the file. A contradiction gives one
// warning on the error stream and leaves the comparison and its status unchanged.
TEST_F(CompareCliTest, ControlThatSaysItIsABid) {
    // Both files use seed 50 and so share their prices, yet only F1 is expected below: equal
    // prices between a bidder and the control are not reported by P1 or P2.
    const std::string bidder = write(asControl(1, {heading("运行机器CPUID号", "AAAA")}));
    const std::string control = write({.id = 9, .seed = 50, .faults = {heading("运行机器CPUID号", "aaaa")}});
    for (const bool asJson : {false, true}) {
        // The control comes first, so it is file 1 in both output forms, and --json is accepted
        // after the files as well.
        std::vector<std::string> args{"compare", "--control", control, bidder};
        if (asJson) args.push_back("--json");
        const auto r = run(args);
        EXPECT_EQ(r.status, 1);
        // The warning names only the file, while the file list in the text output shows the full
        // path.
        const std::string path = std::filesystem::path(control).filename().string();
        EXPECT_EQ(r.err, "qhkj: 警告：作为控制价的文件“" + path + "”的询标文件类型为“投标报价”，仍按控制价比对\n");
        if (!asJson) {
            EXPECT_NE(r.out.find("  1 控制价 " + control), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("  F1 文件1、文件2的运行机器CPUID号相同：“aaaa”"), std::string::npos) << r.out;
            // The remaining checks parse JSON, which the text run does not print.
            continue;
        }
        const json out = json::parse(r.out);
        EXPECT_EQ(out.at("files")[0].at("role"), "control");
        EXPECT_EQ(out.at("files")[0].at("type"), "投标报价");
        // Still the control: it is compared as one, and F1 groups it with the bidder.
        ASSERT_EQ(out.at("findings").size(), 1u) << r.out;
        // The control has the lowercase spelling and comes first. The reported value is aaaa, so
        // matching without regard to case does not change the spelling shown.
        EXPECT_EQ(findingText(out.at("findings")[0]), "F1 [1,2] value=aaaa");
    }
}

// An unusable file does not stop the run. Status 2 means that a file was left out but at least two
// could be compared, 3 that fewer than two were left; 0 and 1 are for runs in which all files were
// usable.
TEST_F(CompareCliTest, UnusableFilesAndExitStatuses) {
    // This file and the third share the CPU ID, and the second shares nothing with either, so the
    // only possible finding depends on which files a case passes.
    const std::string a = write({.id = 1, .seed = 1, .faults = {heading("运行机器CPUID号", "CPU")}});
    const std::string b = write({.id = 2, .seed = 2});
    const std::string c = write({.id = 3, .seed = 3, .faults = {heading("运行机器CPUID号", "CPU")}});
    const std::string bad = notWellFormed();
    // Only the path is made; no file is written there.
    const std::string missing = (m_files / "none.bsx").string();
    const auto noHeading = m_files / "root.bsx";
    // Well-formed XML with a different root name, to separate a wrong document from a syntax
    // error.
    test::writeFile(noHeading, "<?xml version=\"1.0\"?>\n<Header/>\n");
    struct Case {
        const char* name;
        std::vector<std::string> files;
        int status;
        std::vector<std::string> findings;
    };
    const Case cases[] = {
        {"nothing found", {a, b}, 0, {}},
        {"findings", {a, b, c}, 1, {"F1 [1,3] value=CPU"}},
        {"a bad file among good ones keeps its number", {a, bad, c}, 2, {"F1 [1,3] value=CPU"}},
        {"a bad file and nothing found", {a, b, missing}, 2, {}},
        {"no Heading", {noHeading.string(), a, c}, 2, {"F1 [2,3] value=CPU"}},
        {"one usable file", {a, bad}, 3, {}},
        {"no usable file", {bad, missing}, 3, {}},
        {"a single file", {a}, 3, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"compare", "--json"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const auto r = run(args);
        EXPECT_EQ(r.status, c.status) << c.name;
        // JSON is printed even with status 3, so a caller can still read which file failed.
        const json out = json::parse(r.out);
        std::vector<std::string> found;
        for (const json& f : out.at("findings"))
            found.push_back(findingText(f));
        EXPECT_EQ(found, c.findings) << c.name;
        // The array has an entry for each argument, unusable ones included. That is why a bad file
        // in the middle leaves the next one as number 3 in the finding.
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const json& file = out.at("files")[i];
            EXPECT_EQ(file.at("n"), i + 1);
            const bool usable = c.files[i] != bad && c.files[i] != missing && c.files[i] != noHeading.string();
            EXPECT_EQ(file.contains("error"), !usable) << c.name << " " << file.dump();
            if (!usable) {
                EXPECT_NE(r.err.find("qhkj: " + c.files[i] + ": "), std::string::npos) << r.err;
            }
        }
        // The text output gives the same status.
        args.erase(args.begin() + 1);
        // The --json argument stood at index 1, directly after the command name, and has just been
        // removed.
        EXPECT_EQ(run(args).status, c.status) << c.name;
    }
    const auto r = run({"compare", "--json", a, bad, noHeading.string()});
    const json files = json::parse(r.out).at("files");
    // A result of 0 from rfind with start position 0 means that the text begins with this prefix.
    // The column and the parser's own wording after it are left open.
    EXPECT_EQ(files[1].at("error").get<std::string>().rfind("XML语法错误，第3行", 0), 0u) << files.dump();
    EXPECT_EQ(files[2].at("error"), "文件中没有Heading节点");
    EXPECT_NE(r.err.find("qhkj: 可以比对的文件不足两个\n"), std::string::npos) << r.err;
}

// Arguments are checked before any output: each case leaves standard output empty, and the error
// text is compared in full.
TEST_F(CompareCliTest, UsageErrors) {
    const std::string a = write({.id = 1, .seed = 1});
    const std::string b = write({.id = 2, .seed = 2});
    const std::string usage = "用法: qhkj compare [--control 控制价文件] [--band 百分比] [--same-share 百分比] "
                              "[--json] [--progress] 文件...\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Wrong use of a known option gives status 2 and the usage line: a missing value, a value
    // outside the range, or the same option twice even with different values. An unknown option
    // gives 64 and is named before the usage line.
    const std::vector<Case> cases = {
        {{"compare"}, 2, usage},
        {{"compare", "--json"}, 2, usage},
        {{"compare", a, "--control"}, 2, usage},
        {{"compare", "--control", a, "--control", b}, 2, usage},
        {{"compare", "--control", "", a, b}, 2, usage},
        {{"compare", "--band", "abc", a, b}, 2, usage},
        {{"compare", "--band", "-1", a, b}, 2, usage},
        {{"compare", "--same-share", "101", a, b}, 2, usage},
        {{"compare", "--band", "10", "--band", "20", a, b}, 2, usage},
        {{"compare", "--csv", a, b}, 64, "qhkj compare: 未知的选项“--csv”\n" + usage},
    };
    for (const Case& c : cases) {
        const auto r = run(c.args);
        // The number of arguments is printed to help tell the failing case, as these cases have no
        // names.
        EXPECT_EQ(r.status, c.status) << c.args.size();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// The control file is numbered where it stands on the command line, wherever --control is given.
TEST_F(CompareCliTest, ControlKeepsItsPlaceAmongTheFiles) {
    const std::string a = write({.id = 1, .seed = 1});
    const std::string b = write({.id = 2, .seed = 2});
    const std::string c = write(kControl);
    struct Case {
        std::vector<std::string> args;
        int controlNumber;
    };
    // The same three files in each case; only the place of the control moves, so its number must
    // move with it from 1 to 3.
    const Case cases[] = {
        {{"compare", "--json", "--control", c, a, b}, 1},
        {{"compare", "--json", a, "--control", c, b}, 2},
        {{"compare", "--json", a, b, "--control", c}, 3},
    };
    for (const Case& k : cases) {
        const auto r = run(k.args);
        const auto document = nlohmann::json::parse(r.out);
        // Comparing the two conditions checks both directions: the file with the expected number
        // is the control, and no other file is.
        for (const auto& file : document["files"])
            EXPECT_EQ(file["role"] == "control", file["n"] == k.controlNumber) << r.out;
    }
}

// The library itself: progress, cancel, and the same findings whether files are read one or two at a time.
TEST_F(CompareCliTest, ProgressCancelAndParallelReads) {
    std::vector<std::filesystem::path> files;
    // File n has its first n prices replaced by the same values, so files 1 and 2 differ only in
    // row 2 and agree on 9 of 10. This guarantees findings to compare between the two ways of
    // reading.
    for (int id = 1; id <= 4; ++id)
        files.emplace_back(write({.id = id, .seed = 1, .faults = otherPrices(1, static_cast<std::size_t>(id))}));
    files.emplace_back(write(kControl));
    std::vector<std::pair<int, int>> calls;
    CompareOptions options;
    // The 4 is the index of kControl in the list. Returning true from the callback lets the run go
    // on.
    const auto one = compareFiles(files, 4, options, [&](int done, int total) {
        calls.emplace_back(done, total);
        return true;
    });
    ASSERT_TRUE(one);
    // One call comes before any file is done and one after each of the five, so a progress bar can
    // start at zero and reach its end.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    EXPECT_FALSE(one->findings.empty());
    // The option stays set, so the cancelled run below also reads two files at a time.
    options.parallelReads = 2;
    const auto two = compareFiles(files, 4, options);
    ASSERT_TRUE(two);
    // Findings must be equal in content and order, whichever file finishes reading first.
    EXPECT_EQ(two->findings, one->findings);

    int seen = 0;
    const auto cancelled = compareFiles(files, 4, options, [&](int done, int) {
        seen = done;
        // Asks to stop once two files are done. A cancelled comparison returns an empty result
        // instead of the findings so far.
        return done < 2;
    });
    EXPECT_FALSE(cancelled);
    // At least 2 and not exactly 2, which leaves room for a second read that finishes while the
    // run is stopping.
    EXPECT_GE(seen, 2);
}

} // namespace
} // namespace qhkj::review
