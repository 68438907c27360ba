/*
 * Pins down which findings checkContent gives for inquiry files whose faults are known beforehand.
 * A case's faults pass through fixture() into the generator options, the generator writes the file
 * into a temporary folder, and check() opens it again and runs the check on what was read.
 * wheres() then reduces the findings to their coordinates, and whole lists are compared, so a
 * missed, extra or misplaced finding fails alike. The rule table covers single rules with their
 * edges; separate tests cover the order of findings, the wording of messages and hand-written XML.
 */
#include "review/content_check.h"

#include "bsx/document.h"
#include "bsx/validation.h"
#include "support/bsx_generator.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qhkj::review {
namespace {

using bsx::TableKind;
using bsx::gen::Fault;
using bsx::gen::FaultKind;
using bsx::gen::GeneratorOptions;

// The coordinates of a finding, which the tables below compare.
struct Where {
    std::string rule;
    // Counted from 1. It is empty for findings in the heading, the project table and the price
    // table, and for a total row whose code names no specialty.
    std::optional<int> specialty;
    // Holds the element name of the table, or "Heading" or 专业工程 when the finding concerns an
    // attribute of those elements.
    std::optional<std::string> table;
    // Counted from 1 within the table; empty when an attribute is at fault or when a whole row is
    // missing, as in K18 for a specialty that no total row names.
    std::optional<int> row;
    std::optional<std::string> field;
    bool operator==(const Where&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Where.
// It writes "null" for an empty optional, which keeps a missing row apart from a real value in a
// failure message.
void PrintTo(const Where& w, std::ostream* os) {
    *os << w.rule << " specialty=" << (w.specialty ? std::to_string(*w.specialty) : "null")
        << " table=" << w.table.value_or("null") << " row=" << (w.row ? std::to_string(*w.row) : "null")
        << " field=" << w.field.value_or("null");
}

// Keeps the order of the findings, because the tests compare it too. The message and the specialty
// code are dropped here and are checked in FindingsNameTheSpecialtyCodeAndTheValues.
std::vector<Where> wheres(const std::vector<Finding>& findings) {
    std::vector<Where> out;
    for (const Finding& f : findings)
        out.push_back({f.rule, f.specialty, f.table, f.row, f.field});
    return out;
}

constexpr const char* kItems = "分部分项工程项目清单计价表";
constexpr const char* kMeasures = "措施项目清单计价表";
constexpr const char* kItemTotals = "分部分项工程项目清单计价合计表";
constexpr const char* kMeasureTotals = "措施项目清单计价合计表";
constexpr const char* kProject = "工程量清单总价汇总表";
constexpr const char* kPrices = "计价工料机价格表";
constexpr const char* kSpecialty = "专业工程";

Fault heading(std::string attribute, std::string value) {
    return {.kind = FaultKind::SetHeadingAttribute, .attribute = std::move(attribute), .value = std::move(value)};
}
Fault project(std::string attribute, std::string value) {
    return {.kind = FaultKind::SetTableAttribute,
            .table = TableKind::ProjectTotal,
            .attribute = std::move(attribute),
            .value = std::move(value)};
}
// k counts from 1, like Where::specialty, so a fault planted with k = 2 is expected back with
// specialty 2.
Fault specialty(std::size_t k, std::string attribute, std::string value) {
    return {.kind = FaultKind::SetSpecialtyAttribute,
            .specialty = k,
            .attribute = std::move(attribute),
            .value = std::move(value)};
}
// Row and specialty count from 1. The price table and the two total tables stand outside the
// specialties, and the cases pass k = 0 for them.
Fault cell(TableKind table, std::size_t k, std::size_t row, std::string column, std::string value) {
    return {.kind = FaultKind::SetCell,
            .table = table,
            .specialty = k,
            .position = row,
            .attribute = std::move(column),
            .value = std::move(value)};
}

// Specialty 1 with amounts the cases can change: its two item rows are 10 × 99 = 990 and
// 2.5 × 4 = 10, its two measure rows 100 + 200.50; its total rows agree. A fault given before these
// wins, so a case overrides any of them.
std::vector<Fault> knownAmounts() {
    // The written totals follow from the rows: quantities 10.000 + 2.500 = 12.500 and item amounts
    // 990.00 + 10.00 = 1000. The measure total says 301 although its rows give 300.50; the gap of
    // 0.50 lies within the tolerance of 1. Whoever changes an amount here must change the total
    // over it as well, or K11, K16 or K17 can turn up in cases about another rule.
    return {
        cell(TableKind::Items, 1, 1, "c6", "10.000"),
        cell(TableKind::Items, 1, 1, "c7", "99.0000"),
        cell(TableKind::Items, 1, 1, "c8", "990.00"),
        cell(TableKind::Items, 1, 2, "c6", "2.500"),
        cell(TableKind::Items, 1, 2, "c7", "4.0000"),
        cell(TableKind::Items, 1, 2, "c8", "10.00"),
        specialty(1, "分部分项工程项目清单计价表工程量合计", "12.500"),
        cell(TableKind::ItemAmount, 0, 1, "c5", "1000"),
        cell(TableKind::Measures, 1, 1, "c6", "100.00"),
        cell(TableKind::Measures, 1, 2, "c6", "200.50"),
        cell(TableKind::MeasureAmount, 0, 1, "c5", "301"),
    };
}

// Builds the options that the rule cases share. Two specialties of two rows each are the least
// that will do, since cases address specialty 2 and row 2, and K19 needs a second row to repeat
// the first.
GeneratorOptions fixture(std::vector<Fault> faults) {
    GeneratorOptions options;
    options.specialties = 2;
    options.rows = 2;
    options.consistentTotals = true;
    options.faults = std::move(faults);
    // Appended after the case's own faults, because the earlier of two faults on the same cell
    // wins. With the order turned round, a case such as K16 would get 1000 back in place of its
    // 1002 and find nothing.
    for (Fault& f : knownAmounts())
        options.faults.push_back(std::move(f));
    return options;
}

// Both helpers go through a real file, so reading is part of what is tested. GoogleTest makes a
// new fixture object, and with it a new folder, for each test; a second check() within one test
// writes to the same file name again.
class ContentCheckTest : public testing::Test {
protected:
    std::vector<Finding> check(const GeneratorOptions& options) {
        const auto file = m_dir / "file.bsx";
        bsx::gen::writeInquiryFile(file, options);
        return checkContent(bsx::Document::open(file));
    }
    std::vector<Finding> checkText(const std::string& text) {
        const auto file = m_dir / "hand.bsx";
        test::writeFile(file, text);
        return checkContent(bsx::Document::open(file));
    }
    test::TempDir m_dir;
};

TEST_F(ContentCheckTest, SampleHasNoFinding) {
    EXPECT_EQ(wheres(checkContent(bsx::Document::open(QHKJ_SAMPLE_BSX))), std::vector<Where>{});
}

// Guards against false alarms: amounts that agree must give an empty list at several sizes.
TEST_F(ContentCheckTest, CleanGeneratedFilesHaveNoFinding) {
    GeneratorOptions options;
    options.consistentTotals = true;
    for (std::size_t specialties : {1, 3, 14}) {
        options.specialties = specialties;
        options.rows = 40;
        EXPECT_EQ(wheres(check(options)), std::vector<Where>{}) << specialties << " specialties";
    }
    // The cases below expect exact lists, which works only while the fixture without planted
    // faults gives no finding of its own.
    EXPECT_EQ(wheres(check(fixture({}))), std::vector<Where>{}) << "the fixture's own amounts";
}

struct RuleCase {
    // Ends up as the last part of the test's name, so it must be unique in the table and hold only
    // letters and digits.
    const char* name;
    std::vector<Fault> faults;
    // The complete list in the order checkContent returns it; an empty list says that the planted
    // value is still acceptable.
    std::vector<Where> findings;
};

// Prints the name alone, so that GoogleTest does not fall back on a dump of the structure's bytes.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class RuleTest : public ContentCheckTest, public testing::WithParamInterface<RuleCase> {};

// Equality of the full lists also proves that neighbouring rules stay silent. K05WithoutK06, for
// example, plants an unknown category name and expects no second finding about the abbreviation
// that goes with it.
TEST_P(RuleTest, FindsExactlyThePlantedFault) {
    EXPECT_EQ(wheres(check(fixture(GetParam().faults))), GetParam().findings);
}

// Repeats a whole UTF-8 string, so the count is in characters, not bytes: 61 times "价" makes 183
// bytes. The length cases rely on this to show that limits count characters.
std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// One more than the sixty characters that K14SixtyChineseHold accepts in the same column. This
// constant and the next need their place above kRuleCases, because the objects of one source file
// are initialized in order and the table copies their text.
const std::string k61Characters = repeat("价", 61);
// One more than K09FiftyHold accepts as a code. Those cases write the same text into the total
// rows, so that the rows still name the specialty and K18 stays silent; the cells there have a
// tighter limit and give K14 already at fifty.
const std::string k51Characters = repeat("编", 51);

// Limits are tested from both sides: 990.01 against 10 × 99 = 990 is off by 0.01 and holds, as
// does a total of 1001 against 1000, while 1002 does not. Cases that alter an amount adjust what
// depends on it. K15 raises a row to 1000.00 and so moves the total to 1000.00 + 10.00 = 1010.
// K15HalfCentRounding writes 0.01 for 1.000 × 0.0050 = 0.005, a gap of 0.005, and sets the
// quantity total to 10 + 1 = 11.000.
const RuleCase kRuleCases[] = {
    {"K01HeadingEmpty", {heading("计价软件版本", "")}, {{"K01", {}, "Heading", {}, "计价软件版本"}}},
    {"K01ProjectBlank", {project("建设单位", " \t ")}, {{"K01", {}, kProject, {}, "建设单位"}}},
    {"K01TableNameEmpty", {project("表名称", "")}, {{"K01", {}, kProject, {}, "表名称"}}},
    {"K01SpecialtyIdeographicSpace",
     {specialty(2, "专业工程名称", "\u3000")},
     {{"K01", 2, kSpecialty, {}, "专业工程名称"}}},
    {"K01NotAlsoK02", {project("询标文件类型", "")}, {{"K01", {}, kProject, {}, "询标文件类型"}}},
    {"K01NotAlsoK07", {specialty(1, "利润率", " ")}, {{"K01", 1, kSpecialty, {}, "利润率"}}},
    {"K02", {project("询标文件类型", "最高投标限价")}, {{"K02", {}, kProject, {}, "询标文件类型"}}},
    {"K02Padded", {project("询标文件类型", "投标报价 ")}, {{"K02", {}, kProject, {}, "询标文件类型"}}},
    {"K03", {project("计税方法", "一般计税")}, {{"K03", {}, kProject, {}, "计税方法"}}},
    {"K04Letter", {project("预算基价版本", "20a0")}, {{"K04", {}, kProject, {}, "预算基价版本"}}},
    {"K04FiveDigits", {project("预算基价版本", "20201")}, {{"K04", {}, kProject, {}, "预算基价版本"}}},
    {"K04FullWidthDigits", {project("预算基价版本", "２０２０")}, {{"K04", {}, kProject, {}, "预算基价版本"}}},
    {"K05WithoutK06", {specialty(1, "专业工程类别名称", "建筑")}, {{"K05", 1, kSpecialty, {}, "专业工程类别名称"}}},
    {"K06", {specialty(2, "专业工程类别简称", "建筑")}, {{"K06", 2, kSpecialty, {}, "专业工程类别简称"}}},
    {"K07NoPercent", {specialty(1, "利润率", "7")}, {{"K07", 1, kSpecialty, {}, "利润率"}}},
    {"K07Negative", {specialty(2, "规费费率", "-8.01%")}, {{"K07", 2, kSpecialty, {}, "规费费率"}}},
    {"K07Blank", {specialty(1, "材料采管费率", "2 %")}, {{"K07", 1, kSpecialty, {}, "材料采管费率"}}},
    {"K07ZeroHolds", {specialty(1, "材料采管费率", "0%")}, {}},
    {"K08", {specialty(2, "税金", "已计")}, {{"K08", 2, kSpecialty, {}, "税金"}}},
    // The second specialty cannot be named by any total row once it repeats the first one's code.
    {"K09Repeated",
     {specialty(2, "专业工程编号", "01")},
     {{"K18", {}, kItemTotals, 2, "c2"},
      {"K18", {}, kMeasureTotals, 2, "c2"},
      {"K09", 2, kSpecialty, {}, "专业工程编号"},
      {"K18", 2, kItemTotals, {}, {}},
      {"K18", 2, kMeasureTotals, {}, {}}}},
    {"K09TooLong",
     {specialty(2, "专业工程编号", k51Characters), cell(TableKind::ItemAmount, 0, 2, "c2", k51Characters),
      cell(TableKind::MeasureAmount, 0, 2, "c2", k51Characters)},
     {{"K14", 2, kItemTotals, 2, "c2"},
      {"K14", 2, kMeasureTotals, 2, "c2"},
      {"K09", 2, kSpecialty, {}, "专业工程编号"}}},
    {"K09FiftyHold",
     {specialty(2, "专业工程编号", repeat("编", 50)), cell(TableKind::ItemAmount, 0, 2, "c2", repeat("编", 50)),
      cell(TableKind::MeasureAmount, 0, 2, "c2", repeat("编", 50))},
     {{"K14", 2, kItemTotals, 2, "c2"}, {"K14", 2, kMeasureTotals, 2, "c2"}}},
    {"K10Count",
     {specialty(1, "分部分项工程项目清单计价表记录数", "3")},
     {{"K10", 1, kSpecialty, {}, "分部分项工程项目清单计价表记录数"}}},
    {"K10NotWhole",
     {specialty(2, "分部分项工程项目清单计价表记录数", "2.0")},
     {{"K10", 2, kSpecialty, {}, "分部分项工程项目清单计价表记录数"}}},
    {"K11Off",
     {specialty(1, "分部分项工程项目清单计价表工程量合计", "12.501")},
     {{"K11", 1, kSpecialty, {}, "分部分项工程项目清单计价表工程量合计"}}},
    {"K11HoldsAtHalfThousandth", {specialty(1, "分部分项工程项目清单计价表工程量合计", "12.5005")}, {}},
    {"K11NotNumber",
     {specialty(1, "分部分项工程项目清单计价表工程量合计", "12.5吨")},
     {{"K11", 1, kSpecialty, {}, "分部分项工程项目清单计价表工程量合计"}}},
    {"K12Exponent", {cell(TableKind::Items, 1, 2, "c7", "4e0")}, {{"K12", 1, kItems, 2, "c7"}}},
    {"K12LeadingBlank", {cell(TableKind::Price, 0, 1, "c8", " 12")}, {{"K12", {}, kPrices, 1, "c8"}}},
    {"K12TotalAmountAlsoK16",
     {cell(TableKind::ItemAmount, 0, 1, "c5", "一千")},
     {{"K12", 1, kItemTotals, 1, "c5"}, {"K16", 1, kItemTotals, 1, "c5"}}},
    {"K12BlankIsNotEmpty", {cell(TableKind::Price, 0, 2, "c7", " ")}, {{"K12", {}, kPrices, 2, "c7"}}},
    {"K12EmptyIsNoFinding", {cell(TableKind::Price, 0, 2, "c7", "")}, {}},
    {"K13", {cell(TableKind::Price, 0, 1, "c7", "135.001")}, {{"K13", {}, kPrices, 1, "c7"}}},
    {"K13TrailingZeroCounts", {cell(TableKind::Items, 1, 1, "c6", "10.0000")}, {{"K13", 1, kItems, 1, "c6"}}},
    {"K13WholeColumn", {cell(TableKind::ItemAmount, 0, 1, "c5", "1000.0")}, {{"K13", 1, kItemTotals, 1, "c5"}}},
    {"K14Characters", {cell(TableKind::Price, 0, 2, "c5", k61Characters)}, {{"K14", {}, kPrices, 2, "c5"}}},
    {"K14Code", {cell(TableKind::Items, 2, 1, "c2", "0101010010011")}, {{"K14", 2, kItems, 1, "c2"}}},
    {"K14SixtyChineseHold", {cell(TableKind::Price, 0, 2, "c5", repeat("价", 60))}, {}},
    {"K15",
     {cell(TableKind::Items, 1, 1, "c8", "1000.00"), cell(TableKind::ItemAmount, 0, 1, "c5", "1010")},
     {{"K15", 1, kItems, 1, "c8"}}},
    {"K15HoldsAtOneCent", {cell(TableKind::Items, 1, 1, "c8", "990.01")}, {}},
    {"K15HalfCentRounding",
     {cell(TableKind::Items, 1, 2, "c6", "1.000"), cell(TableKind::Items, 1, 2, "c7", "0.0050"),
      cell(TableKind::Items, 1, 2, "c8", "0.01"), specialty(1, "分部分项工程项目清单计价表工程量合计", "11.000"),
      cell(TableKind::ItemAmount, 0, 1, "c5", "990")},
     {}},
    {"K15NotAllNumbers", {cell(TableKind::Items, 1, 1, "c7", "")}, {}},
    {"K16", {cell(TableKind::ItemAmount, 0, 1, "c5", "1002")}, {{"K16", 1, kItemTotals, 1, "c5"}}},
    {"K16HoldsAtOne", {cell(TableKind::ItemAmount, 0, 1, "c5", "1001")}, {}},
    {"K17", {cell(TableKind::MeasureAmount, 0, 1, "c5", "302")}, {{"K17", 1, kMeasureTotals, 1, "c5"}}},
    {"K18RowNamesNone",
     {cell(TableKind::ItemAmount, 0, 2, "c2", "09")},
     {{"K18", {}, kItemTotals, 2, "c2"}, {"K18", 2, kItemTotals, {}, {}}}},
    {"K18BlankNamesNone",
     {cell(TableKind::MeasureAmount, 0, 2, "c2", " ")},
     {{"K18", {}, kMeasureTotals, 2, "c2"}, {"K18", 2, kMeasureTotals, {}, {}}}},
    {"K18SpecialtyMissing", {cell(TableKind::MeasureAmount, 0, 2, "c2", "")}, {{"K18", 2, kMeasureTotals, {}, {}}}},
    {"K19", {cell(TableKind::Measures, 2, 2, "c1", "1")}, {{"K19", 2, kMeasures, 2, "c1"}}},
    {"K19PriceTable", {cell(TableKind::Price, 0, 2, "c1", "1")}, {{"K19", {}, kPrices, 2, "c1"}}},
    {"K19TextNotValue", {cell(TableKind::Price, 0, 2, "c1", "01")}, {}},
};

INSTANTIATE_TEST_SUITE_P(Rules, RuleTest, testing::ValuesIn(kRuleCases),
                         [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// The faults are listed in an order unlike the expected one, so the result cannot simply follow
// the list.
TEST_F(ContentCheckTest, FindingsComeInDocumentOrderHeadingFirst) {
    const std::vector<Fault> faults{
        cell(TableKind::Price, 0, 1, "c7", "135.001"),
        specialty(2, "税金", "已计"),
        cell(TableKind::Items, 1, 2, "c7", "4e0"),
        cell(TableKind::ItemAmount, 0, 1, "c5", "1002"),
        project("计税方法", "一般计税"),
        heading("计价文件名称", ""),
    };
    // From here on this name hides the helper heading(), so the faults that call it have to be
    // built above.
    const std::vector<Where> heading{{"K01", {}, "Heading", {}, "计价文件名称"}};
    // K16 sits on the total row and therefore comes before the findings of the item rows, although
    // those rows must be summed to detect it.
    const std::vector<Where> tables{{"K03", {}, kProject, {}, "计税方法"}, {"K16", 1, kItemTotals, 1, "c5"}};
    const std::vector<Where> specialties{{"K12", 1, kItems, 2, "c7"}, {"K08", 2, kSpecialty, {}, "税金"}};
    const std::vector<Where> price{{"K13", {}, kPrices, 1, "c7"}};

    std::vector<Where> expected = heading;
    expected.insert(expected.end(), tables.begin(), tables.end());
    expected.insert(expected.end(), specialties.begin(), specialties.end());
    expected.insert(expected.end(), price.begin(), price.end());
    EXPECT_EQ(wheres(check(fixture(faults))), expected);

    GeneratorOptions priceFirst = fixture(faults);
    // Moves the price table ahead of the other tables. Its finding must move with it, yet stay
    // behind the one from the heading.
    priceFirst.priceTableFirst = true;
    expected = heading;
    expected.insert(expected.end(), price.begin(), price.end());
    expected.insert(expected.end(), tables.begin(), tables.end());
    expected.insert(expected.end(), specialties.begin(), specialties.end());
    EXPECT_EQ(wheres(check(priceFirst)), expected);
}

TEST_F(ContentCheckTest, FindingsNameTheSpecialtyCodeAndTheValues) {
    // The rows of specialty 1 now sum to 1000.00 + 10.00 = 1010, so the total 1012 is off by 2,
    // and the first row is off by 1000.00 − 990 = 10. Both gaps reappear in the messages below.
    const std::vector<Finding> findings = check(fixture({
        cell(TableKind::Items, 1, 1, "c8", "1000.00"),
        cell(TableKind::ItemAmount, 0, 1, "c5", "1012"),
        cell(TableKind::Measures, 2, 2, "c1", "1"),
        specialty(2, "专业工程类别简称", "建筑"),
    }));
    // An assertion that ends the test, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(findings.size(), 4u) << testing::PrintToString(wheres(findings));
    EXPECT_EQ(findings[0].rule, "K16");
    EXPECT_EQ(findings[0].specialtyCode, "01");
    EXPECT_EQ(findings[0].message, "金额1012与专业工程01的分部分项工程项目清单计价表合价之和1010相差2，超过1");
    EXPECT_EQ(findings[1].rule, "K15");
    EXPECT_EQ(findings[1].specialtyCode, "01");
    // Factors are quoted as written, with their trailing zeros, while the product appears in its
    // shortest form, 990.
    EXPECT_EQ(findings[1].message, "合价1000.00与工程量×单价（10.000×99.0000＝990）相差10，超过0.01");
    EXPECT_EQ(findings[2].rule, "K06");
    EXPECT_EQ(findings[2].specialtyCode, "02");
    EXPECT_EQ(findings[2].message, "“专业工程类别简称”为“建筑”，“装饰装修工程”的简称应为“装饰”");
    EXPECT_EQ(findings[3].rule, "K19");
    // Names the row where the value first stood; the finding itself belongs to the later row.
    EXPECT_EQ(findings[3].message, "序号“1”与第1行重复");
}

TEST_F(ContentCheckTest, ReadsOnlyWhatCanBeRead) {
    // A table without a schema, a missing cell and a comment among the rows; the root must be Heading.
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<Heading>
  <计价工料机价格表 表名称="TBPrice_"><data><row c1="1" c7="x"/></data></计价工料机价格表>
  <专业工程 专业工程编号="01" 分部分项工程项目清单计价表记录数="2">
    <分部分项工程项目清单计价表 表名称="TBItm01"><schema/><data>
      <row c1="1" c6="1.000" c7="2.0000"/><!-- 备注 --><row c1="1" c6="1" c7="2" c8="3"/>
    </data></分部分项工程项目清单计价表>
  </专业工程>
</Heading>
)";
    // The price table has no schema, so its "x" is not reported. The comment between the item rows
    // is not counted, which makes the second one row 2. Row 1 lacks c8 and escapes K15; row 2
    // repeats number 1 and has 1 × 2 = 2 against 3. Attributes that are absent altogether give no
    // finding either.
    EXPECT_EQ(wheres(checkText(text)), (std::vector<Where>{{"K19", 1, kItems, 2, "c1"}, {"K15", 1, kItems, 2, "c8"}}));
    // With another root nothing is examined, not even the empty code of the specialty inside.
    EXPECT_EQ(wheres(checkText("<Header><专业工程 专业工程编号=\"\"/></Header>")), std::vector<Where>{});
}

} // namespace
} // namespace qhkj::review
