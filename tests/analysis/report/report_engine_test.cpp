/*
 * Checks the path from a report layout to finished pages: layouts go to and from XML, ReportEngine
 * fills them from named datasets, and the results are read through the ReportDocument it holds.
 * The usual order of calls is setLayout, setDataset for what the layout names, then prepare, where
 * false replaces the document and true appends to it. Small builders supply a three-band sample
 * and a framed price list, and placed texts are compared in page millimetres. Values too long for
 * their cells must wrap and grow the row, shrink, or be cut with a mark.
 */
#include "analysis/report/page_stream.h"
#include "analysis/report/report_engine.h"
#include "analysis/report/report_renderer.h"
#include "analysis/report/text_measure.h"
#include "fit_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace qhkj::analysis::report {
namespace {

// Each case must end in a ReportError from parseLayout. A normal return is recorded as a failure,
// and the remaining cases still run because the try block sits inside the loop.
TEST(LayoutXml, UnreadableLayoutsAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        std::string xml;
        std::string message;
    };
    // The expected messages are fragments. Faults of the whole layout look for the reason, while
    // faults in a band or object look for the offending value or attribute name, such as 1mm or
    // height, so the wording around them can change freely.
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

// Object rectangles are x, y, width and height in millimetres from the band's own corner: the cell
// at (5, 2) lands at (15, 32) on the page once the 10 mm margins and the 20 mm header are added. A
// bare [value] is read from the band's dataset, and [t.name] names another dataset, so both "rows"
// and "t" must be bound before this layout is prepared.
Layout sampleLayout() {
    Layout layout;
    layout.id = 7;
    Band header{.kind = BandKind::Header, .heightMm = 20, .outline = "表 [t.name]"};
    header.objects.push_back({"Title", {0, 0, 190, 10}, "标题 [Page#]/[TotalPages#]", {}, {}});
    Band data{.kind = BandKind::Data, .heightMm = 30, .dataset = "rows"};
    // The leading space and the uneven mix of style and frame values are deliberate inputs for the
    // XML round trip, where a property that was dropped would fall back to its default and show up
    // as a difference.
    TextObject cell{"Cell", {5, 2, 50, 10}, " [value] 与 [t.name]", {}, {true, true, true, true, 1.5}};
    cell.style = {{"黑体", 12, true}, kRed, HAlign::Right, VAlign::Center, false};
    data.objects.push_back(cell);
    Band footer{.kind = BandKind::PageFooter, .heightMm = 10};
    footer.objects.push_back({"Footer", {0, 0, 190, 10}, "第 [Page#] 页，共 [TotalPages#] 页 [Date] [Time]", {}, {}});
    layout.bands = {header, data, footer};
    return layout;
}

// Values count from 1, so rows(2) holds 行1 and 行2. A count of 0 gives a dataset that still has its
// column but no records, which is different from a dataset that was never bound.
Dataset rows(int count) {
    std::vector<std::vector<std::optional<std::string>>> values;
    for (int i = 1; i <= count; ++i)
        values.push_back({"行" + std::to_string(i)});
    return Dataset({"value"}, std::move(values));
}

// Goes through layoutToXml and parseLayout in one step, so the test fixes what survives the trip
// and not how the XML is spelt.
TEST(LayoutXml, WritingAndReadingKeepsEveryProperty) {
    const Layout layout = sampleLayout();
    const Layout back = parseLayout(layoutToXml(layout));
    EXPECT_EQ(back.id, 7);
    ASSERT_EQ(back.bands.size(), 3u);
    EXPECT_EQ(back.bands[0].outline, "表 [t.name]");
    EXPECT_EQ(back.bands[1].dataset, "rows");
    const TextObject& cell = back.bands[1].objects.at(0);
    // The text starts with a space, which a reader that trimmed white space would lose.
    EXPECT_EQ(cell.text, " [value] 与 [t.name]");
    EXPECT_EQ(cell.rect, (RectMm{5, 2, 50, 10}));
    EXPECT_EQ(cell.style, layout.bands[1].objects[0].style);
    EXPECT_EQ(cell.frame, layout.bands[1].objects[0].frame);
    EXPECT_TRUE(back.bands[1].canGrow);

    // canGrow was left at its default above, so that check alone would also pass if the property
    // were never written. The opposite value shows that it really travels through the XML.
    Layout fixed = layout;
    fixed.bands[1].canGrow = false;
    EXPECT_FALSE(parseLayout(layoutToXml(fixed)).bands[1].canGrow);
}

// The page body between margin and footer is 267 mm. The header and eight rows take 20 + 8 × 30 =
// 260 mm, and a ninth row would need 290 mm, so it moves to the second page under a reprinted
// header.
TEST(ReportEngine, DataBandsBreakPagesAndReprintTheirHeader) {
    // 277 mm usable, 10 mm footer: header 20 + 8 rows of 30 on page 1, the other 4 on page 2.
    ReportEngine engine;
    engine.setTimestamp("2024-01-02", "03:04:05");
    engine.setLayout(sampleLayout());
    engine.setDataset("rows", rows(12));
    engine.setDataset("t", Dataset({"name"}, {{"甲"}}));
    engine.prepare(false);
    // The reference is kept across the later prepare calls, which change this same document, so
    // the checks further down see the new pages without fetching it again.
    const ReportDocument& doc = engine.document();
    ASSERT_EQ(doc.pageCount(), 2);
    const std::vector<std::string> first = doc.pageTexts(0);
    // Texts come in band order: the header's title first, then the rows, and the page footer last.
    // The title already shows the final page count although it stands on the first page.
    EXPECT_EQ(first.front(), "标题 1/2");
    EXPECT_EQ(first[1], " 行1 与 甲");
    EXPECT_EQ(first.back(), "第 1 页，共 2 页 2024-01-02 03:04:05");
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const std::string& t) { return t.starts_with(" 行"); }), 8);
    EXPECT_EQ(doc.pageTexts(1).front(), "标题 2/2");
    EXPECT_EQ(doc.pageTexts(1)[1], " 行9 与 甲");
    // Positions: margins 10 mm, the first row under the 20 mm header, the footer at the page's bottom.
    EXPECT_EQ(doc.pages()[0].texts[1].rect, (RectMm{15, 32, 50, 10}));
    // An A4 page is 297 mm high; less the 10 mm margin and the 10 mm footer band, the footer
    // starts at 277 mm.
    EXPECT_EQ(doc.pages()[0].texts.back().rect.y, 277);
    ASSERT_EQ(doc.outline().size(), 2u);
    EXPECT_EQ(doc.outline()[1].text, "表 甲");
    // Outline pages count from 0, unlike the printed [Page#], so 1 means the second page. The
    // header adds one entry each time it is printed.
    EXPECT_EQ(doc.outline()[1].page, 1);

    // Appending continues the numbering and corrects the count on the pages already there.
    engine.setDataset("rows", rows(1));
    // The single appended row starts a page of its own, although the second page holds just four
    // rows and has room left.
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

// With no records the data band prints nothing, yet the header must still produce a page.
TEST(ReportEngine, EmptyDatasetStillPrintsTheHeader) {
    ReportEngine engine;
    engine.setLayout(sampleLayout());
    engine.setDataset("rows", rows(0));
    // The column exists but has no record to read, so [t.name] becomes empty text. A column that
    // is missing altogether is an error, as the next test shows.
    engine.setDataset("t", Dataset({"name"}, {}));
    engine.prepare(false);
    ASSERT_EQ(engine.document().pageCount(), 1);
    EXPECT_EQ(engine.document().pageTexts(0).front(), "标题 1/1");
    // An empty outline text adds no entry.
    EXPECT_EQ(engine.document().outline().size(), 1u);
    // The literal part of the outline text remains when the field is empty, so the result is not
    // an empty string and the entry is kept.
    EXPECT_EQ(engine.document().outline()[0].text, "表 ");
}

// All three faults surface in prepare, not when the layout or the datasets are set. In the last
// case "t" is bound with another column and no records, so the missing field is reported even
// though there is no value to fetch.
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

// ---------------------------------------------------------------------------------------------------------------
// Texts fitted to their cells

// A price list's row: name, quantity, unit price and total, framed; a header and a page footer.
Layout priceListLayout(double rowHeightMm = 6) {
    Layout layout;
    layout.id = 5;
    Band header{.kind = BandKind::Header, .heightMm = 8};
    header.objects.push_back({"Caption", {0, 0, 190, 8}, "项目名称", {{"黑体", 10, true}}, {true, true, true, true}});
    // The band holds two rows of cells, the second always 6 mm high, so with the default argument
    // a record takes 12 mm before any growth. canGrow keeps its default, which lets a long name
    // make the record taller.
    Band data{.kind = BandKind::Data, .heightMm = rowHeightMm + 6, .dataset = "items"};
    const Frame all{true, true, true, true, 1};
    data.objects.push_back({"Name", {0, 0, 60, rowHeightMm}, " [name]", {{"宋体", 9}}, all});
    // Cells with this style keep their value on one line and shrink the font when it is too wide,
    // where the name cell wraps instead.
    TextStyle number{{"宋体", 9}, kBlack, HAlign::Right, VAlign::Center, true};
    data.objects.push_back({"Quantity", {60, 0, 18, rowHeightMm}, "[quantity]", number, all});
    data.objects.push_back({"Price", {78, 0, 18, rowHeightMm}, "[price] ", number, all});
    data.objects.push_back({"Total", {96, 0, 18, rowHeightMm}, "[total] ", number, all});
    // A second row of cells under the first: it moves down when the first grows.
    data.objects.push_back({"Note", {0, rowHeightMm, 114, 6}, "[price]", {{"宋体", 8}}, all});
    Band footer{.kind = BandKind::PageFooter, .heightMm = 10};
    footer.objects.push_back({"Footer", {0, 0, 190, 10}, "第 [Page#] 页，共 [TotalPages#] 页", {}, {}});
    layout.bands = {header, data, footer};
    return layout;
}

// Each array must follow the column order given below: name, quantity, price, total.
Dataset items(const std::vector<std::array<std::string, 4>>& values) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (const auto& v : values)
        rows.push_back({v[0], v[1], v[2], v[3]});
    return Dataset({"name", "quantity", "price", "total"}, std::move(rows));
}

// The price list prepared over these records.
void preparePriceList(ReportEngine& engine, const std::vector<std::array<std::string, 4>>& values) {
    engine.setLayout(priceListLayout());
    engine.setDataset("items", items(values));
    engine.prepare(false);
}

// The name cell is 60 mm wide, about 170 pt, which holds fewer than 19 full-width characters at 9
// pt, so this value needs several lines.
const std::string kLongName =
    "挖基坑土方 三类土 挖土深度4m以内 弃土运距1km 含基底钎探及排水 满足设计及规范要求 综合楼地下室部分";

// Counts matches from 0. The decrement runs only after the name has matched, so other objects do
// not use up the count: with nth = 1 the first match lowers it to 0 and the second is returned.
// The result points into the given page, which must outlive it. A missing object throws, so the
// test fails with the name that was sought.
const PlacedText& named(const Page& page, std::string_view name, int nth = 0) {
    for (const PlacedText& t : page.texts)
        if (t.name == name && nth-- == 0) return t;
    throw std::runtime_error("no text " + std::string(name));
}

// Each case prepares one record with at most one value too long for its cell, then checks the
// whole row as well as that cell, because growth has to reach the neighbours and the cells
// underneath.
TEST(FittedTexts, LongValuesGrowTheirRowOrShrinkOrAreCut) {
    struct Case {
        const char* name;
        std::array<std::string, 4> row;
        bool rowGrows;
        const char* object; // the text checked
        double size;        // its drawn size, 0 for smaller than the layout's 9 pt
        bool clipped;
    };
    const Case cases[] = {
        {"short values fit as laid out", {"平整场地", "1286.540", "2.1350", "2746.76"}, false, "Total", 9, false},
        {"a 60-character name wraps and the row grows",
         {kLongName, "863.200", "38.6420", "33355.77"},
         true,
         "Name",
         9,
         false},
        {"a 12-digit quantity shrinks on one line",
         {"挖基坑土方", "99999999.999", "1", "1"},
         false,
         "Quantity",
         0,
         false},
        {"a 13-character price shrinks on one line",
         {"挖基坑土方", "1", "99999999.9999", "1"},
         false,
         "Price",
         0,
         false},
        {"a 13-character total shrinks on one line",
         {"挖基坑土方", "1", "1", "-9999999999.99"},
         false,
         "Total",
         0,
         false},
        {"a number beyond the floor size is cut with the mark",
         {"挖基坑土方", std::string(40, '9') + ".5", "1", "1"},
         false,
         "Quantity",
         kMinNumberSizePt,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportEngine engine;
        preparePriceList(engine, {c.row});
        const ReportDocument& doc = engine.document();
        ASSERT_EQ(doc.pageCount(), 1);
        const Page& page = doc.pages()[0];
        expectEveryTextInsideItsFrame(doc);

        // All cells of the row share its height, grown or not.
        const double height = named(page, "Name").rect.height;
        for (const char* cell : {"Quantity", "Price", "Total"})
            EXPECT_EQ(named(page, cell).rect.height, height) << cell;
        if (c.rowGrows) {
            // Asking for more than 1 mm of growth shows a real extra line and not a rounding
            // difference.
            EXPECT_GT(height, 6 + 1);
        } else {
            EXPECT_EQ(height, 6);
        }
        // The row under it moves down and keeps its own height.
        EXPECT_NEAR(named(page, "Note").rect.y, named(page, "Name").rect.y + height, 1e-9);
        EXPECT_EQ(named(page, "Note").rect.height, 6);

        const PlacedText& t = named(page, c.object);
        if (c.size > 0) {
            EXPECT_EQ(t.style.font.sizePt, c.size);
        } else {
            // The exact shrunken size depends on the measured glyph widths, so only its range is
            // fixed: below the layout's 9 pt and not under the floor.
            EXPECT_LT(t.style.font.sizePt, 9);
            EXPECT_GE(t.style.font.sizePt, kMinNumberSizePt);
        }
        EXPECT_EQ(t.clipped, c.clipped);
        if (c.clipped) {
            EXPECT_TRUE(t.text.ends_with(kClipMark)) << t.text;
        }
    }
}

// Short and long names alternate, so ungrown and grown records meet at the page breaks.
TEST(FittedTexts, GrownRowsBreakPagesWithTheirHeaderAndRightTotals) {
    std::vector<std::array<std::string, 4>> values;
    for (int i = 0; i < 60; ++i)
        values.push_back({i % 2 ? kLongName : "平整场地", "1286.540", "2.1350", std::to_string(i)});
    ReportEngine engine;
    preparePriceList(engine, values);
    const ReportDocument& doc = engine.document();
    // 60 records of 12 mm would fit on three pages; the grown ones need more.
    ASSERT_GE(doc.pageCount(), 4);
    expectEveryTextInsideItsFrame(doc);
    const std::string total = std::to_string(doc.pageCount());
    int rows = 0;
    for (int p = 0; p < doc.pageCount(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const Page& page = doc.pages()[static_cast<std::size_t>(p)];
        EXPECT_EQ(named(page, "Caption").rect.y, 10);
        EXPECT_EQ(named(page, "Footer").text, "第 " + std::to_string(p + 1) + " 页，共 " + total + " 页");
        // Records follow each other without overlap and end above the footer.
        double y = 18;
        // y is where the next record has to begin. It starts under the margin and header at 10 + 8
        // = 18 mm, each Name is compared with it, and the Note that closes the record moves it to
        // its own lower edge.
        for (const PlacedText& t : page.texts) {
            if (t.name == "Name") {
                EXPECT_NEAR(t.rect.y, y, 1e-9);
                ++rows;
            } else if (t.name == "Note") {
                y = t.rect.y + t.rect.height;
            }
        }
        EXPECT_LE(y, 277 + 1e-9);
    }
    // A page break that dropped or repeated a record would change this sum.
    EXPECT_EQ(rows, 60);
}

// Changes made to the engine after a prepare must not reach pages already prepared. Only the total
// page count on them follows the appended part.
TEST(PreparedPages, KeepTheLayoutAndDatasetsTheyWerePreparedFrom) {
    ReportEngine engine;
    engine.setTimestamp("2024-01-02", "03:04:05");
    engine.setLayout(sampleLayout());
    engine.setDataset("rows", rows(12));
    engine.setDataset("t", Dataset({"name"}, {{"甲"}}));
    engine.prepare(false);
    // As a report of several parts does: other records and a rewritten caption for the next run.
    engine.layout().findObject("Title")->text = "续表 [Page#]/[TotalPages#]";
    engine.setDataset("rows", rows(1));
    engine.setDataset("t", Dataset({"name"}, {{"乙"}}));
    engine.prepare(true);

    const ReportDocument& doc = engine.document();
    ASSERT_EQ(doc.pageCount(), 3);
    // The old caption stands beside the new total, and the ninth row still reads 甲 although the
    // bound dataset now says 乙 and has a single row.
    EXPECT_EQ(doc.pageTexts(0).front(), "标题 1/3");
    EXPECT_EQ(doc.pageTexts(1)[1], " 行9 与 甲");
    EXPECT_EQ(doc.pageTexts(2).front(), "续表 3/3");
    EXPECT_EQ(doc.pageTexts(2)[1], " 行1 与 乙");
    EXPECT_EQ(doc.page(2).texts.back().text, "第 3 页，共 3 页 2024-01-02 03:04:05");
    // Page indexes count from 0, so with three pages index 3 is the first one out of range.
    EXPECT_THROW(doc.page(3), ReportError);
}

// pageTexts and page must agree index by index, except that a cut cell gives its full value to
// pageTexts while the placed text carries the shortened one. Record 45 alone has a number too long
// to show.
TEST(PreparedPages, SearchReadsEveryTextInDrawingOrderAndWholeValues) {
    const std::string longNumber = std::string(40, '9') + ".5";
    std::vector<std::array<std::string, 4>> values;
    for (int i = 0; i < 60; ++i)
        values.push_back(
            {i % 2 ? kLongName : "平整场地", i == 45 ? longNumber : "1286.540", "2.1350", std::to_string(i)});
    ReportEngine engine;
    preparePriceList(engine, values);
    const ReportDocument& doc = engine.document();
    ASSERT_GE(doc.pageCount(), 4);
    int clipped = 0;
    for (int p = 0; p < doc.pageCount(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const Page page = doc.page(p);
        const std::vector<std::string> texts = doc.pageTexts(p);
        ASSERT_EQ(texts.size(), page.texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (page.texts[i].clipped) {
                ++clipped;
                EXPECT_EQ(texts[i], longNumber);
            } else {
                EXPECT_EQ(texts[i], page.texts[i].text);
            }
        }
    }
    EXPECT_EQ(clipped, 1);
    // The cut number is found by its whole value, at the cell it is drawn in.
    const std::vector<TextHit> hits = findText(doc, longNumber);
    ASSERT_EQ(hits.size(), 1u);
    const Page hitPage = doc.page(hits[0].page);
    const PlacedText& cell = hitPage.texts.at(hits[0].text);
    EXPECT_EQ(cell.name, "Quantity");
    EXPECT_EQ(hits[0].rect, cell.rect);
}

// Two of every three names wrap and every quantity has to shrink, so both kinds of fitting are
// measured on the two threads. The results must match in text, rectangle and style, including the
// fitted font size.
TEST(PreparedPages, PagesLaidOutAheadOnAnotherThreadAreTheSame) {
    std::vector<std::array<std::string, 4>> values;
    for (int i = 0; i < 80; ++i)
        values.push_back({i % 3 ? kLongName : "平整场地", "99999999.999", "2.1350", std::to_string(i)});
    ReportEngine engine;
    preparePriceList(engine, values);
    const ReportDocument& doc = engine.document();
    ASSERT_GE(doc.pageCount(), 4);
    // The range starts at index 1 and excludes its end, so the stream yields pageCount() - 1 pages
    // and then an empty result. Being declared after the engine, it is destroyed before the
    // document it was given.
    PageStream stream(doc, 1, doc.pageCount());
    for (int p = 1; p < doc.pageCount(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        // Both threads measure at the same time.
        const Page here = doc.page(p);
        const std::optional<Page> ahead = stream.next();
        ASSERT_TRUE(ahead);
        ASSERT_EQ(ahead->texts.size(), here.texts.size());
        for (std::size_t i = 0; i < here.texts.size(); ++i) {
            EXPECT_EQ(ahead->texts[i].text, here.texts[i].text);
            EXPECT_EQ(ahead->texts[i].rect, here.texts[i].rect);
            EXPECT_EQ(ahead->texts[i].style, here.texts[i].style);
        }
    }
    EXPECT_FALSE(stream.next());
}

// Neither text here may gain height: the title band leaves canGrow alone and the data band
// switches it off, and both long values are expected to be cut.
TEST(FittedTexts, FixedHeightFieldsAreCutWithAnEllipsis) {
    std::string fileName;
    // The limit is in bytes, at three UTF-8 bytes per Chinese character. The phrase has 25
    // characters, so four rounds give exactly 100 characters or 300 bytes.
    while (fileName.size() < 100 * 3)
        fileName += "青禾湾社区卫生服务中心综合楼施工总承包投标报价文件";
    Layout layout;
    Band title{.kind = BandKind::ReportTitle, .heightMm = 10};
    title.objects.push_back({"Title", {0, 0, 190, 10}, "解析报告 " + fileName, {{"宋体", 20, true}}, {}});
    Band data{.kind = BandKind::Data, .heightMm = 22, .dataset = "head", .canGrow = false};
    data.objects.push_back({"Value", {65, 0, 125, 22}, "[value]", {{"宋体", 12}}, {true, true, true, true, 1.5}});
    layout.bands = {title, data};
    ReportEngine engine;
    engine.setLayout(layout);
    engine.setDataset("head", Dataset({"value"}, {{fileName}, {"短值"}}));
    engine.prepare(false);
    const Page& page = engine.document().pages().at(0);
    expectEveryTextInsideItsFrame(engine.document());
    for (const PlacedText* t : {&named(page, "Title"), &named(page, "Value")}) {
        SCOPED_TRACE(t->name);
        EXPECT_TRUE(t->clipped);
        EXPECT_TRUE(t->text.ends_with(kClipMark));
        // Cut texts of this kind still wrap over the lines available, unlike the number cells,
        // which stay on one line.
        EXPECT_FALSE(t->singleLine);
        EXPECT_LT(t->text.size(), fileName.size());
    }
    EXPECT_EQ(named(page, "Value").rect.height, 22);
    // The second record uses the same cell with a short value, so cutting is decided for each
    // value and not for the object.
    EXPECT_EQ(named(page, "Value", 1).text, "短值");
    EXPECT_FALSE(named(page, "Value", 1).clipped);
}

// Preparing megabytes of text must leave no more than a page could show, whether the cell wraps or
// stays on one line.
TEST(FittedTexts, HugeValuesAreCutBeforeTheyAreShaped) {
    // A cell can show at most its page body's lines of its narrowest glyphs: 60 mm by 267 mm at 9 pt.
    const double perLine = std::floor((60 - 2 * kTextPaddingMm) * 72 / 25.4 / (0.15 * 9)) + 1;
    // 267 mm is about 756.9 pt, so 84 whole lines of 9 pt fit and the bound takes 85. Together
    // with at most 126 glyphs per line this allows roughly 10,700 code points, against 2,097,152
    // letters in the first case.
    const double lines = std::floor(267 * 72 / 25.4 / 9) + 1;
    const auto bound = static_cast<std::size_t>(perLine * lines) + 2;
    struct Case {
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"2 MB without a break", std::string(2 << 20, 'x')},
        {"2 MB of Chinese",
         [] {
             std::string s;
             while (s.size() < (2u << 20))
                 s += "土方";
             return s;
         }()},
        {"2 MB of digits", std::string(2 << 20, '7')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportEngine engine;
        // The same value goes to a wrapping cell and a one-line cell. The bound is worked out for
        // the 60 mm name, so it is generous for the 18 mm quantity.
        preparePriceList(engine, {{c.value, c.value, "1", "1"}});
        const ReportDocument& doc = engine.document();
        ASSERT_EQ(doc.pageCount(), 1);
        const Page page = doc.page(0);
        for (const char* cell : {"Name", "Quantity"}) {
            const PlacedText& t = named(page, cell);
            EXPECT_TRUE(t.clipped) << cell;
            EXPECT_TRUE(t.text.ends_with(kClipMark)) << cell;
            // Counts code points by skipping UTF-8 continuation bytes, whose top bits are 10; a
            // three-byte character such as 土 counts once.
            const auto codePoints = std::count_if(
                t.text.begin(), t.text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
            EXPECT_LE(static_cast<std::size_t>(codePoints), bound) << cell;
        }
        // The grown row stays within the page body.
        EXPECT_LE(named(page, "Name").rect.y + named(page, "Name").rect.height, 277 + 1e-9);
        expectEveryTextInsideItsFrame(doc);
        // A low resolution is enough to show that the cut texts can also be drawn.
        const PageImage image = renderPage(doc, 0, 30);
        EXPECT_GT(image.width, 0);
    }
}

} // namespace
} // namespace qhkj::analysis::report
