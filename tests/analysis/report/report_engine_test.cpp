#include "analysis/report/report_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qhkj::analysis::report {
namespace {

TEST(LayoutXml, UnreadableLayoutsAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        std::string xml;
        std::string message;
    };
    const Case cases[] = {
        {"empty", "", "报表模板为空"},
        {"not XML", "<qhkj-report version=\"1\">", "报表模板格式错误"},
        {"other root", "<report version=\"1\"/>", "根元素应为<qhkj-report>"},
        {"no version", "<qhkj-report/>", "缺少版本号"},
        {"newer version", "<qhkj-report version=\"2\"/>", "版本2不受支持"},
        {"unknown band kind", "<qhkj-report version=\"1\"><band kind=\"footer\" height=\"1\"/></qhkj-report>",
         "footer"},
        {"band without height", "<qhkj-report version=\"1\"><band kind=\"header\"/></qhkj-report>", "height"},
        {"data band without dataset", "<qhkj-report version=\"1\"><band kind=\"data\" height=\"5\"/></qhkj-report>",
         "dataset"},
        {"bad number",
         "<qhkj-report version=\"1\"><band kind=\"header\" height=\"1\"><text x=\"1mm\"/></band></qhkj-report>", "1mm"},
        {"bad colour",
         "<qhkj-report version=\"1\"><band kind=\"header\" height=\"1\"><text colour=\"red\"/></band></qhkj-report>",
         "red"},
        {"stray text", "<qhkj-report version=\"1\">x<page/></qhkj-report>", "多余的文字"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseLayout(c.xml);
            ADD_FAILURE() << "accepted";
        } catch (const ReportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

Layout sampleLayout() {
    Layout layout;
    layout.id = 7;
    Band header{.kind = BandKind::Header, .heightMm = 20, .outline = "表 [t.name]"};
    header.objects.push_back({"Title", {0, 0, 190, 10}, "标题 [Page#]/[TotalPages#]", {}, {}});
    Band data{.kind = BandKind::Data, .heightMm = 30, .dataset = "rows"};
    TextObject cell{"Cell", {5, 2, 50, 10}, " [value] 与 [t.name]", {}, {true, true, true, true, 1.5}};
    cell.style = {{"黑体", 12, true}, kRed, HAlign::Right, VAlign::Center, false};
    data.objects.push_back(cell);
    Band footer{.kind = BandKind::PageFooter, .heightMm = 10};
    footer.objects.push_back({"Footer", {0, 0, 190, 10}, "第 [Page#] 页，共 [TotalPages#] 页 [Date] [Time]", {}, {}});
    layout.bands = {header, data, footer};
    return layout;
}

Dataset rows(int count) {
    std::vector<std::vector<std::optional<std::string>>> values;
    for (int i = 1; i <= count; ++i)
        values.push_back({"行" + std::to_string(i)});
    return Dataset({"value"}, std::move(values));
}

TEST(LayoutXml, WritingAndReadingKeepsEveryProperty) {
    const Layout layout = sampleLayout();
    const Layout back = parseLayout(layoutToXml(layout));
    EXPECT_EQ(back.id, 7);
    ASSERT_EQ(back.bands.size(), 3u);
    EXPECT_EQ(back.bands[0].outline, "表 [t.name]");
    EXPECT_EQ(back.bands[1].dataset, "rows");
    const TextObject& cell = back.bands[1].objects.at(0);
    EXPECT_EQ(cell.text, " [value] 与 [t.name]");
    EXPECT_EQ(cell.rect, (RectMm{5, 2, 50, 10}));
    EXPECT_EQ(cell.style, layout.bands[1].objects[0].style);
    EXPECT_EQ(cell.frame, layout.bands[1].objects[0].frame);
}

TEST(ReportEngine, DataBandsBreakPagesAndReprintTheirHeader) {
    // 277 mm usable, 10 mm footer: header 20 + 8 rows of 30 on page 1, the other 4 on page 2.
    ReportEngine engine;
    engine.setTimestamp("2024-01-02", "03:04:05");
    engine.setLayout(sampleLayout());
    engine.setDataset("rows", rows(12));
    engine.setDataset("t", Dataset({"name"}, {{"甲"}}));
    engine.prepare(false);
    const ReportDocument& doc = engine.document();
    ASSERT_EQ(doc.pageCount(), 2);
    const std::vector<std::string> first = doc.pageTexts(0);
    EXPECT_EQ(first.front(), "标题 1/2");
    EXPECT_EQ(first[1], " 行1 与 甲");
    EXPECT_EQ(first.back(), "第 1 页，共 2 页 2024-01-02 03:04:05");
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const std::string& t) { return t.starts_with(" 行"); }), 8);
    EXPECT_EQ(doc.pageTexts(1).front(), "标题 2/2");
    EXPECT_EQ(doc.pageTexts(1)[1], " 行9 与 甲");
    // Positions: margins 10 mm, the first row under the 20 mm header, the footer at the page's bottom.
    EXPECT_EQ(doc.pages()[0].texts[1].rect, (RectMm{15, 32, 50, 10}));
    EXPECT_EQ(doc.pages()[0].texts.back().rect.y, 277);
    ASSERT_EQ(doc.outline().size(), 2u);
    EXPECT_EQ(doc.outline()[1].text, "表 甲");
    EXPECT_EQ(doc.outline()[1].page, 1);

    // Appending continues the numbering and corrects the count on the pages already there.
    engine.setDataset("rows", rows(1));
    engine.prepare(true);
    ASSERT_EQ(doc.pageCount(), 3);
    EXPECT_EQ(doc.pageTexts(0).front(), "标题 1/3");
    EXPECT_EQ(doc.pageTexts(2).back(), "第 3 页，共 3 页 2024-01-02 03:04:05");
    // A first preparation replaces everything.
    engine.prepare(false);
    EXPECT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.outline().size(), 1u);
    EXPECT_EQ(doc.pageTexts(0).front(), "标题 1/1");
}

TEST(ReportEngine, EmptyDatasetStillPrintsTheHeader) {
    ReportEngine engine;
    engine.setLayout(sampleLayout());
    engine.setDataset("rows", rows(0));
    engine.setDataset("t", Dataset({"name"}, {}));
    engine.prepare(false);
    ASSERT_EQ(engine.document().pageCount(), 1);
    EXPECT_EQ(engine.document().pageTexts(0).front(), "标题 1/1");
    // An empty outline text adds no entry.
    EXPECT_EQ(engine.document().outline().size(), 1u);
    EXPECT_EQ(engine.document().outline()[0].text, "表 ");
}

TEST(ReportEngine, MissingDatasetsAndFieldsAreErrors) {
    struct Case {
        const char* name;
        bool bindRows;
        bool bindT;
        std::vector<std::string> tColumns;
        std::string message;
    };
    const Case cases[] = {
        {"data band's dataset", false, true, {"name"}, "“rows”不存在"},
        {"referenced dataset", true, false, {}, "“t”不存在"},
        {"field", true, true, {"other"}, "[t.name]不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportEngine engine;
        engine.setLayout(sampleLayout());
        if (c.bindRows) engine.setDataset("rows", rows(1));
        if (c.bindT) engine.setDataset("t", Dataset(c.tColumns, {}));
        try {
            engine.prepare(false);
            ADD_FAILURE() << "prepared";
        } catch (const ReportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace qhkj::analysis::report
