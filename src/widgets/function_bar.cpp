/*
 * Builds a column of fixed-height groups, each a coloured caption over one flat button, on a
 * gradient background. The constructor puts a stretch at the end of the layout and addGroup()
 * inserts before it, so groups stack from the top in the order of the calls. The caller gets the
 * button back to connect its click.
 */
#include "widgets/function_bar.h"

#include "widgets/cjk_fonts.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qhkj::widgets {

namespace {

constexpr int kGroupBorder = 7;
constexpr int kCaptionHeight = 27;
constexpr int kItemHeight = 21;

} // namespace

FunctionBar::FunctionBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RzGroupBar1"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(kGroupBorder, kGroupBorder, kGroupBorder, kGroupBorder);
    m_layout->setSpacing(kGroupBorder);
    // Takes up the spare height; addGroup() relies on it staying the last item.
    m_layout->addStretch(1);
}

QPushButton* FunctionBar::addGroup(int number, const QString& caption, const QString& itemCaption) {
    auto* group = new QWidget(this);
    group->setObjectName(QStringLiteral("RzGroup%1").arg(number));
    // 27 + 21 = 48 pixels, just the header and the item, as the layout has no margins or spacing.
    group->setFixedHeight(kCaptionHeight + kItemHeight);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QLabel(caption, group);
    header->setFont(songti(12, true));
    header->setFixedHeight(kCaptionHeight);
    header->setIndent(6);
    header->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-top-left-radius: 4px; "
                                         "border-top-right-radius: 4px; }")
                              .arg(kBandBlue.name()));
    layout->addWidget(header);

    auto* item = new QPushButton(itemCaption, group);
    item->setObjectName(QStringLiteral("RzGroup%1Items0").arg(number));
    item->setFont(songti(12, true));
    item->setFixedHeight(kItemHeight);
    item->setCursor(Qt::PointingHandCursor);
    item->setFlat(true);
    // No top border, so the item joins the header above it.
    item->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: white; text-align: left; "
                                       "padding-left: 18px; border: 1px solid %2; border-top: none; }"
                                       "QPushButton:hover { color: %3; text-decoration: underline; }")
                            .arg(kMaroon.name(), kBandBlue.name(), kBandBlue.name()));
    layout->addWidget(item);

    // With only the stretch present the count is 1 and the group goes to index 0; the next goes to
    // index 1.
    m_layout->insertWidget(m_layout->count() - 1, group);
    // The group owns the button through Qt's parent chain, so the caller must not delete it.
    return item;
}

void FunctionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, palette().color(QPalette::Button));
    g.setColorAt(1, palette().color(QPalette::Dark));
    p.fillRect(rect(), g);
}

} // namespace qhkj::widgets
