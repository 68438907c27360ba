/*
 * Drives the analysis window the way a user does and reads the result back from its widgets, which
 * are found by object name. The fixture builds a viewer on a fresh, empty working copy; tests
 * insert rows through the viewer's own connection, then show the window, open a grid or click, and
 * compare captions, cells and models. Rows have to be in place before the step that loads them.
 * What leaves the window ends up in the recording platform, the scripted prompts and three
 * counters fed by the viewer's callbacks.
 */
#include "analysis/detail_statements.h"
#include "analysis/ui/analysis_viewer.h"
#include "analysis/ui/caption_label.h"
#include "analysis/ui/data_grid.h"
#include "analysis/ui/lazy_query_model.h"
#include "analysis/ui/side_tabs.h"
#include "analysis/ui/viewer_widgets.h"
#include "support/qt_text.h"
#include "support/test_services.h"
#include "viewer_fixture.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace qhkj;
using analysis::ui::AnalysisViewer;
using analysis::ui::CaptionLabel;
using analysis::ui::DataGrid;
using analysis::ui::KeyIndicator;
using analysis::ui::LazyQueryModel;
using analysis::ui::SliderSwitch;
using analysis::ui::ViewerOptions;

namespace {

using qhkj::test::q;
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

const std::string kThirty = "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉";
// Each of these characters takes three bytes in UTF-8, so 13 * 3 = 39 bytes cuts exactly after the
// thirteenth. kThirty has to stand above, as it must be initialised first.
const std::string kThirteen = kThirty.substr(0, 13 * 3);

struct Specialty {
    std::string code;
    std::string name;
    std::string fee;         // 管理费调整系数
    std::string formulaRate; // 公式项目管理费率
};

// Member order matters: the platform is built from the machine's settings, and the viewer comes
// last so that it is destroyed first, while the platform, the prompts, the LED folder and the
// counters its callbacks write to are still alive.
struct ViewerTest : ::testing::Test {
    test::AppMachine m;
    test::RecordingPlatform platform{m.settings};
    test::TempDir leds;
    int reports = 0;
    int standards = 0;
    int blocks = 0;
    std::unique_ptr<AnalysisViewer> viewer;

    ViewerTest() {
        platform.startNothing = true;
        viewer = create();
    }

    // Builds a viewer whose connection is already open on an empty working copy in the program
    // folder. The constructor calls it, and a test can call it again after resetting the old
    // viewer when something must be in place before the window is made.
    std::unique_ptr<AnalysisViewer> create() {
        ViewerOptions options;
        options.showReport = [this] { ++reports; };
        options.showStandardBasis = [this] { ++standards; };
        options.blockAutoOpen = [this] { ++blocks; };
        options.ledRoot = leds.path();
        auto v =
            std::make_unique<AnalysisViewer>(core::Services{platform, core::embeddedPayloads(), m.prompts}, options);
        const fs::path copy = test::writeEmptyWorkingCopy(platform.programDir());
        v->connection().open(analysis::BuildConnectionString(copy));
        return v;
    }

    // A name that matches nothing, or a widget of another type, is reported as a failure with that
    // name and gives null. ASSERT_NE is not possible here because the function returns a value.
    template <class T> T* child(const char* name) {
        auto* w = viewer->findChild<T*>(q(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString caption(const char* name) { return child<CaptionLabel>(name)->caption(); }
    QString cell(int row, int column) { return child<QTableWidget>("RzSD1")->item(row, column)->text(); }

    // What the specialty loader leaves behind: the tab, its t_xx1 row and its bills.
    void addSpecialty(const Specialty& s, int billRows, const char* billName) {
        const int k = viewer->specialtyTabCount();
        // Taken before the tab is added, so it is the zero-based index the new tab will get. It
        // goes into the last column of the specialty row and of each bill row and so ties them to
        // the tab, while the label counts from one: the first tab reads 1 and stores "0".
        const std::string index = std::to_string(k);
        viewer->addSpecialtyTab(" 专业工程:" + std::to_string(k + 1) + " \r\n编号:" + s.code + "\r\n建筑-" + s.name);
        test::insertRows(viewer->connection(), std::string(analysis::sql::kInsertXx1),
                         {{s.code, "建筑工程", "建筑", s.name, "12", "345.6", s.fee, s.formulaRate, "3.2", "1", "6",
                           "2", "1234", "567", "890", index}});
        std::vector<test::Row> bill;
        // Numbers run from 1 but names from 0: with five rows the last one is number 5, named 项目4.
        for (int i = 0; i < billRows; ++i)
            bill.push_back({std::to_string(i + 1), "0101", "", "项目" + std::to_string(i), "m3", "1", "2", "2", index});
        test::insertRows(viewer->connection(), std::string(analysis::sql::kInsertXx2), bill);
        // A null name leaves the bill without a name row, which is how a test gets a caption that
        // ends after its colon.
        if (billName)
            test::insertRows(viewer->connection(), std::string(analysis::sql::kInsertXxname),
                             {{billName, index, "分项"}});
    }

    // Delivers the key to the focused widget if that belongs to this window, otherwise to the
    // window itself, so the result does not hang on whether the desktop gave the window focus.
    // sendEvent returns after the key is handled, so callers can check the state at once.
    void sendKey(int key) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = focus && focus->window() == viewer.get() ? focus : viewer.get();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
};

} // namespace

TEST_F(ViewerTest, HasItsCaptionSizeAndToolbar) {
    EXPECT_EQ(viewer->windowTitle(), q("解析电子询标文件"));
    EXPECT_EQ(viewer->size(), QSize(1008, 668));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(viewer->minimumSize(), viewer->maximumSize());
    EXPECT_FALSE(viewer->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    struct Case {
        const char* name;
        const char* text;
    };
    for (const Case& c : {Case{"RzTB_ref", "标准依据"}, Case{"RzTB_rpt", "解析报告"}}) {
        auto* b = child<QToolButton>(c.name);
        EXPECT_EQ(b->text(), q(c.text));
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(b->height(), 40);
    }
    EXPECT_EQ(caption("RzL_maintip"), q("解析文件功能与招投标活动无关，且不改动原询标文件，因此本公司不负任何责任。\r"
                                        "电子询标文件的数据格式标准请参照相应的“标准依据”，本公司对此无解释权。"));
    EXPECT_TRUE(child<CaptionLabel>("RzL_maintip")->blinking());
    EXPECT_EQ(child<QWidget>("RzGroupBar1")->width(), 183);
    EXPECT_EQ(child<QWidget>("RzP_top")->height(), 46);
    auto* file = child<CaptionLabel>("RzL_filename");
    EXPECT_EQ(file->toolTip(), q("单击找到文件"));
    EXPECT_EQ(file->cursor().shape(), Qt::PointingHandCursor);
    // The clock's text changes as the test runs, so only the word for the weekday is looked for.
    EXPECT_TRUE(child<CaptionLabel>("RzClockStatus1")->caption().contains(q("星期")));
}

TEST_F(ViewerTest, LabelsAreFoundByTheirNames) {
    const char* const names[] = {
        "RzL_Ver",
        "RzL_encoding",
        "RzL_CPU",
        "RzL_NetCard",
        "RzL_SoftVer",
        "RzL_CostFilename",
        "RzL_CostFilesize",
        "RzL_CostFileLastmodi",
        "RzL_TableName_qdhz",
        "RzL_ProjName",
        "RzL_InviteNum",
        "RzL_ConstructUnit",
        "RzL_EditUnit",
        "RzL_TenderClass",
        "RzL_QuotaVer",
        "RzL_TaxMethod",
        "RzL_TableName_fbfxhj",
        "RzL_TableName_cshj",
        "RzL_TableName_glj",
        "RzL_xx2",
        "RzL_xx3",
        "RzL_filename",
        "RzL_xx_top",
    };
    for (const char* name : names) {
        // Line feed and carriage return stand in this unusual order on purpose of the check below:
        // the caption must keep both, while the text drawn on the label loses the carriage return
        // and keeps a single line break.
        const std::string text = std::string("\n\r表名称：") + name;
        viewer->setLabel(name, text);
        EXPECT_EQ(viewer->label(name), text);
        EXPECT_EQ(caption(name), q(text));
        EXPECT_EQ(child<CaptionLabel>(name)->text(), q(std::string("\n表名称：") + name)) << name;
    }
    // An unknown name is an error both when setting and when reading; it is not silently ignored.
    EXPECT_THROW(viewer->setLabel("RzL_nothing", "x"), std::invalid_argument);
    EXPECT_THROW(viewer->label("RzL_nothing"), std::invalid_argument);
    // The labels of the first page stand beside their hint icons.
    EXPECT_EQ(child<QLabel>("Image_CPU")->toolTip(), q("中央处理器（CPU，Central Processing Unit）唯一序列号"));
    EXPECT_EQ(child<QLabel>("Image_CostFileLastmodi")->cursor().shape(), Qt::WhatsThisCursor);
    EXPECT_TRUE(child<CaptionLabel>("RzL_SoftVer")->wordWrap());
}

TEST_F(ViewerTest, GroupItemsShowTheirPagesUnderATitle) {
    struct Case {
        const char* item;
        const char* caption;
        const char* title;
    };
    // Group 1 comes last because its page is the one the window starts on: reached from group 6,
    // the click has to change the page to pass.
    const Case cases[] = {
        {"RzGroup2Items0", "工程量清单总价汇总表", "\r\n信息2 — 工程量清单总价汇总表"},
        {"RzGroup3Items0", "分部分项工程项目清单计价合计表", "\r\n信息3 — 分部分项工程项目清单计价合计表"},
        {"RzGroup4Items0", "措施项目清单计价合计表", "\r\n信息4 — 措施项目清单计价合计表"},
        {"RzGroup5Items0", "专业工程", "\r\n信息5 — 专业工程"},
        {"RzGroup6Items0", "计价工料机价格表", "\r\n信息6 — 计价工料机价格表"},
        {"RzGroup1Items0", "询标文件头信息", "\r\n信息1 — 询标文件头信息"},
    };
    auto* pages = child<QStackedWidget>("RzPC_xx");
    for (const Case& c : cases) {
        auto* item = child<QPushButton>(c.item);
        EXPECT_EQ(item->text(), q(c.caption));
        QTest::mouseClick(item, Qt::LeftButton);
        // The eighth character of the item's name is the group digit, and pages count from zero:
        // "RzGroup3Items0" gives '3' - '1' = 2.
        EXPECT_EQ(pages->currentIndex(), c.item[7] - '1') << c.item;
        EXPECT_EQ(caption("RzL_xx_top"), q(c.title));
    }
}

TEST_F(ViewerTest, ShowingSelectsInformation1AndTheSliderReturnsToTheSameGroup) {
    // Leaves page 3 current before the window shows, so finding page 0 afterwards proves that
    // showing selects it.
    QTest::mouseClick(child<QPushButton>("RzGroup4Items0"), Qt::LeftButton);
    viewer->show();
    auto* main = child<QStackedWidget>("RzPC_main");
    auto* pages = child<QStackedWidget>("RzPC_xx");
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(caption("RzL_xx_top"), q("\r\n信息1 — 询标文件头信息"));

    QTest::mouseClick(child<QPushButton>("RzGroup3Items0"), Qt::LeftButton);
    auto* slider = child<SliderSwitch>("sSlider1");
    EXPECT_EQ(slider->currentCaption(), q("解析模式"));
    slider->click();
    EXPECT_EQ(slider->currentCaption(), q("文本模式"));
    // Text mode is recognised by the memo being on the current page, so the check does not depend
    // on the page's number.
    EXPECT_EQ(main->currentWidget()->findChild<QsciScintilla*>(QStringLiteral("RzMemo1")) != nullptr, true);
    slider->click();
    EXPECT_EQ(slider->currentCaption(), q("解析模式"));
    // Back in analysis mode, the group chosen before the switch must still be there: page 2 and
    // its title, not the first page again.
    EXPECT_EQ(main->currentIndex(), 0);
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_EQ(caption("RzL_xx_top"), q("\r\n信息3 — 分部分项工程项目清单计价合计表"));
}

// Runs the same steps once per base edition; the parameter is the edition as setBaseEdition takes
// it.
class SpecialtyTest : public ViewerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SpecialtyTest, TheDetailPanelMovesToTheActiveTab) {
    const std::string edition = GetParam();
    const bool is2020 = edition == "2020";
    viewer->setBaseEdition(edition);
    addSpecialty({"001", kThirty, "1.05", "7.5"}, 3, "分部分项A");
    // Differs from the first specialty wherever something could be left over: no bill name, five
    // rows in place of three, and a name of exactly thirteen characters.
    addSpecialty({"002", kThirteen, "1.10", "8.0"}, 5, nullptr);
    ASSERT_EQ(viewer->specialtyTabCount(), 2);
    auto* tabs = child<QTabWidget>("RzPC_zy");
    EXPECT_EQ(tabs->tabText(0), q(" 专业工程:1 \n编号:001\n建筑-" + kThirty));
    auto* panel = child<QWidget>("RzPanel_insertpage");
    EXPECT_TRUE(panel->isHidden()); // nothing loads before the window shows

    viewer->show();
    EXPECT_EQ(tabs->currentIndex(), 0);
    // There is one detail panel for all specialties; it is made a child of the active tab's page,
    // so its parent tells which tab it serves.
    EXPECT_EQ(panel->parentWidget(), tabs->widget(0));
    EXPECT_TRUE(panel->isVisibleTo(tabs->widget(0)));
    EXPECT_EQ(cell(0, 1), q("001"));
    // A name of thirty characters is cut after thirteen and gets three dots; the second tab's
    // name, exactly thirteen long, stays whole.
    EXPECT_EQ(cell(3, 1), q(kThirteen + "..."));
    // In the 2020 edition this row has another title but shows the same stored value, and the row
    // below is blanked to a single space in both columns even though 7.5 is in the table.
    EXPECT_EQ(cell(6, 0), is2020 ? q(" 企业管理费费率") : q(" 管理费调整系数"));
    EXPECT_EQ(cell(6, 1), q("1.05"));
    EXPECT_EQ(cell(7, 0), is2020 ? q(" ") : q(" 公式项目管理费率"));
    EXPECT_EQ(cell(7, 1), is2020 ? q(" ") : q("7.5"));
    EXPECT_EQ(cell(5, 2), q(" 规　费"));
    EXPECT_EQ(caption("RzP_Z1"), q(" 分部分项工程项目清单\r\n 计价表记录数"));
    EXPECT_EQ(caption("RzL_xx2"), q("\r\n表名称：分部分项A"));
    EXPECT_EQ(caption("RzL_xx3"), q("\r\n表名称："));
    EXPECT_EQ(viewer->gridModel("DBG_xx2")->rowCount(), 3);

    // Changing the tab is enough to move the panel and reload it; no other call is needed.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(panel->parentWidget(), tabs->widget(1));
    EXPECT_EQ(cell(0, 1), q("002"));
    EXPECT_EQ(cell(3, 1), q(kThirteen));
    EXPECT_EQ(cell(6, 1), q("1.10"));
    EXPECT_EQ(cell(7, 1), is2020 ? q(" ") : q("8.0"));
    // Must fall back to the bare prefix, or the first tab's 分部分项A would remain above the second
    // tab's rows.
    EXPECT_EQ(caption("RzL_xx2"), q("\r\n表名称："));
    EXPECT_EQ(viewer->gridModel("DBG_xx2")->rowCount(), 5);
    EXPECT_EQ(viewer->gridModel("DBG_xx2")->cellText(4, 3), q("项目4"));
    // No measure rows were inserted, so an empty grid is the right result and, as checked next,
    // brings up no message.
    EXPECT_EQ(viewer->gridModel("DBG_xx3")->rowCount(), 0);
    EXPECT_TRUE(m.prompts.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Editions, SpecialtyTest, ::testing::Values("2020", "2016"));

TEST_F(ViewerTest, DetailTabsRunDownTheLeftInReverseOrder) {
    auto* xq = child<analysis::ui::SideTabs>("RzPC_xq");
    ASSERT_EQ(xq->count(), 3);
    EXPECT_EQ(xq->caption(0), q("专业工程详情"));
    EXPECT_EQ(xq->caption(1), q("分部分项工程项目清单计价表"));
    EXPECT_EQ(xq->caption(2), q("措施项目清单计价表"));
    // Tab 0 lies at the bottom and tab 2 at the top, so a lower index means a larger y.
    EXPECT_GT(xq->tabRect(0).top(), xq->tabRect(1).top());
    EXPECT_GT(xq->tabRect(1).top(), xq->tabRect(2).top());
    // Height follows the length of the caption: thirteen characters here against nine on the next
    // tab.
    EXPECT_GT(xq->tabRect(1).height(), xq->tabRect(2).height()); // one character per line
    EXPECT_EQ(caption("RzL_zyxq"), q("\r专 业 工 程 详 情"));

    auto* detailGrid = child<QTableWidget>("RzSD1");
    EXPECT_EQ(detailGrid->rowCount(), 8);
    EXPECT_EQ(detailGrid->columnCount(), 4);
    const int widths[] = {159, 214, 155, 203};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(detailGrid->columnWidth(c), widths[c]);
    EXPECT_EQ(detailGrid->rowHeight(7), 46);
    EXPECT_EQ(child<QWidget>("RzP_Z2")->size(), QSize(156, 40));
}

// With no tab to sit on, the panel must stay hidden even on the specialty page, and the missing
// data must not raise a message.
TEST_F(ViewerTest, AFileWithoutSpecialtiesShowsNoTabsAndNoPanel) {
    viewer->show();
    QTest::mouseClick(child<QPushButton>("RzGroup5Items0"), Qt::LeftButton);
    EXPECT_EQ(child<QTabWidget>("RzPC_zy")->count(), 0);
    EXPECT_FALSE(child<QWidget>("RzPanel_insertpage")->isVisibleTo(viewer.get()));
    EXPECT_TRUE(m.prompts.messages().empty());
}

TEST_F(ViewerTest, ALargePriceListOpensWithoutReadingEveryRow) {
    constexpr int kRows = 400000;
    test::insertPriceList(viewer->connection(), kRows);
    // Opened after the rows are inserted and before the window shows, so the counts below start
    // from a grid that has not been painted.
    viewer->openGrid("ado_glj", std::string(analysis::sql::kSelectGlj));
    viewer->show();
    QTest::mouseClick(child<QPushButton>("RzGroup6Items0"), Qt::LeftButton);
    auto* grid = child<DataGrid>("DBG_glj");
    grid->grab(); // paints the visible rows
    const LazyQueryModel* model = viewer->gridModel("DBG_glj");
    // The full count is known although few rows have been read; the scroll bar needs it to span
    // the whole list.
    EXPECT_EQ(model->rowCount(), kRows);
    // The lower bound shows that painting did fetch rows, the upper one that it took no more than
    // two pages for them.
    EXPECT_GT(model->fetchedRows(), 0u);
    EXPECT_LE(model->fetchedRows(), 2u * LazyQueryModel::kPageRows);
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 0)).toString(), q("1"));

    grid->scrollToBottom();
    grid->grab();
    // Rows are numbered from 1, so row index 399999 shows 400000.
    EXPECT_EQ(model->cellText(kRows - 1, 0), QString::number(kRows));
    // Jumping to the end may cost two more pages at most; reading everything in between would go
    // far beyond this limit.
    EXPECT_LE(model->fetchedRows(), 4u * LazyQueryModel::kPageRows);
}

TEST_F(ViewerTest, GridsHaveTwoLevelTitlesAndTheirColumns) {
    auto* qdhz = child<DataGrid>("DBG_qdhz");
    auto* titles = qdhz->titles();
    EXPECT_EQ(titles->height(), 30);
    EXPECT_EQ(titles->lowerText(0), q("行次"));
    EXPECT_EQ(titles->upperText(0), QString());
    // A column with a plain title belongs to no band, which is reported as -1 for both ends.
    EXPECT_EQ(titles->bandOf(0), std::make_pair(-1, -1));
    EXPECT_EQ(titles->upperText(1), q("专 业 工 程"));
    EXPECT_EQ(titles->lowerText(1), q("编　号"));
    EXPECT_EQ(titles->lowerText(3), q("名　　称"));
    // The pair holds the first and last column of the band, and asking from its middle column
    // gives the same answer as from either end.
    EXPECT_EQ(titles->bandOf(2), std::make_pair(1, 3));
    EXPECT_EQ(qdhz->columnWidth(3), 270);
    EXPECT_EQ(qdhz->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(qdhz->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_GT(qdhz->verticalHeader()->width(), 0); // row indicator

    auto* cshj = child<DataGrid>("DBG_cshj");
    EXPECT_EQ(cshj->titles()->upperText(2), q("专   业   工   程"));
    EXPECT_EQ(cshj->titles()->lowerText(2), q("类 别"));
    EXPECT_EQ(cshj->titles()->bandOf(3), std::make_pair(1, 3));
    EXPECT_TRUE(child<DataGrid>("DBG_xx2")->isColumnHidden(8));
    EXPECT_TRUE(child<DataGrid>("DBG_xx3")->isColumnHidden(6));
}

// A row loaded into each grid's table shows every field under its own title, aligned and as wide
// as the window has it; the field that selects the rows is loaded but hidden.
TEST_F(ViewerTest, EachGridShowsItsTableUnderItsTitles) {
    using analysis::ui::Align;
    namespace sql = analysis::sql;
    struct Column {
        const char* title; // "upper|lower" for a two-level title
        const char* value;
        Align align;
        int width; // 0: hidden
    };
    // One table row per grid: the values to insert are the very ones expected back, in column
    // order, so a field that lands under the wrong title shows up as a wrong value.
    struct Case {
        const char* grid;
        const char* query; // "" when the grid is filled with the rows of one table page
        std::string_view insert;
        std::string_view select;
        std::vector<Column> columns;
    };
    constexpr int w = analysis::ui::kDefaultColumnWidth;
    const Case cases[] = {
        {"DBG_qdhz",
         "ado_qdhz",
         sql::kInsertQdhz,
         sql::kSelectQdhz,
         {{"行次", "1", Align::Center, 40},
          {"专 业 工 程|编　号", "01", Align::Left, 106},
          {"专 业 工 程|类别", "建筑", Align::Center, 48},
          {"专 业 工 程|名　　称", "综合楼", Align::Left, 270},
          {"计 算 公 式", "A+B", Align::Left, 204},
          {"金 额", "100.00", Align::Right, 100}}},
        {"DBG_fbfxhj",
         "ado_fbfxhj",
         sql::kInsertFbfxhj,
         sql::kSelectFbfxhj,
         {{"行 次", "2", Align::Center, 66},
          {"专   业   工   程|编 号", "02", Align::Left, 103},
          {"专   业   工   程|类 别", "安装", Align::Center, 99},
          {"专   业   工   程|名    称", "配电", Align::Left, 383},
          {"金  额", "20.50", Align::Right, 120}}},
        {"DBG_cshj",
         "ado_cshj",
         sql::kInsertCshj,
         sql::kSelectCshj,
         {{"行 次", "3", Align::Center, 66},
          {"专   业   工   程|编 号", "03", Align::Left, 103},
          {"专   业   工   程|类 别", "市政", Align::Center, 99},
          {"专   业   工   程|名    称", "道路", Align::Left, 383},
          {"金  额", "9.00", Align::Right, 120}}},
        {"DBG_glj",
         "ado_glj",
         sql::kInsertGlj,
         sql::kSelectGlj,
         {{"序号", "1", Align::Center, 60},
          {"专业", "土建", Align::Center, 60},
          {"类别", "材料", Align::Center, 55},
          {"编号", "C1", Align::Left, w},
          {"名  称  规  格", "水泥", Align::Left, 256},
          {"单位", "t", Align::Center, 76},
          {"基期单价", "1.00", Align::Right, 100},
          {"报价", "2.00", Align::Right, 100}}},
        {"DBG_xx2",
         "",
         sql::kInsertXx2,
         sql::kSelectXx2,
         {{"序号", "1", Align::Center, 36},
          {"项目编码", "010101001001", Align::Center, 93},
          {"标", "*", Align::Center, 20},
          {"项目名称", "平整场地", Align::Left, 220},
          {"计量单位", "m2", Align::Center, 60},
          {"工程量", "12", Align::Right, 82},
          {"单价", "3.00", Align::Right, 85},
          {"合价", "36.00", Align::Right, 85},
          {"xxx", "001", Align::Left, 0}}},
        {"DBG_xx3",
         "",
         sql::kInsertXx3,
         sql::kSelectXx3,
         {{"序号", "1", Align::Center, 50},
          {"项目编码", "011701001001", Align::Left, 130},
          {"标", "*", Align::Center, 31},
          {"项目名称", "综合脚手架", Align::Left, 276},
          {"计量单位", "项", Align::Center, 80},
          {"合价", "50.00", Align::Right, 116},
          {"xxx", "001", Align::Left, 0}}},
    };
    // Turns the expected alignment into the integer the model returns for TextAlignmentRole.
    // Vertical centring is part of each value, so a model that set only the horizontal part would
    // not match.
    auto qtAlign = [](Align a) {
        return (a == Align::Right    ? Qt::AlignRight | Qt::AlignVCenter
                : a == Align::Center ? Qt::AlignHCenter | Qt::AlignVCenter
                                     : Qt::AlignLeft | Qt::AlignVCenter)
            .toInt();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        test::Row row;
        for (const Column& col : c.columns)
            row.emplace_back(col.value);
        test::insertRows(viewer->connection(), std::string(c.insert), {row});
        // The four summary grids are fed by a named query through openGrid. The two bill grids
        // have no query name here; their models are opened directly with "001" as parameter, the
        // same value the row above carries in its last column, so the row is selected.
        if (*c.query)
            viewer->openGrid(c.query, std::string(c.select));
        else
            viewer->gridModel(c.grid)->open(std::string(c.select), {"001"});

        auto* grid = child<DataGrid>(c.grid);
        const auto* model = grid->model();
        // Both counts must hold before the loop, which reads row 0 and indexes the expected
        // columns by the model's column number.
        ASSERT_EQ(model->rowCount(), 1);
        ASSERT_EQ(model->columnCount(), static_cast<int>(c.columns.size()));
        for (int i = 0; i < model->columnCount(); ++i) {
            const Column& col = c.columns[static_cast<std::size_t>(i)];
            SCOPED_TRACE(col.title);
            const QString upper = grid->titles()->upperText(i);
            const QString lower = grid->titles()->lowerText(i);
            // A one-level title has only the lower text; a two-level one is joined with a bar, as
            // in "计 算 公 式" against "专 业 工 程|类别".
            EXPECT_EQ(upper.isEmpty() ? lower : upper + u'|' + lower, q(col.title));
            EXPECT_EQ(model->data(model->index(0, i)).toString(), q(col.value));
            EXPECT_EQ(model->data(model->index(0, i), Qt::TextAlignmentRole).toInt(), qtAlign(col.align));
            EXPECT_EQ(grid->isColumnHidden(i), col.width == 0);
            // The header keeps a column no narrower than its minimum section size (wider than the
            // 20 to 36 pixels a few narrow columns ask for).
            if (col.width) {
                EXPECT_EQ(grid->columnWidth(i), std::max(col.width, grid->horizontalHeader()->minimumSectionSize()));
            }
        }
    }
}

TEST_F(ViewerTest, OpenGridFeedsTheGridOfTheQuerysSuffix) {
    const std::pair<const char*, const char*> cases[] = {
        {"ado_qdhz", "DBG_qdhz"}, {"ado_fbfxhj", "DBG_fbfxhj"}, {"ado_cshj", "DBG_cshj"}, {"ado_glj", "DBG_glj"}};
    // Only this table gets a row, so the count and the cell checked after the loop show that its
    // query ran on the right table.
    test::insertRows(viewer->connection(), std::string(analysis::sql::kInsertCshj),
                     {{"1", "01", "建筑", "综合楼", "9.00"}});
    for (const auto& [query, grid] : cases) {
        // Skipping the four characters of "ado_" leaves the suffix shared by the query, the table
        // and the grid: "ado_glj" gives "t_glj".
        const std::string sql = "select * from t_" + std::string(query + 4);
        viewer->openGrid(query, sql);
        EXPECT_EQ(viewer->gridModel(grid)->sql(), sql);
        // The grid has to show the very model that gridModel returns, not one of its own.
        EXPECT_EQ(child<DataGrid>(grid)->model(), viewer->gridModel(grid));
    }
    EXPECT_EQ(viewer->gridModel("DBG_cshj")->rowCount(), 1);
    EXPECT_EQ(viewer->gridModel("DBG_cshj")->cellText(0, 4), q("9.00"));
    // A query whose suffix belongs to no grid is refused.
    EXPECT_THROW(viewer->openGrid("ado_report", "select * from rp1"), std::invalid_argument);
}

TEST_F(ViewerTest, ClosingReleasesTheWorkingCopyAndBlocksAutoOpen) {
    const fs::path copy = platform.programDir() / "ProjectDetail.kld";
    // Stands in for the lock file the database engine keeps beside an open copy; closing has to
    // remove it together with the copy.
    test::writeFile(platform.programDir() / "ProjectDetail.ldb", "lock");
    // An open query makes the check stricter: closing must also let go of the grid's rows, which
    // is why the model is expected to be empty afterwards.
    viewer->openGrid("ado_qdhz", std::string(analysis::sql::kSelectQdhz));
    viewer->show();
    ASSERT_TRUE(fs::exists(copy));
    viewer->close();
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(platform.programDir() / "ProjectDetail.ldb"));
    EXPECT_FALSE(viewer->connection().isOpen());
    EXPECT_TRUE(viewer->released());
    // Exactly one call is expected for the one close.
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(viewer->gridModel("DBG_qdhz")->rowCount(), 0);

    // Releasing again, as the driver does after an early stop, changes nothing.
    test::writeFile(copy, "another analysis");
    // The same path may by now hold the copy of another analysis, so a second release must not
    // delete by name again. The file still being there proves it does nothing.
    viewer->release();
    EXPECT_TRUE(fs::exists(copy));
}

TEST_F(ViewerTest, TheFileLabelSelectsTheFileInTheFileManager) {
    const fs::path file = m.dir / "招标" / "工程A.bsx";
    fs::create_directories(file.parent_path());
    test::writeFile(file, "<Heading/>");
    struct Case {
        std::string path;
        bool started;
    };
    // The second path is never created and the third is empty; a click on either must start
    // nothing.
    const Case cases[] = {{file.string(), true}, {(m.dir / "moved.bsx").string(), false}, {"", false}};
    for (const Case& c : cases) {
        platform.starts.clear();
        // The click takes its path from the label, so setting the text is all the preparation it
        // needs.
        viewer->setLabel("RzL_filename", c.path);
        QTest::mouseClick(child<CaptionLabel>("RzL_filename"), Qt::LeftButton);
        ASSERT_EQ(platform.starts.size(), c.started ? 1u : 0u) << c.path;
        // Nothing was started in these cases, so there is no first entry to look at.
        if (!c.started) continue;
        const auto& r = platform.starts[0];
        EXPECT_EQ(r.verb, "open");
        EXPECT_EQ(r.file, "Explorer.exe");
        // Switches and path form one argument joined by commas, and the path is passed on
        // unquoted, Chinese characters included.
        EXPECT_EQ(r.arguments, std::vector<std::string>{"/n,/select," + c.path});
        EXPECT_EQ(r.show, platform::ShowWindow::Normal);
    }
}

TEST_F(ViewerTest, ToolbarButtonsCallTheirWindows) {
    child<QToolButton>("RzTB_rpt")->click();
    EXPECT_EQ(reports, 1);
    // Checked between the two clicks so that swapped callbacks cannot pass.
    EXPECT_EQ(standards, 0);
    child<QToolButton>("RzTB_ref")->click();
    EXPECT_EQ(standards, 1);
}

TEST_F(ViewerTest, TheTextPageShowsTheLinesReadOnly) {
    viewer->appendTextLine(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    viewer->appendTextLine("<Heading 计价软件版本=\"V2020\">");
    viewer->appendTextLine("</Heading>");
    // Lines are appended one by one and looked at only after this call, here and after the long
    // run below.
    viewer->flushText();
    auto* memo = child<QsciScintilla>("RzMemo1");
    EXPECT_EQ(memo->lines(), 3);
    EXPECT_EQ(memo->text(1), q("<Heading 计价软件版本=\"V2020\">\n"));
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->lexer()->font(0).pointSize(), 15);

    for (int i = 0; i < 300000; ++i)
        viewer->appendTextLine("<row c1=\"" + std::to_string(i) + "\"/>");
    viewer->flushText();
    // The three lines from before stay: 3 + 300000 = 300003, and the last index, 300002, holds the
    // row numbered 299999.
    EXPECT_EQ(memo->lines(), 300003);
    EXPECT_EQ(memo->text(300002), q("<row c1=\"299999\"/>"));
}

TEST_F(ViewerTest, LockIndicatorsFollowTheKeysTheWindowSees) {
    viewer->show();
    struct Case {
        int key;
        const char* indicator;
    };
    for (const Case& c : {Case{Qt::Key_NumLock, "RzKeyStatus1"}, Case{Qt::Key_CapsLock, "RzKeyStatus2"},
                          Case{Qt::Key_Insert, "RzKeyStatus3"}}) {
        auto* indicator = child<KeyIndicator>(c.indicator);
        // The starting state is read, not assumed, as it may differ between machines. One press
        // must flip it and a second must bring it back.
        const bool before = indicator->isOn();
        sendKey(c.key);
        EXPECT_EQ(indicator->isOn(), !before) << c.indicator;
        sendKey(c.key);
        EXPECT_EQ(indicator->isOn(), before) << c.indicator;
    }
}

TEST_F(ViewerTest, LockIndicatorsShowTheKeyboardLightsWhereTheSystemHasThem) {
    // Lays out a caps lock light the way Linux lists LEDs, a folder per light with a brightness
    // file in it, under the root that create passes to the viewer.
    fs::create_directories(leds / "input3::capslock");
    test::writeFile(leds / "input3::capslock" / "brightness", "1\n");
    // The fixture's viewer was made while the LED folder was still empty, so a new one is needed.
    // The old one goes first because create writes a working copy in the program folder again.
    viewer.reset();
    viewer = create();
    viewer->show();
    auto* caps = child<KeyIndicator>("RzKeyStatus2");
    EXPECT_TRUE(caps->isOn());
    sendKey(Qt::Key_CapsLock); // the light, not the key, decides
    EXPECT_TRUE(caps->isOn());
}
