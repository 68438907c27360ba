// The comparison window with the comparison injected: picking files, the proposed control, running and
// cancelling on the worker thread, the matrix, the lists and their filters, and the Excel export
// read back with unzip.
#include "bsx/catalogue.h"
#include "review/comparison_summary.h"
#include "review/ui/comparison_window.h"
#include "support/bsx_generator.h"
#include "support/child_programs.h"
#include "support/qt_text.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>

namespace fs = std::filesystem;
using namespace qhkj;
using review::CompareFinding;
using review::ComparisonResult;
using review::ui::ComparisonWindow;
using test::q;

namespace {

// Writes a small but complete inquiry file whose type is set through the generator's fault list.
// The type decides which file the window proposes as the control.
void writeBsx(const fs::path& file, const std::string& type) {
    bsx::gen::GeneratorOptions options;
    options.rows = 2;
    options.faults.push_back({.kind = bsx::gen::FaultKind::SetTableAttribute,
                              .table = bsx::TableKind::ProjectTotal,
                              .attribute = "询标文件类型",
                              .value = type});
    bsx::gen::writeInquiryFile(file, options);
}

// Sets the three fields that the findings here share. The others keep their defaults, so a test
// can tell a finding without a deviation from one that has it.
CompareFinding finding(std::string rule, std::vector<int> files, std::string message) {
    CompareFinding f;
    f.rule = std::move(rule);
    f.files = std::move(files);
    f.message = std::move(message);
    return f;
}

// For a finding about one row. In `files` the bidder comes first and the control second, an order
// that the bidder filter test reads back through files.front().
CompareFinding rowFinding(std::string rule, std::vector<int> files, std::string specialty, std::string code,
                          int occurrence, std::string message) {
    CompareFinding f = finding(std::move(rule), std::move(files), std::move(message));
    f.specialty = std::move(specialty);
    f.code = std::move(code);
    f.occurrence = occurrence;
    return f;
}

// Four files: 1 the control, 2 and 3 made on one machine, 3 and 4 with copied prices.
ComparisonResult plantedResult(const std::vector<fs::path>& paths) {
    // The first file becomes the control whichever index the window passed, so tests in which the
    // window's own control matters call setControlIndex(0) first. The findings name files 1 to 4,
    // so four paths are needed.
    ComparisonResult result;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        review::ComparedFile file;
        file.number = static_cast<int>(i) + 1;
        file.path = paths[i];
        file.role = i == 0 ? review::FileRole::Control : review::FileRole::Bidder;
        file.type = i == 0 ? "招标控制价" : "投标报价";
        file.unit = "单位" + std::to_string(i + 1);
        result.files.push_back(file);
    }
    CompareFinding cpu = finding("F1", {2, 3}, "运行机器CPUID号相同");
    cpu.value = "BFEBFBFF000906EA";
    CompareFinding prices = finding("P1", {3, 4}, "25行中23行单价相同");
    // A fraction, not a percentage: 23 of 25 rows is 0.92, which the matrix shows as 92.00%.
    prices.share = "0.9200";
    prices.rows = 25;
    // The figures fit together: 120.00 against 100.00 is 20.0 percent up, and 70.00 below is 30.0
    // percent down. The different signs give the sorting test something to order.
    CompareFinding up = rowFinding("U4", {2, 1}, "01", "010101001001", 1, "单价偏离控制价20.0%");
    up.bidder = "120.00";
    up.control = "100.00";
    up.deviation = "20.0";
    CompareFinding down = rowFinding("U4", {4, 1}, "01", "010101002001", 2, "单价偏离控制价-30.0%");
    down.bidder = "70.00";
    down.control = "100.00";
    down.deviation = "-30.0";
    // Six findings in all: F1, P1 and P3 are shared between bidders, and the two U4 and the U2 are
    // deviations from the control. The counts in the tests below rest on this split, and U2 has no
    // deviation value.
    result.findings = {cpu, prices, rowFinding("P3", {3, 4}, "01", "010101001001", 1, "同一行合价计算错误相同"),
                       up,  down,   rowFinding("U2", {3, 1}, "02", "010502001001", 1, "投标文件缺少控制价中的此项")};
    return result;
}

// Looks the button up by its object name, so the tests do not depend on its caption.
QPushButton* button(const ComparisonWindow& w, const char* name) {
    auto* b = w.findChild<QPushButton*>(QString::fromUtf8(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// What the injected comparison was asked.
struct Call {
    // Copies, because the comparison is handed references and the test looks at them after the run
    // has ended.
    std::vector<fs::path> files;
    std::optional<std::size_t> control;
    std::string band;
    std::string share;
};

class ComparisonWindowTest : public ::testing::Test {
protected:
    // One file lies outside the folder and three inside. The extension .BSX in capitals has to be
    // accepted when the folder is picked, and the .txt file has to be ignored.
    ComparisonWindowTest() {
        fs::create_directories(m_dir.path() / "文件夹");
        writeBsx(m_dir / "甲.bsx", "投标报价");
        writeBsx(m_dir.path() / "文件夹" / "乙.bsx", "投标报价");
        writeBsx(m_dir.path() / "文件夹" / "控制价.BSX", "招标控制价");
        writeBsx(m_dir.path() / "文件夹" / "丙.bsx", "投标报价");
        test::writeFile(m_dir.path() / "文件夹" / "说明.txt", "不是询标文件");
    }

    // Without an argument the window gets a comparison that records its call, reports progress
    // file by file and returns the planted result. A test that needs a run of its own length
    // passes its own function.
    std::unique_ptr<ComparisonWindow> window(review::ui::CompareFunction compare = {}) {
        if (!compare)
            compare = [this](const std::vector<fs::path>& files, std::optional<std::size_t> control,
                             const review::CompareOptions& options, const review::CompareProgress& progress) {
                // This runs on the worker thread, so a test should read m_calls after the run has
                // finished.
                m_calls.push_back(
                    {files, control, options.bandPercent.toString(), options.sameSharePercent.toString()});
                // A false answer from the progress function means cancelled, and the empty
                // optional passes that on to the window.
                for (int i = 1; i <= static_cast<int>(files.size()); ++i)
                    if (progress && !progress(i, static_cast<int>(files.size())))
                        return std::optional<ComparisonResult>();
                return std::optional(plantedResult(files));
            };
        // Shown at once, because isVisible() of a button is false while its window is hidden, and
        // the mouse clicks need laid-out widgets.
        auto w = std::make_unique<ComparisonWindow>(m_prompts, std::move(compare), review::peekInquiryType);
        w->show();
        return w;
    }

    // Picks 甲 and the folder: the folder's control file comes first, by name.
    void pickFiles(ComparisonWindow& w) {
        // The answers are queued before the click, since click() runs the handler directly and the
        // dialog is asked for before it returns.
        m_prompts.answerFiles({m_dir / "甲.bsx"});
        button(w, "RzB_compare_add")->click();
        m_prompts.answerFile(m_dir.path() / "文件夹");
        button(w, "RzB_compare_folder")->click();
    }

    // Runs and waits until the worker has handed back its result.
    static void runToEnd(ComparisonWindow& w) {
        // The spy exists before the click, so it cannot miss the signal. wait() turns the event
        // loop, which lets the window handle what the worker sends. The ASSERT leaves this helper
        // and not the calling test.
        QSignalSpy finished(&w, &ComparisonWindow::finished);
        button(w, "RzB_compare_run")->click();
        ASSERT_TRUE(finished.wait(10000));
    }

    // Counts the rows of the view's own model, which holds what is left after filtering, not the
    // whole list of findings.
    static int visibleRows(const QTableView* view) { return view->model()->rowCount(); }
    // A click on a column's title, as the user sorts.
    static void clickTitle(QTableView* view, int column) {
        // The middle of the section is clicked, as a press near its edge would resize the column
        // instead of sorting. The event goes to the viewport, where item views take their mouse
        // input.
        QHeaderView* header = view->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    test::TempDir m_dir;
    // Stands in for the dialogs and message boxes: it gives the queued answers and keeps what was
    // asked.
    test::ScriptedPrompts m_prompts;
    // Filled by the default comparison in window(); it stays empty in tests that pass their own.
    std::vector<Call> m_calls;
};

TEST_F(ComparisonWindowTest, PicksFilesAndFoldersAndProposesTheControlPriceFile) {
    auto w = window();
    pickFiles(*w);
    const std::vector<fs::path> expected{m_dir / "甲.bsx", m_dir.path() / "文件夹" / "丙.bsx",
                                         m_dir.path() / "文件夹" / "乙.bsx", m_dir.path() / "文件夹" / "控制价.BSX"};
    auto sorted = expected;
    // The file picked first stays first, and the folder's files follow by path. In the byte order
    // of UTF-8 that is 丙, 乙, 控制价, which puts the control at index 3.
    std::sort(sorted.begin() + 1, sorted.end());
    EXPECT_EQ(w->files(), sorted);
    ASSERT_EQ(m_prompts.dialogs().size(), 2u);
    EXPECT_TRUE(m_prompts.dialogs()[0].multiple);
    EXPECT_TRUE(m_prompts.dialogs()[1].folder);
    EXPECT_TRUE(m_prompts.allAnswered());

    // The position is looked up by path and used again below, both as the index of the control and
    // as its row in the table.
    const auto control = std::find(sorted.begin(), sorted.end(), m_dir.path() / "文件夹" / "控制价.BSX");
    ASSERT_EQ(w->controlIndex(), std::optional<std::size_t>(control - sorted.begin()));
    const int controlRow = static_cast<int>(control - sorted.begin());
    EXPECT_EQ(w->fileTable()->item(controlRow, 2)->text(), q("招标控制价"));
    EXPECT_EQ(w->fileTable()->item(0, 2)->text(), q("投标报价"));

    // Adding the same files again lists them once.
    m_prompts.answerFile(m_dir.path() / "文件夹");
    button(*w, "RzB_compare_folder")->click();
    EXPECT_EQ(w->files().size(), 4u);

    // A control the user set to none is not proposed again when more files come.
    w->setControlIndex(std::nullopt);
    // The new file is of the control type and would be a candidate for the proposal, so this shows
    // that the user's choice of none holds.
    writeBsx(m_dir / "另一控制价.bsx", "招标控制价");
    m_prompts.answerFiles({m_dir / "另一控制价.bsx"});
    button(*w, "RzB_compare_add")->click();
    EXPECT_EQ(w->files().size(), 5u);
    EXPECT_EQ(w->controlIndex(), std::nullopt);

    // Removing a file before the control moves the control's index with it.
    w->setControlIndex(control - sorted.begin());
    // Row 0 lies before the control at index 3. Its removal moves the file up, so the index must
    // become 2 to go on naming the same file.
    w->fileTable()->selectRow(0);
    button(*w, "RzB_compare_remove")->click();
    EXPECT_EQ(w->files().size(), 4u);
    EXPECT_EQ(w->controlIndex(), std::optional<std::size_t>(controlRow - 1));
}

TEST_F(ComparisonWindowTest, RunsWithTheChosenSettingsAndNeedsTwoFiles) {
    auto w = window();
    m_prompts.answerFiles({m_dir / "甲.bsx"});
    button(*w, "RzB_compare_add")->click();
    // The message box is answered in advance, as it opens within the click. With one file the run
    // must be refused before the comparison is called.
    m_prompts.answerMessage(platform::MsgResult::Ok);
    button(*w, "RzB_compare_run")->click();
    EXPECT_EQ(m_prompts.messageTexts(), std::vector<std::string>{"请至少选择两个询标文件。"});
    EXPECT_TRUE(m_calls.empty());

    m_prompts.answerFile(m_dir.path() / "文件夹");
    button(*w, "RzB_compare_folder")->click();
    EXPECT_EQ(w->bandBox()->value(), 15);
    EXPECT_EQ(w->shareBox()->value(), 80);
    // Both values differ from the defaults of 15 and 80 checked above, so the recorded call proves
    // that the boxes were read.
    w->bandBox()->setValue(10);
    w->shareBox()->setValue(90);
    runToEnd(*w);
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].files, w->files());
    EXPECT_EQ(m_calls[0].control, w->controlIndex());
    EXPECT_EQ(m_calls[0].band, "10");
    EXPECT_EQ(m_calls[0].share, "90");
    ASSERT_TRUE(w->result().has_value());
    // Four files were picked and the planted result holds six findings; the text takes its numbers
    // from there.
    EXPECT_EQ(w->stateText(), q("比对完成：比对了 4 个文件，发现 6 处。"));
    EXPECT_EQ(w->progressBar()->value(), w->progressBar()->maximum());
    EXPECT_TRUE(button(*w, "RzB_compare_excel")->isEnabled());
    EXPECT_FALSE(button(*w, "RzB_compare_cancel")->isEnabled());
}

TEST_F(ComparisonWindowTest, CancelStopsTheRunWhileTheWindowStaysLive) {
    // Atomic, because the worker writes both while the test thread reads them.
    std::atomic<int> steps = 0;
    std::atomic<bool> answeredFalse = false;
    auto w = window([&](const std::vector<fs::path>&, std::optional<std::size_t>, const review::CompareOptions&,
                        const review::CompareProgress& progress) -> std::optional<ComparisonResult> {
        // Goes on until told to stop; a run that is never cancelled ends with a result instead.
        for (int i = 0; i < 20000; ++i) {
            // With at least 1 ms a step, 20000 steps take 20 seconds or more, longer than the 10
            // seconds waited below. A run that ignores the cancel therefore fails the wait and
            // does not pass by ending on its own.
            ++steps;
            if (!progress(i % 4, 4)) {
                answeredFalse = true;
                return std::nullopt;
            }
            QThread::msleep(1);
        }
        return ComparisonResult{};
    });
    pickFiles(*w);
    QSignalSpy finished(w.get(), &ComparisonWindow::finished);
    button(*w, "RzB_compare_run")->click();
    // Checked straight after the click: the handler has to start the worker and return, not
    // compare within the click.
    EXPECT_TRUE(w->isRunning());
    EXPECT_FALSE(button(*w, "RzB_compare_run")->isEnabled());
    // The window handles events while the worker runs: the progress arrives.
    QTRY_VERIFY_WITH_TIMEOUT(w->stateText().startsWith(q("正在比对：已读取")), 5000);
    // Progress has been seen by now, so the worker is inside its loop and the cancel meets a run
    // that is under way.
    button(*w, "RzB_compare_cancel")->click();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(answeredFalse);
    EXPECT_LT(steps.load(), 20000);
    EXPECT_FALSE(w->isRunning());
    // A cancelled run leaves no result behind, which is also why the export button stays disabled.
    EXPECT_FALSE(w->result().has_value());
    EXPECT_EQ(w->stateText(), q("比对已取消。"));
    EXPECT_TRUE(button(*w, "RzB_compare_run")->isEnabled());
    EXPECT_FALSE(button(*w, "RzB_compare_excel")->isEnabled());
}

TEST_F(ComparisonWindowTest, ClosingOrDestroyingTheWindowDuringARunStopsTheWorker) {
    // Declared before the window and so destroyed after it. The worker writes to it through a
    // reference and must have ended by then.
    std::atomic<bool> stopped = false;
    auto w = window([&](const std::vector<fs::path>&, std::optional<std::size_t>, const review::CompareOptions&,
                        const review::CompareProgress& progress) -> std::optional<ComparisonResult> {
        for (int i = 0; i < 20000; ++i) {
            if (!progress(0, 4)) {
                stopped = true;
                return std::nullopt;
            }
            QThread::msleep(1);
        }
        // The same value as after a cancel, so `stopped` alone tells the two endings apart.
        return std::nullopt;
    });
    pickFiles(*w);
    QSignalSpy finished(w.get(), &ComparisonWindow::finished);
    button(*w, "RzB_compare_run")->click();
    // close() hides the window but does not destroy it, since the unique_ptr still owns it. The
    // end of the run is therefore still reported and can be waited for.
    w->close();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(w->stateText(), q("比对已取消。"));

    // Cleared for the second half, or the value from the first run would satisfy the last check.
    stopped = false;
    w->show();
    button(*w, "RzB_compare_run")->click();
    EXPECT_TRUE(w->isRunning());
    // No event loop turns between this and the next check, so the destructor itself has to stop
    // the worker and wait until it has returned.
    w.reset();
    EXPECT_TRUE(stopped);
}

TEST_F(ComparisonWindowTest, TheMatrixNamesAndColoursWhatEachPairShares) {
    auto w = window();
    pickFiles(*w);
    // Makes the window's control agree with the planted result, in which the first file is the
    // control.
    w->setControlIndex(0);
    runToEnd(*w);
    const QTableWidget* matrix = w->matrix();
    ASSERT_EQ(matrix->rowCount(), 4);
    ASSERT_EQ(matrix->columnCount(), 4);
    struct Cell {
        int a, b;
        const char* text;
        QColor colour;
    };
    const QColor fingerprint{239, 138, 128};
    const QColor prices{255, 206, 120};
    const QColor self{225, 225, 225};
    // 2×3 and 3×2 are both listed because the matrix is symmetric. For 3×4 the equal calculation
    // errors of P3 come before the equal prices of P1, although the result lists P1 first.
    const Cell cells[] = {
        {2, 3, "同一CPU号", fingerprint},
        {3, 2, "同一CPU号", fingerprint},
        {3, 4, "相同计算错误、单价雷同 92.00%", prices},
        {2, 4, "", QColor()},
        {1, 2, "", QColor()}, // a deviation from the control is no shared finding
        {3, 3, "", self},
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE(::testing::Message() << cell.a << "×" << cell.b);
        // File numbers start at 1, rows and columns at 0.
        const QTableWidgetItem* item = matrix->item(cell.a - 1, cell.b - 1);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), q(cell.text));
        // A brush that was never set still reports black as its colour, so NoBrush is turned into
        // the invalid QColor that the table uses for "no colour".
        EXPECT_EQ(item->background().style() == Qt::NoBrush ? QColor() : item->background().color(), cell.colour);
    }
    // Row 2 and column 3 are files 3 and 4. The tooltip has a line for each finding of the pair,
    // in the order of the cell's text.
    EXPECT_EQ(matrix->item(2, 3)->toolTip(), q("P3 同一行合价计算错误相同\nP1 25行中23行单价相同"));
    EXPECT_TRUE(matrix->verticalHeaderItem(0)->text().endsWith(q("（控制价）")));
}

TEST_F(ComparisonWindowTest, TheListsFilterByRuleAndByBidderAndSort) {
    auto w = window();
    pickFiles(*w);
    runToEnd(*w);
    QTableView* findings = w->findingsView();
    EXPECT_EQ(visibleRows(findings), 6);
    struct Filter {
        const char* rule;
        int rows;
    };
    // The four rules account for five of the six findings; P3 is the one not filtered for.
    for (const Filter& filter : {Filter{"U4", 2}, Filter{"P1", 1}, Filter{"F1", 1}, Filter{"U2", 1}}) {
        SCOPED_TRACE(filter.rule);
        // The entry is found by the rule stored as its data, so its wording and its place in the
        // list may change.
        w->ruleFilter()->setCurrentIndex(w->ruleFilter()->findData(q(filter.rule)));
        ASSERT_EQ(visibleRows(findings), filter.rows);
        for (int r = 0; r < filter.rows; ++r)
            EXPECT_EQ(w->findingAt(findings, r)->rule, filter.rule);
    }
    // The first entry stands for no filter, and all six findings come back.
    w->ruleFilter()->setCurrentIndex(0);
    EXPECT_EQ(visibleRows(findings), 6);

    // Deviations sort as numbers, not as text (-30.0 before 20.0), and a row without one first.
    QTableView* deviations = w->deviationsView();
    EXPECT_EQ(visibleRows(deviations), 3);
    // The list must be on the visible tab, since the next step clicks with the mouse on its
    // header.
    w->tabs()->setCurrentIndex(2);
    clickTitle(deviations, 8);
    // This is the U2 finding: an item missing from the bid has no price to compare. The first
    // click sorts upwards and the second one turns the order round.
    EXPECT_EQ(w->findingAt(deviations, 0)->deviation, std::nullopt);
    EXPECT_EQ(w->findingAt(deviations, 1)->deviation, "-30.0");
    EXPECT_EQ(w->findingAt(deviations, 2)->deviation, "20.0");
    clickTitle(deviations, 8);
    EXPECT_EQ(w->findingAt(deviations, 0)->deviation, "20.0");

    struct Bidder {
        int number;
        std::vector<std::string> rules;
    };
    for (const Bidder& bidder : {Bidder{2, {"U4"}}, Bidder{3, {"U2"}}, Bidder{4, {"U4"}}}) {
        SCOPED_TRACE(bidder.number);
        const int index = w->bidderFilter()->findData(bidder.number);
        // findData gives -1 for an unknown bidder, and setting that index would clear the
        // selection, so the test stops first.
        ASSERT_GE(index, 0);
        w->bidderFilter()->setCurrentIndex(index);
        ASSERT_EQ(visibleRows(deviations), static_cast<int>(bidder.rules.size()));
        EXPECT_EQ(w->findingAt(deviations, 0)->files.front(), bidder.number);
    }
    EXPECT_EQ(w->bidderFilter()->findData(1), -1); // the control is no bidder
}

TEST_F(ComparisonWindowTest, ADoubleClickOpensTheFileThatHoldsTheRow) {
    auto w = window();
    pickFiles(*w);
    // The planted U2 refers to file 1 as the control, and the file expected for it below is
    // files()[0].
    w->setControlIndex(0);
    runToEnd(*w);
    std::vector<std::pair<fs::path, std::string>> opened;
    // Records what would be opened, so that no other window or program is needed.
    w->setFileOpener(
        [&](const fs::path& file, const CompareFinding& finding) { opened.emplace_back(file, finding.rule); });
    QTableView* deviations = w->deviationsView();
    const auto doubleClick = [&](QTableView* view, int row) {
        // As a mouse does it: a click, then the double click on the same cell.
        const QRect rect = view->visualRect(view->model()->index(row, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    };
    w->tabs()->setCurrentIndex(2);
    // Sorting by the first column brings bidder 2 to row 0 and bidder 3 to row 1, whatever order
    // the list had before.
    clickTitle(deviations, 0);
    doubleClick(deviations, 0); // U4 of bidder 2: its own file
    doubleClick(deviations, 1); // U2 of bidder 3: the row is in the control's file
    w->tabs()->setCurrentIndex(1);
    // With the filter on F1, the fingerprint finding is the single row left and can be clicked as
    // row 0.
    w->ruleFilter()->setCurrentIndex(w->ruleFilter()->findData(q("F1")));
    doubleClick(w->findingsView(), 0); // a fingerprint names no row
    // Three double clicks but two entries: the third must open nothing. The U2 row is absent from
    // the bid, so the control's file is the one that can show it.
    const std::vector<std::pair<fs::path, std::string>> expected{{w->files()[1], "U4"}, {w->files()[0], "U2"}};
    EXPECT_EQ(opened, expected);
}

TEST_F(ComparisonWindowTest, ExportsTheResultAsAWorkbookOfThreeSheets) {
    auto w = window();
    pickFiles(*w);
    runToEnd(*w);
    const fs::path target = m_dir / "结果.xlsx";
    // The target is the queued answer to the save dialog; it does not exist before the click, so
    // finding it afterwards proves the export.
    m_prompts.answerFile(target);
    button(*w, "RzB_compare_excel")->click();
    ASSERT_TRUE(fs::exists(target)) << w->stateText().toStdString();
    EXPECT_TRUE(m_prompts.dialogs().back().save);
    EXPECT_EQ(m_prompts.dialogs().back().options.defaultExt, "xlsx");

    // A folder apart from the one with the workbook, for the output captured from unzip.
    const test::TempDir capture;
    const auto part = [&](const std::string& name) {
        const test::ProgramRun run = test::runProgram(QHKJ_UNZIP, {"-p", target.string(), name}, capture.path());
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    };
    const std::string workbook = part("xl/workbook.xml");
    std::vector<std::string> sheets;
    const std::regex sheet("<sheet name=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(workbook.begin(), workbook.end(), sheet); it != std::sregex_iterator(); ++it)
        sheets.push_back((*it)[1]);
    EXPECT_EQ(sheets, (std::vector<std::string>{"文件", "雷同", "偏离"}));

    const std::string files = part("xl/worksheets/sheet1.xml");
    EXPECT_NE(files.find("招标控制价"), std::string::npos);
    // The sheet names the full path and not just the file name, so files of the same name in
    // different folders can be told apart.
    EXPECT_NE(files.find(w->files()[3].string()), std::string::npos);
    const std::string shared = part("xl/worksheets/sheet2.xml");
    EXPECT_NE(shared.find("BFEBFBFF000906EA"), std::string::npos);
    EXPECT_NE(shared.find("25行中23行单价相同"), std::string::npos);
    // Each finding belongs on one of the two lists: deviations are kept out of the sheet 雷同 here,
    // and the fingerprint out of 偏离 below.
    EXPECT_EQ(shared.find("单价偏离控制价"), std::string::npos);
    const std::string deviations = part("xl/worksheets/sheet3.xml");
    EXPECT_NE(deviations.find("单价偏离控制价-30.0%"), std::string::npos);
    EXPECT_NE(deviations.find("<v>-30</v>"), std::string::npos); // the deviation is a number
    EXPECT_EQ(deviations.find("运行机器CPUID号相同"), std::string::npos);
}

TEST_F(ComparisonWindowTest, ThePdfReportIsOfferedOnceAWriterIsGiven) {
    auto w = window();
    // isVisible() is also false in a hidden window, so this check has meaning because window() has
    // already shown it.
    EXPECT_FALSE(button(*w, "RzB_compare_pdf")->isVisible());
    std::vector<std::pair<std::size_t, fs::path>> written;
    // Notes the number of findings and the target in place of writing a PDF, which shows that the
    // window passes on its result and the chosen path.
    w->setPdfWriter([&](const ComparisonResult& result, const fs::path& target) {
        written.emplace_back(result.findings.size(), target);
    });
    EXPECT_TRUE(button(*w, "RzB_compare_pdf")->isVisible());
    EXPECT_FALSE(button(*w, "RzB_compare_pdf")->isEnabled()); // nothing compared yet
    pickFiles(*w);
    runToEnd(*w);
    m_prompts.answerFile(m_dir / "报告.pdf");
    button(*w, "RzB_compare_pdf")->click();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], std::make_pair(std::size_t{6}, m_dir / "报告.pdf"));
    EXPECT_EQ(m_prompts.dialogs().back().options.defaultExt, "pdf");
    // A failing writer ends in one error box.
    w->setPdfWriter([](const ComparisonResult&, const fs::path&) { throw std::runtime_error("磁盘已满"); });
    // Two answers are needed, one for the save dialog and one for the error box that the exception
    // leads to.
    m_prompts.answerFile(m_dir / "报告.pdf");
    m_prompts.answerMessage(platform::MsgResult::Ok);
    button(*w, "RzB_compare_pdf")->click();
    // The list covers the whole test, so one entry also shows that the successful export before
    // raised no message.
    EXPECT_EQ(m_prompts.messageTexts(), std::vector<std::string>{"磁盘已满"});
}

} // namespace
