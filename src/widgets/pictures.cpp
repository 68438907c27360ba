/*
 * Paints pictures with QPainter in memory. The functions start from the transparent pixmap of
 * blank() and work from back to front: background and shapes first, text and small marks after,
 * since later strokes cover earlier ones. Pen, brush and font stay in force on a painter until
 * they are replaced, so moving a drawing call past a setter changes its look. systemFileError
 * takes its wording from kErrors, while glyph and applicationIcon wrap what they paint as icons.
 */
#include "widgets/pictures.h"

#include "widgets/cjk_fonts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qhkj::widgets::pictures {

namespace {

// A new QPixmap holds undefined pixels, so it must be filled before anything is painted.
// Transparent filling also keeps the area around arrows, glyphs and rounded corners see-through.
QPixmap blank(QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    return pm;
}

struct ErrorText {
    const char* title;
    const char* text;
};

// What the pricing programs show when the file is missing.
constexpr ErrorText kErrors[] = {
    {"qpx2025.exe - 系统错误", "无法启动此程序，因为计算机中丢失 MSVCR71.dll。尝试重新安装该程序以解决此问题。"},
    {"qpx2025.exe - 系统错误", "无法启动此程序，因为计算机中丢失 GDIPLUS.DLL。尝试重新安装该程序以解决此问题。"},
    {"计价软件", "部件“MSCOMCTL.OCX”或其附件之一不能正确注册：一个文件丢失或无效。"},
    {"计价软件", "部件“COMDLG32.OCX”或其附件之一不能正确注册：一个文件丢失或无效。"},
};

} // namespace

QPixmap topBand(QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, kBandBlue);
    g.setColorAt(0.6, QColor(120, 160, 235));
    g.setColorAt(1, QColor(230, 238, 252));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    p.setFont(heiti(20, true));
    // The rectangle starts 16 pixels in and is 16 narrower, so it ends at the right edge of the
    // band.
    p.drawText(QRect(16, 0, size.width() - 16, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("启衡科技 · 计价系统维护工具"));
    return pm;
}

QPixmap bottomBand(QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, QColor(230, 238, 252));
    g.setColorAt(1, kBandBlue);
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(40, 60, 120));
    p.setFont(songti(14));
    // Starting at 0 with the width cut by 16 leaves the margin on the right, where this text is
    // aligned.
    p.drawText(QRect(0, 0, size.width() - 16, size.height()), Qt::AlignVCenter | Qt::AlignRight,
               QStringLiteral("岚川建设工程计价系统 · 维护工具"));
    return pm;
}

QPixmap centreBackground(QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(250, 252, 255));
    g.setColorAt(1, QColor(214, 226, 248));
    p.fillRect(pm.rect(), g);
    // An alpha of 40 out of 255 makes the big letters a faint watermark on the gradient.
    p.setPen(QColor(42, 91, 218, 40));
    p.setFont(heiti(96, true));
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("QHKJ"));
    p.setFont(songti(28, true));
    p.setPen(QColor(42, 91, 218, 110));
    // Only the top edge moves down by 180, so the centre of the rectangle, and the line with it,
    // sinks by 90 pixels and clears the large letters.
    p.drawText(pm.rect().adjusted(0, 180, 0, 0), Qt::AlignCenter, QStringLiteral("请在左侧选择需要的功能"));
    return pm;
}

QPixmap downArrow(QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();
    QPainterPath path;
    // Goes clockwise from the top left of the shaft. The head is as tall as the picture is wide,
    // so the height must exceed the width for a shaft to remain: at 20 by 60 the shaft runs from x
    // 7 to 13 down to y 40, and the tip is at (10, 60).
    path.moveTo(w * 0.35, 0);
    path.lineTo(w * 0.65, 0);
    path.lineTo(w * 0.65, h - w);
    path.lineTo(w, h - w);
    path.lineTo(w / 2, h);
    path.lineTo(0, h - w);
    path.lineTo(w * 0.35, h - w);
    path.closeSubpath();
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(255, 200, 80));
    g.setColorAt(1, QColor(230, 90, 20));
    p.fillPath(path, g);
    p.setPen(QPen(QColor(150, 60, 10), 1));
    p.drawPath(path);
    return pm;
}

// The row indexes kErrors without a check, so it must be 0 to 3. Frame 0 gets the blue title bar
// and any other frame the grey one; the rest of the picture is the same for both.
QPixmap systemFileError(int row, int frame, QSize size) {
    const ErrorText& e = kErrors[row];
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // An outline one pixel wide reaches one pixel past the rectangle's width and height, so the
    // box is a pixel smaller to keep its right and bottom edges inside the pixmap.
    const QRect box = pm.rect().adjusted(0, 0, -1, -1);
    p.fillRect(box, QColor(240, 240, 240));
    p.setPen(QColor(100, 100, 100));
    p.drawRect(box);
    // Title bar; the animated pictures flash it as the system does for a blocked dialog.
    const QRect title(1, 1, box.width() - 1, 20);
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, frame == 0 ? QColor(10, 36, 106) : QColor(128, 128, 128));
    g.setColorAt(1, frame == 0 ? QColor(166, 202, 240) : QColor(192, 192, 192));
    p.fillRect(title, g);
    p.setPen(Qt::white);
    p.setFont(songti(12, true));
    // The 24 pixels cut off on the right keep the title clear of the close button.
    p.drawText(title.adjusted(6, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(e.title));
    p.fillRect(QRect(title.right() - 18, 3, 16, 15), QColor(212, 208, 200));
    p.setPen(Qt::black);
    p.drawText(QRect(title.right() - 18, 3, 16, 15), Qt::AlignCenter, QStringLiteral("×"));
    // Error icon.
    const QRect icon(12, 32, 32, 32);
    p.setBrush(QColor(220, 30, 30));
    p.setPen(QPen(QColor(140, 0, 0), 1));
    p.drawEllipse(icon);
    p.setPen(QPen(Qt::white, 3));
    // The cross is inset by 10 pixels from the corners of the icon's square: this stroke runs from
    // (22, 42) to (33, 53), the next from (33, 42) to (22, 53).
    p.drawLine(icon.topLeft() + QPoint(10, 10), icon.bottomRight() - QPoint(10, 10));
    p.drawLine(icon.topRight() + QPoint(-10, 10), icon.bottomLeft() + QPoint(10, -10));
    // Message, with the OK button in the lower right corner.
    p.setPen(Qt::black);
    p.setFont(songti(11));
    // Starts to the right of the icon and ends 23 pixels above the bottom (27 + height - 50), just
    // where the OK button begins, so wrapped text stays above the button.
    p.drawText(QRect(54, 27, size.width() - 62, size.height() - 50), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               QString::fromUtf8(e.text));
    const QRect ok(size.width() - 70, size.height() - 23, 60, 18);
    // Replaces the red brush left from the icon, which would otherwise fill the button.
    p.setBrush(QColor(225, 225, 225));
    p.setPen(QColor(90, 90, 90));
    p.drawRect(ok);
    p.drawText(ok, Qt::AlignCenter, QStringLiteral("确定"));
    return pm;
}

// The coordinates in each case are fixed to this 24 by 24 canvas, so a different canvas size would
// need all of them scaled. A case that sets its own pen or brush affects only its own glyph, as
// the painter is new for each call.
QIcon glyph(Glyph which) {
    QPixmap pm = blank(QSize(24, 24));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(30, 70, 170);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (which) {
    case Glyph::Home: {
        QPolygonF roof({QPointF(3, 12), QPointF(12, 3), QPointF(21, 12)});
        p.drawPolyline(roof);
        p.drawRect(QRectF(6, 11, 12, 10));
        p.fillRect(QRectF(10, 15, 4, 6), ink);
        break;
    }
    case Glyph::Update:
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // one starts at 30 degrees and sweeps 280, leaving a gap of 80 on the right; its start,
        // near (19, 8), meets the arrow head drawn next.
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 280 * 16);
        p.drawLine(QPointF(19, 3), QPointF(19, 9));
        p.drawLine(QPointF(19, 9), QPointF(13, 9));
        break;
    case Glyph::Email:
        p.drawRect(QRectF(3, 6, 18, 13));
        p.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(12, 13), QPointF(21, 6)}));
        break;
    case Glyph::About:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        // A single point shows as a round dot because the pen is 2 wide with round caps.
        p.drawPoint(QPointF(12, 7.5));
        break;
    case Glyph::Note:
        p.drawRect(QRectF(5, 3, 14, 18));
        for (int y = 8; y <= 16; y += 4)
            p.drawLine(QPointF(8, y), QPointF(16, y));
        break;
    case Glyph::Help:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.setFont(heiti(13, true));
        p.drawText(QRectF(3, 3, 18, 18), Qt::AlignCenter, QStringLiteral("?"));
        break;
    case Glyph::Library:
    case Glyph::Control: {
        // Both file glyphs share the sheet with the cut corner; just the fill and the three
        // letters tell them apart.
        const QColor fill = which == Glyph::Library ? QColor(255, 236, 170) : QColor(200, 230, 200);
        p.setBrush(fill);
        p.drawPolygon(QPolygonF({QPointF(5, 2), QPointF(15, 2), QPointF(20, 7), QPointF(20, 22), QPointF(5, 22)}));
        p.setFont(heiti(7, true));
        p.drawText(QRectF(5, 9, 15, 10), Qt::AlignCenter,
                   which == Glyph::Library ? QStringLiteral("DLL") : QStringLiteral("OCX"));
        break;
    }
    case Glyph::OneClick:
        p.setBrush(QColor(255, 200, 40));
        p.setPen(QPen(QColor(180, 100, 0), 1));
        p.drawPolygon(QPolygonF(
            {QPointF(14, 1), QPointF(5, 13), QPointF(11, 13), QPointF(8, 23), QPointF(19, 9), QPointF(13, 9)}));
        break;
    }
    return QIcon(pm);
}

QIcon applicationIcon() {
    QIcon icon;
    // Each size is painted on its own instead of scaled from one picture, so the character and the
    // corners stay sharp at small sizes.
    for (int s : {16, 24, 32, 48, 64}) {
        QPixmap pm = blank(QSize(s, s));
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(kBandBlue);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, s, s), s / 6.0, s / 6.0);
        p.setPen(Qt::white);
        // Integer arithmetic: 16 gives a font size of 11, 24 gives 16 (16.5 cut down) and 64 gives
        // 44.
        p.setFont(heiti(s * 11 / 16, true));
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("维"));
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace qhkj::widgets::pictures
