#pragma once

#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace qhkj::widgets {

// The left-hand function bar: groups that are always open, each with one item.
class FunctionBar : public QWidget {
    Q_OBJECT
public:
    explicit FunctionBar(QWidget* parent = nullptr);

    // Adds a group; the item is a button named "RzGroup<number>Items0".
    QPushButton* addGroup(int number, const QString& caption, const QString& itemCaption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
};

} // namespace qhkj::widgets
