/*
 * Works the software panel and its batch copy windows through button and mouse clicks, and checks
 * both what they show and what they do. PanelMachine builds the panel and has it create its
 * windows; dialog answers are queued before a click and the recorded dialogs are read after it. A
 * modal window keeps the click from returning, so a ModalCloser is set up first: its timer
 * inspects the window and closes it. Opened links are seen through the log of a fake xdg-open. The
 * last test reaches the same panel through the main window.
 */
#include "maintenance/ui/batch_copy_window.h"
#include "maintenance/ui/saved_lists_window.h"
#include "shell/common_software_panel.h"
#include "widgets/cjk_fonts.h"

#include "support/qt_text.h"
#include "support/ui_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgIcon;
using platform::RegRoot;

namespace {

using qhkj::test::q;

// Returns copies in list order, so one comparison covers order and count, and a result taken from
// an open window can still be used after it closes.
QStringList texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Closes the modal window of that name whenever it comes up, first running `seen` on it.
class ModalCloser {
public:
    // `name` is the object name, not the title. Without `seen` the window is just counted and
    // closed.
    ModalCloser(const char* name, std::function<void(QDialog&)> seen = {}) : m_name(q(name)), m_seen(std::move(seen)) {
        // The modal window's own event loop delivers this timer, which is how the closer gets to
        // run while the click is still waiting.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The cast gives null both when no modal window is up and when it is not a QDialog.
            // Other dialogs are left open and not counted.
            if (!modal || !modal->isVisible() || modal->objectName() != m_name) return;
            // Closing hides the window, so the next tick no longer finds it and one showing is
            // counted once.
            ++m_shown;
            if (m_seen) m_seen(*modal);
            modal->close();
        });
        m_timer.start();
    }
    int shown() const { return m_shown; }

private:
    QString m_name;
    std::function<void(QDialog&)> m_seen;
    int m_shown = 0;
    // Declared last and so destroyed first: no tick can reach members that are already gone.
    QTimer m_timer;
};

// Function 10's panel with its windows, on a machine whose browser is a recording xdg-open.
struct PanelMachine : test::AppMachine {
    fs::path browserLog = dir / "browser.log";
    // Belongs to the derived class, so it is destroyed before the services of the base class that
    // it was built from.
    std::unique_ptr<shell::CommonSoftwarePanel> panel;

    PanelMachine() {
        // The script joins its arguments into one line, so opening a link logs exactly its address
        // and anything extra would show.
        test::writeScript(bin() / "xdg-open", "echo \"$*\" >> '" + browserLog.string() + "'\n");
        panel = std::make_unique<shell::CommonSoftwarePanel>(services());
        panel->resize(672, 568);
        // window() dereferences the pointer this call sets up, so it has to run before a test uses
        // window() or button().
        panel->createWindows();
    }
    maintenance::ui::BatchCopyWindow& window() { return *panel->batchCopyWindow(); }
    // Looks the button up by object name. findChild gives null for a name the window does not
    // have, so callers must pass an existing one.
    QPushButton* button(const char* name) { return window().findChild<QPushButton*>(q(name)); }
};

// Reads one pixel of the drawn grid, 4 pixels in from the cell's right edge and halfway down,
// where a short text on the left does not reach, so it has the background colour. visualRect and
// the image both count from the viewport's corner; they match at a device pixel ratio of 1.
QColor pixelInCell(QTableWidget* grid, int row, int column) {
    const QImage image = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    return image.pixelColor(cell.right() - 4, cell.center().y());
}

TEST(SoftwarePanel, GridAsDesigned) {
    PanelMachine m;
    auto* grid = m.panel->grid();
    EXPECT_EQ(grid->objectName(), q("Rzsd1"));
    EXPECT_EQ(grid->size(), QSize(665, 191));
    EXPECT_EQ(grid->rowCount(), 6);
    // The widths add up to 125 + 185 + 57 + 289 = 656 and the six rows to 180, which leaves 9 and
    // 11 pixels of the 665 by 191 grid around the cells.
    const int widths[] = {125, 185, 57, 289};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(grid->columnWidth(c), widths[c]) << c;
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(grid->rowHeight(r), 30) << r;
    // The headings are ordinary items in row 0, so the programs begin in row 1.
    EXPECT_EQ(grid->item(0, 3)->text(), q("官　方　网　站"));
    EXPECT_EQ(grid->item(2, 0)->text(), q(" Adobe Reader"));
    EXPECT_EQ(grid->item(1, 3)->text(), q("https://www.winrar.example/"));
    EXPECT_EQ(m.panel->descriptionLabel()->text(), q("功能简要描述：\n   列举常用软件，以便下载使用。"));
    auto* entrance = m.panel->findChild<QToolButton*>(q("RzShapeButton1"));
    ASSERT_NE(entrance, nullptr);
    EXPECT_EQ(entrance->text(), q("批量复制"));
    EXPECT_EQ(entrance->size(), QSize(57, 80));
}

// Cell (1, 0) is selected from the start yet keeps the base colour, while (2, 0) shows the normal
// highlight. Going there and back checks that this belongs to the cell and not just to the first
// drawing.
TEST(SoftwarePanel, SelectedNameCellNeverHighlighted) {
    PanelMachine m;
    m.panel->show();
    auto* grid = m.panel->grid();
    const QColor base = grid->palette().color(QPalette::Base);
    const QColor highlight = grid->palette().color(QPalette::Highlight);
    // With equal colours in the palette the pixel checks below would prove nothing.
    ASSERT_NE(base, highlight);
    ASSERT_TRUE(grid->item(1, 0)->isSelected());
    EXPECT_EQ(pixelInCell(grid, 1, 0), base);
    grid->setCurrentCell(2, 0);
    EXPECT_EQ(pixelInCell(grid, 2, 0), highlight);
    grid->setCurrentCell(1, 0);
    EXPECT_EQ(pixelInCell(grid, 1, 0), base);
}

TEST(SoftwarePanel, ClicksOnCells) {
    struct Case {
        const char* name;
        int row;
        int column;
        const char* opened; // null: nothing
    };
    // Column 2 leads to the download page and column 3 to the site. The header row lies in a link
    // column as well and must still open nothing, and so must a description.
    const Case cases[] = {
        {"adobe_download", 2, 2, "https://get.adobe.example/reader/otherversions"},
        {"xml_site", 3, 3, "https://xmlnotepad.example/"},
        {"header", 0, 2, nullptr},
        {"description", 4, 1, nullptr},
    };
    for (const auto& c : cases) {
        PanelMachine m;
        m.panel->show();
        auto* grid = m.panel->grid();
        // The click goes to the viewport because that is the widget that receives the grid's mouse
        // events, and visualRect gives positions in its coordinates.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(c.row, c.column)).center());
        if (c.opened)
            EXPECT_EQ(test::waitForLines(m.browserLog, 1), std::vector<std::string>{c.opened}) << c.name;
        else
            EXPECT_FALSE(fs::exists(m.browserLog)) << c.name;
    }
}

// The grid's font is "宋体" at 12 pixels, and at it every text of the grid fits its cell, whole
// and unclipped by the frame: names, descriptions, links and the built-in addresses.
TEST(SoftwarePanel, GridTextsFitTheirCells) {
    PanelMachine m;
    m.panel->show();
    QTableWidget* grid = m.panel->grid();
    EXPECT_EQ(grid->font().family(), q("宋体"));
    EXPECT_EQ(grid->font().pixelSize(), 12);
    const QRect shown = grid->viewport()->rect();
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString text = grid->item(r, c)->text();
            // Adds row, column and text to a failure message, since the checks below run once for
            // each cell.
            SCOPED_TRACE(QStringLiteral("%1,%2 %3").arg(r).arg(c).arg(text).toStdString());
            const QRect cell = grid->visualRect(grid->model()->index(r, c));
            // The cell must lie wholly inside the visible area, or a text that fits its cell could
            // still be cut off at the edge.
            EXPECT_TRUE(shown.contains(cell));
            const QRect room = shell::CommonSoftwarePanel::cellTextRect(cell);
            const QFont font = shell::CommonSoftwarePanel::fittedFont(
                shell::CommonSoftwarePanel::cellFont(grid->font(), r, c), text, room.width());
            // Still 12 pixels high, at most a little narrower.
            EXPECT_EQ(font.pixelSize(), 12);
            // AnyStretch means that no stretch was asked for. Its value is 0, so it is read as the
            // normal 100 before the comparison.
            const int stretch = font.stretch() == QFont::AnyStretch ? 100 : font.stretch();
            // The built-in texts may shrink to 85 percent at most; the general limit, kMinStretch,
            // is checked in the next test.
            EXPECT_GE(stretch, 85);
            const QFontMetrics metrics(font);
            EXPECT_LE(metrics.horizontalAdvance(text), room.width());
            EXPECT_LE(metrics.height(), room.height());
        }
    }
}

TEST(SoftwarePanel, LongTextsAreCondensedOnlyAsFarAsNeeded) {
    const QFont font = widgets::songti(12);
    const QString text = q(" Windows Media Player");
    const int natural = QFontMetrics(font).horizontalAdvance(text);
    struct Case {
        const char* name;
        int width;
        bool condensed;
        bool fits;
    };
    // Widths come from the measured text, so the rows hold with any font. If the text measures 120
    // pixels, the widths are 130, 120, 110 and 60. The 110 (120 * 92 / 100 in whole numbers) is
    // met by condensing; 60 is not, as condensing stops at kMinStretch and the text stays too
    // wide.
    const Case cases[] = {
        {"room to spare", natural + 10, false, true},
        {"exactly its width", natural, false, true},
        {"a little short", natural * 92 / 100, true, true},
        {"far too short", natural / 2, true, false},
    };
    for (const Case& c : cases) {
        const QFont fitted = shell::CommonSoftwarePanel::fittedFont(font, text, c.width);
        const int stretch = fitted.stretch() == QFont::AnyStretch ? 100 : fitted.stretch();
        EXPECT_EQ(stretch < 100, c.condensed) << c.name;
        EXPECT_GE(stretch, shell::CommonSoftwarePanel::kMinStretch) << c.name;
        EXPECT_EQ(fitted.pixelSize(), 12) << c.name;
        EXPECT_EQ(QFontMetrics(fitted).horizontalAdvance(text) <= c.width, c.fits) << c.name;
        if (c.condensed && c.fits) {
            // One percent wider would no longer fit: no narrower than needed.
            QFont wider = fitted;
            // The stretch is below 100 in this branch, so one more is at most the normal width.
            wider.setStretch(stretch + 1);
            EXPECT_GT(QFontMetrics(wider).horizontalAdvance(text), c.width) << c.name;
        }
    }
}

// The typed text must match exactly: other letter case or an added blank keeps the window closed.
// A refusal brings no message and looks the same as a cancel.
TEST(SoftwarePanel, EntranceAsksForTheCode) {
    struct Case {
        const char* name;
        std::optional<std::string> typed;
        int shown;
    };
    const Case cases[] = {
        {"right_code", "vkqm", 1},
        {"upper_case", "VKQM", 0},
        {"blank_added", "vkqm ", 0},
        {"cancel", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        PanelMachine m;
        ModalCloser closer("F_toolscopy");
        m.prompts.answerInput(c.typed);
        m.panel->findChild<QToolButton*>(q("RzShapeButton1"))->click();
        EXPECT_EQ(closer.shown(), c.shown) << c.name;
        ASSERT_EQ(m.prompts.inputs().size(), 1u) << c.name;
        EXPECT_EQ(m.prompts.inputs()[0].caption, "提示") << c.name;
        EXPECT_EQ(m.prompts.inputs()[0].prompt, "密码") << c.name;
        EXPECT_EQ(m.prompts.inputs()[0].initial, "hsbbrqua") << c.name;
        // The pre-filled text is meant to be seen.
        EXPECT_FALSE(m.prompts.inputs()[0].secret) << c.name;
        EXPECT_TRUE(m.prompts.messages().empty()) << c.name;
    }
}

TEST(BatchCopyWindow, AsDesignedAndLoadedAtCreation) {
    // Uses the plain machine because PanelMachine creates the window in its constructor, before a
    // test could fill the registry. The window loads its state when built, so the values must be
    // written first.
    test::AppMachine m;
    m.registry().createKey(RegRoot::CurrentUser, "\\Software\\QHKJ\\KL\\batchcopyS");
    m.registry().writeString(RegRoot::CurrentUser, "\\Software\\QHKJ\\KL\\batchcopyS", "0", "/data/资料/*.*");
    m.registry().createKey(RegRoot::CurrentUser, "\\Software\\QHKJ\\KL\\batchcopy");
    m.registry().writeString(RegRoot::CurrentUser, "\\Software\\QHKJ\\KL\\batchcopy", "OptA", "Checked");
    maintenance::ui::BatchCopyWindow w(m.services(), nullptr);
    EXPECT_EQ(w.windowTitle(), q("批量复制"));
    EXPECT_EQ(w.size(), QSize(756, 570));
    EXPECT_EQ(texts(w.sources()), QStringList{q("/data/资料/*.*")});
    // No key for the targets was written, and a missing key must give an empty list and no error.
    EXPECT_TRUE(texts(w.targets()).isEmpty());
    EXPECT_TRUE(w.clearFirst()->isChecked());
    // The window is not shown here, so isVisible() would be false for the label in any case.
    // isVisibleTo() tells whether it would appear along with the window.
    EXPECT_FALSE(w.busyLabel()->isVisibleTo(&w));
    EXPECT_EQ(w.busyLabel()->text(), q("文件正在复制中，请稍候..."));
    EXPECT_EQ(w.findChild<QPushButton*>(q("RzBitBtn12"))->text(), q("弹出所有U盘"));
}

// Both lists: add, remove the selected entries, clear, export and import.
TEST(BatchCopyWindow, ListEditing) {
    struct Side {
        const char* name;
        // A pointer to the accessor, so one loop body can run on either list. The rows below also
        // compare it to tell the two sides apart.
        QListWidget* (maintenance::ui::BatchCopyWindow::*list)() const;
        const char* add;
        const char* folderTitle;
        const char* remove;
        const char* clear;
        const char* exportButton;
        const char* exportFilter;
        const char* importButton;
        const char* importFilter;
        const char* importTitle;
        const char* folderEntry; // made from the folder /media/kit/
    };
    const Side sides[] = {
        {"sources", &maintenance::ui::BatchCopyWindow::sources, "RzBitBtn2", "请选择文件夹", "RzBitBtn3", "RzBitBtn4",
         "RzBitBtn5", "源文件导出(*.YWJ)|*.YWJ", "RzBitBtn6", "源文件导出(*.YWJ)|*.YWJ", "请选择源文件列表",
         "/media/kit/*.*"},
        {"targets", &maintenance::ui::BatchCopyWindow::targets, "RzBitBtn7", "请选择目的位置", "RzBitBtn8", "RzBitBtn9",
         "RzBitBtn10", "目的位置文件导出(*.MWJ)|*.MWJ", "RzBitBtn11", "源文件导出(*.MWJ)|*.MWJ", "请选择目的文件列表",
         "/media/kit/"},
    };
    for (const auto& s : sides) {
        PanelMachine m;
        QListWidget* list = (m.window().*s.list)();
        // Four answers for the four clicks below. The second is a cancel and adds nothing, so
        // three entries result.
        m.prompts.answerFile(fs::path("/media/kit/"));
        m.prompts.answerFile(std::nullopt); // cancelled
        m.prompts.answerFile(fs::path("/"));
        m.prompts.answerFile(fs::path("/srv/b"));
        for (int i = 0; i < 4; ++i)
            m.button(s.add)->click();
        const QString root = s.list == &maintenance::ui::BatchCopyWindow::sources ? q("/*.*") : q("/");
        const QString b = s.list == &maintenance::ui::BatchCopyWindow::sources ? q("/srv/b/*.*") : q("/srv/b/");
        EXPECT_EQ(texts(list), (QStringList{q(s.folderEntry), root, b})) << s.name;
        EXPECT_EQ(m.prompts.dialogs()[0].options.title, s.folderTitle) << s.name;
        EXPECT_TRUE(m.prompts.dialogs()[0].folder) << s.name;

        // The name has no extension, and the export must go to exactly this path.
        const fs::path file = m.dir / "list";
        m.prompts.answerFile(file);
        m.button(s.exportButton)->click();
        EXPECT_EQ(m.prompts.dialogs().back().options.filter, s.exportFilter) << s.name;
        EXPECT_TRUE(m.prompts.dialogs().back().save) << s.name;
        EXPECT_TRUE(m.prompts.dialogs().back().options.overwritePrompt) << s.name;
        // Each entry ends in CR LF, the last one too. The join puts two line ends between three
        // entries and the third is added here.
        EXPECT_EQ(test::readFile(file), texts(list).join(q("\r\n")).toStdString() + "\r\n") << s.name;

        // Entries 0 and 2 selected go; the entry between stays.
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);
        // Taking out entry 0 moves entry 2 to place 1, so a removal that went upward by the old
        // positions would miss it.
        m.button(s.remove)->click();
        EXPECT_EQ(texts(list), QStringList{root}) << s.name;
        m.button(s.clear)->click();
        EXPECT_EQ(list->count(), 0) << s.name;

        // An entry that is not in the file shows that an import replaces the list and does not add
        // to it.
        list->addItem(q("stale"));
        m.prompts.answerFile(file);
        m.button(s.importButton)->click();
        EXPECT_EQ(texts(list), (QStringList{q(s.folderEntry), root, b})) << s.name;
        EXPECT_EQ(m.prompts.dialogs().back().options.filter, s.importFilter) << s.name;
        EXPECT_EQ(m.prompts.dialogs().back().options.title, s.importTitle) << s.name;
        EXPECT_FALSE(m.prompts.dialogs().back().save) << s.name;

        // A list that cannot be read leaves the list empty and shows the error.
        m.prompts.answerFile(m.dir / "missing.YWJ");
        m.button(s.importButton)->click();
        EXPECT_EQ(list->count(), 0) << s.name;
        ASSERT_EQ(m.prompts.messages().size(), 1u) << s.name;
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Error) << s.name;
        // No queued answer is left over, so the clicks that should open a dialog did so.
        EXPECT_TRUE(m.prompts.allAnswered()) << s.name;
    }
}

TEST(BatchCopyWindow, AddsSeveralFilesAtOnce) {
    PanelMachine m;
    m.prompts.answerFiles({"/data/a.exe", "/data/资料.doc"});
    // An empty selection is a cancelled dialog; the second click must leave the list as it is.
    m.prompts.answerFiles({});
    m.button("RzBitBtn1")->click();
    m.button("RzBitBtn1")->click();
    EXPECT_EQ(texts(m.window().sources()), (QStringList{q("/data/a.exe"), q("/data/资料.doc")}));
    EXPECT_TRUE(m.prompts.dialogs()[0].multiple);
    EXPECT_EQ(m.prompts.dialogs()[0].options.filter, "所有文件(*.*)|*.*");
}

TEST(BatchCopyWindow, SavedStateShownInTheViewer) {
    PanelMachine m;
    m.window().sources()->addItems({q("/a"), q("/b/*.*")});
    m.window().targets()->addItem(q("/t/"));
    m.window().clearFirst()->setChecked(true);
    m.button("RzB_save")->click();
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"当前所有列表及选项均已保存！"});

    // Changed after saving: the viewer shows what was saved, the window keeps its lists.
    m.window().sources()->clear();
    m.window().clearFirst()->setChecked(false);
    QStringList seenSources, seenTargets;
    bool seenOption = false, optionEnabled = false;
    QString title;
    // The viewer has to be read inside the callback, because it is already closed when the click
    // returns.
    ModalCloser closer("F_list", [&](QDialog& d) {
        // The cast is not checked at run time. It relies on the closer having matched the object
        // name F_list.
        auto& list = static_cast<maintenance::ui::SavedListsWindow&>(d);
        seenSources = texts(list.sources());
        seenTargets = texts(list.targets());
        seenOption = list.option()->isChecked();
        // Read-only is judged by the attribute that lets mouse events pass the box by, not by
        // isEnabled().
        optionEnabled = !list.option()->testAttribute(Qt::WA_TransparentForMouseEvents);
        title = list.windowTitle();
    });
    m.button("RzBitBtn13")->click();
    EXPECT_EQ(closer.shown(), 1);
    EXPECT_EQ(seenSources, (QStringList{q("/a"), q("/b/*.*")}));
    EXPECT_EQ(seenTargets, QStringList{q("/t/")});
    EXPECT_TRUE(seenOption);
    EXPECT_FALSE(optionEnabled); // read-only
    EXPECT_EQ(title, q("查看保存列表及选项"));
    EXPECT_EQ(m.window().sources()->count(), 0);
    EXPECT_FALSE(m.window().clearFirst()->isChecked());
}

// Records whether the busy label was up when each message came.
struct WatchingPrompts : test::ScriptedPrompts {
    std::function<void()> onMessage;
    platform::MsgResult message(const std::string& text, const std::string& caption, MsgIcon icon,
                                platform::MsgButtons buttons) override {
        // Runs before the answer is given, so the callback sees the window as it is while the
        // message is up.
        if (onMessage) onMessage();
        return ScriptedPrompts::message(text, caption, icon, buttons);
    }
};

TEST(BatchCopyWindow, BusyLabelDuringTheRun) {
    test::AppMachine m;
    WatchingPrompts prompts;
    // The services are put together by hand so that the window gets these prompts. They are
    // declared before the window and so outlive it.
    maintenance::ui::BatchCopyWindow w({*m.platform, core::embeddedPayloads(), prompts}, nullptr);
    std::vector<bool> busyAtMessage;
    // Set after the window is built, because the callback asks that window for its label.
    prompts.onMessage = [&] { busyAtMessage.push_back(w.busyLabel()->isVisibleTo(&w)); };
    fs::create_directories(m.dir / "D/kit/doc");
    fs::create_directories(m.dir / "E");
    test::writeFile(m.dir / "D/kit/doc/a.txt", "a");
    w.sources()->addItem(QString::fromStdString((m.dir / "D/kit").string() + "/*.*"));
    w.targets()->addItem(QString::fromStdString((m.dir / "E").string() + "/"));
    w.findChild<QPushButton*>(q("b_copy"))->click();
    EXPECT_EQ(test::readFile(m.dir / "E/doc/a.txt"), "a");
    EXPECT_EQ(prompts.messageTexts(), std::vector<std::string>{"文件复制完毕！"});
    // One message came, and the label was still up at that moment. It goes away only after the
    // message is answered, as the next check shows.
    EXPECT_EQ(busyAtMessage, std::vector<bool>{true});
    EXPECT_FALSE(w.busyLabel()->isVisibleTo(&w));
    EXPECT_TRUE(w.findChild<QPushButton*>(q("b_copy"))->isEnabled());
}

TEST(BatchCopyWindow, PartOfTheMainWindow) {
    test::MainWindowMachine m;
    auto w = m.mainWindow({"cj", true});
    w->showCommonSoftwarePanel();
    auto* panel = w->findChild<shell::CommonSoftwarePanel*>(q("RP10"));
    ASSERT_NE(panel, nullptr);
    // Asked relative to the main window, so the check does not depend on that window being on
    // screen.
    EXPECT_TRUE(panel->isVisibleTo(w.get()));
    ASSERT_NE(panel->batchCopyWindow(), nullptr);
    ASSERT_NE(panel->savedListsWindow(), nullptr);
    EXPECT_EQ(panel->batchCopyWindow()->objectName(), q("F_toolscopy"));
    EXPECT_EQ(panel->savedListsWindow()->objectName(), q("F_list"));
    // The window exists from the start but stays hidden until it is asked for.
    EXPECT_FALSE(panel->batchCopyWindow()->isVisible());
    // Created at start-up: the saved-state keys exist.
    EXPECT_TRUE(m.registry().keyExists(RegRoot::CurrentUser, "\\Software\\QHKJ\\KL\\batchcopyS"));
    EXPECT_TRUE(m.registry().keyExists(RegRoot::CurrentUser, "\\Software\\QHKJ\\KL\\batchcopyT"));
}

} // namespace
