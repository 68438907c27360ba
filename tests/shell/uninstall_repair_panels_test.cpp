/*
 * Checks the uninstall and start-up repair panels, first inside the main window, then alone on a
 * simulated machine whose registry, files and prompts can be read back. Outside programs are
 * replaced by scripts that log their arguments; the held ones run on until a release file appears.
 * This lets a test act while a panel waits: it queues a zero timer, starts the blocking action,
 * and the timer's code runs from the event loop that turns during the wait.
 */
#include "maintenance/uninstall.h"
#include "shell/startup_repair_panel.h"
#include "shell/uninstall_panel.h"
#include "support/child_programs.h"
#include "support/test_services.h"
#include "widgets/program_launcher.h"

#include "support/qt_text.h"
#include "support/ui_fixture.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgIcon;

namespace {

using qhkj::test::q;

TEST(MainWindowPanels, FunctionsSixAndEightShowTheirPanels) {
    test::MainWindowMachine m;
    auto w = m.mainWindow({"cj", true});
    w->showUninstallPanel();
    auto* uninstallPanel = w->findChild<shell::UninstallPanel*>(q("RP6"));
    ASSERT_NE(uninstallPanel, nullptr);
    EXPECT_TRUE(uninstallPanel->isVisibleTo(w.get()));
    EXPECT_EQ(uninstallPanel->findChild<QLabel*>(q("RzL_all6"))->text(),
              q("功能简要描述：\n   常规卸载以及强力卸载计价软件功能。"));
    EXPECT_EQ(uninstallPanel->findChild<QLabel*>(q("RzLabel1"))->text(), q("   若常规卸载不成功可尝试强力卸载。"));
    struct Menu {
        const char* button;
        const char* caption;
        const char* menu;
        const char* prefix;
    };
    for (const Menu& c : {Menu{"RzMenuB_uninstall", "常规卸载", "PopupMenu_un", "M_"},
                          Menu{"RzMenuB_uninstallfull", "强力卸载", "PopupMenu_fullun", "Mf_"}}) {
        auto* button = uninstallPanel->findChild<QPushButton*>(q(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        EXPECT_EQ(button->text(), q(c.caption));
        ASSERT_NE(button->menu(), nullptr);
        EXPECT_EQ(button->menu()->objectName(), q(c.menu));
        // Collected in menu order, so the comparisons below fix the order of the items as well as
        // their texts.
        QStringList captions, names;
        for (QAction* a : button->menu()->actions()) {
            captions << a->text();
            names << a->objectName();
            EXPECT_FALSE(a->icon().isNull()) << c.menu;
        }
        EXPECT_EQ(captions, QStringList({q("V2025"), q("V2020"), q("V2016"), q("Ver2012"), q("Ver2008"), q("Ver2004"),
                                         q("Ver2000建筑"), q("Ver2000安装")}));
        QStringList expected;
        // Prefix and suffix join to the item name: "M_" and "25" give "M_25", "Mf_" and "00jz"
        // give "Mf_00jz". The tests below find the actions, and look up their versions, by these
        // names.
        for (const char* n : {"25", "20", "16", "12", "08", "04", "00jz", "00az"})
            expected << q(c.prefix) + q(n);
        EXPECT_EQ(names, expected);
    }

    w->showStartupRepairPanel();
    auto* repairPanel = w->findChild<shell::StartupRepairPanel*>(q("RP8"));
    ASSERT_NE(repairPanel, nullptr);
    EXPECT_TRUE(repairPanel->isVisibleTo(w.get()));
    // Showing one function's panel must hide the one shown before.
    EXPECT_FALSE(uninstallPanel->isVisibleTo(w.get()));
    // Reading the title as a Qt property spares the test from knowing the group box's class.
    EXPECT_EQ(repairPanel->findChild<QWidget*>(q("RzGB_installer"))->property("title").toString(),
              q("修复Windows Installer错误"));
    for (auto [name, caption] : {std::pair{"RzB_repair", "尝试修复"}, std::pair{"RzB_recover", "尝试还原"},
                                 std::pair{"RzB_mhelp", "手动修复"}})
        EXPECT_EQ(repairPanel->findChild<QPushButton*>(q(name))->text(), q(caption)) << name;
    EXPECT_NE(repairPanel->findChild<widgets::ProgramLauncher*>(q("RzL_myhelp")), nullptr);
    EXPECT_NE(uninstallPanel->findChild<widgets::ProgramLauncher*>(q("RzL4")), nullptr);
}

TEST(UninstallPanel, SecondRegularUninstallIsIgnoredWhileTheFirstRuns) {
    test::AppMachine m;
    shell::UninstallPanel panel(m.services());
    const fs::path log = m.dir / "setup.log";
    const fs::path release = m.dir / "release";
    // M_20 gets a working installer too, so a missing program can't be the reason why its trigger
    // does nothing.
    for (const char* item : {"M_25", "M_20"}) {
        const auto& v = maintenance::uninstallVersion(item);
        test::placeScript(maintenance::installerProgram(v, *m.platform), test::heldProgram(log, release, item));
    }
    // Gives the forced item a registry key to remove; its absence at the end proves that the item
    // ran.
    m.registry().createKey(platform::RegRoot::LocalMachine,
                           maintenance::uninstallKey(maintenance::uninstallVersion("Mf_16")));
    auto action = [&](const char* name) { return panel.findChild<QAction*>(q(name)); };

    bool busy = false;
    // Queued before the trigger below, which blocks: this code can only run from inside that wait.
    QTimer::singleShot(0, [&] {
        // Waits until the first installer has logged its start, so the busy state is read while it
        // is surely running.
        test::waitForLines(log, 1);
        busy = panel.launcher().isBusy();
        action("M_20")->trigger();  // ignored: RzL4 still waits
        action("Mf_16")->trigger(); // forced items work meanwhile
        // Must come last, as it lets the held installer end and so finishes the wait under test.
        test::writeFile(release, "");
    });
    action("M_25")->trigger();

    EXPECT_TRUE(busy);
    EXPECT_FALSE(panel.launcher().isBusy());
    // The fields are the script's name, its argument count and its arguments, here none. A second
    // installer would have added an M_20 line.
    EXPECT_EQ(test::readFile(log), "M_25|0|\n");
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"强力卸载成功！"});
    EXPECT_FALSE(m.registry().keyExists(platform::RegRoot::LocalMachine,
                                        maintenance::uninstallKey(maintenance::uninstallVersion("Mf_16"))));
}

TEST(UninstallPanel, EachItemWorksOnItsOwnRow) {
    struct Case {
        const char* regular;
        const char* forced;
        const char* message;
        const char* code;
    };
    // The two Ver2000 rows differ only in edition and product code, so a mix-up between them shows
    // in the message or in the folder moved.
    const Case cases[] = {
        {"M_00jz", "Mf_00jz", "未找到Ver2000(建筑专业)安装信息！请执行强力卸载。",
         "{E6A09C73-2B5F-4E48-A2D9-61F3B07C84E5}"},
        {"M_00az", "Mf_00az", "未找到Ver2000(安装专业)安装信息！请执行强力卸载。",
         "{9D4E1F6A-83C7-4B25-86B0-F2A5E93D170C}"},
        {"M_12", "Mf_12", "未找到Ver2012安装信息！请执行强力卸载。", "{5E2C8F90-D74B-4A31-8C6E-07B9F3A2D465}"},
    };
    for (const auto& c : cases) {
        // A new machine for each case keeps messages and trash from carrying over, which the exact
        // comparisons need.
        test::AppMachine m;
        shell::UninstallPanel panel(m.services());
        // Only this folder exists and no installer is placed, so the regular item reports missing
        // information while the forced one still has something to remove.
        const fs::path folder = m.settings.programFilesDir / "InstallShield Installation Information" / c.code;
        test::placeFile(folder / "data.cab", "cab");
        panel.findChild<QAction*>(q(c.regular))->trigger();
        panel.findChild<QAction*>(q(c.forced))->trigger();
        EXPECT_EQ(m.prompts.messageTexts(), (std::vector<std::string>{c.message, "强力卸载成功！"})) << c.regular;
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
        // The freedesktop trash layout keeps the removed folder under files and its record, with
        // the same name plus .trashinfo, under info.
        EXPECT_EQ(test::readFile(m.dir / "Trash" / "files" / c.code / "data.cab"), "cab") << c.forced;
        EXPECT_TRUE(fs::exists(m.dir / "Trash" / "info" / (std::string(c.code) + ".trashinfo"))) << c.forced;
    }
}

// The start-up repair panel with stub payloads and a recording help viewer on PATH, ahead of any installed one.
struct StartupRepairPanelTest : ::testing::Test {
    test::AppMachine m;
    test::StubPayloads payloads;
    fs::path bin = m.bin();
    fs::path viewerLog = m.dir / "viewer.log";
    fs::path sdeleteLog = m.dir / "sdelete.log";
    fs::path release = m.dir / "release";
    maintenance::StartupRepairFiles files = maintenance::startupRepairFiles(*m.platform);
    std::unique_ptr<shell::StartupRepairPanel> panel;

    void SetUp() override {
        // Both names are covered, so whichever viewer is launched gets recorded.
        for (const char* viewer : {"xchm", "xdg-open"})
            test::placeScript(bin / viewer, test::heldProgram(viewerLog, release, "viewer"));
        payloads.put("sdelete", "exe", "#!/bin/sh\necho \"$1|$2\" >> '" + sdeleteLog.string() + "'\n");
        payloads.put("help_manual", "chm", "manual help");
        panel = std::make_unique<shell::StartupRepairPanel>(core::Services{*m.platform, payloads, m.prompts});
    }
    // Unlike a simulated mouse press, click() also works on a panel that was never shown.
    void click(const char* name) { panel->findChild<QPushButton*>(q(name))->click(); }
};

TEST_F(StartupRepairPanelTest, RepairAndRestoreMessages) {
    struct Step {
        const char* button;
        const char* message;
    };
    test::writeFile(files.library, "library");
    // The order matters: the first restore finds no backup, the repair makes one, and the second
    // restore then succeeds.
    const Step steps[] = {
        {"RzB_recover", "并未找到备份文件！"},
        {"RzB_repair", "已修复启动配置，请尝试重启计价软件！\r\n如问题仍然存在，请尝试手动修复！"},
        {"RzB_recover", "还原成功！"},
    };
    for (const auto& s : steps) {
        m.prompts.clear();
        click(s.button);
        EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{s.message}) << s.button;
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示");
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
    }
    // Three clicks, one line: only the repair runs the utility, with the library's path as first
    // argument.
    EXPECT_EQ(test::waitForLines(sdeleteLog, 1), std::vector<std::string>{files.library.string() + "|/accepteula"});
    EXPECT_EQ(test::readFile(files.backup), "library");
}

TEST_F(StartupRepairPanelTest, ManualRepairWaitsForTheViewerThenDeletesTheHelp) {
    test::writeFile(files.library, "first");
    test::writeFile(m.settings.programDir / "系统帮助.chm", "system help");
    bool helpWhileOpen = false;
    // Runs while the click below is still waiting for the viewer to close.
    QTimer::singleShot(0, [&] {
        test::waitForLines(viewerLog, 1);
        helpWhileOpen = fs::exists(files.help);
        // Changing "first" to "second" between the two clicks shows which of them wrote the backup
        // last.
        test::writeFile(files.library, "second");
        click("RzB_mhelp"); // no second viewer, but the backup is redone
        test::writeFile(release, "");
    });
    click("RzB_mhelp");

    EXPECT_TRUE(helpWhileOpen);
    // A single line with one argument, the help file's path, proves that the second click opened
    // no viewer.
    EXPECT_EQ(test::readFile(viewerLog), "viewer|1|" + files.help.string() + "\n");
    EXPECT_EQ(test::readFile(files.backup), "second");
    // The help was there while the viewer ran, so it is deleted only after the viewer ends.
    EXPECT_FALSE(fs::exists(files.help));
    EXPECT_FALSE(fs::exists(m.settings.programDir / "系统帮助.chm"));
    EXPECT_TRUE(m.prompts.messages().empty());
}

TEST_F(StartupRepairPanelTest, PlaceholderUtilityRepairsNothing) {
    // The panel already exists, so this replacement counts only because the payload is fetched at
    // the click.
    payloads.put("sdelete", "exe",
                 std::string(core::kPlaceholderMarker) + "\n\nThis file stands in for sdelete.exe.\n");
    test::writeFile(files.library, "library");
    click("RzB_repair");
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{core::placeholderMessage("sdelete.exe")});
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Warning);
    // The refusal must come before any change: library intact, no backup made, no utility left
    // behind.
    EXPECT_EQ(test::readFile(files.library), "library");
    EXPECT_FALSE(fs::exists(files.backup));
    EXPECT_FALSE(fs::exists(files.utility));
}

} // namespace
