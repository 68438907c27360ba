#pragma once

#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

class QStackedWidget;

namespace qhkj::analysis::ui {

// A page control with its tabs down the left side, drawn in reverse order (the first tab at the
// bottom), each caption written one character per line.
class SideTabs : public QWidget {
    Q_OBJECT
public:
    explicit SideTabs(const QString& name, QWidget* parent = nullptr);

    int addPage(QWidget* page, const QString& caption);
    int count() const;
    int currentIndex() const;
    QWidget* currentPage() const;
    QWidget* page(int index) const;
    QString caption(int index) const { return m_captions.value(index); }
    // Where tab `index` is drawn, in this widget's coordinates.
    QRect tabRect(int index) const;

public slots:
    void setCurrentIndex(int index);

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int tabHeight(int index) const;

    QStackedWidget* m_pages;
    QStringList m_captions;
};

// A tab bar whose captions may run over several lines ("\n"); Qt's own sizes a tab for one line.
class MultiLineTabBar : public QTabBar {
    Q_OBJECT
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override;
};

// A page control with MultiLineTabBar tabs.
class MultiLineTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit MultiLineTabWidget(QWidget* parent = nullptr) : QTabWidget(parent) {
        setTabBar(new MultiLineTabBar(this));
    }
};

} // namespace qhkj::analysis::ui
