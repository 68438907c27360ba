// Opens an inquiry file to the analysis viewer as a user would: function 12, the open button, the file
// chosen in the dialog; the analysis runs and the viewer is shown. Quits as soon as the viewer is up,
// so that reading_bench can measure this process's wall time and peak memory.
//   viewer_open FILE.bsx
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. A structure problem list is answered with
// "continue", as viewer_shot does. Prints nothing but errors; exits 0 when the viewer was shown.
#include "support/ui_fixture.h"
#include "widgets/cjk_fonts.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: viewer_open FILE.bsx\n", stderr);
        return 2;
    }
    const std::filesystem::path file = std::filesystem::absolute(argv[1]);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    qhkj::widgets::installCjkFontSubstitutes();

    qhkj::test::MainWindowMachine machine;
    auto window = machine.mainWindow();
    bool viewerShown = false;

    // The viewer and the problem list are modal: they are answered from the event loop they run.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible()) return;
        if (modal->objectName() == QStringLiteral("F_err")) {
            modal->findChild<QPushButton*>(QStringLiteral("RzB_continue"))->click();
        } else if (modal->objectName() == QStringLiteral("F_openBSX")) {
            viewerShown = true;
            modal->close();
        }
    });
    answer.start();

    QTimer::singleShot(0, [&] {
        window->showInquiryFilePanel();
        machine.prompts.answerFile(file);
        auto* open = window->findChild<QPushButton*>(QStringLiteral("Rz_BSX_open"));
        if (open == nullptr) {
            std::fputs("viewer_open: the open button of function 12 was not found\n", stderr);
        } else {
            // Returns once the analysis has ended and its viewer has closed.
            open->click();
        }
        QApplication::quit();
    });
    window->show();
    QApplication::exec();
    answer.stop();
    window->hide();

    if (!viewerShown || window->lastAnalysis() != qhkj::analysis::AnalysisOutcome::ViewerShown) {
        std::fprintf(stderr, "viewer_open: the viewer was not shown for %s\n", file.c_str());
        return 1;
    }
    return 0;
}
