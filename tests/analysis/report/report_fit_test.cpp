#include "analysis/report/report_renderer.h"
#include "fit_checks.h"
#include "report_fixture.h"

#include <optional>

namespace qhkj::analysis::report::test {
namespace {

namespace fs = std::filesystem;

// The sample file with values as long as the file standard allows: a 60-character works name and
// a 30-character formula in the summary, a 45-character item name with a 12-digit quantity and
// 13-character prices, a 100-character pricing file name.
class LongValues : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_file = new AnalysedFile(fs::path(QHKJ_LONG_VALUES_BSX));
        s_document = new ReportDocument(s_file->build(ReportItems::all()));
    }
    static void TearDownTestSuite() {
        delete s_document;
        delete s_file;
    }
    static std::optional<PlacedText> find(std::string_view prefix) {
        for (const Page& page : s_document->pages())
            for (const PlacedText& t : page.texts)
                if (trimmed(t.text).starts_with(prefix)) return t;
        return std::nullopt;
    }
    static std::string_view trimmed(std::string_view text) {
        const std::size_t first = text.find_first_not_of(' ');
        if (first == std::string_view::npos) return {};
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    }
    static inline AnalysedFile* s_file = nullptr;
    static inline ReportDocument* s_document = nullptr;
};

TEST_F(LongValues, EveryTextStaysInsideItsFrame) {
    ASSERT_GT(s_document->pageCount(), 3);
    expectEveryTextInsideItsFrame(*s_document);
}

TEST_F(LongValues, LongNamesGrowTheirRowAndNumbersStayOnOneLine) {
    const auto name = find("挖基坑土方 三类土");
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->clipped);
    EXPECT_EQ(trimmed(name->text), "挖基坑土方 三类土 挖土深度4m以内 弃土运距1km 含基底钎探及排水 满足设计及规范要求");
    for (const char* number : {"99999999.999", "99999999.9999", "9999999999.99"}) {
        SCOPED_TRACE(number);
        const auto t = find(number);
        ASSERT_TRUE(t);
        EXPECT_EQ(trimmed(t->text), number);
        EXPECT_TRUE(t->singleLine);
        EXPECT_FALSE(t->clipped);
        EXPECT_GE(t->style.font.sizePt, kMinNumberSizePt);
        // The number's cell is on the name's row and grew with it.
        EXPECT_EQ(t->rect.y, name->rect.y);
        EXPECT_EQ(t->rect.height, name->rect.height);
    }
    for (const char* prefix : {"青禾湾社区卫生服务中心综合楼建筑工程含地下室", "(1)+(2)+(3)+(4)+(5)"}) {
        SCOPED_TRACE(prefix);
        const auto t = find(prefix);
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->clipped);
    }
}

TEST_F(LongValues, TheFileNameOnInformationOneIsCutInsideItsFrame) {
    const auto t = find("青禾湾社区卫生服务中心综合楼及地下车库");
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->clipped);
    EXPECT_TRUE(t->text.ends_with(kClipMark)) << t->text;
    EXPECT_EQ(t->rect.height, 22);
}

} // namespace
} // namespace qhkj::analysis::report::test
