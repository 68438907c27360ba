// Analyses an inquiry file as the program does (continuing past structure problems), opens a page of
// the viewer once the content check has filled the 复核 page and saves the window as a PNG:
//   viewer_shot FILE.bsx OUT.png [review|info1|info5|text]     (review when not given)
// Run offscreen; the file is best copied to a neutral folder first, since the status bar shows its path.
#include "analysis/ui/analysis_viewer.h"
#include "review/ui/review_page.h"
#include "support/ui_fixture.h"
#include "widgets/cjk_fonts.h"

#include <QApplication>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string page = argc == 4 ? argv[3] : "review";
    if ((argc != 3 && argc != 4) || (page != "review" && page != "info1" && page != "info5" && page != "text")) {
        std::fprintf(stderr, "usage: viewer_shot FILE.bsx OUT.png [review|info1|info5|text]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    qhkj::widgets::installCjkFontSubstitutes();

    qhkj::test::MainWindowMachine machine;
    auto window = machine.mainWindow({argv[1]});
    const QString out = QString::fromLocal8Bit(argv[2]);
    bool saved = false;
    bool reviewShown = false;

    // One small step per tick, so that no step runs inside another's event loop.
    QTimer steps;
    steps.setInterval(20);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (window->lastAnalysis()) {
            QApplication::quit();
            return;
        }
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible()) return;
        if (modal->objectName() == QStringLiteral("F_err")) {
            modal->findChild<QPushButton*>(QStringLiteral("RzB_continue"))->click();
            return;
        }
        auto* viewer = qobject_cast<qhkj::analysis::ui::AnalysisViewer*>(modal);
        if (!viewer) return;
        if (!reviewShown) {
            if (page == "review")
                viewer->showReview();
            else if (page == "info5")
                viewer->showSpecialties();
            else if (page == "text")
                viewer->setTextMode(true);
            reviewShown = true;
            return;
        }
        if (!viewer->reviewFinished()) return;
        if (page == "review") {
            QTableView* grid = viewer->reviewPage()->grid();
            if (grid->model()->rowCount() > 1) grid->selectRow(1);
            grid->setFocus();
        }
        saved = viewer->grab().save(out, "PNG");
        viewer->close();
    });
    steps.start();
    window->show();
    QApplication::exec();
    window->hide();
    if (!saved) {
        std::fprintf(stderr, "no screenshot was taken\n");
        return 1;
    }
    return 0;
}
