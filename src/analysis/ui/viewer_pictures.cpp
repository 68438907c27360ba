/*
 * Draws the viewer's backgrounds and icons with QPainter instead of loading image files. Each
 * drawing function gets a transparent pixmap from blank(), paints on it and returns it, keeping no
 * state between calls. The two glyphs place their shapes as fractions of the requested size, while
 * pen widths and font sizes are fixed numbers that do not scale.
 */
#include "analysis/ui/viewer_pictures.h"

#include "widgets/cjk_fonts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qhkj::analysis::ui::pictures {

namespace {

// A new QPixmap has undefined pixels, so it is cleared first; whatever a caller leaves unpainted
// stays see-through.
QPixmap blank(QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

QPixmap captionBoard(QSize size, const QString& heading, const std::vector<std::pair<QRect, QString>>& captions) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(246, 249, 255));
    g.setColorAt(1, QColor(220, 230, 248));
    p.fillRect(pm.rect(), g);

    // A faint watermark of the heading.
    if (!heading.isEmpty()) {
        // Alpha 28 of 255 is about 11 percent. The cells are painted later and so cover the
        // watermark where they overlap it.
        p.setPen(QColor(42, 91, 218, 28));
        p.setFont(widgets::heiti(44, true));
        p.drawText(pm.rect().adjusted(0, 0, -16, -10), Qt::AlignRight | Qt::AlignBottom, heading);
    }

    p.setFont(widgets::songti(13, true));
    for (const auto& [rect, caption] : captions) {
        QPainterPath cell;
        // The half-pixel inset puts the one-pixel outline on pixel centres; on the integer edge
        // antialiasing would smear it over two pixels.
        cell.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setPen(QColor(150, 172, 222));
        p.setBrush(QColor(210, 224, 247));
        p.drawPath(cell);
        p.setPen(QColor(0, 0, 128));
        // Right-aligned, 8 pixels short of the cell's edge, so that captions of different lengths
        // line up at their colons.
        p.drawText(rect.adjusted(6, 0, -8, 0), Qt::AlignVCenter | Qt::AlignRight, caption + QStringLiteral("："));
    }
    return pm;
}

QPixmap bookGlyph(QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    p.setPen(QPen(QColor(20, 60, 150), 1.2));
    p.setBrush(QColor(70, 130, 220));
    p.drawRoundedRect(QRectF(w * 0.18, h * 0.1, w * 0.64, h * 0.8), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(w * 0.3, h * 0.1, w * 0.52, h * 0.72));
    p.setPen(QPen(QColor(70, 130, 220), 1));
    for (int i = 0; i < 4; ++i) {
        // The lines fall at 0.25, 0.38, 0.51 and 0.64 of the height, inside the white page that
        // spans 0.1 to 0.82.
        const qreal y = h * (0.25 + 0.13 * i);
        p.drawLine(QPointF(w * 0.38, y), QPointF(w * 0.74, y));
    }
    return pm;
}

QPixmap reportGlyph(QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    p.setPen(QPen(QColor(90, 90, 90), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(w * 0.2, h * 0.08, w * 0.6, h * 0.84));
    p.setPen(Qt::NoPen);
    const QColor bars[] = {QColor(230, 80, 60), QColor(60, 160, 90), QColor(60, 110, 220)};
    const qreal heights[] = {0.3, 0.5, 0.4};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(bars[i]);
        const qreal bh = h * heights[i];
        // Bars share a base line at 0.82 of the height and grow upwards: the middle one, 0.5 high,
        // starts at 0.32.
        p.drawRect(QRectF(w * (0.3 + 0.14 * i), h * 0.82 - bh, w * 0.1, bh));
    }
    return pm;
}

QPixmap badge(const QString& text, const QColor& colour, QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(pm.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(Qt::white);
    // Three or more characters take the smaller font so that they fit the circle.
    QFont f = widgets::heiti(text.size() > 2 ? 8 : 11, true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, text);
    return pm;
}

QPixmap topStrip(QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(250, 252, 255));
    g.setColorAt(1, QColor(208, 222, 248));
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(150, 172, 222));
    // Rows count from 0, so the last visible one is height - 1.
    p.drawLine(0, size.height() - 1, size.width(), size.height() - 1);
    return pm;
}

} // namespace qhkj::analysis::ui::pictures
