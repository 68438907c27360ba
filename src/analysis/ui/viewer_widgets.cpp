/*
 * Paints two small status controls by hand. The switch keeps its state in QAbstractButton's
 * checked flag, and a click passes through nextCheckState(), which announces the old state before
 * the base class flips it. The indicator keeps its own flags, and setOn() and setBlinkPhase() ask
 * for a repaint only when a value really changes.
 */
#include "analysis/ui/viewer_widgets.h"

#include "widgets/cjk_fonts.h"

#include <QPainter>
#include <QPainterPath>

namespace qhkj::analysis::ui {

SliderSwitch::SliderSwitch(const QString& name, const QString& captionOn, const QString& captionOff, QWidget* parent)
    : QAbstractButton(parent), m_captionOn(captionOn), m_captionOff(captionOff) {
    setObjectName(name);
    setCheckable(true);
    setChecked(true);
    setCursor(Qt::PointingHandCursor);
    setFont(widgets::songti(12, true));
}

QSize SliderSwitch::sizeHint() const {
    return {112, 26};
}

void SliderSwitch::nextCheckState() {
    // Emitted before the flip, so a slot still reads the old isChecked(). setChecked() called from
    // code does not pass here and emits no changing().
    emit changing(isChecked());
    QAbstractButton::nextCheckState();
}

void SliderSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    p.setPen(QColor(90, 110, 160));
    p.setBrush(on ? QColor(60, 140, 230) : QColor(200, 204, 212));
    p.drawRoundedRect(track, radius, radius);
    // At the hinted height of 26 the track is 25 high, which makes the knob 21 across with 2
    // pixels clear above and below.
    const qreal knob = track.height() - 4;
    const QRectF knobRect(on ? track.right() - knob - 2 : track.left() + 2, track.top() + 2, knob, knob);
    p.setBrush(Qt::white);
    p.drawEllipse(knobRect);
    p.setPen(on ? Qt::white : QColor(60, 60, 60));
    const QRectF textRect =
        on ? QRectF(track.left() + 6, track.top(), knobRect.left() - track.left() - 8, track.height())
           : QRectF(knobRect.right() + 2, track.top(), track.right() - knobRect.right() - 8, track.height());
    p.drawText(textRect, Qt::AlignCenter, currentCaption());
}

KeyIndicator::KeyIndicator(const QString& name, const QString& caption, QWidget* parent)
    : QWidget(parent), m_caption(caption) {
    setObjectName(name);
    setFont(widgets::songti(12));
}

void KeyIndicator::setOn(bool on) {
    if (on == m_on) return;
    m_on = on;
    update();
}

void KeyIndicator::setBlinkPhase(bool lit) {
    // While blinking is off the phase is dropped, not stored, so m_lit keeps its last value.
    if (!m_blinking || lit == m_lit) return;
    m_lit = lit;
    update();
}

void KeyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without blinking m_lit is ignored, since it may still be false from an earlier dark phase.
    const bool lit = m_on && (!m_blinking || m_lit);
    const QRectF light(4, (height() - 8) / 2.0, 8, 8);
    p.setPen(QColor(80, 80, 80));
    p.setBrush(lit ? QColor(40, 200, 60) : QColor(150, 150, 150));
    p.drawEllipse(light);
    // The caption's colour follows m_on and not lit, so the text stays steady while the light
    // blinks.
    p.setPen(m_on ? palette().color(QPalette::WindowText) : palette().color(QPalette::Disabled, QPalette::WindowText));
    p.drawText(QRect(16, 0, width() - 16, height()), Qt::AlignVCenter | Qt::AlignLeft, m_caption);
}

} // namespace qhkj::analysis::ui
