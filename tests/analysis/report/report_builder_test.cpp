/*
 * Builds reports from generated sample files and checks their pages, headings, outline entries and
 * footers. An AnalysedFile provides a database connection with the file's tables and the layout
 * templates in xxreport; build() turns a choice of items into a document, whose pages the tests
 * identify by layout id and whose texts they find by object name. Some tests change rows before
 * building, which takes effect because the builder reads data and layouts through that same
 * connection. Specialties count from 0 in the database and from 1 in the headings.
 */
#include "report_fixture.h"

#include "analysis/detail_statements.h"

#include <sqlite3.h>

#include <set>

namespace qhkj::analysis::report::test {
namespace {

using bsx::TableKind;
using bsx::gen::Fault;
using bsx::gen::FaultKind;
using bsx::gen::GeneratorOptions;

// Returns an empty text both when no row is found and when the name is NULL; a heading made from
// it then ends at its colon.
std::string tableName(Connection& con, int index, const std::string& table) {
    const auto rows = analysis::test::query(con, sql::kSelectTableName, {std::to_string(index), table});
    return rows.empty() ? "" : rows[0][0].value_or("");
}

TEST(ReportBuilder, NoItemCheckedGivesTheCoverAlone) {
    AnalysedFile file(GeneratorOptions{});
    const ReportDocument doc = file.build(ReportItems::none());
    // The cover is layout 0. It is printed even with nothing chosen, and it counts in the page
    // total.
    ASSERT_EQ(layoutsOf(doc), std::vector<int>{0});
    EXPECT_TRUE(pageHas(doc.pages()[0], "电子询标文件解析报告"));
    EXPECT_TRUE(pageHas(doc.pages()[0], "第 1 页，共 1 页"));
    EXPECT_TRUE(doc.outline().empty());
}

TEST(ReportBuilder, InformationsComeInOrderWithTheirOutline) {
    AnalysedFile file(generated(1));
    const ReportDocument doc = file.build(ReportItems::all());
    // Ten pages give six outline entries: the cover has none, layouts 2 and 22 share information
    // 2, and 51, 52 and 53 share information 5.
    EXPECT_EQ(layoutsOf(doc), (std::vector<int>{0, 1, 2, 22, 3, 4, 51, 52, 53, 6}));
    EXPECT_EQ(outlineTexts(doc),
              (std::vector<std::string>{"信息1 —— 询标文件头信息", "信息2 —— 工程量清单总价汇总表",
                                        "信息3 —— 分部分项工程项目清单计价合计表", "信息4 —— 措施项目清单计价合计表",
                                        "信息5 —— 专业工程 (1)", "信息6 —— 计价工料机价格表"}));
    // Information 2's project items leave the table-name row to layout 22.
    const Page& items2 = doc.pages()[2];
    EXPECT_FALSE(pageHas(items2, " 表名"));
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(textNamed(doc.pages()[3], "TableName").rfind("表名称：", 0), 0u)
        << textNamed(doc.pages()[3], "TableName");
}

TEST(ReportBuilder, TwoSpecialtiesGiveDetailItemsMeasuresEach) {
    AnalysedFile file(generated(2));
    const ReportDocument doc = file.build(only(5));
    // Each specialty brings three pages in a row: 51 for its details, 52 for its item bill and 53
    // for its measure bill.
    ASSERT_EQ(layoutsOf(doc), (std::vector<int>{0, 51, 52, 53, 51, 52, 53}));
    const std::vector<std::string> headings = {
        "专业工程1——工程详情",
        "专业工程1——项目清单表：" + tableName(file.connection, 0, "分项"),
        "专业工程1——措施清单表：" + tableName(file.connection, 0, "措施"),
        "专业工程2——工程详情",
        "专业工程2——项目清单表：" + tableName(file.connection, 1, "分项"),
        "专业工程2——措施清单表：" + tableName(file.connection, 1, "措施"),
    };
    // Index i + 1 skips the cover; the message shows the printed number, one higher again.
    for (std::size_t i = 0; i < headings.size(); ++i)
        EXPECT_EQ(textNamed(doc.pages()[i + 1], "TableName"), headings[i]) << "page " << i + 2;
    // Guards the comparison above: with an empty table name the headings could agree without
    // showing that a name gets printed.
    EXPECT_NE(headings[1], "专业工程1——项目清单表：");
    ASSERT_EQ(outlineTexts(doc), (std::vector<std::string>{"信息5 —— 专业工程 (1)", "信息5 —— 专业工程 (2)"}));
    // Outline pages are indices from 0. With the cover at 0, the first specialty starts at 1 and
    // the second at 1 + 3 = 4.
    EXPECT_EQ(doc.outline()[0].page, 1);
    EXPECT_EQ(doc.outline()[1].page, 4);
    // The white memo carries the outline text on the detail page only.
    EXPECT_EQ(textNamed(doc.pages()[4], "OutlineMemo"), "信息5 —— 专业工程 (2)");
    EXPECT_EQ(textNamed(doc.pages()[5], "TableName").find("专业工程2"), 0u);
}

TEST(ReportBuilder, AChoiceOfSpecialtiesPrintsOnlyTheirPages) {
    struct Case {
        const char* name;
        // Indices from 0, one less than the numbers in printed.
        std::set<int> chosen;
        std::vector<int> printed; // 1-based file numbers of the specialties on the pages
    };
    // An index beyond the file's specialties is ignored: of {2, 7} in a file with three, only the
    // specialty with number 3 is printed.
    const Case cases[] = {
        {"the second", {1}, {2}},
        {"first and third", {0, 2}, {1, 3}},
        {"none", {}, {}},
        {"an index the file lacks", {2, 7}, {3}},
    };
    AnalysedFile file(generated(3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportItems items = only(5);
        // An empty set assigned here prints no specialty at all, whereas items left as only(5)
        // returns them print every one.
        items.specialties = c.chosen;
        const ReportDocument doc = file.build(items);

        std::vector<int> layouts = {0};
        std::vector<std::string> headings;
        std::vector<std::string> outline;
        // Builds the expected layouts, headings and outline side by side: three pages and one
        // outline entry for each printed specialty.
        for (const int n : c.printed) {
            layouts.insert(layouts.end(), {51, 52, 53});
            const std::string prefix = "专业工程" + std::to_string(n) + "——";
            headings.insert(headings.end(),
                            {prefix + "工程详情", prefix + "项目清单表：" + tableName(file.connection, n - 1, "分项"),
                             prefix + "措施清单表：" + tableName(file.connection, n - 1, "措施")});
            outline.push_back("信息5 —— 专业工程 (" + std::to_string(n) + ")");
        }
        ASSERT_EQ(layoutsOf(doc), layouts);
        for (std::size_t i = 0; i < headings.size(); ++i)
            EXPECT_EQ(textNamed(doc.pages()[i + 1], "TableName"), headings[i]) << "page " << i + 2;
        EXPECT_EQ(outlineTexts(doc), outline);
        // The entry's page follows from its place in this document, not from the specialty's
        // number: with the first and third chosen, the third starts at index 4.
        for (std::size_t i = 0; i < doc.outline().size(); ++i)
            EXPECT_EQ(doc.outline()[i].page, static_cast<int>(1 + 3 * i));
        // The footer's total counts the pages really printed, so the first and third specialties
        // give 1 + 2 * 3 = 7.
        const int total = doc.pageCount();
        for (int p = 0; p < total; ++p)
            EXPECT_EQ(textNamed(doc.pages()[static_cast<std::size_t>(p)], "FooterPage"),
                      "第 " + std::to_string(p + 1) + " 页，共 " + std::to_string(total) + " 页");
    }
}

TEST(ReportBuilder, AChoiceOfSpecialtiesLeavesTheOtherInformationsWhole) {
    AnalysedFile file(generated(3));
    ReportItems chosen = ReportItems::all();
    chosen.specialties = std::set<int>{1};
    const std::vector<int> whole = layoutsOf(file.build(ReportItems::all()));
    // Makes sure that the full report has three specialties to choose from; otherwise the filter
    // below would prove little.
    ASSERT_EQ(std::count(whole.begin(), whole.end(), 51), 3);
    std::vector<int> expected;
    int detail = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A page of layout 51 opens a specialty, so detail is the number of the one that the
        // following 52 and 53 pages belong to. The chosen index 1 is the second, hence the test
        // for 2 below.
        if (whole[i] == 51) ++detail;
        const bool specialtyPage = whole[i] == 51 || whole[i] == 52 || whole[i] == 53;
        if (!specialtyPage || detail == 2) expected.push_back(whole[i]);
    }
    EXPECT_EQ(layoutsOf(file.build(chosen)), expected);
    // Choosing every specialty is the same as choosing none at all.
    chosen.specialties = std::set<int>{0, 1, 2};
    EXPECT_EQ(layoutsOf(file.build(chosen)), whole);
}

TEST(ReportBuilder, SpecialtiesAreListedWithCodeAndName) {
    AnalysedFile file(generated(3));
    // Puts blanks around the second specialty's code; the list must return it as "07". The xxx
    // column holds the index from 0.
    ASSERT_EQ(sqlite3_exec(file.connection.handle(), "update t_xx1 set 专业工程编号=' 07 ' where xxx='1'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    const std::vector<Specialty> specialties = listSpecialties(file.connection);
    ASSERT_EQ(specialties.size(), 3u);
    const std::string codes[] = {"01", "07", "03"};
    for (std::size_t i = 0; i < specialties.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(specialties[i].index, static_cast<int>(i));
        EXPECT_EQ(specialties[i].code, codes[i]);
        // The expected name is read back from the table, since the generator chooses it.
        const auto rows =
            analysis::test::query(file.connection, "select 专业工程名称 from t_xx1 where xxx=:q0", {std::to_string(i)});
        ASSERT_EQ(rows.size(), 1u);
        const std::string name = rows[0][0].value_or("");
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(specialties[i].name, name);
    }
    // Different names show that the entries come from their own rows and do not repeat the first.
    EXPECT_NE(specialties[0].name, specialties[1].name);
}

TEST(ReportBuilder, BillsWithoutRowsGetNoPages) {
    struct Case {
        const char* name;
        // Item bills are in t_xx2 and measure bills in t_xx3, with xxx telling the specialty. An
        // emptied bill loses its page 52 or 53, while the detail page 51 stays.
        std::string emptied; // rows removed from the working copy
        std::vector<int> layouts;
    };
    const Case cases[] = {
        {"first measure bill", "delete from t_xx3 where xxx='0'", {0, 51, 52, 51, 52, 53}},
        {"second item bill", "delete from t_xx2 where xxx='1'", {0, 51, 52, 53, 51, 53}},
        {"both bills", "delete from t_xx2 where xxx='0'; delete from t_xx3 where xxx='0'", {0, 51, 51, 52, 53}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs its own file, because the deleted rows would be missing from the next
        // one too.
        AnalysedFile file(generated(2));
        ASSERT_EQ(sqlite3_exec(file.connection.handle(), c.emptied.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(layoutsOf(file.build(only(5))), c.layouts);
    }
}

// The file has two specialties, but with no table name recorded the report prints index 0 alone,
// and its bill headings end at the colon.
TEST(ReportBuilder, WithoutRecordedTableNamesOneDetailPageForIndexZero) {
    GeneratorOptions options = generated(2);
    // The generator counts specialties from 1, unlike the xxx column.
    for (std::size_t s = 1; s <= 2; ++s)
        for (const TableKind table : {TableKind::Items, TableKind::Measures})
            options.faults.push_back(Fault{.kind = FaultKind::MissingTableName, .table = table, .specialty = s});
    AnalysedFile file(options);
    const ReportDocument doc = file.build(only(5));
    ASSERT_EQ(layoutsOf(doc), (std::vector<int>{0, 51, 52, 53}));
    EXPECT_EQ(textNamed(doc.pages()[1], "TableName"), "专业工程1——工程详情");
    EXPECT_EQ(textNamed(doc.pages()[2], "TableName"), "专业工程1——项目清单表：");
    EXPECT_EQ(textNamed(doc.pages()[3], "TableName"), "专业工程1——措施清单表：");
}

// An empty edition gives the same captions as 2016. For 2020 the caption in M7 changes, and M8 and
// f8 shrink to a single blank.
TEST(ReportBuilder, Edition2020SwitchesTheManagementCaptions) {
    struct Case {
        std::string_view edition;
        std::string m7;
        std::string m8;
        bool f8Blank;
    };
    const Case cases[] = {
        {"", " 管理费调整系数", " 公式项目管理费率", false},
        {"2016", " 管理费调整系数", " 公式项目管理费率", false},
        {"2020", " 企业管理费费率", " ", true},
    };
    AnalysedFile file(generated(1));
    // Read from the table and required to be non-empty, so that the older editions are compared
    // with a real rate and not with a blank.
    const std::string rate =
        analysis::test::query(file.connection, "select 公式项目管理费率 from t_xx1")[0][0].value_or("");
    ASSERT_FALSE(rate.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edition));
        const ReportDocument doc = file.build(only(5), c.edition);
        const Page& detail = doc.pages().at(1);
        EXPECT_EQ(textNamed(detail, "M7"), c.m7);
        EXPECT_EQ(textNamed(detail, "M8"), c.m8);
        // The rate is printed with a blank in front, like the captions.
        EXPECT_EQ(textNamed(detail, "f8"), c.f8Blank ? " " : " " + rate);
    }
}

// One engine serves three builds, and each must start from an empty document, with no pages,
// outline entries or page total carried over.
TEST(ReportBuilder, BuildingTwiceKeepsTheSecondDocumentOnly) {
    AnalysedFile file(generated(2));
    ReportEngine engine;
    buildReport(engine, file.connection, ReportItems::all(), "");
    // The counts are copied now, because the next build replaces the engine's document.
    const int pages = engine.document().pageCount();
    const std::size_t outline = engine.document().outline().size();
    buildReport(engine, file.connection, ReportItems::all(), "");
    EXPECT_EQ(engine.document().pageCount(), pages);
    EXPECT_EQ(engine.document().outline().size(), outline);
    // A smaller report after a larger one shows leftovers most clearly: the cover must be the only
    // page and its footer must say so.
    buildReport(engine, file.connection, ReportItems::none(), "");
    EXPECT_EQ(engine.document().pageCount(), 1);
    EXPECT_EQ(textNamed(engine.document().pages()[0], "FooterPage"), "第 1 页，共 1 页");
}

TEST(ReportBuilder, PageNumbersAreRightAcrossAMultiPagePriceList) {
    AnalysedFile file(generated(1, 60));
    const ReportDocument doc = file.build(ReportItems::all());
    const int total = doc.pageCount();
    const std::vector<int> layouts = layoutsOf(doc);
    // The price list must fill at least three pages, so that its length matters. The total is
    // settled only after the list has been laid out, yet the footers of the first pages have to
    // show it as well.
    ASSERT_GT(std::count(layouts.begin(), layouts.end(), 6), 2);
    for (int p = 0; p < total; ++p)
        EXPECT_EQ(textNamed(doc.pages()[static_cast<std::size_t>(p)], "FooterPage"),
                  "第 " + std::to_string(p + 1) + " 页，共 " + std::to_string(total) + " 页");
}

TEST(ReportBuilder, HeaderIsReprintedOnEveryPageOfALongTable) {
    struct Case {
        int item;
        int layout;
        std::string columnTitle;
        std::size_t outlinePerPage; // layouts 3 and 4 add their title each time the header prints
    };
    const Case cases[] = {
        {6, 6, "名  称  规  格", 0},
        {3, 3, "名           称", 1},
        {5, 52, "项   目   名   称", 0},
    };
    // Enough rows to make each of the three tables run past one page.
    AnalysedFile file(generated(1, 80));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const ReportDocument doc = file.build(only(c.item));
        int pages = 0;
        for (const Page& page : doc.pages()) {
            // The document also holds the cover, and for item 5 the pages of layouts 51 and 53;
            // only the long table's own pages count here.
            if (page.layoutId != c.layout) continue;
            ++pages;
            EXPECT_TRUE(pageHas(page, c.columnTitle));
            EXPECT_TRUE(pageHas(page, "电子询标文件解析报告"));
        }
        // With a single page there would be no repeated header to check.
        EXPECT_GE(pages, 2);
        // With 0 the outline is not compared here. For information 3 each reprinted header adds an
        // entry, so the number of entries equals the number of pages.
        if (c.outlinePerPage) {
            EXPECT_EQ(doc.outline().size(), static_cast<std::size_t>(pages) * c.outlinePerPage);
        }
    }
    // Layout 6's only entry is its white title's text.
    EXPECT_EQ(outlineTexts(file.build(only(6))), std::vector<std::string>{"信息6 —— 计价工料机价格表"});
}

TEST(ReportBuilder, PriceListRowsFollowTheirNumbers) {
    AnalysedFile file(generated(1, 12));
    const ReportDocument doc = file.build(only(6));
    // The numbers are picked by their looks: left edge at 10 mm, centred, framed and not bold. The
    // last condition keeps out bold texts in the same column. A change to these traits in layout 6
    // must be followed here.
    std::vector<std::string> numbers;
    for (const Page& page : doc.pages())
        for (const PlacedText& t : page.texts)
            if (t.rect.x == 10 && t.style.hAlign == HAlign::Center && !t.style.font.bold && t.frame.any())
                numbers.push_back(t.text);
    ASSERT_EQ(numbers.size(), 12u);
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], std::to_string(i + 1));
}

// Errors from templates and from statements alike must leave buildReport as exceptions, with a
// message that names the cause.
TEST(ReportBuilder, FailuresRaiseWithTheirMessage) {
    struct Case {
        const char* name;
        std::string sql;
        std::string message; // contained in what()
    };
    // Has M8 and f8, so that M7 is the one of these three objects the builder cannot find.
    const Layout withoutM7 = parseLayout(R"(<qhkj-report version="1" id="51"><page/>
        <band kind="header" height="40"><text name="M8"> </text><text name="f8"> </text></band></qhkj-report>)");
    // The statements change the working copy before the build: a template removed, one replaced by
    // a layout lacking an object, one with an unsupported version, and a table dropped.
    const Case cases[] = {
        {"missing layout", "delete from xxreport where ID=53", "找不到报表模板53"},
        {"layout without M7", "update xxreport set rpt=:q0 where ID=51", "没有对象“M7”"},
        {"unreadable layout", "update xxreport set rpt='<qhkj-report version=\"9\"/>' where ID=1", "版本9不受支持"},
        {"rejected statement", "drop table rp5", "rp5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysedFile file(generated(1));
        Query change(file.connection);
        change.setSql(c.sql);
        // Parameter 0 is :q0. Binding the XML as a value saves escaping its quotes inside the
        // statement.
        if (c.sql.find(":q0") != std::string::npos) change.setParam(0, layoutToXml(withoutM7));
        change.execute();
        ReportEngine engine;
        try {
            buildReport(engine, file.connection, ReportItems::all(), "");
            // Reached only if buildReport returned normally, which is a failure as well.
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(ReportBuilder, TheTemplateHoldsTheTenLayouts) {
    AnalysedFile file(generated(1));
    const auto rows = analysis::test::query(file.connection, "select ID, rpt from xxreport order by rowid");
    std::vector<int> ids;
    for (const auto& row : rows) {
        // A NULL ID becomes -1, which is not in the expected list.
        ids.push_back(std::stoi(row.at(0).value_or("-1")));
        const Layout layout = parseLayout(row.at(1).value_or(""));
        // The id inside the XML must agree with the ID column under which the template is stored.
        EXPECT_EQ(layout.id, ids.back());
        // A4 upright, in millimetres.
        EXPECT_EQ(layout.page.widthMm, 210);
        EXPECT_EQ(layout.page.heightMm, 297);
    }
    // The order of the rows is checked too; it is the order in which a full report prints these
    // layouts.
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 22, 3, 4, 51, 52, 53, 6}));
}

} // namespace
} // namespace qhkj::analysis::report::test
