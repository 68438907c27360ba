#pragma once

#include <QLabel>

namespace qhkj::analysis::ui {

// A label that keeps its caption exactly as written (line breaks "\r\n", "\n\r" or "\r") and shows
// it with Qt's line breaks. It can blink: while blinking, its text disappears for a moment in
// every blink period.
class CaptionLabel : public QLabel {
    Q_OBJECT
public:
    explicit CaptionLabel(const QString& name, QWidget* parent = nullptr, const QString& caption = {});

    void setCaption(const QString& caption);
    const QString& caption() const { return m_caption; }

    void setBlinking(bool blinking);
    bool blinking() const { return m_blinking; }
    // Called by the window's blink clock; false hides the text while blinking.
    void setBlinkPhase(bool textShown);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_caption;
    bool m_blinking = false;
    bool m_textShown = true;
    bool m_pressed = false;
};

} // namespace qhkj::analysis::ui
