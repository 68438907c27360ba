/*
 * Tests the main window's help, about, version, update, contact and release notes commands,
 * through its buttons and tray items. Scripts placed in the machine's bin folder take the part of
 * the help viewer and the browser and log what they were given, while message boxes end up in the
 * recorded prompts. Help and release notes block the click until the viewer or window closes, so
 * those tests queue a zero timer first and do their checks and the closing from inside the nested
 * event loop. The log files are read to see which programs really ran.
 */
#include "shell/help_about.h"
#include "shell/main_window.h"
#include "shell/release_notes_window.h"
#include "support/child_programs.h"
#include "widgets/program_launcher.h"

#include "support/qt_text.h"
#include "support/test_services.h"
#include "support/ui_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgIcon;
using shell::MainWindow;

namespace {

using qhkj::test::q;

const std::string kTitle = "《启衡科技岚川建设工程计价系统》- 维护工具";

// A main window in pure mode whose help viewer (xchm) and browser (xdg-open) are stand-ins that
// record what they were given. The viewer stays open until the test writes `release`.
struct HelpMachine : test::MainWindowMachine {
    // The paths are built from dir and settings of the base, which is constructed before them. The
    // window is declared last, so it is destroyed before the paths and the machine it runs on.
    fs::path viewerLog = dir / "viewer.log";
    fs::path browserLog = dir / "browser.log";
    fs::path release = dir / "release";
    fs::path systemHelp = settings.programDir / "系统帮助.chm";
    fs::path manualHelp = settings.programDir / "手动修复帮助.chm";
    std::unique_ptr<MainWindow> w;

    explicit HelpMachine(bool viewer = true, bool browser = true) {
        // Without a viewer nothing else may open the help: bin() is the only folder searched.
        if (viewer) test::placeScript(bin() / "xchm", test::heldProgram(viewerLog, release, "xchm"));
        // The script appends its first argument as one line, so the log lists the opened addresses
        // in order.
        if (browser) test::placeScript(bin() / "xdg-open", "echo \"$1\" >> '" + browserLog.string() + "'\n");
        w = mainWindow({"cj", true});
    }
    void click(const char* name) {
        auto* b = w->findChild<QPushButton*>(q(name));
        // A failed ASSERT returns from click() alone. The calling test carries on without the
        // click, so its later checks may fail too.
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    QAction* trayItem(const char* name) { return w->findChild<QAction*>(q(name)); }
    // The first four bytes of a file, empty when it is missing.
    static std::string magic(const fs::path& file) {
        // A file shorter than four bytes gives what there is, since substr cuts at the end.
        return fs::exists(file) ? test::readFile(file).substr(0, 4) : std::string();
    }
};

TEST(HelpViewers, EitherViewerEndingDeletesBothHelpFiles) {
    struct Case {
        const char* name;
        const char* button;   // RzB_help (RzL_help) or RzB_mhelp of function 8 (RzL_myhelp)
        const char* opened;   // file the viewer shows
        const char* leftOver; // the other help file, left by an earlier viewer that never started
    };
    const Case cases[] = {
        {"help button", "RzB_help", "系统帮助.chm", "手动修复帮助.chm"},
        {"manual repair", "RzB_mhelp", "手动修复帮助.chm", "系统帮助.chm"},
        {"help button alone", "RzB_help", "系统帮助.chm", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HelpMachine m;
        const fs::path opened = m.settings.programDir / c.opened;
        if (c.leftOver) test::writeFile(m.settings.programDir / c.leftOver, "left over");
        std::vector<std::string> viewers;
        std::string magicWhileOpen;
        // Must be queued before the click, which does not return while the viewer is open; the
        // timer fires in the event loop that runs meanwhile. The order inside matters too: the
        // file is read before release is written, because the viewer's end deletes it, and without
        // release the viewer would stay open.
        QTimer::singleShot(0, [&] {
            viewers = test::waitForLines(m.viewerLog, 1);
            magicWhileOpen = HelpMachine::magic(opened);
            test::writeFile(m.release, "");
        });
        m.click(c.button); // returns once the viewer has ended

        EXPECT_EQ(viewers, std::vector<std::string>{"xchm|1|" + opened.string()});
        EXPECT_EQ(magicWhileOpen, "ITSF"); // the compiled help, not a stand-in
        EXPECT_FALSE(fs::exists(m.systemHelp));
        EXPECT_FALSE(fs::exists(m.manualHelp));
        EXPECT_TRUE(m.prompts.messages().empty());
    }
}

// The second click comes from inside the first one's wait. Clicking help twice leaves one line in
// the log because its launcher is busy; help during manual repair uses the other launcher and
// leaves two, the manual repair file first.
TEST(HelpViewers, ABusyLauncherIgnoresTheSecondStartWhileTheOtherLauncherOpensItsOwn) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        std::vector<const char*> opened; // files shown, in order
    };
    const Case cases[] = {
        {"help clicked twice", "RzB_help", "RzB_help", {"系统帮助.chm"}},
        {"manual repair clicked twice", "RzB_mhelp", "RzB_mhelp", {"手动修复帮助.chm"}},
        {"help during manual repair", "RzB_mhelp", "RzB_help", {"手动修复帮助.chm", "系统帮助.chm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HelpMachine m;
        bool busy = false;
        std::vector<std::string> messagesMeanwhile;
        QTimer::singleShot(0, [&] {
            test::waitForLines(m.viewerLog, 1);
            // Either launcher counts, because the rows differ in which one the first click uses.
            busy = m.w->findChild<widgets::ProgramLauncher*>(q("RzL_help"))->isBusy() ||
                   m.w->findChild<widgets::ProgramLauncher*>(q("RzL_myhelp"))->isBusy();
            // The window keeps working while a viewer is open.
            m.trayItem("N5")->trigger();
            // Copied while the first click is still waiting; read after it, the message would not
            // prove that the window worked in between.
            messagesMeanwhile = m.prompts.messageTexts();
            // Released first, so that a second viewer started by mistake ends by itself.
            test::writeFile(m.release, "");
            m.click(c.second);
        });
        m.click(c.first);

        EXPECT_TRUE(busy);
        std::vector<std::string> expected;
        for (const char* file : c.opened)
            expected.push_back("xchm|1|" + (m.settings.programDir / file).string());
        // Compares the whole log, so an extra line from a second viewer that should have been
        // ignored fails the row.
        EXPECT_EQ(test::readFile(m.viewerLog), [&] {
            std::string text;
            for (const auto& line : expected)
                text += line + "\n";
            return text;
        }());
        EXPECT_EQ(messagesMeanwhile, std::vector<std::string>{"程序当前版本为：V2.9"});
        EXPECT_FALSE(m.w->findChild<widgets::ProgramLauncher*>(q("RzL_help"))->isBusy());
        EXPECT_FALSE(fs::exists(m.systemHelp));
        EXPECT_FALSE(fs::exists(m.manualHelp));
    }
}

TEST(HelpViewers, WithoutAViewerTheHelpStaysUntilALaterViewerCloses) {
    // The browser is left out as well, so that bin() holds nothing that could open the help file.
    HelpMachine m(false, false);
    QSignalSpy finished(m.w->findChild<widgets::ProgramLauncher*>(q("RzL_help")), &widgets::ProgramLauncher::finished);
    m.click("RzB_help"); // returns at once: nothing could open the file
    // Nothing was started, so nothing can finish, and the clean-up tied to a viewer's end does not
    // run. That is why the file is still there on the next line.
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(HelpMachine::magic(m.systemHelp), "ITSF");
    EXPECT_FALSE(fs::exists(m.viewerLog));
    EXPECT_TRUE(m.prompts.messages().empty()); // not reported

    // A viewer installed later: its end removes the file that stayed behind.
    test::placeScript(m.bin() / "xchm", test::heldProgram(m.viewerLog, m.release, "xchm"));
    // With release already written the viewer ends by itself, so this click needs no timer to get
    // it back.
    test::writeFile(m.release, "");
    m.click("RzB_mhelp");
    // One line in the log also confirms that the first click started no viewer, even later.
    EXPECT_EQ(test::readFile(m.viewerLog), "xchm|1|" + m.manualHelp.string() + "\n");
    EXPECT_FALSE(fs::exists(m.systemHelp));
    EXPECT_FALSE(fs::exists(m.manualHelp));
}

TEST(AboutAndVersion, MessagesCarryTheirCaptionAndIcon) {
    struct Case {
        const char* name;
        std::function<void(HelpMachine&)> act;
        const char* version; // caption of L_updateVer
        test::ScriptedPrompts::Message expected;
    };
    const Case cases[] = {
        {"about button",
         [](HelpMachine& m) { m.click("RzB_about"); },
         "2.9",
         {kTitle + "\n维护工具 V2.9", "关于" + kTitle, MsgIcon::Application, platform::MsgButtons::Ok}},
        {"version item of the tray",
         [](HelpMachine& m) { m.trayItem("N5")->trigger(); },
         "2.9",
         {"程序当前版本为：V2.9", "当前版本", MsgIcon::Information, platform::MsgButtons::Ok}},
        {"version read from the label",
         [](HelpMachine& m) { m.trayItem("N5")->trigger(); },
         "3.0",
         {"程序当前版本为：V3.0", "当前版本", MsgIcon::Information, platform::MsgButtons::Ok}},
        {"about with the label's version",
         [](HelpMachine& m) { m.click("RzB_about"); },
         "3.0",
         {kTitle + "\n维护工具 V3.0", "关于" + kTitle, MsgIcon::Application, platform::MsgButtons::Ok}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HelpMachine m;
        // The label is the source of the version in both messages. The rows with 3.0 would fail if
        // the number were fixed in the code.
        m.w->findChild<QLabel*>(q("L_updateVer"))->setText(q(c.version));
        c.act(m);
        ASSERT_EQ(m.prompts.messages().size(), 1u);
        const auto& got = m.prompts.messages()[0];
        EXPECT_EQ(got.text, c.expected.text);
        EXPECT_EQ(got.caption, c.expected.caption);
        EXPECT_EQ(got.icon, c.expected.icon);
        EXPECT_EQ(got.buttons, c.expected.buttons);
    }
}

TEST(UpdateAndContact, OpenTheirPagesAndUpdateEndsTheProgram) {
    struct Case {
        const char* name;
        std::function<void(HelpMachine&)> act;
        bool browser;
        // A reference member: it is bound to the link objects in shell, which outlive the table.
        const core::WebLink& link;
        const char* setting; // address stored as the link's setting, or none
        const char* opened;  // address the browser got, or none
        bool ends;
        const char* abortMarker;
    };
    const Case cases[] = {
        {"contact", [](HelpMachine& m) { m.click("RzB_email"); }, true, shell::kContactLink, nullptr,
         "https://www.qhkj.example/contact", false, ""},
        {"update button", [](HelpMachine& m) { m.click("RzB_update"); }, true, shell::kUpdateLink, nullptr,
         "https://www.qhkj.example/download/maintenance-tool", true, ""},
        {"update from the tray", [](HelpMachine& m) { m.trayItem("N4")->trigger(); }, true, shell::kUpdateLink,
         "https://mirror.example/qhkj/tool", "https://mirror.example/qhkj/tool", true, "abort"},
        {"contact from its setting", [](HelpMachine& m) { m.click("RzB_email"); }, true, shell::kContactLink,
         "mailto:service@qhkj.example", "mailto:service@qhkj.example", false, ""},
        {"update without a browser", [](HelpMachine& m) { m.click("RzB_update"); }, false, shell::kUpdateLink, nullptr,
         nullptr, true, ""},
        {"contact without a browser", [](HelpMachine& m) { m.click("RzB_email"); }, false, shell::kContactLink, nullptr,
         nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HelpMachine m(true, c.browser);
        // Written after the window was built, so the address has to be looked up when the command
        // runs, not at construction. A row without a setting expects the link's built-in address.
        if (c.setting) {
            m.registry().createKey(platform::RegRoot::CurrentUser, std::string(core::kLinksKey));
            m.registry().writeString(platform::RegRoot::CurrentUser, std::string(core::kLinksKey),
                                     std::string(c.link.id), c.setting);
        }
        // Shown first, since a window that was never visible could not prove that update hides it.
        m.w->show();
        QSignalSpy quit(m.w.get(), &MainWindow::quitRequested);
        c.act(m);
        if (c.opened) {
            // The browser is a separate process and may write its line after the command has
            // returned, hence the wait.
            EXPECT_EQ(test::waitForLines(m.browserLog, 1), std::vector<std::string>{c.opened});
        } else {
            EXPECT_FALSE(fs::exists(m.browserLog));
        }
        EXPECT_EQ(m.w->isVisible(), !c.ends);
        // Ending the program depends on the command, not on the browser: update without a browser
        // still asks to quit once, while contact never does.
        EXPECT_EQ(quit.count(), c.ends ? 1 : 0);
        EXPECT_EQ(m.w->findChild<QLineEdit*>(q("e_abort"))->text(), q(c.abortMarker));
        EXPECT_TRUE(m.prompts.messages().empty());
        m.w->hide();
    }
}

TEST(TopBandAndTray, CarryTheirHintsAndCaptions) {
    HelpMachine m;
    struct Button {
        const char* name;
        const char* hint;
    };
    for (const Button& b :
         {Button{"RzB_update", "程序升级"}, Button{"RzB_email", "联系我们"}, Button{"RzB_about", "关于程序"},
          Button{"RzB_note", "更新历史"}, Button{"RzB_help", "系统帮助"}}) {
        auto* button = m.w->findChild<QPushButton*>(q(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->toolTip(), q(b.hint)) << b.name;
    }
    auto* menu = m.w->findChild<QMenu*>(q("ICONPM"));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    // Name and caption are joined into one string per item, so a single comparison covers both as
    // well as the order of the menu.
    for (QAction* a : menu->actions())
        items << a->objectName() + q("=") + a->text();
    EXPECT_EQ(items, QStringList({q("N3=窗体还原"), q("N4=程序升级"), q("N5=当前版本"), q("N6=程序退出")}));
}

TEST(ReleaseNotesWindow, ShowsTheNotesReadOnlyFromTheTopAndClosesWithItsButton) {
    HelpMachine m;
    shell::ReleaseNotesWindow* history = m.w->findChild<shell::ReleaseNotesWindow*>(q("F_history"));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->objectName(), q("F_history"));
    EXPECT_EQ(history->windowTitle(), q("更新历史"));
    EXPECT_EQ(history->size(), QSize(359, 347));
    QTextEdit* notes = history->findChild<QTextEdit*>(q("RzRichEdit1"));
    ASSERT_EQ(notes, history->notes());
    EXPECT_TRUE(notes->isReadOnly());
    EXPECT_EQ(notes->size(), QSize(351, 300));
    EXPECT_EQ(notes->palette().color(QPalette::Base), QColor(233, 243, 235));
    const std::string_view text = shell::releaseNotes();
    // The length is passed along because a string_view need not end in a null character.
    EXPECT_EQ(notes->toPlainText(), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    auto* close = history->findChild<QToolButton*>(q("RzRapidFireButton1"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), q("关闭"));

    // Each showing starts at the top, wherever the last one was left; the same window every time.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Leaves the notes scrolled to the bottom, so that a showing that kept the old position
        // would be noticed. This means something only if there is room to scroll, which the last
        // check of the test confirms.
        notes->verticalScrollBar()->setValue(notes->verticalScrollBar()->maximum());
        int scrolledTo = -1;
        QWidget* shown = nullptr;
        // Runs inside the modal loop that the click below starts. Window and scroll position are
        // read before the close button ends that loop.
        QTimer::singleShot(0, [&] {
            shown = QApplication::activeModalWidget();
            scrolledTo = notes->verticalScrollBar()->value();
            close->click();
        });
        m.click("RzB_note"); // modal: returns when the window closes
        // If the timer had not run, shown would still be null and scrolledTo -1, and both checks
        // would fail.
        EXPECT_EQ(shown, history);
        EXPECT_EQ(scrolledTo, 0);
        EXPECT_FALSE(history->isVisible());
    }
    EXPECT_GT(notes->verticalScrollBar()->maximum(), 0); // the notes are longer than the window
}

} // namespace
