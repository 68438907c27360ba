#pragma once

#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace qhkj::widgets {

// A hint drawn as a comics balloon: a rounded bubble with a gradient, a bevel and a shadow, whose
// tail points at the mouse.
class BalloonHint : public QWidget {
    Q_OBJECT
public:
    BalloonHint();

    // Shows text with the tail's tip at target (global coordinates), below it when there is room
    // on the screen, else above it. owner is the widget the hint belongs to.
    void showText(const QPoint& target, const QString& text, QWidget* owner);
    QString text() const { return m_text; }
    QWidget* owner() const { return m_owner; }
    // Where the tail's tip is, in the balloon's own coordinates.
    QPoint tip() const { return m_tip; }
    // The bubble with its tail, in the balloon's own coordinates (without the shadow).
    QPainterPath outline() const { return m_outline; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QPointer<QWidget> m_owner;
    QRect m_textRect;
    QPoint m_tip;
    QPainterPath m_outline;
    QTimer m_hideTimer;
};

// Shows the tool tip of every widget of the application as a balloon, as the hint manager of the
// main window does; installed on the application for as long as it lives.
class BalloonHints : public QObject {
    Q_OBJECT
public:
    explicit BalloonHints(QObject* parent = nullptr);
    ~BalloonHints() override;

    BalloonHint* balloon() const { return m_balloon.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<BalloonHint> m_balloon;
};

} // namespace qhkj::widgets
