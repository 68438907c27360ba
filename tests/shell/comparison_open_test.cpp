// 多文件比对 on the inquiry file panel: the comparison window with the real comparison, and a double
// click on a deviation that opens the bidder's file in the viewer at the row.
#include "analysis/ui/data_grid.h"
#include "review/ui/comparison_window.h"
#include "shell/main_window.h"
#include "support/bsx_generator.h"
#include "support/qt_text.h"
#include "support/ui_fixture.h"

#include <QAbstractItemModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;
using test::q;

namespace {

// Writes a generated inquiry file of 12 rows. The planted fault sets the project total's file type
// attribute to the given type, which tells a control price from a bid. The price seed is the other
// difference, so the files made with seeds 0 and 11 have the same number of rows but different
// prices.
void writeFile(const fs::path& file, const char* type, std::uint64_t priceSeed) {
    bsx::gen::GeneratorOptions options;
    options.rows = 12;
    options.priceSeed = priceSeed;
    options.faults.push_back({.kind = bsx::gen::FaultKind::SetTableAttribute,
                              .table = bsx::TableKind::ProjectTotal,
                              .attribute = "询标文件类型",
                              .value = type});
    bsx::gen::writeInquiryFile(file, options);
}

TEST(ComparisonOpenTest, TheButtonOpensTheWindowAndADeviationOpensTheViewerAtItsRow) {
    test::MainWindowMachine m;
    auto w = m.mainWindow();
    w->show();
    w->showInquiryFilePanel();
    const fs::path folder = m.dir / "比对";
    fs::create_directories(folder);
    writeFile(folder / "1控制价.bsx", "招标控制价", 0);
    writeFile(folder / "2投标.bsx", "投标报价", 11);

    auto* open = w->findChild<QPushButton*>(q("RzB_compare"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), q("多文件比对"));
    QTest::mouseClick(open, Qt::LeftButton);
    auto* window = w->findChild<review::ui::ComparisonWindow*>(q("F_compare"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // A second click shows the same window again.
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(w->findChildren<review::ui::ComparisonWindow*>().size(), 1);

    // The answer is queued first because addFolder asks for the folder through the prompts.
    m.prompts.answerFile(folder);
    window->addFolder();
    EXPECT_EQ(window->controlIndex(), std::optional<std::size_t>(0));
    // The spy must be connected before run() so that it sees the signal, which is then awaited for
    // up to 20 seconds.
    QSignalSpy finished(window, &review::ui::ComparisonWindow::finished);
    window->run();
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_TRUE(window->result().has_value()) << window->stateText().toStdString();

    QTableView* deviations = window->deviationsView();
    int row = -1;
    // Ends at the first U4 row, since row is no longer negative after a match.
    for (int r = 0; r < deviations->model()->rowCount() && row < 0; ++r)
        if (window->findingAt(deviations, r)->rule == "U4") row = r;
    ASSERT_GE(row, 0) << "the bidder's prices are planted away from the control's";
    // Copied by value, so the expected code does not depend on what the window holds later.
    const review::CompareFinding finding = *window->findingAt(deviations, row);

    test::ModalAnswerer answerer;
    QString shownCode;
    int shownColumn = -1;
    answerer.onViewer = [&](QDialog& viewer) {
        auto* grid = viewer.findChild<analysis::ui::DataGrid*>(q("DBG_xx2"));
        // A failed ASSERT here leaves just the lambda and the test goes on, but shownColumn is
        // then still -1 and the column check at the end fails as well.
        ASSERT_NE(grid, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->currentIndex().isValid(); }, 5000));
        const QModelIndex current = grid->currentIndex();
        shownCode = grid->model()->index(current.row(), 1).data().toString();
        shownColumn = current.column();
    };
    window->tabs()->setCurrentIndex(2);
    const QRect rect = deviations->visualRect(deviations->model()->index(row, 1));
    // A Qt item view reports a double click only on an index that was pressed before, so a plain
    // click goes first. Both go to the viewport because visualRect is given in its coordinates.
    QTest::mouseClick(deviations->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(deviations->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.viewersShown() == 1; }, 20000));
    EXPECT_EQ(*w->lastAnalysis(), analysis::AnalysisOutcome::ViewerShown);
    EXPECT_EQ(w->inquiryFileName(), QString());
    EXPECT_EQ(shownCode, QString::fromStdString(*finding.code));
    // Model columns count from 0, so index 6 is the seventh column.
    EXPECT_EQ(shownColumn, 6); // 单价, c7
    window->close();
    w->hide();
}

} // namespace
