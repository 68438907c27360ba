// The spreadsheet export, read back from the written workbook with unzip as another program would.
#include "review/spreadsheet_export.h"

#include "bsx/catalogue.h"
#include "platform/atomic_file.h"
#include "support/bsx_generator.h"
#include "support/child_programs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace qhkj::review {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Replaces the first occurrence. A missing `from` fails the test here, so a changed sample cannot
// quietly turn the test into one on unedited text.
std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE lets the code run on after a failure, and replace() throws std::out_of_range for
    // npos, hence the second check.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again: "a" to "aa" ends after one pass. `from` must not be empty, since an empty text
// is found at every position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A set, because directory_iterator gives entries in no particular order and the callers compare
// whole folders. Subfolders are named but not entered.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A workbook on disk, its parts read with unzip.
class WrittenWorkbook {
public:
    explicit WrittenWorkbook(fs::path file) : m_file(std::move(file)) {}

    // unzip -p writes the bare bytes of one entry to standard output. A part that is not in the
    // workbook gives a non-zero status, which fails the test with the name of the part and unzip's
    // own message.
    std::string part(const std::string& name) const {
        const test::ProgramRun run = test::runProgram(QHKJ_UNZIP, {"-p", m_file.string(), name}, m_capture.path());
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        return run.out;
    }
    // Takes the names in the order of workbook.xml, which is the order of the tabs. They are
    // returned as they stand in the XML, so an escaped character would come back escaped.
    std::vector<std::string> sheetNames() const {
        const std::string workbook = part("xl/workbook.xml");
        std::vector<std::string> names;
        const std::regex sheet("<sheet name=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(workbook.begin(), workbook.end(), sheet); it != std::sregex_iterator();
             ++it)
            names.push_back((*it)[1]);
        return names;
    }
    // The sheet at 1-based position `n`.
    std::string sheet(int n) const { return part("xl/worksheets/sheet" + std::to_string(n) + ".xml"); }

private:
    fs::path m_file;
    // The folder handed to runProgram for its captures, kept apart from the folder of the workbook
    // so that reading adds nothing there.
    TempDir m_capture;
};

// The XML of cell `ref` ("B2") of a sheet, "" when the sheet has no such cell.
std::string cell(const std::string& sheetXml, const std::string& ref) {
    // The closing quote belongs to the search text: without it, a search for B2 would also stop at
    // B20.
    const std::size_t start = sheetXml.find("<c r=\"" + ref + "\"");
    if (start == std::string::npos) return {};
    // The 4 is the length of "</c>", so the closing tag is part of the result and callers can
    // compare the end of the cell.
    return sheetXml.substr(start, sheetXml.find("</c>", start) + 4 - start);
}
// The tail of a text cell, for ends_with: the reference and the style stand before it and need not
// be known. `text` is not escaped here, so it must hold no character that XML escapes.
std::string textCell(const std::string& text) {
    return "t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
// The tail of a number cell, with the value in <v> instead of an inline string. The digits are
// compared as written, so 1286.54 and 1286.540 would differ.
std::string numberCell(const std::string& value) {
    return "><v>" + value + "</v></c>";
}

// The texts of column A of a sheet, row by row.
std::vector<std::string> firstColumn(const std::string& sheetXml) {
    std::vector<std::string> texts;
    // Matches inline strings whose <t> has no attributes. A number in column A, or a text written
    // with xml:space, is passed over and leaves no gap in the result.
    const std::regex a("<c r=\"A[0-9]+\"[^>]*><is><t>([^<]*)</t>");
    for (auto it = std::sregex_iterator(sheetXml.begin(), sheetXml.end(), a); it != std::sregex_iterator(); ++it)
        texts.push_back((*it)[1]);
    return texts;
}

// Whatever is not accepted gives nullopt. The limit lies at 15 significant digits:
// 1234567890123.45 has exactly 15 and passes, while 16 digits are refused. A point needs digits on
// both sides, and a plus sign, blanks, exponents and thousands separators are refused too.
TEST(SpreadsheetNumber, OnlyPlainDecimalsThatADoubleKeepsBecomeNumbers) {
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    const Case cases[] = {
        {"12", 12.0},
        {"-3.5", -3.5},
        {"0.005", 0.005},
        {"1669.200", 1669.2},
        {"-0", 0.0},
        {"1234567890123", 1234567890123.0},     // a 13-digit total keeps its value
        {"1234567890123.45", 1234567890123.45}, // 15 significant digits
        {"0.000000000000000001", 1e-18},        // leading zeros are no significant digits
        {"1234567890123456", std::nullopt},     // 16 digits: a double would change it
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"+1", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"1e3", std::nullopt},
        {"1,000", std::nullopt},
        {"1.2.3", std::nullopt},
        {"约12", std::nullopt},
    };
    // Comparing optionals keeps 0.0 apart from "not a number". Since -0.0 equals 0.0, the "-0" row
    // says nothing about the sign of the result.
    for (const Case& c : cases)
        EXPECT_EQ(spreadsheetNumber(c.text), c.number) << "\"" << c.text << "\"";
}

// The limit of 31 counts characters, not bytes: 工程 with 29 x is 31 characters but 35 bytes in
// UTF-8. The number counts towards the limit as well, so " (2)" with its 4 characters leaves room
// for 27 of the name.
TEST(SheetName, CutToExcelsLimitAndRepeatsNumbered) {
    // Longer than the limit by itself, so the cut removes the whole suffix and names that differ
    // only in the suffix become equal.
    const std::string code40(40, '7');
    struct Case {
        const char* name;
        std::string wanted;
        std::vector<std::string> taken;
        std::string expected;
    };
    const Case cases[] = {
        {"free", "01 分部分项", {}, "01 分部分项"},
        {"a repeat", "01 分部分项", {"01 分部分项"}, "01 分部分项 (2)"},
        {"a third", "01 措施", {"01 措施", "01 措施 (2)"}, "01 措施 (3)"},
        {"a repeat in other letter case", "ab 措施", {"AB 措施"}, "ab 措施 (2)"},
        {"cut to 31", code40 + " 分部分项", {}, std::string(31, '7')},
        {"cut to make room for the number",
         code40 + " 分部分项",
         {std::string(31, '7')},
         std::string(27, '7') + " (2)"},
        {"Chinese counts one each", std::string("工程") + std::string(30, 'x'), {}, "工程" + std::string(29, 'x')},
        {"characters Excel refuses", "A/B:C 措施", {}, "A_B_C 措施"},
        {"apostrophes at the ends", "'01' 措施'", {}, "01' 措施"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uniqueSheetName(c.wanted, c.taken), c.expected) << c.name;
}

// A generated file whose specialties carry the given codes.
fs::path generatedFile(const TempDir& dir, const std::vector<std::string>& codes) {
    // The generator picks the codes itself, so the file is generated first and its codes are then
    // exchanged in the text, one specialty after another. A new code must therefore not equal the
    // generated code of a later specialty, or the later pass would change it again.
    bsx::gen::GeneratorOptions options;
    options.specialties = codes.size();
    std::string text = bsx::gen::inquiryFileText(options);
    for (std::size_t i = 0; i < codes.size(); ++i)
        text = replaceAll(text, "专业工程编号=\"" + bsx::gen::specialtyCode(i + 1) + "\"",
                          "专业工程编号=\"" + codes[i] + "\"");
    // The file lies in the caller's folder, so `dir` has to outlive the use of the returned path.
    const fs::path file = dir / "in.bsx";
    writeFile(file, text);
    return file;
}

TEST(SpreadsheetExport, SheetsComeInOrderWithTheirNames) {
    // With this code both sheets of both specialties are cut to the same 31 nines, so the four
    // names collide and three of them need a number.
    const std::string longCode(40, '9');
    struct Case {
        const char* name;
        std::vector<std::string> codes;
        bool withFindings;
        std::vector<std::string> sheets;
    };
    const Case cases[] = {
        {"two specialties",
         {"01", "02"},
         false,
         {"汇总表", "分部分项合计", "措施合计", "01 分部分项", "01 措施", "02 分部分项", "02 措施", "工料机价格表",
          "文件信息"}},
        {"with the findings",
         {"01"},
         true,
         {"汇总表", "分部分项合计", "措施合计", "01 分部分项", "01 措施", "工料机价格表", "文件信息", "复核结果"}},
        {"a repeated code",
         {"01", "01"},
         false,
         {"汇总表", "分部分项合计", "措施合计", "01 分部分项", "01 措施", "01 分部分项 (2)", "01 措施 (2)",
          "工料机价格表", "文件信息"}},
        {"a code too long for a sheet name",
         {longCode, longCode},
         false,
         {"汇总表", "分部分项合计", "措施合计", std::string(31, '9'), std::string(27, '9') + " (2)",
          std::string(27, '9') + " (3)", std::string(27, '9') + " (4)", "工料机价格表", "文件信息"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const bsx::Document document = bsx::Document::open(generatedFile(dir, c.codes));
        const fs::path out = dir / "out.xlsx";
        // Left empty on purpose: the sheet 复核结果 depends on findings being passed at all, not on
        // there being any.
        const std::vector<Finding> findings;
        if (c.withFindings)
            exportSpreadsheet(document, out, findings);
        else
            exportSpreadsheet(document, out);
        EXPECT_EQ(WrittenWorkbook(out).sheetNames(), c.sheets);
        // The names foretold without writing must equal the names in the written workbook,
        // including the cuts and the numbers for repeats, so both are held against one list.
        EXPECT_EQ(spreadsheetSheetNames(document, c.withFindings), c.sheets);
    }
}

TEST(SpreadsheetExport, TablesWithoutDataAreLeftOut) {
    TempDir dir;
    bsx::gen::GeneratorOptions options;
    options.specialties = 1;
    // A file with one specialty otherwise gives seven sheets, as the case with findings above
    // shows once 复核结果 is taken away. These two faults together remove 措施合计 and 01 措施, and the rest
    // must keep its order.
    options.faults = {{.kind = bsx::gen::FaultKind::MissingTable, .table = bsx::TableKind::MeasureAmount},
                      {.kind = bsx::gen::FaultKind::SpecialtyOnlyItems, .specialty = 1}};
    writeFile(dir / "in.bsx", bsx::gen::inquiryFileText(options));
    const bsx::Document document = bsx::Document::open(dir / "in.bsx");
    exportSpreadsheet(document, dir / "out.xlsx");
    EXPECT_EQ(WrittenWorkbook(dir / "out.xlsx").sheetNames(),
              (std::vector<std::string>{"汇总表", "分部分项合计", "01 分部分项", "工料机价格表", "文件信息"}));
}

TEST(SpreadsheetExport, CodesStayTextAndNumbersBecomeNumbers) {
    TempDir dir;
    // The sample's first item row of specialty 01, with a quantity that is no number and a 13-digit total.
    std::string text = readFile(QHKJ_SAMPLE_BSX);
    // c6, c7 and c8 arrive in columns F, G and H and are read back from row 3 below. The three
    // values stand for a refused exponent, a refused blank and a long number that is accepted.
    text = replaceOnce(text, "c6=\"863.200\" c7=\"38.6420\" c8=\"33355.77\"",
                       "c6=\"1e3\" c7=\" 12\" c8=\"1234567890123\"");
    writeFile(dir / "in.bsx", text);
    const bsx::Document document = bsx::Document::open(dir / "in.bsx");
    exportSpreadsheet(document, dir / "out.xlsx");
    const WrittenWorkbook book(dir / "out.xlsx");
    // The part read next is chosen by position, so the test stops here if the fourth tab is
    // another sheet.
    ASSERT_EQ(book.sheetNames().at(3), "01 分部分项");
    const std::string items = book.sheet(4);

    struct Case {
        const char* name;
        const char* ref;
        std::string expected; // the end of the cell's XML
    };
    // Two things decide the kind of a cell: the column must be numeric and the text must be a
    // plain decimal. 010101001001 is all digits but sits in a text column, so its leading zero
    // survives. The text with a leading blank needs xml:space, or a reader may drop the blank.
    const Case cases[] = {
        {"caption", "B1", textCell("项目编码")},
        {"a code with leading zeros in a string column", "B2", textCell("010101001001")},
        {"a number in a numeric column", "F2", numberCell("1286.54")},
        {"a numeric 序号", "A2", numberCell("1")},
        {"an exponent in a numeric column", "F3", textCell("1e3")},
        {"a blank in a numeric column", "G3", "t=\"inlineStr\"><is><t xml:space=\"preserve\"> 12</t></is></c>"},
        {"a 13-digit total", "H3", numberCell("1234567890123")},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(cell(items, c.ref).ends_with(c.expected)) << c.name << ": " << cell(items, c.ref);
    // cell() gives "" when the sheet has no <c> element for C2, so this asks for no cell at all,
    // not for a cell with an empty text.
    EXPECT_EQ(cell(items, "C2"), "") << "an empty cell is left blank";

    // Row 1 bold and frozen; the sheet's data filterable.
    for (const char* ref : {"A1", "B1", "H1"})
        EXPECT_NE(cell(items, ref).find(" s=\"1\""), std::string::npos) << ref;
    // Data cells name no style, which keeps the header's format to row 1.
    EXPECT_EQ(cell(items, "A2").find(" s=\""), std::string::npos);
    // A cell refers to its format by index, so the bold font itself has to be looked up in the
    // styles part.
    EXPECT_NE(book.part("xl/styles.xml").find("<b/>"), std::string::npos);
    EXPECT_NE(items.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
              std::string::npos);
    // The range takes in the header row and six data rows over eight columns; a filter that ended
    // early would leave rows out when the user filters.
    EXPECT_NE(items.find("<autoFilter ref=\"A1:H7\"/>"), std::string::npos);
    // Widths: 项目名称 (column D) is wider than 标 (column C), which keeps the narrowest width.
    const std::regex width("<col min=\"([0-9]+)\" max=\"[0-9]+\" width=\"([0-9.]+)\"");
    std::vector<double> widths;
    for (auto it = std::sregex_iterator(items.begin(), items.end(), width); it != std::sregex_iterator(); ++it)
        widths.push_back(std::stod((*it)[2]));
    // Eight entries mean one <col> for each column A to H, so index 2 is C and index 3 is D. The
    // ASSERT guards the indexing that follows.
    ASSERT_EQ(widths.size(), 8u);
    // A margin of 8 shows that the width follows the contents, which a small rounding difference
    // would not.
    EXPECT_GT(widths[3], widths[2] + 8);
}

TEST(SpreadsheetExport, FileInformationListsTheDeclarationAndTheAttributesInOrder) {
    TempDir dir;
    const bsx::Document document = bsx::Document::open(QHKJ_SAMPLE_BSX);
    exportSpreadsheet(document, dir / "out.xlsx");
    const WrittenWorkbook book(dir / "out.xlsx");
    const std::vector<std::string> sheets = book.sheetNames();
    ASSERT_EQ(sheets.back(), "文件信息");
    // The file information comes last when no findings are passed, so the number of sheets is also
    // its 1-based position.
    const std::string info = book.sheet(static_cast<int>(sheets.size()));

    // Built from the catalogue and not typed out, so an attribute added there is expected here in
    // its place. The first entry is the caption, which puts the XML version in row 2 and the
    // encoding in row 3.
    std::vector<std::string> items{"项目", "XML版本", "XML编码"};
    for (const std::string_view name : bsx::headingAttributes())
        items.emplace_back(name);
    items.emplace_back(bsx::kTableNameAttribute);
    for (const std::string_view name : bsx::projectAttributes())
        items.emplace_back(name);
    EXPECT_EQ(firstColumn(info), items);
    // 1.0 would pass as a plain decimal and lose its zero as a number, so it has to be a text
    // cell.
    EXPECT_TRUE(cell(info, "B2").ends_with(textCell("1.0")));
    EXPECT_TRUE(cell(info, "B3").ends_with(textCell("UTF-8")));
    EXPECT_NE(info.find(textCell("V2020.8.26")), std::string::npos);
    EXPECT_NE(info.find(textCell("3260416")), std::string::npos) << "a number of a text column stays text";
    EXPECT_NE(info.find(textCell("TBProjectTotal_")), std::string::npos);
}

TEST(SpreadsheetExport, FindingsSheetListsRuleWhereAndMessage) {
    TempDir dir;
    const bsx::Document document = bsx::Document::open(QHKJ_SAMPLE_BSX);
    const std::vector<Finding> findings{
        {"K02", std::nullopt, "", "Heading", std::nullopt, "询标文件类型", "询标文件类型“标底”不是允许的值"},
        {"K15", 2, "02", "分部分项工程项目清单计价表", 3, "c8", "合价 10 与工程量×单价 12.5 相差 2.5"},
    };
    exportSpreadsheet(document, dir / "out.xlsx", findings);
    const WrittenWorkbook book(dir / "out.xlsx");
    const std::vector<std::string> sheets = book.sheetNames();
    ASSERT_EQ(sheets.back(), "复核结果");
    const std::string sheet = book.sheet(static_cast<int>(sheets.size()));
    // The findings keep the order in which they were passed. With the caption in row 1,
    // findings[1] is in row 3, which the checks below rely on.
    EXPECT_EQ(firstColumn(sheet), (std::vector<std::string>{"规则", "K02", "K15"}));
    EXPECT_TRUE(cell(sheet, "B1").ends_with(textCell("位置")));
    EXPECT_TRUE(cell(sheet, "C1").ends_with(textCell("说明")));
    EXPECT_TRUE(cell(sheet, "B3").ends_with(textCell(whereText(findings[1]))));
    EXPECT_TRUE(cell(sheet, "C3").ends_with(textCell(findings[1].message)));
}

// A failed export leaves the earlier file as it was and no temporary, beside it or in TMPDIR.
TEST(SpreadsheetExport, AFailedWriteLeavesNothing) {
    // The first fault lets 1000 bytes through and so leaves a partial copy to clear away, the
    // second strikes before any byte, and the last case fails without an injected fault.
    struct Case {
        const char* name;
        const char* target;                        // in the output folder
        std::optional<platform::WriteFault> fault; // of the copy to the target
        const char* phrase;
    };
    const Case cases[] = {
        {"disk full while writing", "out.xlsx",
         platform::WriteFault{.afterBytes = 1000, .error = ENOSPC, .fileName = "out.xlsx"}, "磁盘空间不足"},
        {"I/O error at once", "out.xlsx", platform::WriteFault{.afterBytes = 0, .error = EIO, .fileName = "out.xlsx"},
         "读写设备时出错"},
        {"a folder that does not exist", "missing/out.xlsx", std::nullopt, "不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path out = dir / "out";
        const fs::path tmp = dir / "tmp";
        fs::create_directories(out);
        fs::create_directories(tmp);
        // Points TMPDIR at an empty folder of this case, so that a temporary left behind by the
        // export can be seen there.
        const test::ScopedEnv tmpdir("TMPDIR", tmp.string());
        const fs::path target = out / c.target;
        // Written before the fault is set, since the fault goes by the file name and this file has
        // the same one. In the missing folder there is nothing to write.
        if (fs::exists(target.parent_path())) writeFile(target, "EARLIER");
        const std::set<std::string> before = namesIn(out);
        const bsx::Document document = bsx::Document::open(QHKJ_SAMPLE_BSX);
        platform::setWriteFaultForTesting(c.fault);
        try {
            exportSpreadsheet(document, target);
            // ADD_FAILURE and not FAIL, which would return from the test and skip the reset of the
            // fault below.
            ADD_FAILURE() << "the export did not fail";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.phrase), std::string::npos) << e.what();
        }
        // The fault is set through a free function and would stay in force for the next case,
        // whose EARLIER file has the name it looks for.
        platform::setWriteFaultForTesting(std::nullopt);
        if (fs::exists(target.parent_path())) {
            EXPECT_EQ(readFile(target), "EARLIER");
        }
        // The names are compared as well as the content, because a temporary beside the target
        // would not change the target itself.
        EXPECT_EQ(namesIn(out), before);
        EXPECT_EQ(namesIn(tmp), std::set<std::string>{});
    }
}

} // namespace
} // namespace qhkj::review
