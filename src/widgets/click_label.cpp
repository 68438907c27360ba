/*
 * Emits clicked() when the left button is released inside the label, after QLabel's own handling.
 */
#include "widgets/click_label.h"

#include <QMouseEvent>

namespace qhkj::widgets {

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

} // namespace qhkj::widgets
