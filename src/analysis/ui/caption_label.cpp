/*
 * A label that keeps its caption as given beside the converted text it displays, can hide that
 * text to blink, and signals left clicks.
 */
#include "analysis/ui/caption_label.h"

#include "analysis/ui/status_text.h"

#include <QMouseEvent>

namespace qhkj::analysis::ui {

CaptionLabel::CaptionLabel(const QString& name, QWidget* parent, const QString& caption) : QLabel(parent) {
    setObjectName(name);
    // Without this, Qt would guess the format and could render a caption containing angle brackets
    // as rich text.
    setTextFormat(Qt::PlainText);
    setCaption(caption);
}

void CaptionLabel::setCaption(const QString& caption) {
    m_caption = caption;
    setText(displayText(caption));
}

void CaptionLabel::setBlinking(bool blinking) {
    m_blinking = blinking;
    // Blinking starts with the text visible, even if it last stopped in the hidden phase.
    m_textShown = true;
    update();
}

void CaptionLabel::setBlinkPhase(bool textShown) {
    if (!m_blinking || textShown == m_textShown) return;
    m_textShown = textShown;
    update();
}

void CaptionLabel::paintEvent(QPaintEvent* event) {
    if (m_blinking && !m_textShown) {
        // Only the background, which the frame already painted through autoFillBackground.
        return;
    }
    QLabel::paintEvent(event);
}

void CaptionLabel::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void CaptionLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the label before releasing cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    // Emitted last, so slots run with the press state already cleared.
    if (click) emit clicked();
}

} // namespace qhkj::analysis::ui
