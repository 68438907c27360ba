#pragma once

#include <QFrame>

class QLabel;

namespace qhkj::shell {

// The kind of panel that hideAllPanels hides: the function panels and the panels inside them.
class PanelFrame : public QFrame {
    Q_OBJECT
public:
    explicit PanelFrame(const QString& name, QWidget* parent = nullptr);
};

// A function panel with its bold raised description label at the top:
// "功能简要描述：", a line break, three blanks and the text.
class FunctionPanel : public PanelFrame {
    Q_OBJECT
public:
    // labelName names the description label ("RzL_all2"); empty leaves it unnamed.
    FunctionPanel(const QString& name, const QString& labelName, const QString& description, const QColor& colour,
                  QWidget* parent = nullptr);
    QLabel* descriptionLabel() const { return m_description; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_description;
};

} // namespace qhkj::shell
