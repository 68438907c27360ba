/*
 * Shows application tool tips as speech balloons. BalloonHints filters the events of the whole
 * application: a ToolTip event on a widget with a tip goes to showText(), while input or the
 * owner's Leave or Hide takes the balloon away. showText() works out size, side and outline in one
 * pass and stores them in the balloon's own coordinates, so paintEvent() only draws what the
 * window mask was cut from.
 */
#include "widgets/balloon_hints.h"

#include "widgets/cjk_fonts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QScreen>

#include <algorithm>

namespace qhkj::widgets {

namespace {

constexpr int kPadding = 6;
constexpr int kRadius = 7;
constexpr int kTailHeight = 10;
constexpr int kTailWidth = 12;
constexpr int kShadow = 3;
constexpr int kMaxTextWidth = 360;
// The tip sits just below the arrow of the pointer, or just above its hot spot.
constexpr QPoint kBelowPointer{4, 20};
constexpr QPoint kAbovePointer{4, -4};
constexpr int kShownMs = 10000;

// QRegion works on whole pixels, so the curved path becomes an integer polygon; the winding fill
// keeps overlapping parts filled.
QRegion regionOf(const QPainterPath& path) {
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

} // namespace

// The window must not take the focus: the filter hides the balloon on WindowDeactivate, so
// activating it would close the hint at once.
BalloonHint::BalloonHint() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("sHintBalloon"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(songti(12));
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
}

void BalloonHint::showText(const QPoint& pointer, const QString& text, QWidget* owner) {
    m_text = text;
    m_owner = owner;
    // Measured with the same font and wrap flag that paintEvent() draws with; change one and the
    // text no longer fits m_textRect.
    const QSize textSize = fontMetrics().boundingRect(QRect(0, 0, kMaxTextWidth, 10000), Qt::TextWordWrap, text).size();
    const int width = textSize.width() + 2 * kPadding;
    const int height = textSize.height() + 2 * kPadding;
    const QSize full(width + kShadow, height + kTailHeight + kShadow);

    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(pointer - QPoint(2000, 2000), QSize(4000, 4000));

    // Below the pointer when the balloon fits there, else above it.
    const bool below = pointer.y() + kBelowPointer.y() + full.height() - 1 <= room.bottom() ||
                       pointer.y() + kAbovePointer.y() - full.height() < room.top();
    // Below also wins when neither side has enough room.
    const QPoint target = pointer + (below ? kBelowPointer : kAbovePointer);
    const int left = std::clamp(target.x() - kRadius - kTailWidth / 2, room.left(),
                                std::max(room.left(), room.right() + 1 - full.width()));
    // Above, with height 30, full is 43 high and top is target.y() - 39, so the tip lies in row
    // 39, the last one before the shadow.
    const int top = below ? target.y() : target.y() - full.height() + kShadow + 1;
    const QPoint origin(left, top);

    const QRect bubble(0, below ? kTailHeight : 0, width, height);
    m_tip = target - origin;
    // Pushed aside by the screen's edge, the tail slants but stays on the bubble.
    m_tip.setX(std::clamp(m_tip.x(), kRadius + kTailWidth / 2, width - kRadius - kTailWidth / 2 - 1));
    m_textRect = bubble.adjusted(kPadding, kPadding, -kPadding, -kPadding);

    // The tail leaves the bubble's edge near the tip, never through a rounded corner.
    const int baseLeft = std::clamp(m_tip.x() - kTailWidth / 2, kRadius, width - kRadius - kTailWidth);
    // The tail's base lies half a pixel inside the bubble (below: edge at 10.5, base at 11), so
    // the two shapes overlap and united() gives one outline without a line between them.
    const qreal edge = below ? bubble.top() + 1.0 : bubble.bottom();
    QPainterPath bubblePath;
    bubblePath.addRoundedRect(QRectF(bubble).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    QPainterPath tail;
    tail.moveTo(baseLeft, edge);
    tail.lineTo(QPointF(m_tip) + QPointF(0.5, below ? 0.0 : 0.5));
    tail.lineTo(baseLeft + kTailWidth, edge);
    tail.closeSubpath();
    m_outline = bubblePath.united(tail).simplified();

    resize(full);
    move(origin);
    // Only the balloon and its shadow belong to the window, so the corners show what lies behind.
    setMask(regionOf(m_outline).united(regionOf(m_outline.translated(kShadow, kShadow))));
    show();
    raise();
    update();
    // Starting a running timer restarts it, so a new hint gets its full ten seconds.
    m_hideTimer.start(kShownMs);
}

void BalloonHint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(m_outline.translated(kShadow, kShadow), QColor(0, 0, 0, 70));

    const QRectF box = m_outline.boundingRect();
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0.0, QColor(255, 255, 255));
    gradient.setColorAt(1.0, QColor(255, 242, 186));
    p.fillPath(m_outline, gradient);
    // Bevel: a light line just inside the edge.
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.0));
    // The bubble's rectangle is rebuilt from the text's by undoing the padding, then drawn 1.5
    // pixels further in; the tail gets no bevel.
    p.drawRoundedRect(QRectF(m_textRect).adjusted(-kPadding + 1.5, -kPadding + 1.5, kPadding - 1.5, kPadding - 1.5),
                      kRadius - 1, kRadius - 1);
    p.setPen(QPen(QColor(110, 110, 110), 1.0));
    p.drawPath(m_outline);

    p.setPen(Qt::black);
    p.drawText(m_textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_text);
}

BalloonHints::BalloonHints(QObject* parent) : QObject(parent), m_balloon(std::make_unique<BalloonHint>()) {
    setObjectName(QStringLiteral("sHintManager1"));
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

BalloonHints::~BalloonHints() {
    // The filter uses m_balloon, so it is removed before the members are destroyed. The
    // application object may already be gone by then.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

// Returns true just for a hint it has shown, which keeps Qt's own tool tip from appearing as well;
// other events pass through untouched.
bool BalloonHints::eventFilter(QObject* watched, QEvent* event) {
    BalloonHint& balloon = *m_balloon;
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Without a hint of its own the event goes on to the parent, or to the item view.
        if (!widget || widget == &balloon || widget->toolTip().isEmpty()) return false;
        balloon.showText(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip(), widget);
        return true;
    }
    case QEvent::Leave:
    case QEvent::Hide:
        // Leave and Hide arrive for every object, so they count only when they come from the
        // widget the hint belongs to.
        if (balloon.isVisible() && watched == balloon.owner()) balloon.hide();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::WindowDeactivate:
        if (balloon.isVisible()) balloon.hide();
        break;
    default:
        break;
    }
    return false;
}

} // namespace qhkj::widgets
