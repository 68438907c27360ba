/*
 * Opens the real message and input boxes of QtPrompts and checks what the user would see. Each
 * prompt call blocks in a modal dialog, so a NextModal must be created before it: its timer fires
 * inside the dialog's event loop, records what is shown and then closes the dialog. The recorded
 * values are compared after the call has returned. Both tests run through a table of cases whose
 * names appear in the failure messages.
 */
#include "widgets/pictures.h"
#include "widgets/qt_prompts.h"

#include "support/qt_text.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace qhkj;
using platform::MsgIcon;

namespace {

using qhkj::test::q;

// Runs `seen` on the next modal dialog that comes up, then lets `answer` close it.
class NextModal {
public:
    // The timer callback captures `this`, so the object must stay where it was made, and it must
    // outlive the blocking call it serves. The connection belongs to m_timer and ends with it.
    NextModal(std::function<void(QDialog&)> seen, std::function<void(QDialog&)> answer)
        : m_seen(std::move(seen)), m_answer(std::move(answer)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A tick that finds no visible dialog does nothing, and the next one 5 ms later looks
            // again.
            if (!modal || !modal->isVisible()) return;
            // Stopped before the callbacks run, so that one NextModal handles one dialog and
            // shown() cannot exceed 1.
            m_timer.stop();
            ++m_shown;
            m_seen(*modal);
            m_answer(*modal);
        });
        m_timer.start();
    }
    int shown() const { return m_shown; }

private:
    std::function<void(QDialog&)> m_seen;
    std::function<void(QDialog&)> m_answer;
    int m_shown = 0;
    QTimer m_timer;
};

// QIcon has no comparison of its own, so icons are compared by the pixels they give at one fixed
// size.
QImage imageOf(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage();
}

// Before the main window exists the boxes have no owner; they still carry the program's icon in
// their title bar and the icon they ask for in their body.
TEST(QtPrompts, MessageBoxesCarryTheirIconsWithAndWithoutAnOwner) {
    struct Case {
        const char* name;
        MsgIcon icon;
        QMessageBox::Icon standard; // NoIcon: a picture of its own
    };
    const Case cases[] = {
        {"information", MsgIcon::Information, QMessageBox::Information},
        {"warning", MsgIcon::Warning, QMessageBox::Warning},
        {"question", MsgIcon::Question, QMessageBox::Question},
        {"error", MsgIcon::Error, QMessageBox::Critical},
        {"program icon", MsgIcon::Application, QMessageBox::NoIcon},
    };
    QWidget owner;
    // A plain red icon tells the owner's icon apart from the program's own in the owned cases.
    QPixmap red(32, 32);
    red.fill(Qt::red);
    owner.setWindowIcon(QIcon(red));
    for (const bool withOwner : {false, true}) {
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (withOwner ? ", owned" : ", before the main window");
            widgets::QtPrompts prompts;
            if (withOwner) prompts.setOwner(&owner);
            QImage titleIcon;
            // NoIcon is also what the program icon case expects, so that case rests on bodyIcon to
            // show that a picture was really set.
            QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
            bool bodyIcon = false;
            QString text;
            NextModal next(
                [&](QDialog& d) {
                    auto& box = dynamic_cast<QMessageBox&>(d);
                    titleIcon = imageOf(box.windowIcon());
                    shownIcon = box.icon();
                    bodyIcon = !box.iconPixmap().isNull();
                    text = box.text();
                },
                [](QDialog& d) { d.accept(); });
            prompts.message("运行参数有误，请检查！", "提示", c.icon, platform::MsgButtons::Ok);
            ASSERT_EQ(next.shown(), 1) << name;
            EXPECT_EQ(text, q("运行参数有误，请检查！")) << name;
            EXPECT_FALSE(titleIcon.isNull()) << name;
            // With an owner the box takes over the owner's window icon; without one it falls back
            // to the program's icon.
            const QImage expected = imageOf(withOwner ? owner.windowIcon() : widgets::pictures::applicationIcon());
            EXPECT_EQ(titleIcon, expected) << name;
            EXPECT_EQ(shownIcon, c.standard) << name;
            EXPECT_TRUE(bodyIcon) << name;
        }
    }
}

TEST(QtPrompts, InputBoxShowsOrMasksItsPrefilledText) {
    struct Case {
        const char* name;
        bool secret;
        QLineEdit::EchoMode echo;
        const char* typed; // null: cancelled
    };
    const Case cases[] = {
        {"shown, typed over", false, QLineEdit::Normal, "vkqm"},
        {"shown, cancelled", false, QLineEdit::Normal, nullptr},
        {"masked", true, QLineEdit::Password, "vkqm"},
    };
    for (const Case& c : cases) {
        widgets::QtPrompts prompts;
        QString shownText, selected, label;
        // Starts as NoEcho, which no case expects, so a value that was never read cannot pass.
        QLineEdit::EchoMode echo = QLineEdit::NoEcho;
        NextModal next(
            [&](QDialog& d) {
                auto& box = dynamic_cast<QInputDialog&>(d);
                auto* edit = box.findChild<QLineEdit*>();
                // A failed ASSERT leaves only this lambda. The answer callback still runs and
                // closes the box, so the test fails instead of hanging.
                ASSERT_NE(edit, nullptr);
                shownText = edit->text();
                selected = edit->selectedText();
                echo = edit->echoMode();
                label = box.labelText();
            },
            [&](QDialog& d) {
                if (!c.typed) {
                    d.reject();
                    return;
                }
                // Sets the text directly rather than through key presses, which is why the
                // selection is checked separately.
                dynamic_cast<QInputDialog&>(d).setTextValue(q(c.typed));
                d.accept();
            });
        // The result tells cancelling from answering: a rejected box gives nullopt, not the
        // prefilled text.
        const auto answer = prompts.inputText("提示", "密码", "hsbbrqua", c.secret);
        ASSERT_EQ(next.shown(), 1) << c.name;
        EXPECT_EQ(label, q("密码")) << c.name;
        EXPECT_EQ(shownText, q("hsbbrqua")) << c.name;
        // Selected, so that typing replaces it.
        EXPECT_EQ(selected, q("hsbbrqua")) << c.name;
        EXPECT_EQ(echo, c.echo) << c.name;
        if (c.typed)
            EXPECT_EQ(answer, std::optional<std::string>(c.typed)) << c.name;
        else
            EXPECT_EQ(answer, std::nullopt) << c.name;
    }
}

} // namespace
