/*
 * Pins down the exact problem lines that validateStructure returns for a file, including their
 * wording, order and running numbers. Most inputs come from the generator: a sound set of options
 * is changed by planted faults, written to a temporary file, opened as a Document and validated.
 * Two tests use handwritten XML instead. Problems normally collect into a list, but a specialty
 * with too few children throws ValidationError, which has its own suite. Because whole lists are
 * compared in the rule table, one fault that causes an extra line, or hides one, makes its case
 * fail.
 */
#include "bsx/validation.h"
#include "support/bsx_generator.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qhkj::bsx {
namespace {

using gen::Fault;
using gen::FaultKind;
using gen::GeneratorOptions;
using Lines = std::vector<std::string>;

// Leaves the other options at their defaults, so the planted faults are the only departure from a
// sound file. Callers may still change encoding, rows or table order on the result, because
// nothing is generated until validate runs.
GeneratorOptions withFaults(std::vector<Fault> faults) {
    GeneratorOptions options;
    options.faults = std::move(faults);
    return options;
}

// Passing nullopt stands for a declaration without an encoding label, which is reported with the
// same line as a wrong label.
GeneratorOptions withEncoding(std::optional<std::string> encoding) {
    GeneratorOptions options;
    options.encoding = std::move(encoding);
    return options;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own m_dir and the
// fixed file names below cannot clash between tests.
class ValidationTest : public testing::Test {
protected:
    // Goes through a real file rather than a string, so that the reading done by Document::open is
    // part of what is tested. It catches nothing: a ValidationError reaches the calling test,
    // which AbortTest depends on.
    Lines validate(const GeneratorOptions& options) {
        const auto file = m_dir / "file.bsx";
        gen::writeInquiryFile(file, options);
        return validateStructure(Document::open(file));
    }
    // For documents written out in the test itself, such as a table that stands twice under
    // Heading. The text is written as given, so it must bring its own declaration, or the encoding
    // line is added to the result.
    Lines validateText(const std::string& text) {
        const auto file = m_dir / "hand.bsx";
        test::writeFile(file, text);
        return validateStructure(Document::open(file));
    }
    test::TempDir m_dir;
};

// One input with its complete expected result. An empty list means the file must pass without a
// line, so the accepted variants and the rejected files share one table and one test body.
struct RuleCase {
    const char* name;
    GeneratorOptions options;
    Lines lines;
};

// Adds the parameter through WithParamInterface because ValidationTest already derives from
// testing::Test. Using TestWithParam here would bring in that base a second time and make it
// ambiguous.
class RuleTest : public ValidationTest, public testing::WithParamInterface<RuleCase> {};

// Comparing the whole vector makes a missing line, a surplus line, a changed order and a wrong
// number all fail.
TEST_P(RuleTest, GivesExactLines) {
    EXPECT_EQ(validate(GetParam().options), GetParam().lines);
}

// Positions and specialties count from 1, as in the messages: position 7 is reported as 第7个.
// Several cases plant more faults than they expect lines, to show which checks are skipped after
// an earlier failure. ExtraColumns has three faults but two lines: the wrong column count silences
// the bad second column, while the row check still runs. MeasureTableFirst has four faults and two
// lines, as neither bill is looked into. When adding a fault, keep its designated fields in the
// order used here, since C++ requires declaration order.
const RuleCase kRuleCases[] = {
    // A sound file, also in the variants the format allows.
    {"Sound", GeneratorOptions{}, {}},
    {"LowerCaseEncoding", withEncoding("utf-8"), {}},
    {"MixedCaseEncoding", withEncoding("Utf-8"), {}},
    {"PriceTableFirst", [] { GeneratorOptions o; o.priceTableFirst = true; return o; }(), {}},
    {"SingleLine", [] { GeneratorOptions o; o.indent = false; return o; }(), {}},
    {"EmptyData", [] { GeneratorOptions o; o.rows = 0; return o; }(), {}},
    {"EmptyValues", [] { GeneratorOptions o; o.emptyValues = true; return o; }(), {}},
    {"ExtraRowAttributeC9",
     withFaults({{.kind = FaultKind::ExtraRowAttribute, .table = TableKind::ProjectTotal, .attribute = "c9"}}),
     {}},
    {"TrailingSpecialtyChild", withFaults({{.kind = FaultKind::TrailingSpecialtyChild, .specialty = 2}}), {}},
    {"ForeignHeadingChildren", withFaults({{.kind = FaultKind::ForeignHeadingChildren}}), {}},
    {"SpecialtyTableNameKeepsCode",
     withFaults({{.kind = FaultKind::WrongTableName, .table = TableKind::Items, .specialty = 1, .value = "TBItm99"}}),
     {}},

    // The declaration must name UTF-8 as the encoding.
    {"NoEncodingLabel", withEncoding(std::nullopt), {"1.询标文件中：编码非“UTF-8”，请检查！"}},
    {"EncodingWithoutHyphen", withEncoding("UTF8"), {"1.询标文件中：编码非“UTF-8”，请检查！"}},
    {"NoDeclaration", [] { GeneratorOptions o; o.declaration = false; return o; }(),
     {"1.询标文件中：编码非“UTF-8”，请检查！"}},
    // A root other than Heading ends the check: at most the encoding line before it.
    {"RootNotHeading",
     withFaults({{.kind = FaultKind::RootNotHeading}, {.kind = FaultKind::MissingTable, .table = TableKind::Price}}),
     {"1.询标文件中：不存在“Heading”节点，请检查！"}},
    {"RootNotHeadingWrongEncoding",
     [] {
         // The missing attribute must leave no trace in the result: attributes of Heading are not
         // looked at once the root has the wrong name.
         GeneratorOptions o = withFaults({{.kind = FaultKind::RootNotHeading},
                                          {.kind = FaultKind::MissingHeadingAttribute, .attribute = "计价软件版本"}});
         // The encoding is checked before the root, so its line comes first and the root's line
         // gets number 2.
         o.encoding = "UTF8";
         return o;
     }(),
     {"1.询标文件中：编码非“UTF-8”，请检查！", "2.询标文件中：不存在“Heading”节点，请检查！"}},
    // Heading must carry every file attribute.
    {"MissingHeadingAttribute",
     withFaults({{.kind = FaultKind::MissingHeadingAttribute, .attribute = "计价文件大小"}}),
     {"1.询标文件中：“Heading”节点不存在“计价文件大小”属性，请检查！"}},
    // A Heading without children ends the check: no missing-table lines.
    {"HeadingWithoutChildren",
     withFaults({{.kind = FaultKind::HeadingWithoutChildren},
                 {.kind = FaultKind::MissingHeadingAttribute, .attribute = "运行机器CPUID号"},
                 {.kind = FaultKind::MissingHeadingAttribute, .attribute = "计价文件修改时间"}}),
     {"1.询标文件中：“Heading”节点不存在“运行机器CPUID号”属性，请检查！",
      "2.询标文件中：“Heading”节点不存在“计价文件修改时间”属性，请检查！",
      "3.询标文件中：“Heading”节点不存在子节点，请检查！"}},
    // Heading must hold each of the project's tables and a 专业工程.
    {"MissingTable", withFaults({{.kind = FaultKind::MissingTable, .table = TableKind::ItemAmount}}),
     {"1.询标文件中：“Heading”节点不存在“分部分项工程项目清单计价合计表”子节点，请检查！"}},
    {"NoSpecialtyLast",
     [] {
         // The faults name the price table first, yet the expected lines begin with the total
         // summary table. Missing children are reported in the validator's own fixed order, with
         // 专业工程 at the end.
         GeneratorOptions o = withFaults({{.kind = FaultKind::MissingTable, .table = TableKind::Price},
                                          {.kind = FaultKind::MissingTable, .table = TableKind::ProjectTotal}});
         // No fault is needed to leave out the specialties; a count of zero gives a Heading
         // without one.
         o.specialties = 0;
         return o;
     }(),
     {"1.询标文件中：“Heading”节点不存在“工程量清单总价汇总表”子节点，请检查！",
      "2.询标文件中：“Heading”节点不存在“计价工料机价格表”子节点，请检查！",
      "3.询标文件中：“Heading”节点不存在“专业工程”子节点，请检查！"}},
    // A table without 表名称: its schema and data are still checked.
    {"MissingTableName",
     withFaults({{.kind = FaultKind::MissingTableName, .table = TableKind::MeasureAmount},
                 {.kind = FaultKind::CommentInTable, .table = TableKind::MeasureAmount}}),
     {"1.询标文件中：“措施项目清单计价合计表”节点不存在“表名称”属性，请检查！",
      "2.询标文件中：“措施项目清单计价合计表”节点的子节点数量不符合要求，请检查！"}},
    // 表名称 must be the table's own name, case included.
    {"WrongTableName", withFaults({{.kind = FaultKind::WrongTableName, .table = TableKind::Price, .value = "TBPrice"}}),
     {"1.询标文件中：“计价工料机价格表”节点“表名称”属性值不为“TBPrice_”，请检查！"}},
    {"TableNameCase",
     withFaults({{.kind = FaultKind::WrongTableName, .table = TableKind::ProjectTotal, .value = "tbprojecttotal_"}}),
     {"1.询标文件中：“工程量清单总价汇总表”节点“表名称”属性值不为“TBProjectTotal_”，请检查！"}},
    // The total summary table must carry every project attribute.
    {"MissingProjectAttribute",
     withFaults({{.kind = FaultKind::MissingProjectAttribute, .attribute = "询标文件类型"},
                 {.kind = FaultKind::MissingProjectAttribute, .attribute = "计税方法"}}),
     {"1.询标文件中：“工程量清单总价汇总表”节点不存在“询标文件类型”属性，请检查！",
      "2.询标文件中：“工程量清单总价汇总表”节点不存在“计税方法”属性，请检查！"}},
    // A table must have exactly two children: otherwise nothing else of that table is reported.
    {"ThreeChildren",
     withFaults({{.kind = FaultKind::CommentInTable, .table = TableKind::ProjectTotal},
                 {.kind = FaultKind::ExtraColumns, .table = TableKind::ProjectTotal},
                 {.kind = FaultKind::RowMissingAttribute, .table = TableKind::ProjectTotal, .position = 1,
                  .attribute = "c1"}}),
     {"1.询标文件中：“工程量清单总价汇总表”节点的子节点数量不符合要求，请检查！"}},
    // The first child must be schema and the second data.
    {"SwappedSchemaData", withFaults({{.kind = FaultKind::SwappedSchemaData, .table = TableKind::ItemAmount}}),
     {"1.询标文件中：“分部分项工程项目清单计价合计表”节点的首子节点不为schema，请检查！",
      "2.询标文件中：“分部分项工程项目清单计价合计表”节点的次子节点不为data，请检查！"}},
    // schema must hold the table's number of columns: otherwise its columns are not checked one by one, rows still are.
    {"ExtraColumns",
     withFaults({{.kind = FaultKind::ExtraColumns, .table = TableKind::MeasureAmount},
                 {.kind = FaultKind::NotColumns, .table = TableKind::MeasureAmount, .position = 2},
                 {.kind = FaultKind::RowMissingAttribute, .table = TableKind::MeasureAmount, .position = 2,
                  .attribute = "c3"}}),
     {"1.询标文件中：“措施项目清单计价合计表”节点的“schema”子节点中columns数量不符，请检查！",
      "2.询标文件中：“措施项目清单计价合计表”节点的data子节点中第2个row子节点属性不符，请检查！"}},
    // Each child of schema must be a columns element.
    {"NotColumns", withFaults({{.kind = FaultKind::NotColumns, .table = TableKind::Price, .position = 3}}),
     {"1.询标文件中：“计价工料机价格表”节点的子节点“schema”中第3个子节点不为columns，请检查！"}},
    // Each columns element must carry the catalogue's attributes and values.
    {"ColumnPrecision",
     withFaults({{.kind = FaultKind::WrongColumnAttribute, .table = TableKind::Price, .position = 7,
                  .attribute = "precision", .value = "3"}}),
     {"1.询标文件中：“计价工料机价格表”节点的子节点“schema”中第7个columns节点属性或属性值不符，请检查！"}},
    {"ColumnNumberLeadingZero",
     withFaults({{.kind = FaultKind::WrongColumnAttribute, .table = TableKind::ItemAmount, .position = 1,
                  .attribute = "number", .value = "01"}}),
     {"1.询标文件中：“分部分项工程项目清单计价合计表”节点的子节点“schema”中第1个columns节点属性或属性值不符，请检查！"}},
    {"ColumnPrimaryCapitalised",
     withFaults({{.kind = FaultKind::WrongColumnAttribute, .table = TableKind::ItemAmount, .position = 1,
                  .attribute = "primary", .value = "True"}}),
     {"1.询标文件中：“分部分项工程项目清单计价合计表”节点的子节点“schema”中第1个columns节点属性或属性值不符，请检查！"}},
    {"ColumnAttributeMissing",
     withFaults({{.kind = FaultKind::MissingColumnAttribute, .table = TableKind::ProjectTotal, .position = 6,
                  .attribute = "mandatory"}}),
     {"1.询标文件中：“工程量清单总价汇总表”节点的子节点“schema”中第6个columns节点属性或属性值不符，请检查！"}},
    {"ThreeWrongAttributesOneLine",
     withFaults({{.kind = FaultKind::WrongColumnAttribute, .table = TableKind::Price, .position = 4,
                  .attribute = "name", .value = "代码"},
                 {.kind = FaultKind::WrongColumnAttribute, .table = TableKind::Price, .position = 4,
                  .attribute = "length", .value = "8"},
                 {.kind = FaultKind::MissingColumnAttribute, .table = TableKind::Price, .position = 4,
                  .attribute = "foreignkey"},
                 {.kind = FaultKind::WrongColumnAttribute, .table = TableKind::Price, .position = 5,
                  .attribute = "code", .value = "c6"}}),
     {"1.询标文件中：“计价工料机价格表”节点的子节点“schema”中第4个columns节点属性或属性值不符，请检查！",
      "2.询标文件中：“计价工料机价格表”节点的子节点“schema”中第5个columns节点属性或属性值不符，请检查！"}},
    // Each child of data must be a row: a comment counts among data's children.
    {"CommentInData", withFaults({{.kind = FaultKind::CommentInData, .table = TableKind::Price, .position = 2}}),
     {"1.询标文件中：“计价工料机价格表”节点的data子节点中第2个子节点不为row，请检查！"}},
    // Each row must carry every cell attribute of its table.
    {"RowMissingAttribute",
     withFaults({{.kind = FaultKind::RowMissingAttribute, .table = TableKind::ProjectTotal, .position = 3,
                  .attribute = "c6"}}),
     {"1.询标文件中：“工程量清单总价汇总表”节点的data子节点中第3个row子节点属性不符，请检查！"}},
    {"RowMissingTwoAttributesOneLine",
     withFaults({{.kind = FaultKind::RowMissingAttribute, .table = TableKind::ItemAmount, .position = 2,
                  .attribute = "c2"},
                 {.kind = FaultKind::RowMissingAttribute, .table = TableKind::ItemAmount, .position = 2,
                  .attribute = "c5"}}),
     {"1.询标文件中：“分部分项工程项目清单计价合计表”节点的data子节点中第2个row子节点属性不符，请检查！"}},
    // 专业工程 must carry every specialty attribute.
    {"MissingSpecialtyAttribute",
     withFaults({{.kind = FaultKind::MissingSpecialtyAttribute, .specialty = 2, .attribute = "税金"}}),
     {"1.询标文件中：第2个“专业工程”节点不存在“税金”属性，请检查！"}},
    // A specialty's first child must be its items bill: reported after the attribute lines; neither bill checked.
    {"MeasureTableFirst",
     withFaults({{.kind = FaultKind::SpecialtyTablesSwapped, .specialty = 1},
                 {.kind = FaultKind::MissingSpecialtyAttribute, .specialty = 1, .attribute = "规费"},
                 {.kind = FaultKind::CommentInTable, .table = TableKind::Items, .specialty = 1},
                 {.kind = FaultKind::MissingTableName, .table = TableKind::Measures, .specialty = 1}}),
     {"1.询标文件中：第1个“专业工程”节点不存在“规费”属性，请检查！",
      "2.询标文件中：第1个“专业工程”节点的第一个子节点非“分部分项工程项目清单计价表”节点，请检查！"}},
    {"OnlyMeasureTable", withFaults({{.kind = FaultKind::SpecialtyOnlyMeasures, .specialty = 2}}),
     {"1.询标文件中：第2个“专业工程”节点的第一个子节点非“分部分项工程项目清单计价表”节点，请检查！"}},
    // A specialty's second child must be its measures bill.
    {"SecondChildNotMeasureTable",
     withFaults({{.kind = FaultKind::CommentBetweenSpecialtyTables, .specialty = 2},
                 {.kind = FaultKind::CommentInTable, .table = TableKind::Items, .specialty = 2}}),
     {"1.询标文件中：第2个“专业工程”节点的第二个子节点非“措施项目清单计价表”节点，请检查！"}},
    // A specialty bill without 表名称: its schema and data are not checked, however broken.
    {"SpecialtyTablesWithoutTableName",
     withFaults({{.kind = FaultKind::MissingTableName, .table = TableKind::Items, .specialty = 1},
                 {.kind = FaultKind::MissingTableName, .table = TableKind::Measures, .specialty = 1},
                 {.kind = FaultKind::CommentInTable, .table = TableKind::Items, .specialty = 1},
                 {.kind = FaultKind::SwappedSchemaData, .table = TableKind::Measures, .specialty = 1}}),
     {"1.询标文件中：第1个“专业工程”节点的“分部分项工程项目清单计价表”子节点不存在“表名称”属性，请检查！",
      "2.询标文件中：第1个“专业工程”节点的“措施项目清单计价表”子节点不存在“表名称”属性，请检查！"}},
    // A specialty bill's 表名称 must start with its prefix and carry a number: then its schema and data are checked.
    {"SpecialtyTableNameLowerCase",
     withFaults({{.kind = FaultKind::WrongTableName, .table = TableKind::Items, .specialty = 2, .value = "tbitm02"},
                 {.kind = FaultKind::CommentInData, .table = TableKind::Items, .specialty = 2, .position = 1}}),
     {"1.询标文件中：第2个“专业工程”节点的“分部分项工程项目清单计价表”子节点中“表名称”属性值不为“TBItm×××”，请检查！",
      "2.询标文件中：第2个“专业工程”节点的“分部分项工程项目清单计价表”节点的data子节点中第1个子节点不为row，请检查！"}},
    {"SpecialtyTableNameTooShort",
     withFaults({{.kind = FaultKind::WrongTableName, .table = TableKind::Measures, .specialty = 1, .value = "TBMe"}}),
     {"1.询标文件中：第1个“专业工程”节点的“措施项目清单计价表”子节点中“表名称”属性值不为“TBMea×××”，请检查！"}},
    // A specialty bill's schema and data are checked as a project table's are.
    {"SpecialtyTableThreeChildren",
     withFaults({{.kind = FaultKind::CommentInTable, .table = TableKind::Items, .specialty = 2}}),
     {"1.询标文件中：第2个“专业工程”节点的“分部分项工程项目清单计价表”节点的子节点数量不符合要求，请检查！"}},
    {"SpecialtyTableSwapped",
     withFaults({{.kind = FaultKind::SwappedSchemaData, .table = TableKind::Measures, .specialty = 1}}),
     {"1.询标文件中：第1个“专业工程”节点的“措施项目清单计价表”节点的首子节点不为schema，请检查！",
      "2.询标文件中：第1个“专业工程”节点的“措施项目清单计价表”节点的次子节点不为data，请检查！"}},
    {"SpecialtyTableExtraColumns",
     withFaults({{.kind = FaultKind::ExtraColumns, .table = TableKind::Items, .specialty = 1}}),
     {"1.询标文件中：第1个“专业工程”节点的“分部分项工程项目清单计价表”节点的“schema”子节点中columns数量不符，请检查！"}},
    {"SpecialtyTableNotColumns",
     withFaults({{.kind = FaultKind::NotColumns, .table = TableKind::Measures, .specialty = 2, .position = 6}}),
     {"1.询标文件中：第2个“专业工程”节点的“措施项目清单计价表”节点的子节点“schema”中第6个子节点不为columns，请检查！"}},
    {"SpecialtyTableWrongColumn",
     withFaults({{.kind = FaultKind::WrongColumnAttribute, .table = TableKind::Items, .specialty = 1, .position = 8,
                  .attribute = "datatype", .value = "string"}}),
     {"1.询标文件中：第1个“专业工程”节点的“分部分项工程项目清单计价表”节点的子节点“schema”中第8个columns节点属性或属性值不符，请检查！"}},
    {"SpecialtyTableCommentInData",
     withFaults({{.kind = FaultKind::CommentInData, .table = TableKind::Measures, .specialty = 2, .position = 1}}),
     {"1.询标文件中：第2个“专业工程”节点的“措施项目清单计价表”节点的data子节点中第1个子节点不为row，请检查！"}},
    {"SpecialtyTableRowMissingAttribute",
     withFaults({{.kind = FaultKind::RowMissingAttribute, .table = TableKind::Items, .specialty = 1, .position = 3,
                  .attribute = "c8"}}),
     {"1.询标文件中：第1个“专业工程”节点的“分部分项工程项目清单计价表”节点的data子节点中第3个row子节点属性不符，请检查！"}},
    // Specialties are numbered in document order, whatever stands between them.
    {"SpecialtiesNumberedInOrder",
     withFaults({{.kind = FaultKind::ForeignHeadingChildren},
                 {.kind = FaultKind::MissingSpecialtyAttribute, .specialty = 1, .attribute = "利润率"},
                 {.kind = FaultKind::MissingSpecialtyAttribute, .specialty = 2, .attribute = "利润率"}}),
     {"1.询标文件中：第1个“专业工程”节点不存在“利润率”属性，请检查！",
      "2.询标文件中：第2个“专业工程”节点不存在“利润率”属性，请检查！"}},
    // The order of checks over the whole file.
    {"OrderOfChecks",
     [] {
         // The faults are listed in a different order from the expected lines, so the result shows
         // the validator's order and not that of the list. Encoding comes first, then the
         // attributes of Heading, then its children as they stand in the document, and last the
         // children that are missing. That is why the absent measures table, planted first, is
         // reported sixth.
         GeneratorOptions o = withFaults({
             {.kind = FaultKind::MissingTable, .table = TableKind::MeasureAmount},
             {.kind = FaultKind::RowMissingAttribute, .table = TableKind::Price, .position = 1, .attribute = "c1"},
             {.kind = FaultKind::MissingSpecialtyAttribute, .specialty = 2, .attribute = "专业工程编号"},
             {.kind = FaultKind::WrongTableName, .table = TableKind::ItemAmount, .value = ""},
             {.kind = FaultKind::MissingHeadingAttribute, .attribute = "运行机器网卡地址"},
         });
         o.encoding = "UTF8";
         o.priceTableFirst = true;
         return o;
     }(),
     {"1.询标文件中：编码非“UTF-8”，请检查！", "2.询标文件中：“Heading”节点不存在“运行机器网卡地址”属性，请检查！",
      "3.询标文件中：“计价工料机价格表”节点的data子节点中第1个row子节点属性不符，请检查！",
      "4.询标文件中：“分部分项工程项目清单计价合计表”节点“表名称”属性值不为“TBItmAmount_”，请检查！",
      "5.询标文件中：第2个“专业工程”节点不存在“专业工程编号”属性，请检查！",
      "6.询标文件中：“Heading”节点不存在“措施项目清单计价合计表”子节点，请检查！"}},
};

// The case name becomes the end of the test's name, so GoogleTest needs it to be unique in the
// table and made of letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Files, RuleTest, testing::ValuesIn(kRuleCases),
                         [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

TEST_F(ValidationTest, WorkedExampleWrongPrecisionIsThirdProblem) {
    const Lines lines = validate(withFaults({
        {.kind = FaultKind::MissingHeadingAttribute, .attribute = "计价文件修改时间"},
        {.kind = FaultKind::MissingProjectAttribute, .attribute = "编制单位"},
        {.kind = FaultKind::WrongColumnAttribute,
         .table = TableKind::Price,
         .position = 7,
         .attribute = "precision",
         .value = "3"},
    }));
    // Has to be an ASSERT: with fewer lines the test must stop here, as lines[2] would read past
    // the end of the vector.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2],
              "3.询标文件中：“计价工料机价格表”节点的子节点“schema”中第7个columns节点属性或属性值不符，请检查！");
}

TEST_F(ValidationTest, WorkedExampleRowOfSecondSpecialtyIsFifthProblem) {
    GeneratorOptions options = withFaults({
        {.kind = FaultKind::MissingHeadingAttribute, .attribute = "运行机器网卡地址"},
        {.kind = FaultKind::MissingSpecialtyAttribute, .specialty = 1, .attribute = "专业工程名称"},
        {.kind = FaultKind::WrongTableName, .table = TableKind::Measures, .specialty = 1, .value = "TBItm01"},
        {.kind = FaultKind::RowMissingAttribute,
         .table = TableKind::Items,
         .specialty = 2,
         .position = 14,
         .attribute = "c6"},
    });
    options.encoding = std::nullopt;
    // The fault sits in row 14, so the table needs at least that many rows; 20 leaves sound rows
    // on both sides of it.
    options.rows = 20;
    const Lines lines = validate(options);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3],
              "4.询标文件中：第1个“专业工程”节点的“措施项目清单计价表”子节点中“表名称”属性值不为“TBMea×××”，请检查！");
    EXPECT_EQ(lines[4], "5."
                        "询标文件中：第2个“专业工程”节点的“分部分项工程项目清单计价表”节点的data子节点中第14个row子节点"
                        "属性不符，请检查！");
}

// A wrong encoding does not end the check. The remaining structure is still examined, and the
// single line shows that nothing else in the default file is objected to.
TEST_F(ValidationTest, WorkedExampleMissingEncodingLabelIsOnlyLine) {
    EXPECT_EQ(validate(withEncoding(std::nullopt)), Lines{"1.询标文件中：编码非“UTF-8”，请检查！"});
}

// Holds only the fault that varies; the test adds the same two earlier problems to each case.
struct AbortCase {
    const char* name;
    Fault fault;
};

// Combines the fixture and the parameter in the same way as RuleTest, which gives the test access
// to validate.
class AbortTest : public ValidationTest, public testing::WithParamInterface<AbortCase> {};

// The specialty's missing second child ends the run; the problems found before are dropped with it.
TEST_P(AbortTest, SpecialtyWithFewerThanTwoChildrenEndsTheRun) {
    // Plants two ordinary problems ahead of the fatal one: a missing attribute of Heading and,
    // below, a label without the hyphen. Both would be reported as lines if the run could finish,
    // so the test covers an abort that happens when problems have already been found.
    GeneratorOptions options =
        withFaults({{.kind = FaultKind::MissingHeadingAttribute, .attribute = "计价文件名称"}, GetParam().fault});
    options.encoding = "utf8";
    // Written out instead of using EXPECT_THROW because the message is examined too. FAIL is
    // reached only if validate returns normally. An exception of another type is not caught here
    // and makes GoogleTest report the test as failed.
    try {
        validate(options);
        FAIL() << "no exception";
    } catch (const ValidationError& e) {
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix. The message may go on after it without breaking the test, and the full text is
        // printed if the check fails.
        EXPECT_EQ(std::string(e.what()).rfind("第2个“专业工程”节点的子节点不足两个", 0), 0u) << e.what();
    }
}

// Covers none and one child. Having one child is not enough to cause the exception: in
// OnlyMeasureTable above, the wrong first child is reported as an ordinary line. The run ends only
// when the first child is acceptable or absent and the second cannot be had.
const AbortCase kAbortCases[] = {
    {"NoChildren", {.kind = FaultKind::SpecialtyNoChildren, .specialty = 2}},
    {"OnlyItemTable", {.kind = FaultKind::SpecialtyOnlyItems, .specialty = 2}},
};

INSTANTIATE_TEST_SUITE_P(Specialties, AbortTest, testing::ValuesIn(kAbortCases),
                         [](const testing::TestParamInfo<AbortCase>& info) { return info.param.name; });

TEST_F(ValidationTest, TableMetTwiceIsCheckedTwice) {
    // Wrong in two ways, so each copy yields two lines. The name lacks the final underscore of
    // "TBPrice_", and the lone schema makes one child where two are required. The wrong name does
    // not prevent the child count from being checked.
    const std::string table = "<计价工料机价格表 表名称=\"TBPrice\"><schema/></计价工料机价格表>";
    const Lines lines =
        validateText("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Heading>" + table + table + "</Heading>");
    // The 14 lines are six attributes missing from Heading, two lines for each of the two price
    // tables, and four missing children. The price table is not among the missing ones, since it
    // was met. The parentheses around Lines keep the commas inside the braces from being taken as
    // separators of macro arguments.
    EXPECT_EQ(lines, (Lines{
                         "1.询标文件中：“Heading”节点不存在“运行机器CPUID号”属性，请检查！",
                         "2.询标文件中：“Heading”节点不存在“运行机器网卡地址”属性，请检查！",
                         "3.询标文件中：“Heading”节点不存在“计价软件版本”属性，请检查！",
                         "4.询标文件中：“Heading”节点不存在“计价文件名称”属性，请检查！",
                         "5.询标文件中：“Heading”节点不存在“计价文件大小”属性，请检查！",
                         "6.询标文件中：“Heading”节点不存在“计价文件修改时间”属性，请检查！",
                         "7.询标文件中：“计价工料机价格表”节点“表名称”属性值不为“TBPrice_”，请检查！",
                         "8.询标文件中：“计价工料机价格表”节点的子节点数量不符合要求，请检查！",
                         "9.询标文件中：“计价工料机价格表”节点“表名称”属性值不为“TBPrice_”，请检查！",
                         "10.询标文件中：“计价工料机价格表”节点的子节点数量不符合要求，请检查！",
                         "11.询标文件中：“Heading”节点不存在“工程量清单总价汇总表”子节点，请检查！",
                         "12.询标文件中：“Heading”节点不存在“分部分项工程项目清单计价合计表”子节点，请检查！",
                         "13.询标文件中：“Heading”节点不存在“措施项目清单计价合计表”子节点，请检查！",
                         "14.询标文件中：“Heading”节点不存在“专业工程”子节点，请检查！",
                     }));
}

// The line breaks and spaces inside Heading are not children, so it is treated like an element
// with no content. All six file attributes are written out to keep their lines from appearing
// before the one expected.
TEST_F(ValidationTest, BlankOnlyHeadingHasNoChildren) {
    EXPECT_EQ(
        validateText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Heading 运行机器CPUID号=\"\" 运行机器网卡地址=\"\" "
                     "计价软件版本=\"\" 计价文件名称=\"\" 计价文件大小=\"\" 计价文件修改时间=\"\">\n  \n</Heading>\n"),
        Lines{"1.询标文件中：“Heading”节点不存在子节点，请检查！"});
}

// Guards against merging or cutting off repeated problems: 500 faulty rows must give 500 lines.
// Within a single row it is different, as RowMissingTwoAttributesOneLine expects one line for two
// missing attributes.
TEST_F(ValidationTest, EveryRowReportedWhenAllLackAnAttribute) {
    GeneratorOptions options;
    options.rows = 500;
    // Runs from 1 up to and including rows, because positions count from 1. The row count must be
    // set before the loop, which reads it to plant one fault in each row.
    for (std::size_t j = 1; j <= options.rows; ++j)
        options.faults.push_back(
            {.kind = FaultKind::RowMissingAttribute, .table = TableKind::Price, .position = j, .attribute = "c4"});
    const Lines lines = validate(options);
    // Stops the test on a wrong count, which also keeps back() from being called on an empty
    // vector. With one line per row, the line number and the row number agree, so the last line
    // carries 500 twice.
    ASSERT_EQ(lines.size(), 500u);
    EXPECT_EQ(lines.back(), "500.询标文件中：“计价工料机价格表”节点的data子节点中第500个row子节点属性不符，请检查！");
}

} // namespace
} // namespace qhkj::bsx
