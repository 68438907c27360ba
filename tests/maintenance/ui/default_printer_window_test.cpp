/*
 * Drives the default printer window through its real Qt widgets, on test machines whose printer
 * list and default device the tests set. The first three tests go the user's way: openFromPanel
 * starts a timer, clicks the button in the main window's panel, and the timer's callback inspects,
 * operates and closes the modal window. What it saw comes back in a Seen record, so the checks run
 * after the window is gone. The last test builds the window directly, calls prepare() and has a
 * shell script play the installer of another printer. Prompts are collected by the machine and
 * compared by text.
 */
#include "maintenance/ui/default_printer_window.h"
#include "shell/pdf_printer_panel.h"
#include "support/test_services.h"
#include "widgets/program_launcher.h"

#include "support/qt_text.h"
#include "support/ui_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;

namespace {

const std::string kPdf = "PDF 虚拟打印机";

using qhkj::test::q;

// A missing child is recorded as a test failure under its name, but EXPECT does not end the test,
// so null is still returned.
template <typename T> T* child(QObject* parent, const char* name) {
    auto* found = parent->findChild<T*>(q(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// What the window showed while it was open.
struct Seen {
    // Stays false when no window came up. The defaults of current and editable are the opposite of
    // what the tests expect, so a record that was never filled cannot pass for a good one.
    bool shown = false;
    QString title;
    QSize size;
    bool switchInOneStep = false, alternative = false, manual = false;
    QStringList items;
    int current = -1;
    bool editable = true;
};

// Clicks the panel button; while the modal window is up, records it, runs `act` on it and closes it.
Seen openFromPanel(shell::MainWindow& w, const std::function<void(maintenance::ui::DefaultPrinterWindow&)>& act = {}) {
    Seen seen;
    QTimer timer;
    timer.setInterval(5);
    // Has to be connected and started before the click, because a modal window keeps the click
    // from returning until it is closed. The callback runs in the event loop that serves the
    // window.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* window = qobject_cast<maintenance::ui::DefaultPrinterWindow*>(QApplication::activeModalWidget());
        // The timer may fire before the window is up; such a tick does nothing and the next one, 5
        // ms later, looks again.
        if (!window || !window->isVisible()) return;
        // Stopped before anything else, so that event handling inside `act` cannot bring the
        // callback in a second time.
        timer.stop();
        seen.shown = true;
        seen.title = window->windowTitle();
        seen.size = window->size();
        seen.switchInOneStep = window->findChild<QGroupBox*>(q("GB_P1"))->isVisibleTo(window);
        seen.alternative = window->findChild<QGroupBox*>(q("GB_P2"))->isVisibleTo(window);
        seen.manual = window->findChild<QGroupBox*>(q("GB_P3"))->isVisibleTo(window);
        auto* combo = window->findChild<QComboBox*>(q("CB_P1"));
        for (int i = 0; i < combo->count(); ++i)
            seen.items << combo->itemText(i);
        seen.current = combo->currentIndex();
        seen.editable = combo->isEditable();
        // Runs after the record is complete, so Seen describes the window as it opened and not
        // what `act` made of it.
        if (act) act(*window);
        window->close();
    });
    timer.start();
    w.showPdfPrinterPanel();
    child<QPushButton>(&w, "Rzbtn_dprinter")->click();
    return seen;
}

TEST(PrinterWindow, PanelButtonOpensThePreparedWindow) {
    struct Case {
        const char* name;
        std::vector<std::string> printers;
        std::string device;
        bool switchInOneStep;
    };
    // The device string has the form name,driver,port; here the last two are left empty. The
    // one-step group shows only in the second case, where a printer other than the PDF one is the
    // default. With an empty device it stays hidden although 打印机A could be chosen.
    const Case cases[] = {
        {"only the PDF printer", {kPdf}, kPdf + ",,", false},
        {"PDF printer absent, another is the default", {"打印机A"}, "打印机A,,", true},
        {"no default set", {kPdf, "打印机A"}, "", false},
    };
    for (const Case& c : cases) {
        test::MainWindowMachine m;
        auto w = m.mainWindow({"cj", true});
        m.printers().setPrinters(c.printers);
        m.printers().setDevice(c.device);
        const Seen seen = openFromPanel(*w);
        ASSERT_TRUE(seen.shown) << c.name;
        EXPECT_EQ(seen.title, q("切换默认打印机")) << c.name;
        EXPECT_EQ(seen.size, QSize(346, 440)) << c.name;
        EXPECT_EQ(seen.switchInOneStep, c.switchInOneStep) << c.name;
        EXPECT_TRUE(seen.alternative) << c.name;
        EXPECT_TRUE(seen.manual) << c.name;
        QStringList expected;
        // The list must keep the machine's order, with the first entry preselected.
        for (const auto& p : c.printers)
            expected << QString::fromStdString(p);
        EXPECT_EQ(seen.items, expected) << c.name;
        EXPECT_EQ(seen.current, 0) << c.name;
        EXPECT_FALSE(seen.editable) << c.name;
        EXPECT_TRUE(m.prompts.messages().empty()) << c.name;
    }
}

TEST(PrinterWindow, NoPrinterShowsTheMessageInstead) {
    test::MainWindowMachine m;
    auto w = m.mainWindow({"cj", true});
    // No printers were set on this machine, so the button leads to a message and the timer never
    // finds a window.
    const Seen seen = openFromPanel(*w);
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"系统没有安装打印机，请先安装虚拟打印机！"});
}

TEST(PrinterWindow, ManualAndOneKeyButtonsSwitchTheDefault) {
    test::MainWindowMachine m;
    auto w = m.mainWindow({"cj", true});
    m.printers().setPrinters({kPdf, "打印机A", "打印机B"});
    m.printers().setDevice(kPdf + ",winspool,Ne00:");
    std::vector<std::string> devices;
    const Seen seen = openFromPanel(*w, [&](maintenance::ui::DefaultPrinterWindow& window) {
        child<QPushButton>(&window, "Btn_manual")->click(); // the first entry, the PDF printer
        // Read after each click, so the three entries show the effect of each step and not just
        // the final state. The first click is refused with a prompt and leaves driver and port
        // untouched.
        devices.push_back(m.printers().defaultPrinterDevice());
        // Index 2 is 打印机B, which the next click makes the default as "打印机B,,".
        window.findChild<QComboBox*>(q("CB_P1"))->setCurrentIndex(2);
        child<QPushButton>(&window, "Btn_manual")->click();
        devices.push_back(m.printers().defaultPrinterDevice());
        // Takes 打印机A: neither the PDF printer at the head of the list nor 打印机B, the default at
        // this point.
        child<QPushButton>(&window, "Btn_onekey")->click();
        devices.push_back(m.printers().defaultPrinterDevice());
        // The window stays open after a switch.
        EXPECT_TRUE(window.isVisible());
    });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(devices, (std::vector<std::string>{kPdf + ",winspool,Ne00:", "打印机B,,", "打印机A,,"}));
    EXPECT_EQ(m.prompts.messageTexts(),
              (std::vector<std::string>{"请选择其他打印机！", "已成功切换默认打印机！", "已成功切换默认打印机！"}));
}

TEST(PrinterWindow, AlternativeInstallsAcroPdfThroughTheLauncher) {
    test::AppMachine m;
    test::StubPayloads payloads;
    // The script loops until this path exists, which lets the test decide how long the installer
    // runs.
    const fs::path release = m.dir / "release";
    // The installer adds the printer and then runs until the test lets it end.
    payloads.put("acropdf", "exe",
                 "#!/bin/sh\necho AcroPDF >> '" + m.printers().listFile().string() +
                     "'\n"
                     "while [ ! -e '" +
                     release.string() + "' ]; do sleep 0.01; done\n");
    m.printers().setPrinters({kPdf});
    maintenance::ui::DefaultPrinterWindow window({*m.platform, payloads, m.prompts});
    ASSERT_TRUE(window.prepare());
    const fs::path installer = m.settings.programDir / "acropdf.exe";

    bool secondClickStartedNothing = false;
    // Queued before the first click, which blocks until the installer ends but keeps handling
    // events. The callback therefore runs in the middle of that click.
    QTimer::singleShot(0, [&] {
        // While the installer runs: the launcher is busy and a second click changes nothing.
        EXPECT_TRUE(window.acrobatLauncher().isBusy());
        child<QPushButton>(&window, "Btn_backup_Acro")->click();
        // No message yet and the installer still on disk: the first run is neither finished nor
        // disturbed. The flag also proves that the callback ran at all.
        secondClickStartedNothing = m.prompts.messages().empty() && fs::exists(installer);
        test::writeFile(release, "");
    });
    child<QPushButton>(&window, "Btn_backup_Acro")->click();
    EXPECT_TRUE(secondClickStartedNothing);
    EXPECT_FALSE(window.acrobatLauncher().isBusy());
    // The printer that the script appended to the list has become the default, and the unpacked
    // installer is removed again.
    EXPECT_EQ(m.printers().defaultPrinterDevice(), "AcroPDF,,");
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"已成功切换默认打印机AcroPDF！"});
    EXPECT_FALSE(fs::exists(installer));
}

} // namespace
