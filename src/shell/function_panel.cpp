/*
 * Gives the function panels their common look: a sunken, filled frame with a description label
 * across the top. The label is outside any layout, so resizeEvent places it anew each time the
 * panel's size changes.
 */
#include "shell/function_panel.h"

#include "widgets/cjk_fonts.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>

namespace qhkj::shell {

PanelFrame::PanelFrame(const QString& name, QWidget* parent) : QFrame(parent) {
    setObjectName(name);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAutoFillBackground(true);
}

FunctionPanel::FunctionPanel(const QString& name, const QString& labelName, const QString& description,
                             const QColor& colour, QWidget* parent)
    : PanelFrame(name, parent) {
    m_description = new QLabel(QStringLiteral("功能简要描述：\n   ") + description, this);
    m_description->setObjectName(labelName);
    m_description->setFont(widgets::songti(19, true));
    m_description->setWordWrap(true);
    m_description->setMargin(4);
    // Raised text: a light shadow beneath the letters.
    auto* raised = new QGraphicsDropShadowEffect(m_description);
    // Without blur the shadow is a sharp copy one pixel down and to the right.
    raised->setBlurRadius(0);
    raised->setOffset(1, 1);
    raised->setColor(QColor(255, 255, 255, 220));
    m_description->setGraphicsEffect(raised);
    QPalette pal = m_description->palette();
    pal.setColor(QPalette::WindowText, colour);
    m_description->setPalette(pal);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void FunctionPanel::resizeEvent(QResizeEvent* event) {
    PanelFrame::resizeEvent(event);
    // Leaves 8 pixels on each side. The text wraps, so its height depends on this width: a panel
    // 665 wide gives the label 649.
    const int w = width() - 16;
    m_description->setGeometry(8, 8, w, m_description->heightForWidth(w));
}

} // namespace qhkj::shell
