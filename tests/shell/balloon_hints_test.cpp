/*
 * Tests the balloon that shows widgets' tool tips. Two tests send hand-made tool-tip, leave, mouse
 * and key events to a small window and check whether the balloon shows, while the geometry test
 * drives a balloon directly with screen positions and inspects its frame, tail and mask. The last
 * test repeats the basic request on the real main window. Events go through
 * QApplication::sendEvent, which delivers them before it returns, so the results are checked
 * straight afterwards without waiting.
 */
#include "widgets/balloon_hints.h"

#include "support/qt_text.h"
#include "support/ui_fixture.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>

using namespace qhkj;

namespace {

using qhkj::test::q;

// A window with a button that has a hint, a label inside it without one, and a widget with none.
struct HintedWindow {
    // The widgets belong to window through their parents and go with it. Since hints is declared
    // last, it is destroyed first, while the widgets still exist.
    QWidget window;
    QPushButton* button = new QPushButton(q("帮助"), &window);
    QLabel* inner = new QLabel(q("?"), button);
    QWidget* plain = new QWidget(&window);
    widgets::BalloonHints hints;

    HintedWindow() {
        window.resize(300, 200);
        button->setGeometry(10, 10, 80, 30);
        button->setToolTip(q("系统帮助"));
        plain->setGeometry(100, 10, 80, 30);
        window.show();
    }
    // The tool-tip request that the application sends when the mouse rests on the widget.
    void restOn(QWidget* widget) {
        const QPoint local(5, 5);
        QHelpEvent event(QEvent::ToolTip, local, widget->mapToGlobal(local));
        QApplication::sendEvent(widget, &event);
    }
    widgets::BalloonHint& balloon() { return *hints.balloon(); }
};

TEST(BalloonHints, AWidgetsHintShowsAsABalloon) {
    struct Case {
        const char* name;
        QWidget* (*widget)(HintedWindow&);
        const char* text; // null: no balloon
        QWidget* (*owner)(HintedWindow&);
    };
    const Case cases[] = {
        {"widget with a hint", [](HintedWindow& w) -> QWidget* { return w.button; }, "系统帮助",
         [](HintedWindow& w) -> QWidget* { return w.button; }},
        {"child without a hint shows its parent's", [](HintedWindow& w) -> QWidget* { return w.inner; }, "系统帮助",
         [](HintedWindow& w) -> QWidget* { return w.button; }},
        {"no hint anywhere", [](HintedWindow& w) -> QWidget* { return w.plain; }, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        HintedWindow w;
        w.restOn(c.widget(w));
        EXPECT_EQ(w.balloon().isVisible(), c.text != nullptr) << c.name;
        // The row without a balloon has a null owner function, so the loop must move on before
        // calling it.
        if (!c.text) continue;
        EXPECT_EQ(w.balloon().text(), q(c.text)) << c.name;
        // For the label's row the owner is the button that holds the hint, not the label under the
        // mouse.
        EXPECT_EQ(w.balloon().owner(), c.owner(w)) << c.name;
        EXPECT_TRUE(w.balloon().windowFlags().testFlag(Qt::ToolTip)) << c.name;
    }
}

// Wherever the mouse rests, the balloon stays on the screen, its tail's tip lies next to the
// pointer, and its window has the balloon's shape (no square corners).
TEST(BalloonHints, TheTailPointsAtTheMouseAndTheBalloonStaysOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QPoint pointer;
        bool below;
        bool tipAtTarget; // false where the screen's edge pushes the balloon aside
    };
    // QRect's right() and bottom() name the last pixel inside. On an 800 by 600 area at the
    // origin, the bottom edge's pointer is at y 594 with 5 pixels beneath it, so the balloon must
    // go above; the right edge's is at x 796, so the balloon has to move left and its tip no
    // longer meets the pointer.
    const Case cases[] = {
        {"middle", screen.center(), true, true},
        {"bottom edge", QPoint(screen.center().x(), screen.bottom() - 5), false, true},
        {"right edge", QPoint(screen.right() - 3, screen.center().y()), true, false},
        {"bottom right corner", screen.bottomRight() - QPoint(3, 3), false, false},
        {"left edge", QPoint(screen.left(), screen.top() + 40), true, false},
        {"near the left edge", QPoint(screen.left() + 20, screen.top() + 40), true, true},
    };
    const QString text = q("单击找到文件");
    for (const Case& c : cases) {
        widgets::BalloonHint balloon;
        balloon.showText(c.pointer, text, nullptr);
        ASSERT_TRUE(balloon.isVisible()) << c.name;
        const QRect frame = balloon.geometry();
        EXPECT_TRUE(screen.contains(frame)) << c.name;
        // tip() is in the balloon's own coordinates, while the frame and the pointer are in screen
        // coordinates.
        const QPoint tip = balloon.mapToGlobal(balloon.tip());
        EXPECT_TRUE(frame.contains(tip)) << c.name;
        if (c.below) {
            EXPECT_GT(tip.y(), c.pointer.y()) << c.name;
            EXPECT_EQ(balloon.tip().y(), 0) << c.name; // the tail is on top
        } else {
            EXPECT_LE(tip.y(), c.pointer.y()) << c.name;
            EXPECT_GT(balloon.tip().y(), frame.height() / 2) << c.name; // the tail is underneath
        }
        if (c.tipAtTarget) {
            // With the pointer at x 400 the tip may lie from 392 to 408. The vertical limit is
            // wider because the tip stands a little off the pointer.
            EXPECT_LE(std::abs(tip.x() - c.pointer.x()), 8) << c.name;
            EXPECT_LE(std::abs(tip.y() - c.pointer.y()), 24) << c.name;
        }
        const QRegion shape = balloon.mask();
        // The tip is the tail's outermost point, so the probe moves 4 pixels towards the bubble:
        // from y 0 down to 4 with the tail on top, and upwards with the tail underneath.
        const QPoint intoTail = balloon.tip() + QPoint(0, c.below ? 4 : -4);
        EXPECT_TRUE(shape.contains(intoTail)) << c.name;
        EXPECT_FALSE(shape.contains(QPoint(0, 0))) << c.name;
        EXPECT_FALSE(shape.contains(QPoint(frame.width() - 1, 0))) << c.name;
        // The text's own size fits inside the bubble.
        const QRectF outline = balloon.outline().boundingRect();
        const QRect needed = balloon.fontMetrics().boundingRect(text);
        EXPECT_GE(outline.width(), needed.width()) << c.name;
        EXPECT_GE(outline.height(), needed.height()) << c.name;
    }
}

TEST(BalloonHints, GoesWhenTheMouseLeavesOrTheUserActs) {
    struct Case {
        const char* name;
        std::function<void(HintedWindow&)> act;
        bool stays;
    };
    // The press and the key go to widgets that do not own the balloon, so dismissal must not
    // depend on the owner getting the event. For leaving it does: the same event sent to plain
    // keeps the balloon up.
    const Case cases[] = {
        {"mouse leaves the widget",
         [](HintedWindow& w) {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(w.button, &leave);
         },
         false},
        {"mouse leaves another widget",
         [](HintedWindow& w) {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(w.plain, &leave);
         },
         true},
        {"click anywhere",
         [](HintedWindow& w) {
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w.plain->mapToGlobal(QPointF(5, 5)),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(w.plain, &press);
         },
         false},
        {"key pressed",
         [](HintedWindow& w) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
             QApplication::sendEvent(&w.window, &key);
         },
         false},
        {"widget hidden", [](HintedWindow& w) { w.button->hide(); }, false},
    };
    for (const Case& c : cases) {
        HintedWindow w;
        w.restOn(w.button);
        // Without this check, a balloon that never appeared would pass the rows that expect it
        // gone.
        ASSERT_TRUE(w.balloon().isVisible()) << c.name;
        c.act(w);
        EXPECT_EQ(w.balloon().isVisible(), c.stays) << c.name;
    }
}

TEST(BalloonHints, TheMainWindowsHintsAreBalloons) {
    test::MainWindowMachine m;
    auto w = m.mainWindow({"cj", true});
    // The manager is looked up as a named child, so the main window has to own it. The event then
    // goes to a button of that window with no further set-up.
    auto* manager = w->findChild<widgets::BalloonHints*>(q("sHintManager1"));
    ASSERT_NE(manager, nullptr);
    w->show();
    auto* about = w->findChild<QWidget*>(q("RzB_about"));
    ASSERT_NE(about, nullptr);
    QHelpEvent event(QEvent::ToolTip, QPoint(3, 3), about->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(about, &event);
    EXPECT_TRUE(manager->balloon()->isVisible());
    EXPECT_EQ(manager->balloon()->text(), q("关于程序"));
    w->close();
}

} // namespace
