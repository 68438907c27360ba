// The viewer's grid tools (search, sorting, copying), its 复核 page and its spreadsheet export.
#include "analysis/detail_statements.h"
#include "analysis/ui/analysis_viewer.h"
#include "analysis/ui/caption_label.h"
#include "analysis/ui/data_grid.h"
#include "analysis/ui/lazy_query_model.h"
#include "analysis/ui/side_tabs.h"
#include "analysis/ui/viewer_widgets.h"
#include "bsx/document.h"
#include "review/ui/review_page.h"
#include "support/child_programs.h"
#include "support/qt_text.h"
#include "support/test_services.h"
#include "viewer_fixture.h"
#include "widgets/grid_tools.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <future>

namespace fs = std::filesystem;
using namespace qhkj;
using analysis::ui::AnalysisViewer;
using analysis::ui::DataGrid;
using analysis::ui::ViewerOptions;
using review::Finding;

namespace {

using qhkj::test::q;
// Overload for std::string next to the q named by the using declaration above; fromStdString reads
// the bytes as UTF-8.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

using Check = std::function<std::vector<Finding>(const bsx::Document&)>;

// Each test calls create first, fills tables through the viewer's connection, opens the grids or
// hands over a document, and then acts on the widgets as a user would. The viewer is declared last
// so that it is destroyed first, while the platform and the prompts it was given by reference
// still exist.
struct ReviewViewerTest : ::testing::Test {
    test::AppMachine m;
    test::RecordingPlatform platform{m.settings};
    test::TempDir leds;
    std::unique_ptr<AnalysisViewer> viewer;

    ReviewViewerTest() { platform.startNothing = true; }

    // The LED root is an empty temporary directory, so the keyboard of the machine running the
    // tests has no influence. The connection must be open before a test inserts rows or opens a
    // grid, which is why the empty working copy is written and opened here.
    void create(Check check = {}) {
        ViewerOptions options;
        options.ledRoot = leds.path();
        options.contentCheck = std::move(check);
        viewer =
            std::make_unique<AnalysisViewer>(core::Services{platform, core::embeddedPayloads(), m.prompts}, options);
        const fs::path copy = test::writeEmptyWorkingCopy(platform.programDir());
        viewer->connection().open(analysis::BuildConnectionString(copy));
    }

    // The document is shared and const because the review runs on it in another thread and may
    // outlast both the viewer and the caller.
    static std::shared_ptr<const bsx::Document> sample(const fs::path& file = QHKJ_SAMPLE_BSX) {
        return std::make_shared<const bsx::Document>(bsx::Document::open(file));
    }

    // findChild returns null unless a descendant has both this object name and this type; the
    // expectation then prints the name that was looked for.
    template <class T> T* child(const char* name) {
        auto* w = viewer->findChild<T*>(q(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    DataGrid* grid(const char* name) { return child<DataGrid>(name); }
    QString cell(QAbstractItemView* view, int row, int column) {
        return view->model()->index(row, column).data().toString();
    }
    // Reads through the model, so the texts come in the order currently shown, after any sorting.
    // It visits every row and is meant for small tables.
    std::vector<QString> columnTexts(QAbstractItemView* view, int column) {
        std::vector<QString> texts;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            texts.push_back(cell(view, r, column));
        return texts;
    }
    // sendEvent delivers straight to the widget and returns after it has been handled, so results
    // can be checked on the next line without running the event loop.
    static void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &event);
    }
    // The click goes to the header's viewport, which receives the mouse events, at the middle of
    // the section, away from the edges where a drag would resize the column.
    // sectionViewportPosition takes horizontal scrolling into account.
    static void clickTitle(QTableView* view, int column) {
        QHeaderView* header = view->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Price rows: (序号, 编号, 基期单价) in file order.
    void priceRows(const std::vector<std::array<const char*, 3>>& rows) {
        // The name is built from the code, so a search for a code matches both the code and the
        // name column. The grid is opened after the insert so that its query finds the rows.
        std::vector<test::Row> r;
        for (const auto& [number, code, price] : rows)
            r.push_back({number, "土建", "材料", code, std::string("名称") + code, "t", price, "1.00"});
        test::insertRows(viewer->connection(), std::string(analysis::sql::kInsertGlj), r);
        viewer->openGrid("ado_glj", std::string(analysis::sql::kSelectGlj));
    }
    // qWaitFor keeps processing events while it polls, so a result that arrives through the event
    // loop can get through; a blocking wait would hold it up. The assertion gives up after ten
    // seconds.
    void waitForReview() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return viewer->reviewFinished(); }, 10000));
    }
};

} // namespace

// The matches for "AB" are rows 2 and 4 (Ab3 and ab5), each in columns 3 and 4, so there are four
// hits in reading order. Three steps forward reach row 4, column 3. Three steps back pass row 2,
// columns 4 and 3, and then wrap round to the last hit, row 4, column 4, without a message.
TEST_F(ReviewViewerTest, CtrlFFindsInAGridForwardAndBackIgnoringCaseUnlessAsked) {
    create();
    priceRows({{"1", "C1", "1"}, {"2", "X2", "1"}, {"3", "Ab3", "1"}, {"4", "C4", "1"}, {"5", "ab5", "1"}});
    viewer->show();
    QTest::mouseClick(child<QPushButton>("RzGroup6Items0"), Qt::LeftButton);
    DataGrid* glj = grid("DBG_glj");
    glj->setFocus();
    press(glj, Qt::Key_F, Qt::ControlModifier);
    auto* bar = glj->tools()->findBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->matchCase());
    bar->edit()->setText(q("AB"));
    auto* next = bar->findChild<QToolButton*>(QStringLiteral("RzB_findNext"));
    auto* previous = bar->findChild<QToolButton*>(QStringLiteral("RzB_findPrevious"));
    struct Step {
        QToolButton* button;
        int row;
        int column;
    };
    // 编号 is column 3 and 名称规格 (名称<编号>) column 4; the search runs row by row.
    for (const Step& s : {Step{next, 2, 3}, Step{next, 2, 4}, Step{next, 4, 3}, Step{previous, 2, 4},
                          Step{previous, 2, 3}, Step{previous, 4, 4}}) {
        s.button->click();
        EXPECT_EQ(glj->currentIndex().row(), s.row);
        EXPECT_EQ(glj->currentIndex().column(), s.column);
    }
    EXPECT_TRUE(m.prompts.messages().empty());

    // The search starts from the current cell, row 4, column 4. With case respected, ab5 no longer
    // matches, so the next hit lies beyond the end and is found by wrapping to row 2.
    bar->findChild<QCheckBox*>(QStringLiteral("RzCB_matchCase"))->setChecked(true);
    bar->edit()->setText(q("Ab"));
    next->click();
    EXPECT_EQ(glj->currentIndex().row(), 2) << "only Ab3 is written so";
    next->click();
    EXPECT_EQ(glj->currentIndex().row(), 2);
    EXPECT_EQ(glj->currentIndex().column(), 4);
    // Only ab5 resembles this text and it differs in case, so nothing is found: the message quotes
    // the text as typed and the current cell stays where it was.
    bar->edit()->setText(q("AB5"));
    next->click();
    ASSERT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"未找到“AB5”。"});
    EXPECT_EQ(glj->currentIndex().row(), 2);
}

TEST_F(ReviewViewerTest, CtrlFFindsInTheTextPage) {
    create();
    for (const char* line : {"<Heading>", "  <row c1=\"1\"/>", "  <ROW c1=\"2\"/>", "</Heading>"})
        viewer->appendTextLine(line);
    viewer->show();
    child<analysis::ui::SliderSwitch>("sSlider1")->click();
    auto* editor = child<QsciScintilla>("RzMemo1");
    editor->setFocus();
    press(editor, Qt::Key_F, Qt::ControlModifier);
    widgets::FindBar* bar = viewer->textFindBar();
    ASSERT_TRUE(bar->isVisible());
    bar->edit()->setText(q("row"));
    auto line = [&] {
        int l0 = 0, i0 = 0, l1 = 0, i1 = 0;
        editor->getSelection(&l0, &i0, &l1, &i1);
        return l0;
    };
    auto* next = bar->findChild<QToolButton*>(QStringLiteral("RzB_findNext"));
    auto* previous = bar->findChild<QToolButton*>(QStringLiteral("RzB_findPrevious"));
    next->click();
    EXPECT_EQ(line(), 1);
    next->click();
    EXPECT_EQ(line(), 2) << "case is ignored by default";
    previous->click();
    EXPECT_EQ(line(), 1);
    bar->edit()->setText(q("Missing"));
    // Return in the input field searches just as the button does.
    press(bar->edit(), Qt::Key_Return);
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"未找到“Missing”。"});
}

// Prices are compared as numbers: as text, "10.00" and "100" would both come before "9.5". The
// text "abc" is no number and follows all numbers in ascending order, so the reversed order puts
// it first.
TEST_F(ReviewViewerTest, ATitleClickSortsNumbersByValueAndASecondClickReverses) {
    create();
    priceRows({{"1", "B", "10.00"}, {"2", "A", "9.5"}, {"3", "C", "abc"}, {"4", "D", "100"}, {"5", "E", "-2"}});
    viewer->show();
    QTest::mouseClick(child<QPushButton>("RzGroup6Items0"), Qt::LeftButton);
    DataGrid* glj = grid("DBG_glj");
    clickTitle(glj, 6); // 基期单价
    EXPECT_EQ(columnTexts(glj, 6), (std::vector<QString>{q("-2"), q("9.5"), q("10.00"), q("100"), q("abc")}));
    EXPECT_EQ(glj->horizontalHeader()->sortIndicatorSection(), 6);
    clickTitle(glj, 6);
    EXPECT_EQ(columnTexts(glj, 6), (std::vector<QString>{q("abc"), q("100"), q("10.00"), q("9.5"), q("-2")}));
    EXPECT_EQ(glj->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // The last sort was descending, yet a first click on another column starts ascending again.
    clickTitle(glj, 3); // 编号, text
    EXPECT_EQ(columnTexts(glj, 3), (std::vector<QString>{q("A"), q("B"), q("C"), q("D"), q("E")}));
}

// Guards the lazy loading: the order has to come from the query, because sorting in the model
// would need all 100000 rows in memory.
TEST_F(ReviewViewerTest, SortingALargeTableReadsOnlyTheRowsInView) {
    create();
    constexpr int kRows = 100000;
    test::insertPriceList(viewer->connection(), kRows); // 序号 from kRows down to 1
    viewer->openGrid("ado_glj", std::string(analysis::sql::kSelectGlj));
    viewer->show();
    QTest::mouseClick(child<QPushButton>("RzGroup6Items0"), Qt::LeftButton);
    DataGrid* glj = grid("DBG_glj");
    clickTitle(glj, 0);
    clickTitle(glj, 0); // descending: as text "99999" would come first
    // Grabbing renders the grid at once, so the rows in view are requested before the fetched rows
    // are counted.
    glj->grab();
    const auto* model = viewer->gridModel("DBG_glj");
    EXPECT_EQ(cell(glj, 0, 0), QString::number(kRows));
    EXPECT_EQ(cell(glj, 1, 0), QString::number(kRows - 1));
    // The row count has to be the full number although few rows were read, since the scroll bar
    // depends on it. The limit of four pages leaves room for the pages around the view but not for
    // a full read.
    EXPECT_EQ(model->rowCount(), kRows);
    EXPECT_LE(model->fetchedRows(), 4u * analysis::ui::LazyQueryModel::kPageRows);
}

// The tab inside "土建\t工程" must become a blank, or the pasted row would gain a column. The empty
// formula in the third row still keeps its place, which gives two tabs in a row.
TEST_F(ReviewViewerTest, CtrlCCopiesTheSelectedRowsUnderTheirCaptions) {
    create();
    test::insertRows(viewer->connection(), std::string(analysis::sql::kInsertQdhz),
                     {{"1", "01", "建筑", "土建\t工程", "a+b", "100.00"},
                      {"2", "02", "安装", "安装工程", "c", "20.5"},
                      {"3", "03", "市政", "道路", "", "7"}});
    viewer->openGrid("ado_qdhz", std::string(analysis::sql::kSelectQdhz));
    viewer->show();
    QTest::mouseClick(child<QPushButton>("RzGroup2Items0"), Qt::LeftButton);
    DataGrid* qdhz = grid("DBG_qdhz");
    // Rows 0 and 2 are selected with a gap, so the copy must leave out row 1. The second call adds
    // to the selection because its flags contain Select without Clear.
    qdhz->selectionModel()->clearSelection();
    qdhz->selectRow(0);
    qdhz->selectionModel()->select(qdhz->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Emptied first so that text left from earlier cannot make the comparison succeed.
    QApplication::clipboard()->clear();
    press(qdhz, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), q("行次\t专业工程编号\t专业工程类别\t专业工程名称\t计算公式\t金额\n"
                                                   "1\t01\t建筑\t土建 工程\ta+b\t100.00\n"
                                                   "3\t03\t市政\t道路\t\t7\n"));

    // The context menu copies the same way and offers the export.
    QApplication::clipboard()->clear();
    // The positions in this menu matter: the export test triggers the second entry by its index.
    QMenu* menu = qdhz->tools()->contextMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), q("复制"));
    EXPECT_EQ(menu->actions()[1]->text(), q("导出Excel"));
    menu->actions()[0]->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(q("行次\t")));
}

// Both cases use a check without findings, so the rows of the review page are the structure
// problems alone and their number must equal the input's.
TEST_F(ReviewViewerTest, TheStatusBarTellsOfStructureProblemsOnlyWhenThereWere) {
    struct Case {
        std::vector<std::string> problems;
        const char* line; // nullptr: no line
    };
    const Case cases[] = {
        {{}, nullptr},
        {{"1. 第3行：缺少节点 data", "2. 第9行：多余的属性 x"}, "结构检查发现2个问题，已继续解析"},
    };
    for (const Case& c : cases) {
        create([](const bsx::Document&) { return std::vector<Finding>{}; });
        viewer->setReview(sample(), c.problems);
        viewer->show();
        auto* note = child<analysis::ui::CaptionLabel>("RzStatusPane2");
        // isVisible is true only when the window itself is shown as well, so show has to come
        // before this check.
        EXPECT_EQ(note->isVisible(), c.line != nullptr);
        if (c.line) {
            EXPECT_EQ(note->caption(), q(c.line));
        }
        waitForReview();
        // The problems head the 复核 page.
        QTableView* review = viewer->reviewPage()->grid();
        ASSERT_EQ(review->model()->rowCount(), static_cast<int>(c.problems.size()));
        for (int i = 0; i < static_cast<int>(c.problems.size()); ++i) {
            EXPECT_EQ(cell(review, i, 0), q("结构"));
            EXPECT_EQ(cell(review, i, 2), q(c.problems[static_cast<std::size_t>(i)]));
        }
        // Destroys this viewer before the next round. Otherwise create would build the new one
        // while the old one still lived on the same platform and prompts, as the assignment frees
        // the old object last.
        viewer.reset();
    }
}

// Follows each planted finding from its row on the review page to the cell it names: the group
// page, the specialty tab, the grid, the row and the column. It then repeats this with the price
// list sorted and with the findings themselves sorted.
TEST_F(ReviewViewerTest, TheReviewPageListsFindingsAndADoubleClickShowsTheirCell) {
    const std::vector<Finding> planted = {
        {"K15", 2, "02", "分部分项工程项目清单计价表", 2, "c8", "合价与工程量×单价不符"},
        {"K12", std::nullopt, "", "计价工料机价格表", 3, "c7", "基期单价“x”不是数"},
        {"K01", 1, "01", "专业工程", std::nullopt, "利润率", "利润率为空"},
    };
    // The check refers to the local list from another thread, so the list must live until the
    // check is done; waitForReview below ensures that.
    create([&](const bsx::Document&) { return planted; });
    // The last column of both tables holds the zero-based specialty index that ties a row to its
    // tab. Item names combine that index with the item number, so 项目12 is item 2 of the second
    // specialty.
    for (int k = 0; k < 2; ++k) {
        const std::string index = std::to_string(k);
        viewer->addSpecialtyTab(" 专业工程:" + std::to_string(k + 1));
        test::insertRows(viewer->connection(), std::string(analysis::sql::kInsertXx1),
                         {{"0" + std::to_string(k + 1), "建筑工程", "建筑", "名", "3", "3", "1", "1", "1", "1", "1",
                           "1", "1", "1", "1", index}});
        std::vector<test::Row> bill;
        for (int i = 1; i <= 3; ++i)
            bill.push_back(
                {std::to_string(i), "0101", "", "项目" + index + std::to_string(i), "m3", "1", "2", "2", index});
        test::insertRows(viewer->connection(), std::string(analysis::sql::kInsertXx2), bill);
    }
    priceRows({{"3", "P1", "1"}, {"1", "P2", "1"}, {"2", "P3", "x"}});
    viewer->setReview(sample(), {"1. 第2行：结构问题"});
    viewer->show();
    waitForReview();

    auto* groupItem = child<QPushButton>("RzGroup7Items0");
    EXPECT_EQ(groupItem->text(), q("复核结果"));
    QTest::mouseClick(groupItem, Qt::LeftButton);
    review::ui::ReviewPage* page = viewer->reviewPage();
    EXPECT_EQ(child<QStackedWidget>("RzPC_xx")->currentWidget(), page);
    QTableView* findings = page->grid();
    // One structure problem in row 0 plus three findings in rows 1 to 3. The state text counts the
    // two kinds separately.
    ASSERT_EQ(findings->model()->rowCount(), 4);
    EXPECT_EQ(cell(findings, 1, 0), q("K15"));
    EXPECT_EQ(cell(findings, 1, 1), q(review::whereText(planted[0])));
    EXPECT_EQ(cell(findings, 1, 2), q("合价与工程量×单价不符"));
    EXPECT_EQ(page->stateText(), q("复核完毕，发现3条问题。结构检查另有1个问题。"));

    // Filtering by rule.
    QComboBox* rules = page->ruleFilter();
    rules->setCurrentIndex(rules->findText(q("K12")));
    ASSERT_EQ(findings->model()->rowCount(), 1);
    EXPECT_EQ(cell(findings, 0, 0), q("K12"));
    // The first entry of the filter stands for all rules and brings back the structure problem
    // too.
    rules->setCurrentIndex(0);
    EXPECT_EQ(findings->model()->rowCount(), 4);

    auto doubleClick = [&](int row) {
        // As a mouse does it: a click, then the double click on the same cell.
        const QRect r = findings->visualRect(findings->model()->index(row, 2));
        QTest::mouseClick(findings->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QTest::mouseDClick(findings->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    };
    struct Case {
        int findingRow;
        int group;
        const char* grid;
        int row;
        int column;
    };
    // The price list shows 序号 order: its third row in the file (序号 2) is the grid's second.
    const Case cases[] = {
        {1, 5, "DBG_xx2", 1, 7},
        {2, 6, "DBG_glj", 1, 6},
    };
    auto* pages = child<QStackedWidget>("RzPC_xx");
    for (const Case& c : cases) {
        // Every round goes back to the review page, because the previous double click has switched
        // to another group and hidden the findings.
        QTest::mouseClick(groupItem, Qt::LeftButton);
        doubleClick(c.findingRow);
        // Groups count from 1 and the stacked pages from 0, so group 5 is page 4.
        EXPECT_EQ(pages->currentIndex(), c.group - 1) << c.grid;
        DataGrid* g = grid(c.grid);
        EXPECT_TRUE(g->isVisible()) << c.grid;
        EXPECT_EQ(g->currentIndex().row(), c.row) << c.grid;
        EXPECT_EQ(g->currentIndex().column(), c.column) << c.grid;
        EXPECT_TRUE(g->selectionModel()->isRowSelected(c.row, {})) << c.grid;
        EXPECT_EQ(g->tools()->markedCell(), std::make_pair(c.row, c.column)) << c.grid;
    }
    EXPECT_EQ(child<QTabWidget>("RzPC_zy")->currentIndex(), 1) << "the finding is in the second specialty";
    // Proves that the rows belong to the second specialty: in the first one, the same position
    // holds 项目02.
    EXPECT_EQ(cell(grid("DBG_xx2"), 1, 3), q("项目12"));

    // Sorted by another column, the grid still finds the row the finding names.
    DataGrid* glj = grid("DBG_glj");
    clickTitle(glj, 3);
    clickTitle(glj, 3); // 编号 descending: P3, P2, P1
    // The finding names the third row of the file, which is P3. It was in grid row 1 before and is
    // in row 0 now, so the target has to be looked up by the row's identity and not by a
    // remembered position.
    QTest::mouseClick(groupItem, Qt::LeftButton);
    doubleClick(2);
    EXPECT_EQ(glj->currentIndex().row(), 0);
    EXPECT_EQ(cell(glj, 0, 3), q("P3"));

    // A specialty's own attributes show its details.
    QTest::mouseClick(groupItem, Qt::LeftButton);
    // The K01 finding has a specialty and a field but no row, so it opens the detail page of the
    // first specialty. The tab still stood on the second one, which makes the change visible.
    doubleClick(3);
    EXPECT_EQ(child<QTabWidget>("RzPC_zy")->currentIndex(), 0);
    EXPECT_EQ(child<analysis::ui::SideTabs>("RzPC_xq")->currentIndex(), 0);

    // The findings sort by a title click too; a double click still finds the finding of its row.
    QTest::mouseClick(groupItem, Qt::LeftButton);
    clickTitle(findings, 0);
    // Letters and digits sort before Chinese characters, so 结构 comes last when ascending.
    EXPECT_EQ(columnTexts(findings, 0), (std::vector<QString>{q("K01"), q("K12"), q("K15"), q("结构")}));
    clickTitle(findings, 0);
    EXPECT_EQ(columnTexts(findings, 0), (std::vector<QString>{q("结构"), q("K15"), q("K12"), q("K01")}));
    doubleClick(1);
    EXPECT_EQ(pages->currentIndex(), 4);
    EXPECT_EQ(grid("DBG_xx2")->currentIndex().row(), 1);
}

// The check is held on a promise while the window is closed, which makes the order certain without
// relying on timing. If closing waited for the check, the test would hang, because the release
// comes only afterwards.
TEST_F(ReviewViewerTest, ClosingTheViewerDuringTheCheckNeitherWaitsNorCrashes) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    std::atomic<bool> startedOnce = false;
    // The future is captured by value so that the check has its own handle while it waits. The
    // exchange lets only the first call set the started promise, since setting it twice throws.
    create([&, released](const bsx::Document& d) {
        if (!startedOnce.exchange(true)) started.set_value();
        released.wait();
        EXPECT_EQ(d.documentElement().name(), "Heading") << "the document outlives the window";
        return std::vector<Finding>{{"K01", std::nullopt, "", "Heading", std::nullopt, "招标编号", "x"}};
    });
    std::shared_ptr<const bsx::Document> document = sample();
    // The weak pointer observes the document without keeping it alive. Moving the shared pointer
    // into setReview leaves the test without a share, so expired tells exactly when the viewer and
    // the check have let go.
    const std::weak_ptr<const bsx::Document> watch = document;
    viewer->setReview(std::move(document), {});
    viewer->show();
    auto startedFuture = started.get_future();
    // Polls with a zero timeout inside qWaitFor, so events go on being processed until the check
    // has really begun.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return startedFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    EXPECT_FALSE(viewer->reviewFinished());
    EXPECT_FALSE(watch.expired());
    viewer->close();
    viewer.reset(); // returns while the check still waits
    EXPECT_FALSE(watch.expired()) << "the check still holds the document";
    release.set_value();
    // The thread ends on its own, dropping the document; nothing is delivered to the closed window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.expired(); }, 10000));
    // Runs the event loop a little longer so that a result still queued for the destroyed window
    // would show up within this test.
    QTest::qWait(20);
}

// The source is copied under a Chinese name into a folder of its own because the suggested file
// name and starting folder are derived from the label set below: 样例.bsx leads to 样例.xlsx in the
// same folder.
TEST_F(ReviewViewerTest, TheExcelButtonWritesTheWorkbookWithTheFindings) {
    create([](const bsx::Document&) {
        return std::vector<Finding>{{"K03", std::nullopt, "", "工程量清单总价汇总表", std::nullopt, "计税方法", "x"}};
    });
    test::TempDir folder;
    const fs::path source = folder / "样例.bsx";
    fs::copy_file(QHKJ_SAMPLE_BSX, source);
    viewer->setLabel("RzL_filename", source.string());
    viewer->setReview(sample(source), {});
    viewer->show();
    waitForReview();

    auto* button = child<QToolButton>("RzTB_xlsx");
    EXPECT_EQ(button->text(), q("导出Excel"));
    const fs::path target = folder / "out.xlsx";
    // The answer has to be prepared before the click, since the file dialog is asked for while the
    // click is being handled.
    m.prompts.answerFile(target);
    button->click();
    ASSERT_EQ(m.prompts.dialogs().size(), 1u);
    const auto& dialog = m.prompts.dialogs()[0];
    EXPECT_TRUE(dialog.save);
    EXPECT_EQ(dialog.options.fileName, "样例.xlsx");
    EXPECT_EQ(dialog.options.initialDir, folder.path());
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"已导出Excel文件：" + target.string()});

    // An xlsx file is a ZIP archive: "-l" lists its entries and "-p" prints one to standard
    // output. xl/workbook.xml holds the sheet names, so the findings sheet can be recognised there
    // without reading its cells.
    const test::ProgramRun list = test::runProgram(QHKJ_UNZIP, {"-l", target.string()}, folder.path());
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("xl/worksheets/sheet1.xml"), std::string::npos);
    const test::ProgramRun workbook =
        test::runProgram(QHKJ_UNZIP, {"-p", target.string(), "xl/workbook.xml"}, folder.path());
    EXPECT_NE(workbook.out.find("复核结果"), std::string::npos) << "the finished check's findings go with it";

    // A folder that does not exist: the error in Chinese, no file.
    m.prompts.clear();
    const fs::path nowhere = folder / "无此目录" / "out.xlsx";
    m.prompts.answerFile(nowhere);
    // This time the export starts from a grid's context menu, so both ways into it are covered.
    // The prompts were cleared before, so the one message counted next comes from this attempt.
    grid("DBG_glj")->tools()->contextMenu()->actions()[1]->trigger();
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // reason after it open.
    EXPECT_EQ(m.prompts.messages()[0].text.rfind("导出Excel失败：", 0), 0u) << m.prompts.messages()[0].text;
    EXPECT_EQ(m.prompts.messages()[0].icon, platform::MsgIcon::Error);
    EXPECT_FALSE(fs::exists(nowhere));
}
