/*
 * Tests the main window as a whole: its home view, the switch between function panels, the title,
 * the conditions under which it ends, and the file handed over on the command line. The fixture's
 * create() runs the arguments through the command line step and builds the window from the
 * resulting state, as two stages sharing one test machine. Registry keys and files are therefore
 * put in place before create() is called. Messages from both stages gather in the machine's
 * prompts, which the tests clear between cases and then compare.
 */
#include "shell/main_window.h"

#include "shell/function_panel.h"
#include "shell/inquiry_file_panel.h"
#include "support/bsx_generator.h"
#include "support/qt_text.h"
#include "support/test_services.h"
#include "support/ui_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgIcon;
using platform::RegRoot;
using shell::MainWindow;
using shell::PanelFrame;

namespace {

using qhkj::test::q;

const QString kTitle = q("《启衡科技岚川建设工程计价系统》- 维护工具");

// Lists the panels that would be on screen if w were, so it also works before show(). The order is
// that of findChildren, so a caller expecting several names has to sort them.
std::vector<QString> visiblePanels(MainWindow& w) {
    std::vector<QString> names;
    for (auto* p : w.findChildren<PanelFrame*>())
        if (p->isVisibleTo(&w)) names.push_back(p->objectName());
    return names;
}

struct MainWindowTest : ::testing::Test {
    test::MainWindowMachine m;

    // The arguments come without a program name. A message about a bad parameter is raised in the
    // first stage, before there is a window.
    std::unique_ptr<MainWindow> create(const std::vector<std::string>& args = {}) {
        auto state = shell::runCommandLineStep(args, *m.platform, m.prompts);
        return m.mainWindow(state);
    }
    // An unknown name is reported here by that name, and the null pointer still goes back to the
    // caller.
    QPushButton* button(MainWindow& w, const char* name) {
        auto* b = w.findChild<QPushButton*>(q(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    QLabel* label(MainWindow& w, const char* name) { return w.findChild<QLabel*>(q(name)); }
};

TEST_F(MainWindowTest, StartsOnTheHomeView) {
    auto w = create();
    EXPECT_FALSE(w->terminateRequested());
    EXPECT_EQ(w->windowTitle(), kTitle + q("(V2.9)"));
    EXPECT_EQ(w->size(), QSize(859, 668));
    EXPECT_TRUE(visiblePanels(*w).empty());
    EXPECT_TRUE(label(*w, "Image_top")->isVisibleTo(w.get()));
    EXPECT_TRUE(label(*w, "Image_bottom")->isVisibleTo(w.get()));
    EXPECT_FALSE(label(*w, "RzL_tip")->isVisibleTo(w.get()));
    EXPECT_TRUE(label(*w, "P_top_caption")->text().isEmpty());
    EXPECT_EQ(label(*w, "L_updateVer")->text(), q("2.9"));
    // The navigation buttons carry this colour on the home view. While a function is open, the
    // next test expects the application's default colour instead.
    EXPECT_EQ(button(*w, "RzB_home")->palette().color(QPalette::Button), QColor(42, 91, 218));
}

TEST_F(MainWindowTest, EachFunctionShowsItsPanelOnly) {
    struct Case {
        const char* item;
        const char* panel;
        const char* caption;
    };
    const Case cases[] = {
        {"RzGroup1Items0", "RP1", "功能(1)-注册系统文件"},
        {"RzGroup2Items0", "RP2", "功能(2)-查看计价文件版本"},
        {"RzGroup3Items0", "RP3", "功能(3)-提取备份文件"},
        {"RzGroup6Items0", "RP6", "功能(6)-卸载计价软件"},
        {"RzGroup7Items0", "RP7", "功能(7)-下载软件及信息"},
        {"RzGroup8Items0", "RP8", "功能(8)-修复软件启动"},
        {"RzGroup9Items0", "RP9", "功能(9)-检测本机信息"},
        {"RzGroup10Items0", "RP10", "功能(10)-获取常用软件"},
        {"RzGroup11Items0", "RP11", "功能(11)-维护PDF虚拟打印机"},
        {"RzGroup12Items0", "RP12", "功能(12)-解析电子询标文件"},
    };
    // One window serves all the cases, so each click also has to hide the panel of the case before
    // it.
    auto w = create();
    auto* progress = w->findChild<PanelFrame*>(q("RzP_pro"));
    ASSERT_NE(progress, nullptr);
    for (const auto& c : cases) {
        // Shown by hand so that the following comparison, which allows one visible panel, proves
        // that switching functions hides it.
        progress->show(); // left over from an analysis
        QTest::mouseClick(button(*w, c.item), Qt::LeftButton);
        EXPECT_EQ(visiblePanels(*w), std::vector<QString>{q(c.panel)}) << c.item;
        EXPECT_EQ(label(*w, "P_top_caption")->text(), q(c.caption)) << c.item;
        EXPECT_TRUE(label(*w, "RzL_tip")->isVisibleTo(w.get())) << c.item;
        EXPECT_FALSE(label(*w, "Image_top")->isVisibleTo(w.get())) << c.item;
        EXPECT_FALSE(label(*w, "Image_bottom")->isVisibleTo(w.get())) << c.item;
        // The panel fills the centre area completely.
        EXPECT_EQ(w->findChild<PanelFrame*>(q(c.panel))->geometry(), w->findChild<QWidget*>(q("P_center"))->rect());
        EXPECT_EQ(button(*w, "RzB_help")->palette().color(QPalette::Button),
                  QApplication::palette().color(QPalette::Button));
        // c.panel + 2 skips the letters "RP", so "RP10" leads to the label "RzL_all10".
        auto* description = label(*w, (std::string("RzL_all") + (c.panel + 2)).c_str());
        ASSERT_NE(description, nullptr) << c.panel;
        EXPECT_TRUE(description->text().startsWith(q("功能简要描述：\n   "))) << c.panel;
    }
    QTest::mouseClick(button(*w, "RzB_home"), Qt::LeftButton);
    EXPECT_TRUE(visiblePanels(*w).empty());
    EXPECT_TRUE(label(*w, "P_top_caption")->text().isEmpty());
    EXPECT_FALSE(label(*w, "RzL_tip")->isVisibleTo(w.get()));
    EXPECT_TRUE(label(*w, "Image_top")->isVisibleTo(w.get()));
    EXPECT_EQ(button(*w, "RzB_note")->palette().color(QPalette::Button), QColor(42, 91, 218));
}

TEST_F(MainWindowTest, PathLabelsShowTheInstallationFolders) {
    const std::string appPaths = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    // One key with a path, one without and the rest missing: the labels show the path, nothing, or
    // "未安装".
    m.registry().createKey(RegRoot::LocalMachine, appPaths + "qpx2016.exe");
    m.registry().writeString(RegRoot::LocalMachine, appPaths + "qpx2016.exe", "Path", "/opt/计价 V2016");
    m.registry().createKey(RegRoot::LocalMachine, appPaths + "qpx2020.exe");
    auto w = create();
    EXPECT_EQ(label(*w, "RL_16")->text(), q("/opt/计价 V2016"));
    EXPECT_EQ(label(*w, "RL_20")->text(), QString());
    EXPECT_EQ(label(*w, "RL_25")->text(), q("未安装"));
    EXPECT_EQ(label(*w, "RL_04")->text(), q("未安装"));
}

TEST_F(MainWindowTest, TitleCarriesTheParameter) {
    struct Case {
        std::vector<std::string> args;
        const char* tail;
    };
    const Case cases[] = {
        {{"lm1"}, "(V2.9) 参数：(lm1)"},
        {{"cj"}, "(V2.9) 【纯净模式】  参数：(cj)"},
        {{"LM1"}, "(V2.9) 参数：(LM1)"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the check behind the loop sees the messages of the last one
        // alone.
        m.prompts.clear();
        // Parameters are case-sensitive: "LM1" appears in the title like "lm1" but also draws the
        // warning.
        auto w = create(c.args);
        EXPECT_EQ(w->windowTitle(), kTitle + q(c.tail)) << c.args[0];
    }
    // The last one was not a known word.
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"运行参数有误，请检查！"});
}

TEST_F(MainWindowTest, SecondInstanceEndsAndPureModeDoesNot) {
    auto first = create();
    ASSERT_FALSE(first->terminateRequested());
    // first is still alive here, and that is what makes this one a second instance.
    auto second = create();
    EXPECT_TRUE(second->terminateRequested());
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    EXPECT_EQ(m.prompts.messages()[0].text, "程序不可重复执行");
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Warning);

    m.prompts.clear();
    // The two earlier windows still exist, so neither "cj" nor "all" is held back by a running
    // instance.
    auto pure1 = create({"cj"});
    auto pure2 = create({"all"});
    EXPECT_FALSE(pure1->terminateRequested());
    EXPECT_FALSE(pure2->terminateRequested());
    EXPECT_TRUE(m.prompts.messages().empty());
}

TEST_F(MainWindowTest, StopKeyEndsTheProgramWhenShown) {
    m.registry().createKey(RegRoot::CurrentUser, "\\Software\\QHKJ\\k");
    auto w = create();
    // The key alone does not end the program at construction; the request is made when the window
    // is shown.
    EXPECT_FALSE(w->terminateRequested());
    w->show();
    EXPECT_TRUE(w->terminateRequested());
    EXPECT_TRUE(m.prompts.messages().empty());
    w->hide();
}

TEST_F(MainWindowTest, HandedOverFileIsAnalysedOnFirstActivation) {
    const fs::path file = m.dir / "工程 询标.bsx";
    bsx::gen::writeInquiryFile(file, {});
    auto w = create({file.string()});
    // Has to exist before the window is shown, since it answers the viewer that would otherwise
    // wait for a user.
    test::ModalAnswerer answerer;
    // Stays false if the viewer never opens, so the later check covers that case too.
    bool panelShownDuringAnalysis = false;
    // Function 12 with its progress display is on screen while the viewer is up.
    answerer.onViewer = [&](QDialog&) {
        auto panels = visiblePanels(*w);
        // After sorting, "RP12" comes before "RzP_pro", because a capital P sorts before a small
        // z.
        std::sort(panels.begin(), panels.end());
        panelShownDuringAnalysis = panels == std::vector<QString>{q("RP12"), q("RzP_pro")};
    };
    // Showing the window is its first activation.
    w->show();
    // Runs the event loop while waiting, which lets the analysis proceed, and gives up after 20
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->lastAnalysis().has_value(); }, 20000));
    EXPECT_EQ(*w->lastAnalysis(), analysis::AnalysisOutcome::ViewerShown);
    EXPECT_EQ(answerer.viewersShown(), 1);
    EXPECT_TRUE(panelShownDuringAnalysis);
    EXPECT_EQ(w->inquiryFileName(), QString::fromStdString(file.string()));
    // The request to open has been used up and further ones are blocked, which is why the second
    // call below does nothing.
    EXPECT_FALSE(w->controller().autoOpen());
    EXPECT_TRUE(w->controller().autoOpenBlocked());
    EXPECT_TRUE(m.prompts.messages().empty());
    EXPECT_FALSE(fs::exists(m.settings.programDir / "ProjectDetail.kld"));
    EXPECT_FALSE(w->findChild<shell::InquiryFilePanel*>(q("RP12"))->isRunning());

    // Later activations do not start it again.
    w->openHandedOverFile();
    // Gives an analysis started by mistake some time in the event loop to show its viewer.
    QTest::qWait(50);
    EXPECT_EQ(answerer.viewersShown(), 1);
    w->hide();
}

TEST_F(MainWindowTest, ActivationDoesNotOpenInPureModeOrWithoutAFile) {
    const fs::path file = m.dir / "a.bsx";
    test::writeFile(file, "<root/>");
    // The empty list stands for a start without parameters. None of the lists names the file, so
    // its mere presence must not trigger an analysis.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"cj"}, {"lm1"}}) {
        auto w = create(args);
        // Calls directly what the first activation would trigger, so the window need not be shown.
        w->openHandedOverFile();
        EXPECT_FALSE(w->lastAnalysis().has_value());
        EXPECT_TRUE(visiblePanels(*w).empty());
    }
}

TEST_F(MainWindowTest, ExitFromTheTrayMenuSetsAbortAndCleansUp) {
    auto w = create();
    w->show();
    const fs::path cursor = m.settings.programDir / "AppStarting.ani";
    const fs::path devcon = m.platform->systemDir() / "devcon.exe";
    test::writeFile(devcon, "x");
    // Makes sure the cursor file was there, as otherwise its absence after the exit would prove
    // nothing.
    ASSERT_TRUE(fs::exists(cursor));
    w->exitFromTray();
    // The exit leaves its mark as text in this field.
    EXPECT_EQ(w->findChild<QLineEdit*>(q("e_abort"))->text(), q("abort"));
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(fs::exists(cursor));
    EXPECT_FALSE(fs::exists(devcon));
}

} // namespace
