// How a comparison reads outside the window: the pair summaries of the matrix, the type read from a
// file's first table, and the printed report through the analysis report's engine.
#include "analysis/report/report_engine.h"
#include "bsx/document.h"
#include "review/comparison_report.h"
#include "review/comparison_summary.h"
#include "support/bsx_generator.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;
using namespace qhkj;
using review::CompareFinding;
using review::ComparisonResult;

namespace {

// Fills in what every finding has; the fields that belong to certain rules keep their defaults
// until the caller sets them.
CompareFinding finding(std::string rule, std::vector<int> files, std::string message) {
    CompareFinding f;
    f.rule = std::move(rule);
    f.files = std::move(files);
    f.message = std::move(message);
    return f;
}

// Sample result shared by the summary and report tests, built by hand so that they need no real
// files: file 1 is the control, 2 to 4 are bidders, and bidder 4 could not be read.
ComparisonResult threeBidders() {
    ComparisonResult result;
    for (int n = 1; n <= 4; ++n) {
        review::ComparedFile file;
        file.number = n;
        // A full path on purpose: the report test checks that the folder does not get into the
        // printed pages.
        file.path = "/tmp/比对/文件" + std::to_string(n) + ".bsx";
        file.role = n == 1 ? review::FileRole::Control : review::FileRole::Bidder;
        file.type = n == 1 ? "招标控制价" : "投标报价";
        file.unit = "单位" + std::to_string(n);
        result.files.push_back(file);
    }
    // Index 3 is file number 4, since the numbers start at 1.
    result.files[3].error = "第3行第1列：文件不完整";
    CompareFinding unit = finding("F5", {2, 3}, "编制单位“甲公司”相同");
    unit.value = "甲公司";
    CompareFinding same = finding("F6", {2, 3}, "文件内容完全相同");
    CompareFinding prices = finding("P1", {2, 3}, "30行中27行单价相同");
    // The share is a fraction kept as text: 27 of 30 rows is 0.9000. The pair summary shows it as
    // 90.00%, the report as 0.9000 with the row count.
    prices.share = "0.9000";
    prices.rows = 30;
    CompareFinding slip = finding("P3", {2, 3}, "第5行合价错误相同");
    CompareFinding slip2 = finding("P3", {2, 3}, "第9行合价错误相同");
    // Bidder first, then control, as the U rules order them: 83.70 against 100.00 is -16.3 %.
    CompareFinding deviation = finding("U4", {3, 1}, "单价偏离控制价-16.3%");
    deviation.specialty = "01";
    deviation.code = "010101001001";
    deviation.bidder = "83.70";
    deviation.control = "100.00";
    deviation.deviation = "-16.3";
    // Deliberately not in order of strength, so the summary test can tell sorting from simply
    // keeping this order.
    result.findings = {unit, same, prices, slip, slip2, deviation};
    return result;
}

// The summary must not depend on which file of the pair is named first, and a kind of match that
// occurs several times is named once.
TEST(ComparisonSummaryTest, APairNamesWhatItSharesStrongestFirst) {
    const ComparisonResult result = threeBidders();
    struct Case {
        int a, b;
        // 2 when the pair shares an F finding, 1 when only P findings are left, and 0 when the two
        // share nothing.
        int strength;
        std::string text;
    };
    const Case cases[] = {
        {2, 3, 2, "文件完全相同、同一编制单位、相同计算错误、单价雷同 90.00%"},
        {3, 2, 2, "文件完全相同、同一编制单位、相同计算错误、单价雷同 90.00%"},
        {1, 3, 0, ""}, // a deviation from the control is not something the two share
        {2, 4, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << "×" << c.b);
        const review::PairSummary summary = review::pairSummary(result, c.a, c.b);
        EXPECT_EQ(summary.strength, c.strength);
        EXPECT_EQ(summary.text, c.text);
    }
    // Details keep every finding, so both P3 rows appear here although the short text mentions the
    // slip once. F6 moves ahead of F5, and P3 ahead of P1.
    EXPECT_EQ(review::pairSummary(result, 2, 3).details,
              "F6 文件内容完全相同\nF5 编制单位“甲公司”相同\nP3 第5行合价错误相同\nP3 第9行合价错误相同\nP1 "
              "30行中27行单价相同");

    ComparisonResult pricesOnly = result;
    // Removing the F findings leaves P1 and the two P3 for this pair, which lowers the strength
    // from 2 to 1.
    std::erase_if(pricesOnly.findings, [](const CompareFinding& f) { return f.rule.starts_with('F'); });
    EXPECT_EQ(review::pairSummary(pricesOnly, 2, 3).strength, 1);
}

// The type is read without running a comparison, and a file that has none to offer gives nullopt
// and not an exception.
TEST(ComparisonSummaryTest, TheTypeIsReadFromTheFirstTable) {
    const test::TempDir dir;
    struct Case {
        const char* name;
        std::optional<std::string> type; // nullopt: the generator's own
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"控制价.bsx", "招标控制价", "招标控制价"},
        {"投标.bsx", "投标报价", "投标报价"},
        {"空.bsx", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bsx::gen::GeneratorOptions options;
        options.rows = 1;
        options.faults.push_back({.kind = bsx::gen::FaultKind::SetTableAttribute,
                                  .table = bsx::TableKind::ProjectTotal,
                                  .attribute = "询标文件类型",
                                  .value = *c.type});
        bsx::gen::writeInquiryFile(dir / c.name, options);
        EXPECT_EQ(review::peekInquiryType(dir / c.name), c.expected);
    }
    // Not an inquiry file, not there at all, or without the attribute.
    test::writeFile(dir / "other.xml", "<?xml version=\"1.0\"?><Other 询标文件类型=\"招标控制价\"/>");
    // The attribute is there with a valid value, but on a root of another name, so the root has to
    // be checked before the attribute is believed.
    EXPECT_EQ(review::peekInquiryType(dir / "other.xml"), std::nullopt);
    EXPECT_EQ(review::peekInquiryType(dir / "none.bsx"), std::nullopt);
    bsx::gen::GeneratorOptions without;
    without.rows = 1;
    // Takes the attribute away altogether in an otherwise ordinary inquiry file.
    without.faults.push_back({.kind = bsx::gen::FaultKind::MissingProjectAttribute, .attribute = "询标文件类型"});
    bsx::gen::writeInquiryFile(dir / "without.bsx", without);
    EXPECT_EQ(review::peekInquiryType(dir / "without.bsx"), std::nullopt);
}

TEST(ComparisonReportTest, PrintsTheFilesTheSharedFindingsAndTheDeviationsWithTheReportFooter) {
    analysis::report::ReportEngine engine;
    // A fixed time makes the footer predictable; the date and the time appear there joined by a
    // space.
    engine.setTimestamp("2026-12-16", "21:00:00");
    review::prepareComparisonReport(threeBidders(), engine);
    const auto& document = engine.document();
    ASSERT_GE(document.pageCount(), 1);
    std::vector<std::string> texts;
    // Texts of all pages go into one list, so the checks do not depend on where the page breaks
    // fall.
    for (int p = 0; p < document.pageCount(); ++p) {
        const auto page = document.pageTexts(p);
        texts.insert(texts.end(), page.begin(), page.end());
    }
    // Matches a whole text item and not a part of one, so the expected strings must be complete
    // cells or lines.
    const auto has = [&texts](const std::string& text) { return std::ranges::find(texts, text) != texts.end(); };
    for (const char* text : {"多文件比对报告", "比对的文件", "文件2.bsx", "控制价", "未比对：第3行第1列：文件不完整",
                             "编制单位“甲公司”相同", "甲公司", "0.9000（30行）", "单价偏离控制价-16.3%", "-16.3",
                             "83.70", "此报告不作为招投标活动的依据，仅供参考！", "报告生成时间：2026-12-16 21:00:00"})
        EXPECT_TRUE(has(text)) << text;
    // Shared findings are not listed among the deviations and the other way round: each once.
    EXPECT_EQ(std::ranges::count(texts, "单价偏离控制价-16.3%"), 1);
    EXPECT_EQ(std::ranges::count(texts, "文件内容完全相同"), 1);
    // The machine paths stay out of the report; the file names are enough.
    EXPECT_FALSE(std::ranges::any_of(texts, [](const std::string& t) { return t.find("/tmp/") != std::string::npos; }));
    std::vector<std::string> outline;
    for (const auto& entry : document.outline())
        outline.push_back(entry.text);
    // The outline has one entry for each section, in reading order: the files, the shared
    // findings, the deviations from the control.
    EXPECT_EQ(outline, (std::vector<std::string>{"比对的文件", "雷同：相同的机器指纹与价格",
                                                 "偏离控制价：工程量、漏项、增项与单价"}));
}

// Checks only the frame of the PDF, its header and end mark; the content is covered by the test
// before.
TEST(ComparisonReportTest, ExportsAPdfAllOrNothing) {
    const test::TempDir dir;
    const fs::path target = dir / "比对报告.pdf";
    review::exportComparisonPdf(threeBidders(), target);
    const std::string bytes = test::readFile(target);
    EXPECT_TRUE(bytes.starts_with("%PDF-"));
    EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
    // A folder that is not there: the error says so and nothing is left behind.
    EXPECT_THROW(review::exportComparisonPdf(threeBidders(), dir / "无" / "x.pdf"), std::exception);
    // The export must not create the missing folder on its way to failing.
    EXPECT_FALSE(fs::exists(dir / "无"));
}

// Checks the way from a finding back to a row of the opened document. A code alone is not enough,
// because it may be repeated within a specialty, so the occurrence picks the row.
TEST(ComparisonSummaryTest, ARowFindingPointsAtItsRowByCodeAndOccurrence) {
    const test::TempDir dir;
    bsx::gen::GeneratorOptions options;
    options.specialties = 2;
    options.rows = 4;
    bsx::gen::writeInquiryFile(dir / "a.bsx", options);
    // The generator chooses the codes, so they are read back from a first file before the second
    // one is written with a planted repeat.
    const bsx::Document first = bsx::Document::open(dir / "a.bsx");
    // The generated codes of the second specialty, to plant the first one again at row 3.
    std::vector<std::string> codes;
    std::string specialtyCode;
    int specialties = 0;
    // The counter must be the last part of the condition: it then counts specialty elements only,
    // and the loop body runs for the second one alone.
    for (const bsx::Node node : first.documentElement().children()) {
        if (node.type() != bsx::NodeType::Element || node.name() != bsx::kSpecialtyElement || ++specialties != 2)
            continue;
        specialtyCode = std::string(node.attribute("专业工程编号").value_or(""));
        for (const bsx::Node table : node.children())
            if (table.type() == bsx::NodeType::Element && table.name() == "分部分项工程项目清单计价表")
                for (const bsx::Node data : table.children())
                    if (data.type() == bsx::NodeType::Element && data.name() == bsx::kDataElement)
                        for (const bsx::Node row : data.children())
                            if (row.type() == bsx::NodeType::Element)
                                codes.emplace_back(row.attribute("c2").value_or(""));
    }
    // The cases use codes[0] and codes[3], so a wrong count has to stop the test here.
    ASSERT_EQ(codes.size(), 4u);
    ASSERT_FALSE(specialtyCode.empty());
    options.faults.push_back({.kind = bsx::gen::FaultKind::SetCell,
                              .table = bsx::TableKind::Items,
                              .specialty = 2,
                              .position = 3,
                              .attribute = "c2",
                              .value = codes[0]});
    // Same options apart from the added fault, so the codes read from the first file still hold
    // for the other rows.
    bsx::gen::writeInquiryFile(dir / "b.bsx", options);
    const bsx::Document document = bsx::Document::open(dir / "b.bsx");

    struct Case {
        const char* rule;
        std::string specialty;
        std::string code;
        int occurrence;
        std::optional<int> row; // nullopt: no such row
        const char* field;
    };
    // After planting, codes[0] stands in rows 1 and 3. Occurrence 1 is therefore row 1, occurrence
    // 2 is row 3, and occurrence 3 does not exist. The rule picks the cell: c7 for a price, c6 for
    // a quantity, c2 for an added row.
    const Case cases[] = {
        {"U4", specialtyCode, codes[0], 1, 1, "c7"},
        {"U1", specialtyCode, codes[0], 2, 3, "c6"}, // the repeated code, second time
        {"U3", specialtyCode, codes[3], 1, 4, "c2"},
        {"U2", specialtyCode, codes[0], 3, std::nullopt, ""},
        {"U4", specialtyCode, "999999999999", 1, std::nullopt, ""},
        {"U4", "不存在", codes[0], 1, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rule << " " << c.code << " #" << c.occurrence);
        CompareFinding f = finding(c.rule, {2, 1}, "说明");
        f.specialty = c.specialty;
        f.code = c.code;
        f.occurrence = c.occurrence;
        const auto located = review::compareFindingLocation(document, f);
        // Stops on a mismatch, so the checks below run only when a location was both expected and
        // found.
        ASSERT_EQ(located.has_value(), c.row.has_value());
        if (!located) continue;
        // Specialties are counted from 1 in document order, like the position given to the fault
        // above.
        EXPECT_EQ(located->specialty, 2);
        EXPECT_EQ(located->specialtyCode, specialtyCode);
        EXPECT_EQ(located->table, "分部分项工程项目清单计价表");
        EXPECT_EQ(located->row, c.row);
        EXPECT_EQ(located->field, c.field);
        EXPECT_EQ(located->rule, c.rule);
    }
}

} // namespace
