#pragma once

#include "analysis/ui/viewer_factory.h"
#include "shell/main_window.h"
#include "support/test_services.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace qhkj::test {

// A main window on a machine of its own, with real viewers.
struct MainWindowMachine : AppMachine {
    analysis::ui::ViewerWindowFactory viewers{services()};

    std::unique_ptr<shell::MainWindow> mainWindow(shell::StartupState state = {}) {
        auto w = std::make_unique<shell::MainWindow>(services(), std::move(state), viewers);
        viewers.setOwner(w.get());
        viewers.setReportExportName([p = w.get()] { return p->analysisDriver().reportExportName(); });
        return w;
    }
};

// Answers the modal windows that an analysis shows: the problem list gets the chosen button,
// the viewer is closed. The timer belongs to the test, so nothing outlives it.
class ModalAnswerer {
public:
    explicit ModalAnswerer(const char* problemButton = "RzB_continue") : m_button(problemButton) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }
    int problemListsShown() const { return m_problemLists; }
    int viewersShown() const { return m_viewers; }
    // Called with the viewer just before it is closed.
    std::function<void(QDialog&)> onViewer;

private:
    void answer() {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible()) return;
        if (modal->objectName() == QStringLiteral("F_err")) {
            ++m_problemLists;
            modal->findChild<QPushButton*>(QString::fromUtf8(m_button))->click();
        } else if (modal->objectName() == QStringLiteral("F_openBSX")) {
            ++m_viewers;
            if (onViewer) onViewer(*modal);
            modal->close();
        }
    }

    const char* m_button;
    int m_problemLists = 0;
    int m_viewers = 0;
    QTimer m_timer;
};

} // namespace qhkj::test
