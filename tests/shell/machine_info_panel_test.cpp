/*
 * Drives the panel of function 9 inside a main window and checks what it shows and which programs
 * its buttons start. The fixture fills the registry and the folders before it creates the window,
 * because the path labels keep what was found at start-up. A click that starts a program leaves a
 * line in the shared log, and the tests wait for those lines and compare them. The recorded
 * prompts show that no message came up, and the registry button is checked through the window it
 * opens in the program itself.
 */
#include "shell/machine_info_panel.h"

#include "core/suite_versions.h"
#include "maintenance/ui/registry_viewer_window.h"
#include "support/qt_text.h"
#include "support/ui_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::RegRoot;

namespace {

using qhkj::test::q;

// The main window on function 9, where programs come only from the machine's bin(), a folder of
// recording stand-ins for the desktop's tools (each writes its name and first argument to one log),
// so whatever the computer has installed (Wine's regedit, say) takes no part.
struct MachineInfoPanelTest : ::testing::Test {
    // Declared first because the paths below are built from it, and destroyed last, after the
    // window that uses it.
    test::MainWindowMachine m;
    fs::path bin = m.bin();
    fs::path log = m.dir / "started.log";
    fs::path v2025 = m.dir / "QHKJ" / "V2025 计价";
    fs::path v2016 = m.dir / "QHKJ" / "V2016";
    std::unique_ptr<shell::MainWindow> w;

    void SetUp() override {
        for (const char* tool : {"xdg-open", "gnome-system-monitor", "systemsettings", "lshw-gtk", "stacer",
                                 "ksystemlog", "sqlitebrowser", "wine"})
            test::writeScript(bin / tool, "echo \"${0##*/}|$1\" >> '" + log.string() + "'\n");
        fs::create_directories(v2025);
        fs::create_directories(v2016);
        // Together with the programs not registered at all, these calls give the three cases the
        // labels tell apart: a key with a path, a key without one, and no key.
        installed("qpx2025.exe", v2025.string());
        installed("qpx2016.exe", v2016.string());
        installed("qpx2012.exe", std::nullopt);
        w = m.mainWindow({"cj", true});
        w->showMachineInfoPanel();
    }
    // Without a folder the key is created but gets no Path value.
    void installed(const char* program, const std::optional<std::string>& folder) {
        const std::string key = std::string(core::kAppPathsKey) + program;
        m.registry().createKey(RegRoot::LocalMachine, key);
        if (folder) m.registry().writeString(RegRoot::LocalMachine, key, "Path", *folder);
    }
    // Reads the text through the property system, so one helper serves labels and buttons alike.
    // The name must belong to a widget in the window.
    QString text(const char* name) { return w->findChild<QWidget*>(q(name))->property("text").toString(); }
    void click(const char* name) { QTest::mouseClick(w->findChild<QPushButton*>(q(name)), Qt::LeftButton); }
};

TEST_F(MachineInfoPanelTest, ShowsThePathsAndTheButtons) {
    struct Case {
        const char* name;
        std::string text;
    };
    // RL_12 is empty because its key has no Path, whereas RL_20 and RL_04 have no key and say so.
    const Case cases[] = {
        {"RzL_all9", "功能简要描述：\n   检测计价软件安装路径及本机系统信息。"},
        {"L_t25", "V2025软件安装路径："},
        {"RL_25", v2025.string()},
        {"L_t20", "V2020软件安装路径："},
        {"RL_20", "未安装"},
        {"RL_16", v2016.string()},
        {"L_t12", "Ver2012软件安装路径："},
        {"RL_12", ""},
        {"L_t04", "Ver2004软件安装路径："},
        {"RL_04", "未安装"},
        {"RzB_info", "获取系统信息"},
        {"RzBitBtn1", "计算机管理"},
        {"RzBitBtn2", "设备管理器"},
        {"RzBitBtn3", "服务管理器"},
        {"RzBitBtn4", "事件查看器"},
        {"RzBitBtn5", "注册表管理"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.name), QString::fromStdString(c.text)) << c.name;
    for (const char* button : {"Rb_op25", "Rb_op20", "Rb_op16", "Rb_op12", "Rb_op08", "Rb_op04"}) {
        auto* b = w->findChild<QPushButton*>(q(button));
        ASSERT_NE(b, nullptr) << button;
        // isVisibleTo asks whether the button would show if the window did, so the window need not
        // be on screen.
        EXPECT_TRUE(b->isVisibleTo(w.get())) << button;
        EXPECT_EQ(b->toolTip(), q("打开文件夹")) << button;
    }
}

TEST_F(MachineInfoPanelTest, OpensOnlyFoldersThatExist) {
    fs::remove(v2016); // deleted after start-up: the label keeps the path
    // Each stays silent for its own reason: 2020 and 2004 have no key, the folder of 2016 is gone,
    // and 2012 has an empty path.
    for (const char* silent : {"Rb_op20", "Rb_op16", "Rb_op12", "Rb_op04"})
        click(silent);
    click("Rb_op25"); // its line also shows that the clicks before it started nothing

    EXPECT_EQ(test::waitForLines(log, 1), std::vector<std::string>{"xdg-open|" + v2025.string()});
    EXPECT_EQ(text("RL_16"), QString::fromStdString(v2016.string()));
    EXPECT_TRUE(m.prompts.messages().empty());
}

TEST_F(MachineInfoPanelTest, StartsTheSystemsInformationAndConsoles) {
    for (const char* button : {"RzB_info", "RzBitBtn1", "RzBitBtn2", "RzBitBtn3", "RzBitBtn4"})
        click(button);

    // Nothing waits for them, so they may finish in any order.
    auto started = test::waitForLines(log, 5);
    std::sort(started.begin(), started.end());
    // Nothing follows the bar, so the tools were started without an argument. Being sorted, the
    // list shows which tools ran but not which button started which.
    EXPECT_EQ(started, (std::vector<std::string>{"gnome-system-monitor|", "ksystemlog|", "lshw-gtk|", "stacer|",
                                                 "systemsettings|"}));
    EXPECT_TRUE(m.prompts.messages().empty());
}

// Where Wine is installed, its stand-ins for the Windows programs lie in the search path; they
// start wine (which records here) and must lose to the desktop's tools and the tool's own viewer.
TEST_F(MachineInfoPanelTest, WinesStandInsNeverStartInsteadOfTheDesktopsTools) {
    // If one of these were picked, the recording wine would log a line such as "wine|regedit.exe"
    // and spoil the comparison below.
    for (const char* name : {"regedit", "msinfo32", "compmgmt.msc", "eventvwr.msc"})
        test::writeScript(bin / name, std::string("exec wine ") + name + ".exe \"$@\"\n");

    for (const char* button : {"RzB_info", "RzBitBtn1", "RzBitBtn4", "RzBitBtn5"})
        click(button);

    // Four clicks but three lines, since the registry button opens a window of this program and
    // starts nothing.
    auto started = test::waitForLines(log, 3);
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<std::string>{"gnome-system-monitor|", "ksystemlog|", "systemsettings|"}));
    auto* panel = w->findChild<shell::MachineInfoPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->registryViewer(), nullptr);
    EXPECT_TRUE(panel->registryViewer()->isVisible());
    EXPECT_TRUE(m.prompts.messages().empty());
}

TEST_F(MachineInfoPanelTest, RegistryButtonOpensTheToolsOwnViewerOnTheStore) {
    m.registry().createKey(RegRoot::CurrentUser, "Software\\QHKJ\\工具");
    // An empty value name addresses the key's default value, which the table lists as "(默认)".
    m.registry().writeString(RegRoot::CurrentUser, "Software\\QHKJ\\工具", "", "默认文字");
    m.registry().writeInteger(RegRoot::CurrentUser, "Software\\QHKJ\\工具", "Count", 31);

    click("RzBitBtn5");
    auto* viewer = w->findChild<QWidget*>(q("TF_regview"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    // The viewer is found as a child of the main window and is still a top-level window of its
    // own.
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_EQ(viewer->windowTitle(), q("注册表管理"));

    // Open the keys as a user would, one level at a time.
    auto* tree = viewer->findChild<QTreeWidget*>(q("RegKeys"));
    ASSERT_NE(tree, nullptr);
    // The first top-level item is the root above the hives, so the walk starts among its children.
    QTreeWidgetItem* item = tree->topLevelItem(0);
    for (const char* name : {"HKEY_CURRENT_USER", "Software", "QHKJ", "工具"}) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount(); ++i)
            if (item->child(i)->text(0) == q(name)) next = item->child(i);
        ASSERT_NE(next, nullptr) << name;
        // Expanded before the next level is searched, so the walk also works if a level is filled
        // when it opens.
        next->setExpanded(true);
        item = next;
    }
    tree->setCurrentItem(item);

    auto* table = viewer->findChild<QTableWidget*>(q("RegValues"));
    ASSERT_NE(table, nullptr);
    // Must stop the test on a mismatch, because item() returns null for a row that does not exist.
    ASSERT_EQ(table->rowCount(), 2);
    // The stored 31 is shown as eight hexadecimal digits with the decimal in brackets: 0x0000001f
    // (31).
    const char* expected[2][3] = {{"(默认)", "REG_SZ", "默认文字"}, {"Count", "REG_DWORD", "0x0000001f (31)"}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(table->item(row, column)->text(), q(expected[row][column])) << row << "," << column;

    // A second click brings the same window up to date.
    m.registry().writeString(RegRoot::CurrentUser, "Software\\QHKJ\\工具", "Added", "x");
    click("RzBitBtn5");
    EXPECT_EQ(w->findChildren<QWidget*>(q("TF_regview")).size(), 1);
    // table was fetched before the second click, so the new row in it shows that the existing
    // window was refreshed and not replaced.
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_TRUE(m.prompts.messages().empty());
    EXPECT_FALSE(fs::exists(log)) << "nothing outside was started";
}

} // namespace
