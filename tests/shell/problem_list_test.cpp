/*
 * Runs whole analyses of generated inquiry files through the main window, then tests the problem
 * list window by itself. Each run writes a file with chosen faults, answers the file dialog and
 * clicks the open button, while a modal answerer deals with the windows that appear on the way.
 * The outcome, the text in M_err and the marker in e_abort show which way the run went: straight
 * to the viewer, on past the problems, stopped by the user, or failed. The marker links the two
 * halves, since the problem list window writes "abort" into the line edit it is given.
 */
#include "shell/main_window.h"

#include "bsx/ui/problem_list_window.h"
#include "shell/inquiry_file_panel.h"
#include "support/bsx_generator.h"
#include "support/qt_text.h"
#include "support/ui_fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;
using analysis::AnalysisOutcome;

namespace {

using qhkj::test::q;

// Analyses a generated file through the open button and the file dialog.
struct AnalysisRun : ::testing::Test {
    // Has to precede the window, whose initialiser calls it, and so outlives the window as well.
    test::MainWindowMachine m;
    std::unique_ptr<shell::MainWindow> w = m.mainWindow({"cj", true});

    // The answerer is not used in the body. It is a parameter because one must be alive during the
    // click, when the modal windows open and wait for an answer. The outcome is read right after
    // the click, so the run must have finished by then.
    AnalysisOutcome analyse(const bsx::gen::GeneratorOptions& options, test::ModalAnswerer& answerer) {
        const fs::path file = m.dir / "询标.bsx";
        bsx::gen::writeInquiryFile(file, options);
        w->showInquiryFilePanel();
        m.prompts.answerFile(file);
        QTest::mouseClick(w->findChild<QPushButton*>(q("Rz_BSX_open")), Qt::LeftButton);
        EXPECT_TRUE(w->lastAnalysis().has_value());
        (void)answerer;
        // Busy stands in for a missing outcome. No test here expects it, so the caller's
        // comparison fails as well instead of an empty optional being read.
        return w->lastAnalysis().value_or(AnalysisOutcome::Busy);
    }
    bool workingCopyLeft() const { return fs::exists(m.settings.programDir / "ProjectDetail.kld"); }
};

TEST_F(AnalysisRun, SoundFileGoesStraightToTheViewer) {
    test::ModalAnswerer answerer;
    EXPECT_EQ(analyse({}, answerer), AnalysisOutcome::ViewerShown);
    EXPECT_EQ(answerer.problemListsShown(), 0);
    EXPECT_EQ(answerer.viewersShown(), 1);
    EXPECT_TRUE(w->findChild<QLineEdit*>(q("e_abort"))->text().isEmpty());
    EXPECT_FALSE(workingCopyLeft());
    ASSERT_EQ(m.prompts.dialogs().size(), 1u);
    EXPECT_EQ(m.prompts.dialogs()[0].options.title, "请选择您要解析的电子询标文件");
}

TEST_F(AnalysisRun, ContinueLoadsTheFileAsItIs) {
    bsx::gen::GeneratorOptions options;
    options.encoding = std::nullopt;
    // The argument is the object name of the button to press in the problem list.
    test::ModalAnswerer answerer("RzB_continue");
    EXPECT_EQ(analyse(options, answerer), AnalysisOutcome::ViewerShown);
    EXPECT_EQ(answerer.problemListsShown(), 1);
    EXPECT_EQ(answerer.viewersShown(), 1);
    // The text is compared whole, which also proves that the missing encoding is the single
    // problem found and that numbering starts at 1.
    EXPECT_EQ(w->findChild<QPlainTextEdit*>(q("M_err"))->toPlainText(), q("1.询标文件中：编码非“UTF-8”，请检查！"));
    EXPECT_TRUE(w->findChild<QLineEdit*>(q("e_abort"))->text().isEmpty());
}

// One fault is enough to bring up the problem list. Stopping there must leave no viewer and no
// loaded document, and the marker must read "abort".
TEST_F(AnalysisRun, StopEndsTheAnalysisBeforeTheDatabase) {
    bsx::gen::GeneratorOptions options;
    options.faults.push_back({bsx::gen::FaultKind::WrongTableName, bsx::TableKind::Price, 1, 1, "", "TBPrice"});
    test::ModalAnswerer answerer("RzB_exit");
    EXPECT_EQ(analyse(options, answerer), AnalysisOutcome::Stopped);
    EXPECT_EQ(answerer.viewersShown(), 0);
    EXPECT_EQ(w->findChild<QLineEdit*>(q("e_abort"))->text(), q("abort"));
    EXPECT_FALSE(w->analysisDriver().hasDocument());
    EXPECT_FALSE(workingCopyLeft());
    // Back to idle: the open button is there again and a new analysis can start.
    EXPECT_TRUE(w->findChild<QPushButton*>(q("Rz_BSX_open"))->isVisibleTo(w.get()));
    EXPECT_FALSE(w->findChild<shell::InquiryFilePanel*>(q("RP12"))->isRunning());
    // The list stays readable in the main window after the stop. Only its beginning is compared.
    EXPECT_TRUE(
        w->findChild<QPlainTextEdit*>(q("M_err"))->toPlainText().startsWith(q("1.询标文件中：“计价工料机价格表”节点")));
    // The same path is written again, this time with a sound file. The run must reach the viewer
    // and also clear the marker left by the stopped one.
    EXPECT_EQ(analyse({}, answerer), AnalysisOutcome::ViewerShown);
    EXPECT_TRUE(w->findChild<QLineEdit*>(q("e_abort"))->text().isEmpty());
}

// This fault is not reported in the problem list. It makes the analysis itself fail, so the user
// sees an error box and the panel forgets the file name.
TEST_F(AnalysisRun, SpecialtyWithOneChildEndsInTheErrorBox) {
    bsx::gen::GeneratorOptions options;
    options.faults.push_back({bsx::gen::FaultKind::SpecialtyOnlyItems, bsx::TableKind::Items, 1});
    test::ModalAnswerer answerer;
    EXPECT_EQ(analyse(options, answerer), AnalysisOutcome::Failed);
    EXPECT_EQ(answerer.problemListsShown(), 0);
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    EXPECT_EQ(m.prompts.messages()[0].caption, "解析询标文件时出现错误，请检查！");
    EXPECT_TRUE(w->inquiryFileName().isEmpty());
    EXPECT_FALSE(workingCopyLeft());
}

TEST(ProblemListWindow, ThousandsOfLinesArriveWhole) {
    QLineEdit marker;
    bsx::ProblemListWindow window(&marker, {});
    std::vector<std::string> lines;
    for (int i = 1; i <= 6000; ++i)
        lines.push_back(std::to_string(i) + ".询标文件中：“计价工料机价格表”节点的data子节点中第" + std::to_string(i) +
                        "个row子节点属性不符，请检查！");
    window.setProblems(lines);
    const auto* doc = window.problemText()->document();
    // One block per line: a lost line would give fewer than 6000, and a trailing line break would
    // add an empty block.
    ASSERT_EQ(doc->blockCount(), 6000);
    EXPECT_EQ(doc->lastBlock().text().toStdString(), lines.back());
    EXPECT_EQ(doc->firstBlock().text().toStdString(), lines.front());
    EXPECT_TRUE(window.problemText()->isReadOnly());
    EXPECT_EQ(window.size(), QSize(708, 365));
    EXPECT_EQ(window.windowTitle(), q("解析过程中发现问题"));
    // Closing from the title bar would choose neither stopping nor going on, so that button must
    // be missing.
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(ProblemListWindow, ExitWritesAbortAndClosesTheDocument) {
    QLineEdit marker;
    bool closed = false;
    bsx::ProblemListWindow window(&marker, [&] { closed = true; });
    // The handlers are called directly and the window is never shown. Stopping has two effects,
    // the marker and the callback; both are reset below to prove that continuing causes neither.
    window.stopAnalysis();
    EXPECT_EQ(marker.text(), q("abort"));
    EXPECT_TRUE(closed);
    marker.clear();
    closed = false;
    window.continueAnalysis();
    EXPECT_TRUE(marker.text().isEmpty());
    EXPECT_FALSE(closed);
}

} // namespace
