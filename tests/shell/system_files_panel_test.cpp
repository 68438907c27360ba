/*
 * Clicks the buttons of the main window's system files panel on a simulated machine and checks the
 * files placed, the messages prompted and the registrations made. The fixture puts a logging
 * script in the place of regsvr32.exe before it builds the window, so registration is seen through
 * a log file. The last test builds its own machine, because its program folder must be gone before
 * the window exists.
 */
#include "shell/main_window.h"

#include "support/qt_text.h"
#include "support/ui_fixture.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgResult;

namespace {

using qhkj::test::q;

struct SystemFilesPanelTest : ::testing::Test {
    test::MainWindowMachine m;
    // Members initialise in declaration order, so the machine must stay above the paths that read
    // it; the window comes last and is destroyed first.
    fs::path sys = m.platform->systemDir();
    fs::path log = m.dir / "regsvr32.log";
    std::unique_ptr<shell::MainWindow> w;

    void SetUp() override {
        // Each call appends one line, so arguments /s and a path are logged as "/s|path".
        test::writeScript(sys / "regsvr32.exe", "echo \"$1|$2\" >> '" + log.string() + "'\n");
        w = m.mainWindow();
        w->showSystemFilesPanel();
    }
    void click(const char* name) {
        auto* b = w->findChild<QPushButton*>(q(name));
        // A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisibleTo(w.get())) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(SystemFilesPanelTest, EveryButtonPlacesItsFile) {
    struct Case {
        const char* button;
        const char* file;
        const char* message;
        bool registered;
    };
    const Case cases[] = {
        {"Rzdll1", "msvcr71.DLL", "文件已放置！", false},       {"Rzdll4", "GDIPLUS.DLL", "文件已放置！", false},
        {"Rzdll2", "MSCOMCTL.OCX", "文件已放置并注册！", true}, {"Rzdll5", "MSCOMCT2.OCX", "文件已放置并注册！", true},
        {"Rzdll3", "COMDLG32.OCX", "文件已放置并注册！", true},
    };
    std::size_t registrations = 0;
    for (const auto& c : cases) {
        m.prompts.clear();
        click(c.button);
        EXPECT_TRUE(fs::exists(sys / c.file)) << c.button;
        EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{c.message}) << c.button;
        if (c.registered) {
            auto lines = test::waitForLines(log, ++registrations);
            ASSERT_EQ(lines.size(), registrations) << c.button;
            EXPECT_EQ(lines.back(), "/s|" + (sys / c.file).string()) << c.button;
        }
    }
}

TEST_F(SystemFilesPanelTest, SaveDialogStartsInTheV2025Folder) {
    const std::string appPaths = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\qpx2025.exe";
    m.registry().createKey(platform::RegRoot::LocalMachine, appPaths);
    m.registry().writeString(platform::RegRoot::LocalMachine, appPaths, "Path", (m.dir / "V2025").string());
    // A fresh window reads the installation folders again (a pure-mode one, beside SetUp's).
    auto secondWindow = m.mainWindow({"cj", true});
    shell::MainWindow& second = *secondWindow;
    second.showSystemFilesPanel();
    test::writeFile(sys / "msvcr71.DLL", "old");
    const fs::path chosen = m.dir / "saved.dll";
    // Both answers must be queued before the click, which uses them up while it runs: Yes first,
    // then the file.
    m.prompts.answerMessage(MsgResult::Yes);
    m.prompts.answerFile(chosen);
    QTest::mouseClick(second.findChild<QPushButton*>(q("Rzdll1")), Qt::LeftButton);
    ASSERT_EQ(m.prompts.dialogs().size(), 1u);
    EXPECT_EQ(m.prompts.dialogs()[0].options.initialDir, m.dir / "V2025");
    EXPECT_EQ(test::readFile(chosen), test::payloadBytes("msvcr71DLL", "dll"));
    // Saving elsewhere must leave the file already in the system folder untouched.
    EXPECT_EQ(test::readFile(sys / "msvcr71.DLL"), "old");
}

TEST_F(SystemFilesPanelTest, OneClickButton) {
    auto* all = w->findChild<QPushButton*>(q("RzB_all"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->size(), QSize(39, 182));
    EXPECT_EQ(all->toolTip(), q("一键智能处理"));
    EXPECT_EQ(all->text(), q("一\n\n键\n\n智\n\n能"));
    click("RzB_all");
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"一键智能处理已完成！"});
    // Three lines match the three OCX files that register one by one in the first test.
    EXPECT_EQ(test::waitForLines(log, 3).size(), 3u);
}

TEST_F(SystemFilesPanelTest, BusyCursorOverTheOneClickButton) {
    auto* all = w->findChild<QPushButton*>(q("RzB_all"));
    ASSERT_NE(all, nullptr);
    ASSERT_FALSE(all->testAttribute(Qt::WA_SetCursor));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(all, &enter);
    EXPECT_EQ(all->cursor().shape(), Qt::BitmapCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(all, &leave);
    // Qt clears this attribute only when the cursor is unset, so setting an arrow cursor on leave
    // would fail here.
    EXPECT_FALSE(all->testAttribute(Qt::WA_SetCursor));
}

TEST(SystemFilesPanelWithoutCursor, WithoutTheCursorFileTheButtonKeepsTheNormalCursor) {
    test::MainWindowMachine m;
    fs::remove_all(m.settings.programDir);
    auto window = m.mainWindow();
    shell::MainWindow& w = *window;
    auto* all = w.findChild<QPushButton*>(q("RzB_all"));
    ASSERT_NE(all, nullptr);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(all, &enter);
    EXPECT_FALSE(all->testAttribute(Qt::WA_SetCursor));
}

} // namespace
