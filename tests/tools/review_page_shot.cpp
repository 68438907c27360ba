// Analyses an inquiry file as the program does (continuing past structure problems), opens the
// viewer's 复核 page once the content check has filled it and saves the window as a PNG:
//   review_page_shot FILE.bsx OUT.png
// Run offscreen; the file is best copied to a neutral folder first, since the status bar shows its path.
#include "analysis/ui/analysis_viewer.h"
#include "review/ui/review_page.h"
#include "support/ui_fixture.h"
#include "widgets/cjk_fonts.h"

#include <QApplication>
#include <QTableView>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: review_page_shot FILE.bsx OUT.png\n");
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
            viewer->showReview();
            reviewShown = true;
            return;
        }
        if (!viewer->reviewFinished()) return;
        QTableView* grid = viewer->reviewPage()->grid();
        if (grid->model()->rowCount() > 1) grid->selectRow(1);
        grid->setFocus();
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
