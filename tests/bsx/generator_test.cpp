/*
 * Tests the generator that the validation tests draw their input from, so that a failure there can
 * be told apart from a bad input file. Text from inquiryFileText is compared with what
 * writeInquiryFile puts on disk, and files are read back through Document to recompute totals and
 * to run validateStructure. The parameterized suites take their cases from tables: shapes must
 * validate without any line, while variations are searched for in the raw text. Each test that
 * needs a file writes it into its own temporary directory.
 */
#include "bsx/document.h"
#include "bsx/validation.h"
#include "support/bsx_generator.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace qhkj::bsx {
namespace {

using gen::GeneratorOptions;

// "1234.567" → 1234567
std::int64_t thousandths(std::string_view text) {
    const auto dot = text.find('.');
    std::string digits(text.substr(0, dot));
    std::string fraction(dot == std::string_view::npos ? "" : text.substr(dot + 1));
    // Pads or cuts the fraction to three digits, so that joining the two parts scales by 1000:
    // "12.5" becomes "12" and "500", giving 12500. Text without a dot gets "000", and an empty
    // text therefore gives 0.
    fraction.resize(3, '0');
    return std::stoll(digits + fraction);
}

TEST(GeneratorTest, IsDeterministicAndStreamsTheSameText) {
    GeneratorOptions options;
    options.specialties = 3;
    options.rows = 25;
    const std::string text = gen::inquiryFileText(options);
    // A second call with equal options must give the same text; otherwise the comparison with the
    // file below would mean nothing.
    EXPECT_EQ(text, gen::inquiryFileText(options));
    test::TempDir dir;
    gen::writeInquiryFile(dir / "a.bsx", options);
    EXPECT_EQ(test::readFile(dir / "a.bsx"), text);
}

TEST(GeneratorTest, SpecialtyTotalsMatchTheirRows) {
    GeneratorOptions options;
    options.specialties = 3;
    options.rows = 37;
    test::TempDir dir;
    gen::writeInquiryFile(dir / "a.bsx", options);
    const Document doc = Document::open(dir / "a.bsx");
    std::size_t specialties = 0;
    for (const Node node : doc.documentElement().children()) {
        if (node.name() != "专业工程") continue;
        ++specialties;
        // The items bill is the specialty's first child, and data is that bill's second child,
        // after schema.
        const Node rows = node.child(0).child(1);
        // Summed in whole thousandths, because adding doubles could round and make the exact
        // comparison fail.
        std::int64_t sum = 0;
        for (const Node row : rows.children())
            sum += thousandths(row.attribute("c6").value_or(""));
        EXPECT_EQ(node.attribute("分部分项工程项目清单计价表记录数"), std::to_string(rows.childCount()));
        EXPECT_EQ(thousandths(node.attribute("分部分项工程项目清单计价表工程量合计").value_or("")), sum);
        // The counter has already been raised for this specialty, so the generator is asked for it
        // by its number from 1.
        EXPECT_EQ(node.attribute("分部分项工程项目清单计价表工程量合计"), gen::itemQuantityTotal(options, specialties));
    }
    EXPECT_EQ(specialties, 3u);
}

struct ShapeCase {
    const char* name;
    std::size_t specialties;
    std::size_t rows;
    bool indent;
};

class GeneratorShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(GeneratorShapeTest, WritesSoundFiles) {
    GeneratorOptions options;
    options.specialties = GetParam().specialties;
    options.rows = GetParam().rows;
    options.indent = GetParam().indent;
    test::TempDir dir;
    gen::writeInquiryFile(dir / "a.bsx", options);
    const Document doc = Document::open(dir / "a.bsx");
    EXPECT_EQ(validateStructure(doc), std::vector<std::string>{});
    // The 4 stands for the project tables beside the specialties, so 14 specialties give 18
    // children. The count also holds for indented files, where blank text between elements must
    // not count as a child.
    EXPECT_EQ(doc.documentElement().childCount(), 4 + options.specialties);
}

const ShapeCase kShapes[] = {
    {"OneSpecialtyNoRows", 1, 0, true},
    {"OneRowSingleLine", 1, 1, false},
    {"MoreSpecialtiesThanCategories", 14, 2, true},
    {"ManyRows", 3, 400, false},
};

INSTANTIATE_TEST_SUITE_P(Shapes, GeneratorShapeTest, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

struct VariationCase {
    const char* name;
    GeneratorOptions options;
    const char* before; // appears in the file, before `after` when that is given
    const char* after;
};

class GeneratorVariationTest : public testing::TestWithParam<VariationCase> {};

// The harmless variations must really be in the file, or the tests that accept them prove nothing.
TEST_P(GeneratorVariationTest, ShowsInTheFile) {
    const std::string text = gen::inquiryFileText(GetParam().options);
    const auto before = text.find(GetParam().before);
    ASSERT_NE(before, std::string::npos);
    if (GetParam().after != nullptr) {
        EXPECT_LT(before, text.find(GetParam().after));
    }
}

GeneratorOptions withFault(gen::Fault fault) {
    GeneratorOptions options;
    options.faults = {std::move(fault)};
    return options;
}

// The search strings are exact pieces of the generated text. The "/>" after c9 requires the added
// attribute to be the last in its element.
const VariationCase kVariations[] = {
    {"ExtraRowAttribute",
     withFault({.kind = gen::FaultKind::ExtraRowAttribute, .table = TableKind::ProjectTotal, .attribute = "c9"}),
     "c9=\"附加\"/>", nullptr},
    {"TrailingSpecialtyChild", withFault({.kind = gen::FaultKind::TrailingSpecialtyChild, .specialty = 2}),
     "<!-- 本专业工程结束 -->", "计价工料机价格表"},
    {"ForeignHeadingChildren", withFault({.kind = gen::FaultKind::ForeignHeadingChildren}), "<编制说明 ",
     "专业工程编号=\"02\""},
    {"OtherSpecialtyCode",
     withFault({.kind = gen::FaultKind::WrongTableName, .table = TableKind::Items, .value = "TBItm99"}),
     "表名称=\"TBItm99\"", nullptr},
    {"PriceTableFirst",
     [] {
         GeneratorOptions o;
         o.priceTableFirst = true;
         return o;
     }(),
     "<计价工料机价格表", "<工程量清单总价汇总表"},
    {"EmptyValues",
     [] {
         GeneratorOptions o;
         o.emptyValues = true;
         return o;
     }(),
     "<row c1=\"\" c2=\"\"", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Variations, GeneratorVariationTest, testing::ValuesIn(kVariations),
                         [](const testing::TestParamInfo<VariationCase>& info) { return info.param.name; });

TEST(GeneratorTest, SizesFilesOnRequest) {
    // 2u << 20 is 2097152 bytes, so the size must lie between 1992294 and 2202009. Multiplying
    // before dividing matters, since 95 / 100 alone is 0 in integers.
    const std::uintmax_t target = 2u << 20;
    const GeneratorOptions options = gen::optionsForSize(target, GeneratorOptions{});
    const auto size = gen::inquiryFileText(options).size();
    EXPECT_GT(size, target * 95 / 100);
    EXPECT_LT(size, target * 105 / 100);
}

} // namespace
} // namespace qhkj::bsx
