#pragma once

#include <QWidget>

namespace qhkj::widgets {

inline constexpr const char* kStoreWaitText = "注册表存储正被其他程序占用，正在等待……";

// A small window, not modal, that is shown while a registry operation waits for another program
// holding the store; it is what Registry::setWaitNotifier is given in the program.
class StoreWaitNotice : public QWidget {
public:
    explicit StoreWaitNotice(QWidget* parent = nullptr);

    // Waiting: shows the notice and lets the windows repaint meanwhile. User input waits, as a
    // click could start another registry operation. Not waiting: hides it.
    void setWaiting(bool waiting);
};

} // namespace qhkj::widgets
