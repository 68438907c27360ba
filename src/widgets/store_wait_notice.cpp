/*
 * Shows a small centred window with a fixed text and pumps the event queue so that it gets painted
 * while its caller keeps the GUI thread busy.
 */
#include "widgets/store_wait_notice.h"

#include "core/titles.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <string>

namespace qhkj::widgets {

StoreWaitNotice::StoreWaitNotice(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("StoreWaitNotice"));
    setWindowTitle(QString::fromStdString(std::string(core::kAppTitle)));
    // Keeps the notice from taking the keyboard focus from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* label = new QLabel(QString::fromUtf8(kStoreWaitText), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(label);
}

void StoreWaitNotice::setWaiting(bool waiting) {
    if (!waiting) {
        hide();
        return;
    }
    // Size and place are set only when it appears; repeated calls just pump events.
    if (!isVisible()) {
        adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
        raise();
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace qhkj::widgets
