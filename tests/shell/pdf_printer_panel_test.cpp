/*
 * Tests the printer panel, first inside the main window and then alone with stub payloads. A plain
 * click on install or uninstall returns after the started program has ended, so whatever is to be
 * seen in between is observed from a zero timer set before the click. That callback waits for the
 * program's line in the log, takes its readings and writes the release file; without the release
 * the click would not return. The log shows what was started and with which parameter, and the
 * prompts show what the user was told.
 */
#include "maintenance/pdf_printer.h"
#include "shell/inquiry_file_panel.h"
#include "shell/pdf_printer_panel.h"
#include "support/child_programs.h"
#include "support/test_services.h"
#include "widgets/program_launcher.h"

#include "support/qt_text.h"
#include "support/ui_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgIcon;

namespace {

using qhkj::test::q;

TEST(MainWindowPanels, FunctionElevenShowsThePrinterPanel) {
    test::MainWindowMachine m;
    auto w = m.mainWindow({"cj", true});
    w->showPdfPrinterPanel();
    auto* pdfPrinterPanel = w->findChild<shell::PdfPrinterPanel*>(q("RP11"));
    ASSERT_NE(pdfPrinterPanel, nullptr);
    EXPECT_TRUE(pdfPrinterPanel->isVisibleTo(w.get()));
    EXPECT_EQ(pdfPrinterPanel->findChild<QLabel*>(q("RzL_all11"))->text(),
              q("功能简要描述：\n   维护计价软件配套的PDF虚拟打印机。(支持32位及64位系统)"));
    struct Button {
        const char* name;
        const char* caption;
    };
    const Button buttons[] = {
        {"Rzbtn_install", "安装或修复\n虚拟打印机"},
        {"Rzbtn_uninstall", "卸载并删除\n虚拟打印机"},
        {"Rzbtn_dprinter", "切换默认打印机\n(解决“CreateFile错误，此操作失败”问题)"},
        {"Rzbtn_graphical", "图形安装程序\n(尝试使用图形安装程序调试虚拟打印机)"},
        {"Rzbtn_repair", "修复系统打印环境\n(解决“找不到指定模块”问题)"},
        {"RzBtn_r1003", "净化打印机安装环境\n(解决“无法完成此功能”问题)"},
    };
    for (const auto& b : buttons) {
        auto* button = pdfPrinterPanel->findChild<QPushButton*>(q(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), q(b.caption)) << b.name;
    }
    // Two separate launchers, which is what lets the graphical installer run while an install is
    // still waited for.
    EXPECT_NE(pdfPrinterPanel->findChild<widgets::ProgramLauncher*>(q("RzLPDF")), nullptr);
    EXPECT_NE(pdfPrinterPanel->findChild<widgets::ProgramLauncher*>(q("RzLGlyph")), nullptr);
    auto* busy = pdfPrinterPanel->findChild<QWidget*>(q("RxGIFAnimator1"));
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->isVisibleTo(pdfPrinterPanel));
    // Showing the function must leave exactly one such panel in the window.
    EXPECT_EQ(w->findChildren<shell::FunctionPanel*>(q("RP11")).size(), 1);
}

// The panel with stub driver payloads; PrinterTools.exe is a held program that records its start
// and then runs until the test writes the release file.
struct PdfPrinterPanelTest : ::testing::Test {
    test::AppMachine m;
    // Declared before the panel, like the machine, so both outlive the panel that works with them.
    test::StubPayloads payloads;
    fs::path log = m.dir / "tools.log";
    fs::path release = m.dir / "release";
    // Where the panel unpacks the driver files and the tool; derived from the platform, so m has
    // to come first.
    fs::path folder = core::printerDir(*m.platform);
    std::unique_ptr<shell::PdfPrinterPanel> panel;

    void SetUp() override {
        // Each driver payload contains its own name, so the content of an unpacked file tells
        // which payload it came from.
        for (const auto& d : maintenance::driverFiles())
            payloads.put(d.payload, d.type, d.payload);
        // A shell script under the .exe name, which the launcher can run directly. It logs
        // "1|install" when started with that parameter and "0|" when started with none.
        payloads.put("x_PrinterTools", "exe", "#!/bin/sh\n" + test::heldProgram(log, release));
        payloads.put("srclientdll", "dll", "srclient");
        panel = std::make_unique<shell::PdfPrinterPanel>(core::Services{*m.platform, payloads, m.prompts});
    }
    QPushButton* button(const char* name) { return panel->findChild<QPushButton*>(q(name)); }
    QWidget* busy() { return panel->findChild<QWidget*>(q("RxGIFAnimator1")); }
};

TEST_F(PdfPrinterPanelTest, InstallAndUninstallWaitThenReport) {
    struct Case {
        const char* button;
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"Rzbtn_install", "1|install", "安装进程已完成！"},
        {"Rzbtn_uninstall", "1|uninstall", "卸载进程已完成！"},
    };
    for (const auto& c : cases) {
        // Both files must go before each case: an old log line would satisfy the wait before the
        // program runs, and an old release file would let the program end at once.
        fs::remove(log);
        fs::remove(release);
        m.prompts.clear();
        bool busyShown = false;
        bool launcherBusy = false;
        // Cannot be mistaken for the expected 0 if the callback never runs.
        std::size_t messagesWhileRunning = 99;
        // Fires once the click below runs the event loop while waiting for the program.
        QTimer::singleShot(0, [&] {
            test::waitForLines(log, 1);
            busyShown = busy()->isVisibleTo(panel.get());
            launcherBusy = panel->pdfLauncher().isBusy();
            messagesWhileRunning = m.prompts.messages().size();
            test::writeFile(release, "");
        });
        // Blocks until the callback has released the program, and the message has been given by
        // then.
        button(c.button)->click();
        EXPECT_TRUE(busyShown) << c.button;
        EXPECT_TRUE(launcherBusy) << c.button;
        EXPECT_EQ(messagesWhileRunning, 0u) << c.button;
        EXPECT_FALSE(busy()->isVisibleTo(panel.get())) << c.button;
        EXPECT_EQ(test::readFile(log), std::string(c.line) + "\n");
        EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示");
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
        // The content is the payload's name, so the 32-bit file came from the x86 payload.
        EXPECT_EQ(test::readFile(folder / "i386" / "smpUi.ini"), "x86_smpUi");
    }
}

TEST_F(PdfPrinterPanelTest, SecondRequestWhileBusyStartsNothing) {
    QTimer::singleShot(0, [&] {
        test::waitForLines(log, 1);
        // Removed so that its return shows how far the second request got.
        fs::remove(folder / "ConvertAgent.dll");
        // Returns without waiting, which is why the release can be written on the next line.
        button("Rzbtn_uninstall")->click(); // rewrites the files, but the launcher is busy
        test::writeFile(release, "");
    });
    button("Rzbtn_install")->click();
    EXPECT_EQ(test::readFile(log), "1|install\n");
    // The file is back, so the second request unpacked its files before the busy launcher turned
    // it away; the single log line shows that no program followed.
    EXPECT_EQ(test::readFile(folder / "ConvertAgent.dll"), "x_ConvertAgent");
    // The launcher's parameters were set by the ignored request, and they choose the message.
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"卸载进程已完成！"});
    EXPECT_FALSE(panel->pdfLauncher().isBusy());
}

// While RzLPDF waits for an install, Rzbtn_graphical starts a second PrinterTools.exe through RzLGlyph;
// its end shows nothing and leaves the busy indicator to the install. Each run is let go on its own.
TEST_F(PdfPrinterPanelTest, GraphicalInstallerWhileAnInstallIsStillRunning) {
    // The defaults differ from what whileBoth is expected to hold, so a callback that never ran
    // cannot pass.
    struct State {
        bool pdfBusy = false;
        bool glyphBusy = false;
        bool indicator = false;
        std::size_t messages = 99;
    };
    auto state = [&] {
        return State{panel->pdfLauncher().isBusy(), panel->glyphLauncher().isBusy(), busy()->isVisibleTo(panel.get()),
                     m.prompts.messages().size()};
    };
    State whileBoth, afterGraphical;
    std::vector<std::string> started;
    QTimer::singleShot(0, [&] {
        test::waitForLines(log, 1); // the install runs and RzLPDF waits
        // The inner timer fires during the wait of the graphical click, which itself runs inside
        // the wait of the install. The programs therefore have to end in the reverse order of
        // their start.
        QTimer::singleShot(0, [&] {
            started = test::waitForLines(log, 2); // RzLGlyph waits as well
            whileBoth = state();
            // The release file is chosen by the run's parameter. The graphical program has none,
            // so the empty string selects it and the install keeps running.
            test::writeFile(test::releaseRunWith(release, ""), ""); // only the graphical program ends
        });
        button("Rzbtn_graphical")->click(); // returns once the graphical program has ended
        // Taken between the two ends, when the install is the one program left.
        afterGraphical = state();
        test::writeFile(test::releaseRunWith(release, "install"), "");
    });
    button("Rzbtn_install")->click();

    // The order is fixed, because the second click is made after the first line has been seen.
    EXPECT_EQ(started, (std::vector<std::string>{"1|install", "0|"}));
    EXPECT_TRUE(whileBoth.pdfBusy);
    EXPECT_TRUE(whileBoth.glyphBusy);
    EXPECT_TRUE(whileBoth.indicator);
    EXPECT_EQ(whileBoth.messages, 0u);
    // The graphical program's end changes nothing of the install still waited for.
    EXPECT_TRUE(afterGraphical.pdfBusy);
    EXPECT_FALSE(afterGraphical.glyphBusy);
    EXPECT_TRUE(afterGraphical.indicator);
    EXPECT_EQ(afterGraphical.messages, 0u);
    EXPECT_FALSE(panel->pdfLauncher().isBusy());
    EXPECT_FALSE(busy()->isVisibleTo(panel.get()));
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"安装进程已完成！"});
    EXPECT_EQ(test::readFile(log), "1|install\n0|\n");
}

TEST_F(PdfPrinterPanelTest, ShiftClickStartsElevatedWithoutCompletionMessage) {
    // Written beforehand because no callback releases the program here.
    test::writeFile(release, ""); // the program ends at once
    for (const char* name : {"Rzbtn_install", "Rzbtn_uninstall"}) {
        fs::remove(log);
        // Sent as a mouse event, since click() cannot carry the Shift key.
        QTest::mouseClick(button(name), Qt::LeftButton, Qt::ShiftModifier);
        const std::string expected = std::string(name) == "Rzbtn_install" ? "1|install" : "1|uninstall";
        // This click does not wait for the program, so the test has to wait for the line.
        EXPECT_EQ(test::waitForLines(log, 1), std::vector<std::string>{expected}) << name;
        EXPECT_FALSE(panel->pdfLauncher().isBusy());
        EXPECT_TRUE(m.prompts.messages().empty()) << name;
    }
}

TEST_F(PdfPrinterPanelTest, RepairAndCleanUpReport) {
    struct Case {
        const char* button;
        const char* message;
    };
    const Case cases[] = {
        {"Rzbtn_repair", "系统环境已修复！"},
        {"RzBtn_r1003", "打印机安装环境已净化，请重新安装虚拟打印机！"},
    };
    for (const auto& c : cases) {
        m.prompts.clear();
        button(c.button)->click();
        EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{c.message}) << c.button;
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示");
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
    }
    // The repair step puts the library from its payload into the system folder.
    EXPECT_EQ(test::readFile(m.platform->systemDir() / "srclient.dll"), "srclient");
}

TEST_F(PdfPrinterPanelTest, DefaultPrinterButtonAsksForTheWindow) {
    int asked = 0;
    // The panel merely emits the signal and opens no window itself, so counting it is the whole
    // check.
    QObject::connect(panel.get(), &shell::PdfPrinterPanel::defaultPrinterRequested, [&] { ++asked; });
    button("Rzbtn_dprinter")->click();
    EXPECT_EQ(asked, 1);
}

TEST_F(PdfPrinterPanelTest, FailedFolderCreationStopsTheBusyIndicator) {
    // A plain file in the folder's place makes creating the directory fail.
    test::writeFile(folder, "a file where the printer folder goes");
    button("Rzbtn_install")->click();
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Error);
    auto* wheel = qobject_cast<shell::BusyWheel*>(busy());
    ASSERT_NE(wheel, nullptr);
    EXPECT_FALSE(wheel->isVisibleTo(panel.get()));
    // Hiding the wheel and stopping its animation are checked separately, as a hidden wheel could
    // go on turning.
    EXPECT_FALSE(wheel->isAnimating());
    EXPECT_FALSE(panel->pdfLauncher().isBusy());
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(PdfPrinterPanelTest, PlaceholderDriverFilesInstallNothing) {
    const std::string note = std::string(core::kPlaceholderMarker) + "\n\nThis file stands in for a driver file.\n";
    for (const auto& d : maintenance::driverFiles())
        payloads.put(d.payload, d.type, note);
    for (const char* name : {"Rzbtn_install", "Rzbtn_uninstall"}) {
        m.prompts.clear();
        button(name)->click();
        // One warning covers the whole set of driver files and names ConvertAgent.dll.
        EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{core::placeholderMessage("ConvertAgent.dll", 18)})
            << name;
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Warning) << name;
        EXPECT_FALSE(busy()->isVisibleTo(panel.get())) << name;
        EXPECT_FALSE(panel->pdfLauncher().isBusy()) << name;
        // The placeholder check comes before any unpacking, so not even the folder is created.
        EXPECT_FALSE(fs::exists(folder)) << name;
    }
}

} // namespace
