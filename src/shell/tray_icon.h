#pragma once

#include <QObject>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace qhkj::shell {

// The notification-area icon and its menu (ICONPM: N3 … N6). It only reports what was chosen;
// the main window decides what that does.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    // The menu belongs to window, so its items are found among the window's children.
    explicit TrayIcon(QWidget* window);

    void hide();

signals:
    // N3, or a double click on the icon.
    void restoreRequested();
    void updateRequested();  // N4
    void versionRequested(); // N5
    void exitRequested();    // N6

private:
    QSystemTrayIcon* m_icon;
    QMenu* m_menu;
};

} // namespace qhkj::shell
