#include "shell/pricing_file_panels.h"

#include "support/qt_text.h"
#include "support/ui_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgIcon;

namespace {

using qhkj::test::q;

// A main window whose PATH holds recording stand-ins for Explorer.exe and notepad.exe.
struct PricingFilePanelsTest : ::testing::Test {
    // Declared first because the initialisers of bin and log read it, and members are initialised
    // in declaration order. It is also destroyed last, after the window that was made from it.
    test::MainWindowMachine m;
    fs::path bin = m.bin();
    fs::path log = m.dir / "shell.log";
    std::unique_ptr<shell::MainWindow> w;

    void SetUp() override {
        fs::create_directories(bin);
        // Each script appends one line made of its own name, a bar and its first argument. A path
        // that arrived split at a space would therefore show up cut short in the log.
        for (const char* program : {"Explorer.exe", "notepad.exe"})
            test::writeScript(bin / program, std::string("echo \"") + program + "|$1\" >> '" + log.string() + "'\n");
        w = m.mainWindow({"cj", true});
    }
    QLabel* label(const char* name) { return w->findChild<QLabel*>(q(name)); }
    // isVisibleTo tells whether the widget would show if the window were shown, so the tests need
    // not put the main window on screen.
    bool shown(const char* name) { return w->findChild<QWidget*>(q(name))->isVisibleTo(w.get()); }
    void click(const char* name) { QTest::mouseClick(w->findChild<QWidget*>(q(name)), Qt::LeftButton); }
};

TEST_F(PricingFilePanelsTest, IdentifiesAPricingFile) {
    struct Case {
        const char* name;
        std::string content;
        const char* verdict;
        const char* type;
        const char* version;
    };
    // The first header's third word ends in V2025, and that tail is what the version label must
    // show. Its last bytes are not valid UTF-8, so the header cannot be treated as UTF-8 text
    // throughout. The second file has no such header: type and version stay empty, but the verdict
    // is still displayed.
    const Case cases[] = {
        {"budget.bsy", "QHKJ BSY 2025010V2025 \xB9\xA4\xB3\xCC\r\nbody", "您打开的启衡科技计价文件为：",
         "BSY文件(预算文件)", "V2025"},
        {"other.bsl", "something else\n", "您打开的不是启衡科技的计价文件！", "", ""},
    };
    w->showPricingFilePanel();
    for (const auto& c : cases) {
        const fs::path file = m.dir / c.name;
        test::writeFile(file, c.content);
        m.prompts.answerFile(file);
        click("RzB_chk");
        EXPECT_EQ(label("L_all")->text(), q(c.verdict)) << c.name;
        EXPECT_EQ(label("L_class")->text(), q(c.type)) << c.name;
        EXPECT_EQ(label("L_ver")->text(), q(c.version)) << c.name;
        EXPECT_EQ(label("RzURLLabel1")->text().toStdString(), file.string()) << c.name;
        // A file that is not recognised still gets the full set of result widgets, including the
        // path and the editor button.
        for (const char* result : {"L_all", "L_class", "L_ver", "L_first", "RzURLLabel1", "RzB_notepad"})
            EXPECT_TRUE(shown(result)) << c.name << " " << result;
    }
    EXPECT_EQ(m.prompts.dialogs()[0].options.title, "请选择您要查看的计价文件");

    // The path reveals the file; the button opens it in the text editor.
    const std::string other = (m.dir / "other.bsl").string();
    // The label holds the path of the last case in the loop, which is why the expected argument
    // names other.bsl.
    click("RzURLLabel1");
    // Neither program is waited for: let the first write its line before the second starts.
    EXPECT_EQ(test::waitForLines(log, 1), std::vector<std::string>{"Explorer.exe|/n,/select," + other});
    click("RzB_notepad");
    EXPECT_EQ(test::waitForLines(log, 2),
              (std::vector<std::string>{"Explorer.exe|/n,/select," + other, "notepad.exe|" + other}));

    // Showing the panel again hides the results; a cancelled dialog keeps them hidden.
    w->showPricingFilePanel();
    EXPECT_FALSE(shown("L_all"));
    m.prompts.answerFile(std::nullopt);
    click("RzB_chk");
    EXPECT_FALSE(shown("L_all"));
    // Covers the whole test: neither an unrecognised file nor a cancelled dialog may raise a
    // message box.
    EXPECT_TRUE(m.prompts.messages().empty());
}

// A failed read must give one error box that names the path and ends with the reason in Chinese,
// and the result widgets must stay hidden.
TEST_F(PricingFilePanelsTest, UnreadableFileShowsTheErrorInChineseAndNoResults) {
    struct Case {
        const char* name;
        bool folder;
        const char* reason;
    };
    const Case cases[] = {{"gone.bsy", false, "：文件或文件夹不存在"},
                          {"目录.bsy", true, "：这是一个文件夹，不是文件"}};
    w->showPricingFilePanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Recorded prompts pile up, so they are cleared to make the count of one below apply to
        // the current case.
        m.prompts.clear();
        const fs::path file = m.dir / c.name;
        // A folder with the right extension exists but cannot be read as a file. The other name is
        // never created, which gives the second kind of failure.
        if (c.folder) fs::create_directories(file);
        m.prompts.answerFile(file);
        click("RzB_chk");
        ASSERT_EQ(m.prompts.messages().size(), 1u);
        const auto& box = m.prompts.messages()[0];
        EXPECT_EQ(box.icon, MsgIcon::Error);
        EXPECT_NE(box.text.find(file.string()), std::string::npos) << box.text;
        EXPECT_TRUE(box.text.ends_with(c.reason)) << box.text;
        EXPECT_FALSE(shown("L_all"));
        EXPECT_FALSE(shown("RzB_notepad"));
    }
}

TEST_F(PricingFilePanelsTest, RestoresABackupBesideItsBackupFolder) {
    const fs::path folder = m.dir / "预算";
    fs::create_directories(folder / "ProjectBackup");
    // The restored file goes one level above the backup folder: 预算/ProjectBackup/工程A.bsy.bak
    // becomes 预算/恢复_工程A.BSY. The .bak ending is dropped, a prefix is added and the remaining
    // extension is written in capitals.
    const fs::path backup = folder / "ProjectBackup" / "工程A.bsy.bak";
    test::writeFile(backup, "QHKJ BSY 2025010V2025\r\nthe whole file");
    w->showBackupRestorePanel();
    for (int run = 0; run < 2; ++run) { // the second run overwrites without a question
        m.prompts.answerFile(backup);
        click("RzB_bak");
        const fs::path target = folder / "恢复_工程A.BSY";
        EXPECT_EQ(test::readFile(target), "QHKJ BSY 2025010V2025\r\nthe whole file");
        EXPECT_EQ(label("L_url")->text().toStdString(), target.string());
        EXPECT_TRUE(shown("L_ok"));
        EXPECT_TRUE(shown("L_url"));
    }
    EXPECT_TRUE(m.prompts.messages().empty());
    EXPECT_EQ(m.prompts.dialogs()[0].options.title, "请选择您要恢复的备份文件");
    click("L_url");
    EXPECT_EQ(test::waitForLines(log, 1),
              std::vector<std::string>{"Explorer.exe|/n,/select," + (folder / "恢复_工程A.BSY").string()});
}

TEST_F(PricingFilePanelsTest, RefusesAFileThatIsNoBackupOfTheSuite) {
    const fs::path backup = m.dir / "x.bak";
    // An empty file has no header to recognise, so it must be refused with a warning before
    // anything is restored.
    test::writeFile(backup, "");
    w->showBackupRestorePanel();
    m.prompts.answerFile(backup);
    click("RzB_bak");
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    EXPECT_EQ(m.prompts.messages()[0].text, "您选择的文件不是启衡科技的备份文件！请重新选择！");
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Warning);
    EXPECT_FALSE(fs::exists(m.dir / "恢复_x"));
    EXPECT_FALSE(shown("L_ok"));
}

} // namespace
