#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace qhkj::analysis::ui {

// A two-state slider with a caption for each state. Before a click changes the state it emits
// changing() with the state it is leaving.
class SliderSwitch : public QAbstractButton {
    Q_OBJECT
public:
    SliderSwitch(const QString& name, const QString& captionOn, const QString& captionOff, QWidget* parent = nullptr);

    QString currentCaption() const { return isChecked() ? m_captionOn : m_captionOff; }
    QSize sizeHint() const override;

signals:
    void changing(bool wasOn);

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_captionOn;
    QString m_captionOff;
};

// A lock-key indicator of the status bar: a light and the key's name, greyed while off.
class KeyIndicator : public QWidget {
    Q_OBJECT
public:
    KeyIndicator(const QString& name, const QString& caption, QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_on; }
    void toggle() { setOn(!m_on); }
    void setBlinking(bool blinking) { m_blinking = blinking; }
    void setBlinkPhase(bool lit);
    QString caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    bool m_on = false;
    bool m_blinking = false;
    bool m_lit = true;
};

} // namespace qhkj::analysis::ui
