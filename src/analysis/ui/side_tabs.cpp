/*
 * Draws a vertical strip of tabs beside a QStackedWidget and switches pages on a mouse press; a
 * second class sizes tabs for multi-line captions. The stack holds the pages and the current
 * index, and m_captions runs parallel to it, so pages must be added through addPage(). Painting
 * and hit-testing both take their geometry from tabRect(), which keeps them in step.
 */
#include "analysis/ui/side_tabs.h"

#include "widgets/cjk_fonts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>

#include <algorithm>

namespace qhkj::analysis::ui {

namespace {

constexpr int kStripWidth = 26;
constexpr int kTabPadding = 12;
constexpr int kTabGap = 2;
constexpr int kCharPixels = 13;
// Noto CJK's own line height is too loose for captions stacked a character per line.
constexpr int kLineStep = kCharPixels + 2;

} // namespace

SideTabs::SideTabs(const QString& name, QWidget* parent) : QWidget(parent), m_pages(new QStackedWidget(this)) {
    setObjectName(name);
    setFont(widgets::songti(kCharPixels));
    m_pages->setFrameShape(QFrame::Box);
    m_pages->setFrameShadow(QFrame::Plain);
}

int SideTabs::addPage(QWidget* page, const QString& caption) {
    m_captions.append(caption);
    // QStackedWidget makes the first page added the current one by itself, so this happens without
    // a currentChanged() from here.
    const int index = m_pages->addWidget(page);
    update();
    return index;
}

int SideTabs::count() const {
    return m_pages->count();
}
int SideTabs::currentIndex() const {
    return m_pages->currentIndex();
}
QWidget* SideTabs::currentPage() const {
    return m_pages->currentWidget();
}
QWidget* SideTabs::page(int index) const {
    return m_pages->widget(index);
}

void SideTabs::setCurrentIndex(int index) {
    // An index out of range or already current is ignored, so currentChanged() reports real
    // changes only.
    if (index < 0 || index >= count() || index == currentIndex()) return;
    m_pages->setCurrentIndex(index);
    update();
    emit currentChanged(index);
}

int SideTabs::tabHeight(int index) const {
    // One line step per QChar: a caption of 4 takes 4 * 15 + 12 = 72 pixels.
    return static_cast<int>(m_captions.value(index).size()) * kLineStep + kTabPadding;
}

QRect SideTabs::tabRect(int index) const {
    if (index < 0 || index >= count()) return {};
    // Reverse order: tab 0 sits at the bottom, the others stack upwards.
    int bottom = height() - kTabGap;
    // At height 400 with tabs 72 high, tab 0 ends at 398 and tab 1 at 398 - 74 = 324. The
    // positions depend on the height, so they are worked out afresh on each call.
    for (int i = 0; i < index; ++i)
        bottom -= tabHeight(i) + kTabGap;
    const int h = tabHeight(index);
    return {0, bottom - h, kStripWidth, h};
}

void SideTabs::resizeEvent(QResizeEvent*) {
    // Overlaps the strip by one pixel, so that the page frame's left line borders the tabs
    // directly.
    m_pages->setGeometry(kStripWidth - 1, 0, width() - kStripWidth + 1, height());
}

void SideTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        const bool current = i == currentIndex();
        QPainterPath path;
        // Runs 4 pixels past the tab's right edge, so that the rounded corners there disappear
        // beneath the page stack, which is painted over its parent. The current tab starts 2
        // pixels further left and so stands out.
        path.addRoundedRect(QRectF(r).adjusted(current ? 0.5 : 2.5, 0.5, 4, -0.5), 4, 4);
        p.setPen(palette().color(QPalette::Dark));
        p.setBrush(current ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
        p.drawPath(path);
        p.setPen(current ? QColor(0, 0, 128) : palette().color(QPalette::ButtonText));
        QFont f = font();
        f.setBold(current);
        p.setFont(f);
        int y = r.top() + kTabPadding / 2;
        for (const QChar ch : m_captions.at(i)) {
            p.drawText(QRect(r.left(), y, r.width(), kLineStep), Qt::AlignCenter, QString(ch));
            y += kLineStep;
        }
    }
}

void SideTabs::mousePressEvent(QMouseEvent* event) {
    // Any mouse button selects a tab; presses in the gaps or below the strip's tabs go to the base
    // class.
    for (int i = 0; i < count(); ++i)
        if (tabRect(i).contains(event->position().toPoint())) {
            setCurrentIndex(i);
            return;
        }
    QWidget::mousePressEvent(event);
}

QSize MultiLineTabBar::tabSizeHint(int index) const {
    const QSize base = QTabBar::tabSizeHint(index);
    // split() returns at least one entry, so the line count below is never zero.
    const QStringList lines = tabText(index).split(QLatin1Char('\n'));
    int widest = 0;
    // "&&" is Qt's escape for a visible ampersand and is measured as the single character drawn.
    for (const QString& line : lines)
        widest = std::max(
            widest, fontMetrics().horizontalAdvance(QString(line).replace(QStringLiteral("&&"), QStringLiteral("&"))));
    // The base height already holds one line, so three lines add two line spacings.
    const int extra = static_cast<int>(lines.size() - 1) * fontMetrics().lineSpacing();
    return {std::max(base.width(), widest + 24), base.height() + extra};
}

} // namespace qhkj::analysis::ui
