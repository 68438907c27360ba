/*
 * Puts an icon with a four-item menu in the notification area and turns each choice into a signal.
 * The menu actions are connected straight to the signals, so no code here acts on them.
 */
#include "shell/tray_icon.h"

#include "core/titles.h"
#include "widgets/pictures.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace qhkj::shell {

TrayIcon::TrayIcon(QWidget* window) : QObject(window) {
    m_icon = new QSystemTrayIcon(widgets::pictures::applicationIcon(), this);
    m_icon->setObjectName(QStringLiteral("RzTrayIcon1"));
    m_icon->setToolTip(QString::fromUtf8(core::kAppTitle.data(), static_cast<qsizetype>(core::kAppTitle.size())));
    // The tray icon does not take ownership of its context menu; the window deletes it.
    m_menu = new QMenu(window);
    m_menu->setObjectName(QStringLiteral("ICONPM"));
    // Pairs each item with its signal, so a new menu entry needs just one more row here and its
    // signal.
    const struct {
        const char* name;
        const char* caption;
        void (TrayIcon::*signal)();
    } items[] = {
        {"N3", "窗体还原", &TrayIcon::restoreRequested},
        {"N4", "程序升级", &TrayIcon::updateRequested},
        {"N5", "当前版本", &TrayIcon::versionRequested},
        {"N6", "程序退出", &TrayIcon::exitRequested},
    };
    for (const auto& item : items) {
        QAction* action = m_menu->addAction(QString::fromUtf8(item.caption));
        action->setObjectName(QString::fromUtf8(item.name));
        connect(action, &QAction::triggered, this, item.signal);
    }
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other activations, such as a single click, are ignored.
        if (reason == QSystemTrayIcon::DoubleClick) emit restoreRequested();
    });
    // Desktops without a notification area have nowhere to put it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) m_icon->show();
}

void TrayIcon::hide() {
    m_icon->hide();
}

} // namespace qhkj::shell
