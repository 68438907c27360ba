/*
 * Checks two modal windows, one that shows a chosen file as read-only text and one that shows a
 * notice with a link to a standard document. The fixture wires them to the main window and the
 * viewer, and the tests open them with real clicks. Such a click does not return until the modal
 * window closes, so a ModalCloser has to be running beforehand; it inspects the window from a
 * timer and then closes it. Results needed afterwards are copied into local variables during that
 * inspection. The link's document exists on disk only while its window is open, which several
 * tests check from both sides.
 */
#include "analysis/detail_database.h"
#include "analysis/ui/standard_basis_window.h"
#include "analysis/ui/text_reading_window.h"
#include "shell/main_window.h"
#include "support/bsx_generator.h"
#include "support/qt_text.h"
#include "support/test_services.h"
#include "support/ui_fixture.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using namespace qhkj;
using analysis::ui::StandardBasisWindow;
using analysis::ui::TextReadingWindow;
using platform::MsgIcon;

namespace {

using qhkj::test::q;

// Serves both as the text of the link and as the name of the file written to the program folder.
const char* const kDocument = "岚川市施工商务标电子询标文件数据格式标准.docx";

// Waits for the modal window of that name, runs `check` on it and closes it. The timer belongs to
// the test, so nothing outlives it.
class ModalCloser {
public:
    ModalCloser(const char* name, std::function<void(QDialog&)> check) : m_name(q(name)), m_check(std::move(check)) {
        // Polling works because a modal window runs its own event loop, which keeps delivering
        // timer ticks while the click that opened it is still waiting.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Only the topmost modal window is looked at, and its name must match. When the notice
            // lies over the viewer, the viewer is left alone. The cast gives null both for no
            // window and for one that is not a dialog.
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal || !modal->isVisible() || modal->objectName() != m_name) return;
            // The timer goes on after a close, so the count would rise again if the window were
            // opened a second time. Tests that expect one opening compare with exactly 1.
            ++m_seen;
            if (m_check) m_check(*modal);
            modal->close();
        });
        m_timer.start();
    }
    int seen() const { return m_seen; }

private:
    QString m_name;
    std::function<void(QDialog&)> m_check;
    int m_seen = 0;
    // Declared last and therefore destroyed first, so no tick can reach a callback or name that is
    // already gone.
    QTimer m_timer;
};

// A main window with both windows as the program wires them, on a PATH whose Explorer.exe records
// what it was asked to select.
struct ReadingWindowsTest : ::testing::Test {
    test::MainWindowMachine m;
    fs::path bin = m.bin();
    fs::path log = m.dir / "explorer.log";
    std::unique_ptr<shell::MainWindow> w;
    // Both windows are children of the main window, which deletes them. These pointers do not own
    // anything.
    StandardBasisWindow* red = nullptr;
    TextReadingWindow* reader = nullptr;

    void SetUp() override {
        fs::create_directories(bin);
        test::writeScript(bin / "Explorer.exe", "echo \"$1\" >> '" + log.string() + "'\n");
        w = m.mainWindow({"cj", true});
        red = new StandardBasisWindow(m.services(), w.get());
        reader = new TextReadingWindow(w.get());
        // One function serves the viewer and the main window, so both buttons open the same window
        // object.
        const auto showStandardBasis = [this] { red->showModal(); };
        m.viewers.options().showStandardBasis = showStandardBasis;
        w->setReadingWindows(reader, showStandardBasis);
        w->showInquiryFilePanel();
    }
    fs::path document() const { return m.settings.programDir / kDocument; }
    void click(QWidget* parent, const char* name) {
        auto* target = parent->findChild<QWidget*>(q(name));
        // A fatal assertion leaves only this helper. The calling test carries on after a missing
        // widget.
        ASSERT_NE(target, nullptr) << name;
        QTest::mouseClick(target, Qt::LeftButton);
    }
};

TEST_F(ReadingWindowsTest, TextReadingWindowShowsTheFileReadOnly) {
    EXPECT_EQ(reader->windowTitle(), q("文本阅读"));
    EXPECT_EQ(reader->size(), QSize(1104, 693));
    // Equal minimum and maximum sizes would fix the window, so the difference shows that it can be
    // resized.
    EXPECT_NE(reader->minimumSize(), reader->maximumSize());
    auto* memo = reader->findChild<QsciScintilla*>(q("RzMemo_txt1"));
    ASSERT_EQ(memo, reader->textEditor());
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->lexer()->font(0).pointSize(), 15);
    EXPECT_GT(memo->marginWidth(0), 0);

    // A real inquiry file: UTF-8 without a byte-order mark, Chinese names and values.
    const fs::path file = m.dir / "询标 文件.bsx";
    bsx::gen::writeInquiryFile(file, {});
    // fromStdString decodes UTF-8, so comparing this with the editor's text proves that the file
    // was decoded and not merely loaded.
    const QString content = QString::fromStdString(test::readFile(file));
    QString shown;
    bool visible = false;
    {
        // Must exist before the click, which blocks until the closer shuts the window. Text and
        // visibility are captured while it is still open.
        ModalCloser closer("F_ReadTXT", [&](QDialog& d) {
            shown = memo->text();
            visible = d.isVisible() && memo->isVisible();
        });
        m.prompts.answerFile(file);
        click(w.get(), "RzB_readtxt");
        EXPECT_EQ(closer.seen(), 1);
    }
    EXPECT_TRUE(visible);
    // Makes sure the sample really holds Chinese text. With plain ASCII the comparison below would
    // pass under a wrong decoding too.
    EXPECT_TRUE(content.contains(q("工程量清单总价汇总表")));
    EXPECT_EQ(shown, content);
    EXPECT_TRUE(m.prompts.messages().empty());

    // The next file replaces the text.
    test::writeFile(m.dir / "short.bsx", "<a/>\n");
    {
        ModalCloser closer("F_ReadTXT", {});
        m.prompts.answerFile(m.dir / "short.bsx");
        click(w.get(), "RzB_readtxt");
    }
    EXPECT_EQ(memo->text(), q("<a/>\n"));
}

TEST_F(ReadingWindowsTest, ReadTextButtonReportsMissingAndUnreadableFiles) {
    ModalCloser closer("F_ReadTXT", {});
    // Gives the editor known text, so the last check can prove that a failed choice neither clears
    // nor replaces it.
    reader->setText("前一个文件");
    struct Case {
        const char* name;
        fs::path chosen;
        const char* text; // empty: the error's own text
        const char* caption;
        MsgIcon icon;
    };
    // Kept in a variable because the table stores a bare pointer to its characters.
    const std::string title = "《启衡科技岚川建设工程计价系统》- 维护工具";
    // On Linux /proc/self/mem can be opened, but a read from its start hits an unmapped address
    // and fails. That holds for root too, whereas a file with its permissions removed would still
    // be readable there.
    const Case cases[] = {
        {"missing", m.dir / "gone.bsx", "打开的文件并不存在，请重试！", "提示", MsgIcon::Information},
        // Exists, but reading it fails: the application's error box.
        {"unreadable", "/proc/self/mem", "", title.c_str(), MsgIcon::Error},
    };
    for (const Case& c : cases) {
        m.prompts.clear();
        m.prompts.answerFile(c.chosen);
        click(w.get(), "RzB_readtxt");
        ASSERT_EQ(m.prompts.messages().size(), 1u) << c.name;
        const auto& box = m.prompts.messages()[0];
        // An error without a fixed text only has to name the chosen path.
        if (*c.text)
            EXPECT_EQ(box.text, c.text) << c.name;
        else
            EXPECT_NE(box.text.find(c.chosen.string()), std::string::npos) << c.name << ": " << box.text;
        EXPECT_EQ(box.caption, c.caption) << c.name;
        EXPECT_EQ(box.icon, c.icon) << c.name;
    }
    // One closer covers all cases. If the window did open, it would be counted and closed instead
    // of leaving the test hanging.
    EXPECT_EQ(closer.seen(), 0);
    EXPECT_EQ(reader->textEditor()->text(), q("前一个文件"));
}

TEST_F(ReadingWindowsTest, StandardBasisWindowShowsTheNoticeAndTheLink) {
    EXPECT_EQ(red->windowTitle(), q("标准依据"));
    EXPECT_EQ(red->size(), QSize(1052, 798));
    const auto flags = red->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(red->palette().color(QPalette::Window), QColor(Qt::white));

    auto* heading = red->findChild<QLabel*>(q("RzLabel1"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), q("岚川市城乡建设委员会文件"));
    EXPECT_TRUE(heading->font().bold());
    EXPECT_EQ(heading->palette().color(QPalette::WindowText).red(), 230);
    auto* link = red->findChild<QLabel*>(q("RzURLLabel2"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), q(kDocument));
    EXPECT_TRUE(link->font().bold());
    EXPECT_TRUE(link->font().underline());
    // Compared with the palette's own link colour and not a fixed value, so the check holds under
    // any theme.
    EXPECT_EQ(link->palette().color(QPalette::WindowText), link->palette().color(QPalette::Link));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

    // The picture is centred, with heading and link inside it.
    red->show();
    auto* image = red->findChild<QLabel*>(q("Image_red"));
    ASSERT_NE(image, nullptr);
    ASSERT_FALSE(image->pixmap().isNull());
    // Child positions are relative to their parents. mapTo brings picture, heading and link into
    // the window's coordinates so that they can be compared.
    const QRect picture(image->mapTo(red, QPoint(0, 0)), image->size());
    // The distance is the sum of both axes, which allows for rounding: one pixel off each way
    // gives 2 and passes, two and one give 3 and fail.
    EXPECT_LE((picture.center() - red->rect().center()).manhattanLength(), 2);
    EXPECT_TRUE(picture.contains(QRect(heading->mapTo(red, QPoint(0, 0)), heading->size())));
    EXPECT_TRUE(picture.contains(QRect(link->mapTo(red, QPoint(0, 0)), link->size())));
    red->hide();
}

// Each click on the link must write the document afresh and reveal it; closing the window must
// delete it.
TEST_F(ReadingWindowsTest, LinkHandsOutTheStandardUntilTheWindowCloses) {
    const std::string payload = test::payloadBytes("BZ", "docx");
    bool writtenTwice = false;
    {
        ModalCloser closer("F_red", [&](QDialog& d) {
            click(&d, "RzURLLabel2");
            // Spoils the copy between the clicks. If the second click merely reused an existing
            // file, the comparison with the payload would fail.
            test::writeFile(document(), "changed by the user");
            click(&d, "RzURLLabel2");
            writtenTwice = test::readFile(document()) == payload;
        });
        click(w.get(), "RzB_redfile");
        EXPECT_EQ(closer.seen(), 1);
    }
    EXPECT_TRUE(writtenTwice);
    const std::string select = "/n,/select," + document().string();
    // Two clicks, two identical lines. The launches are not waited for, hence the wait on the log.
    EXPECT_EQ(test::waitForLines(log, 2), (std::vector<std::string>{select, select}));
    EXPECT_FALSE(fs::exists(document()));

    // Closing without a click leaves nothing behind either.
    {
        ModalCloser closer("F_red", {});
        click(w.get(), "RzB_redfile");
        EXPECT_EQ(closer.seen(), 1);
    }
    EXPECT_FALSE(fs::exists(document()));
}

// Opens the notice on top of a running viewer. Writing and deleting the standard document must not
// touch the working copy that the analysis still needs.
TEST_F(ReadingWindowsTest, OpenedFromTheViewerItLeavesTheAnalysisAlone) {
    const fs::path file = m.dir / "工程.bsx";
    bsx::gen::writeInquiryFile(file, {});
    // The window runs in pure mode ("cj"), so the copy is this instance's own.
    const fs::path workingCopy = analysis::workingCopyPath(m.settings.programDir, true);
    bool documentWritten = false;
    bool copyDuringStandard = false;
    bool copyAfterStandard = false;
    bool viewerStillUp = false;
    // Two helpers share the work: this one reacts to the notice alone, while the answerer below
    // handles the viewer.
    ModalCloser closer("F_red", [&](QDialog& d) {
        click(&d, "RzURLLabel2");
        documentWritten = fs::exists(document());
        copyDuringStandard = fs::exists(workingCopy);
    });
    test::ModalAnswerer answerer;
    answerer.onViewer = [&](QDialog& viewer) {
        // The click returns once the notice has been closed, so the two values after it describe
        // the state the viewer comes back to.
        viewer.findChild<QToolButton*>(q("RzTB_ref"))->click();
        copyAfterStandard = fs::exists(workingCopy);
        viewerStillUp = viewer.isVisible();
    };
    m.prompts.answerFile(file);
    click(w.get(), "Rz_BSX_open");
    // Allows up to 20 seconds for an outcome and stops the test if none comes, because the next
    // line dereferences it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->lastAnalysis().has_value(); }, 20000));
    EXPECT_EQ(*w->lastAnalysis(), analysis::AnalysisOutcome::ViewerShown);
    EXPECT_EQ(closer.seen(), 1);
    EXPECT_TRUE(documentWritten);
    EXPECT_TRUE(copyDuringStandard);
    EXPECT_TRUE(copyAfterStandard);
    EXPECT_TRUE(viewerStillUp);
    EXPECT_FALSE(fs::exists(document()));
    EXPECT_TRUE(m.prompts.messages().empty());
}

} // namespace
