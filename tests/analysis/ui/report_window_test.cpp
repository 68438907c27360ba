/*
 * Tests the report window, its preview, the PDF export and printing, and the viewer's report
 * button on a working copy made by one real analysis. That analysis runs once and its database is
 * copied into each test's own program folder, so a test may damage its copy freely. Modal windows
 * block the test's code, so ModalCloser inspects and closes them from a timer, while message boxes
 * and file dialogs go to the machine's prompts, which record them and return answers queued
 * beforehand. The preview tests build the report directly and need no report window.
 */
#include "analysis/report/report_builder.h"
#include "analysis/report/report_renderer.h"
#include "analysis/ui/report_preview.h"
#include "analysis/ui/report_window.h"
#include "analysis/ui/viewer_factory.h"
#include "platform/atomic_file.h"
#include "support/analysis_rig.h"
#include "support/qt_text.h"
#include "support/temp_dir.h"
#include "support/test_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <iterator>
#include <optional>
#include <set>

namespace fs = std::filesystem;
using namespace qhkj;
using analysis::BuildConnectionString;
using analysis::Connection;
using analysis::Query;
using analysis::report::ReportEngine;
using analysis::report::ReportItems;
using analysis::ui::ReportPreview;
using analysis::ui::ReportWindow;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

using qhkj::test::q;

// The working copy that a real analysis of the sample file leaves behind, made once for all tests.
struct SampleAnalysis {
    test::TempDir dir;
    fs::path database;
    std::string edition;

    // The rig lives only as long as this constructor, so the database and the edition are copied
    // out of it here. A failed analysis throws, before front() could be called on an empty list.
    SampleAnalysis() {
        analysis::test::DriverRig rig;
        if (rig.analyse(QHKJ_SAMPLE_BSX) != analysis::AnalysisOutcome::ViewerShown || rig.viewers.m_shown.empty())
            throw std::runtime_error("the sample file was not analysed");
        database = dir / "sample.kld";
        fs::copy_file(rig.viewers.m_shown.front().database, database);
        edition = rig.viewers.m_edition.value;
    }
};

const SampleAnalysis& sample() {
    // Built on the first call. If the constructor throws, the static stays uninitialised and the
    // next call tries again.
    static const SampleAnalysis analysis;
    return analysis;
}

// Runs `check` on the modal window named `name` each time it appears, then closes it; the destructor
// checks that it appeared as often as expected.
class ModalCloser {
public:
    // With `expected` 0 it checks that the window doesn't open. If one opens all the same, it is
    // still closed, so the test fails instead of hanging.
    ModalCloser(const char* name, int expected, std::function<void(QDialog&)> check = {})
        : m_name(q(name)), m_expected(expected), m_check(std::move(check)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        // A zero interval fires whenever the event loop has nothing else pending, including the
        // nested loop of a modal window, where the test itself is stuck in the call that opened
        // it.
        m_timer.start(0);
    }
    ~ModalCloser() { EXPECT_EQ(m_seen, m_expected) << m_name.toStdString(); }
    // The timer's lambda holds `this`, so the object has to stay where it was built.
    ModalCloser(const ModalCloser&) = delete;
    ModalCloser& operator=(const ModalCloser&) = delete;

private:
    void poll() {
        // The check may run an event loop of its own (a progress bar); the timer fires inside it too.
        if (m_busy) return;
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Another modal window, or one not visible yet, is left alone; the next tick looks again.
        if (!modal || !modal->isVisible() || modal->objectName() != m_name) return;
        m_busy = true;
        ++m_seen;
        if (m_check) m_check(*modal);
        // Closing ends the modal loop and lets the blocked call in the test return.
        modal->close();
        m_busy = false;
    }

    QString m_name;
    int m_expected;
    std::function<void(QDialog&)> m_check;
    int m_seen = 0;
    bool m_busy = false;
    // Declared last and so destroyed first, before the name, the check and the counters that its
    // lambda uses.
    QTimer m_timer;
};

// The connection is local, so it is gone before a test opens the same database again.
void execute(const fs::path& database, const std::string& sql) {
    Connection con;
    con.open(BuildConnectionString(database));
    Query query(con);
    query.setSql(sql);
    query.execute();
}

// A working copy from the sample's analysis in a machine's program folder.
struct ReportTest : ::testing::Test {
    test::AppMachine m;
    // Built from `m`, which must therefore be declared first. The test of the viewer's button
    // passes no path, so the copy has to lie in the program folder under this name.
    fs::path copy = m.settings.programDir / std::string(analysis::kWorkingCopyName);

    // copy_file throws if the target exists, so a leftover copy can't be used by mistake.
    ReportTest() { fs::copy_file(sample().database, copy); }

    std::unique_ptr<ReportWindow> window() { return std::make_unique<ReportWindow>(m.services(), copy); }
};

// ---------------------------------------------------------------------------------------------
// The report window

TEST_F(ReportTest, WindowHasItsCaptionSizeAndSixItemsOfWhichFiveAreChecked) {
    auto w = window();
    EXPECT_EQ(w->objectName(), q("F_report"));
    EXPECT_EQ(w->windowTitle(), q("解析报告"));
    EXPECT_EQ(w->size(), QSize(354, 384));
    // Equal minimum and maximum sizes mean that the user can't resize the window.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(w->itemGroup()->objectName(), q("RzCB1"));
    EXPECT_EQ(w->itemGroup()->title(), q("选择解析范围"));
    EXPECT_EQ(w->buildButton()->objectName(), q("RzB_rpt"));
    EXPECT_EQ(w->buildButton()->text(), q("生成报告"));
    struct Case {
        const char* text;
        bool checked;
    };
    const Case cases[] = {
        {"信息1——询标文件头信息", true},
        {"信息2——工程量清单总价汇总表", true},
        {"信息3——分部分项工程项目清单计价合计表", true},
        {"信息4——措施项目清单计价合计表", true},
        {"信息5——专业工程", true},
        {"信息6——计价工料机价格表", false},
    };
    // Counting the children also catches a seventh box, which the loop over item(0) to item(5)
    // would miss.
    const auto boxes = w->itemGroup()->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(w->item(i)->text(), q(cases[i].text)) << i;
        EXPECT_EQ(w->item(i)->isChecked(), cases[i].checked) << cases[i].text;
        EXPECT_EQ(w->items().checked[static_cast<std::size_t>(i)], cases[i].checked) << cases[i].text;
        // A box's geometry is relative to the group, the group's to its own parent, so the box is
        // shifted by the group's position first. A box at (8, 20) in a group at (10, 10) is
        // compared at (18, 30).
        EXPECT_TRUE(w->itemGroup()->geometry().contains(w->item(i)->geometry().translated(w->itemGroup()->pos())))
            << cases[i].text;
    }
}

TEST_F(ReportTest, Con2IsOpenWhileShownAndSd1TakesTheExportNameOnShow) {
    struct Case {
        const char* name;
        std::optional<std::string> exportName; // nullopt: no provider
        std::string exportFileName;
    };
    const Case cases[] = {
        {"no provider", std::nullopt, "解析报告"},
        {"empty name", std::string(), "解析报告"},
        {"analysed file", std::string("sample——解析报告"), "sample——解析报告"},
    };
    for (const Case& c : cases) {
        auto w = window();
        // A missing provider and one that returns an empty name must both end in the default 解析报告.
        if (c.exportName) w->setExportName([&c] { return *c.exportName; });
        EXPECT_FALSE(w->connection().isOpen()) << c.name;
        w->show();
        EXPECT_TRUE(w->connection().isOpen()) << c.name;
        EXPECT_EQ(w->exportFileName(), c.exportFileName) << c.name;
        w->close();
        EXPECT_FALSE(w->connection().isOpen()) << c.name;
    }
}

TEST_F(ReportTest, Con2IsClosedAfterTheModalWindowCloses) {
    auto w = window();
    bool openWhileShown = false;
    {
        // showModal() returns only after the window is closed, so the open connection can be
        // observed only from inside the closer's check.
        ModalCloser closer("F_report", 1, [&](QDialog&) { openWhileShown = w->connection().isOpen(); });
        w->showModal();
    }
    EXPECT_TRUE(openWhileShown);
    EXPECT_FALSE(w->connection().isOpen());
    EXPECT_TRUE(m.prompts.messages().empty());
}

TEST_F(ReportTest, ControlsAreDisabledWhileBuildingAndEnabledAfter) {
    struct Case {
        const char* name;
        bool fails;
    };
    for (const Case& c : {Case{"build succeeds", false}, Case{"build fails", true}}) {
        m.prompts.clear();
        auto w = window();
        w->setBaseEdition("2020");
        // The two clicks change one default each way, so the list passed to the builder can't be
        // mistaken for the untouched one: {1, 0, 1, 1, 1, 1} instead of {1, 1, 1, 1, 1, 0}.
        w->item(1)->click(); // unchecks information 2
        w->item(5)->click(); // checks information 6
        struct Seen {
            // Both flags start as true, so a builder that is never called can't satisfy the checks
            // for disabled controls.
            bool groupEnabled = true;
            bool buttonEnabled = true;
            ReportItems items;
            std::string edition;
            int builds = 0;
        } seen;
        // Stands in for the window's builder to record the controls' state in the middle of a
        // build. It then runs the real one, so that the preview has a document to show.
        w->setBuilder(
            [&](ReportEngine& engine, Connection& connection, const ReportItems& items, std::string_view edition) {
                seen.groupEnabled = w->itemGroup()->isEnabled();
                seen.buttonEnabled = w->buildButton()->isEnabled();
                seen.items = items;
                // Copied into a string, because the view need not outlive the call.
                seen.edition = edition;
                ++seen.builds;
                // The window has to catch this, show one message, open no preview and enable its
                // controls again.
                if (c.fails) throw analysis::report::ReportError("没有找到报表格式");
                analysis::report::buildReport(engine, connection, items, edition);
            });
        w->show();
        {
            ModalCloser preview("F_reportPreview", c.fails ? 0 : 1);
            QTest::mouseClick(w->buildButton(), Qt::LeftButton);
        }
        EXPECT_EQ(seen.builds, 1) << c.name;
        EXPECT_FALSE(seen.groupEnabled) << c.name;
        EXPECT_FALSE(seen.buttonEnabled) << c.name;
        EXPECT_TRUE(w->itemGroup()->isEnabled()) << c.name;
        EXPECT_TRUE(w->buildButton()->isEnabled()) << c.name;
        const std::array<bool, 6> expected = {true, false, true, true, true, true};
        EXPECT_EQ(seen.items.checked, expected) << c.name;
        EXPECT_EQ(seen.edition, "2020") << c.name;
        EXPECT_EQ(m.prompts.messages().size(), c.fails ? 1u : 0u) << c.name;
        w->close();
    }
}

TEST_F(ReportTest, TheSpecialtyListIsFilledFromTheFileAndFollowsInformation5) {
    auto w = window();
    QListWidget* list = w->specialtyList();
    EXPECT_EQ(list->objectName(), q("RzCB_zy"));
    // The list is empty until the window is shown, since the specialties come from the working
    // copy and the connection opens only then.
    EXPECT_EQ(list->count(), 0);
    // No set at all means no restriction to certain specialties, which differs from a set that
    // happens to be empty.
    EXPECT_FALSE(w->items().specialties);
    w->show();
    const QString rows[] = {q("01  综合楼建筑工程"), q("02  综合楼电气给排水安装工程")};
    ASSERT_EQ(list->count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list->item(i)->text(), rows[i]);
        EXPECT_EQ(list->item(i)->checkState(), Qt::Checked) << i;
        // The user data holds the zero-based index that items().specialties uses: with row 0
        // unchecked the set is {1}.
        EXPECT_EQ(list->item(i)->data(Qt::UserRole).toInt(), i);
    }
    EXPECT_FALSE(w->items().specialties); // all checked: information 5 whole
    EXPECT_GT(list->geometry().top(), w->itemGroup()->geometry().bottom());
    EXPECT_LT(list->geometry().bottom(), w->buildButton()->geometry().top());

    struct Step {
        const char* name;
        int clickItem; // the information check box clicked, -1 for none
        bool enabled;
    };
    // The steps build on each other. Clicking item 0 while information 5 is off must not enable
    // the list; only clicking item 4 again does.
    for (const Step s : {Step{"at first", -1, true}, Step{"information 5 unchecked", 4, false},
                         Step{"another information", 0, false}, Step{"information 5 checked again", 4, true}}) {
        if (s.clickItem >= 0) w->item(s.clickItem)->click();
        EXPECT_EQ(list->isEnabled(), s.enabled) << s.name;
    }

    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(w->items().specialties, std::set<int>{1});
    // Closing and showing again keeps the choice.
    w->close();
    w->show();
    // Showing the window a second time must not append the rows again.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    ReportItems items = w->items();
    // The opposite of the current choice, so setItems() has to check one row and uncheck the
    // other.
    items.specialties = std::set<int>{0};
    w->setItems(items);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    w->close();
}

TEST_F(ReportTest, AnUncheckedSpecialtyIsLeftOutOfTheReport) {
    auto w = window();
    w->show();
    ASSERT_EQ(w->specialtyList()->count(), 2);
    // Only the second specialty stays selected; everything else keeps its default.
    w->specialtyList()->item(0)->setCheckState(Qt::Unchecked);
    {
        ModalCloser preview("F_reportPreview", 1);
        QTest::mouseClick(w->buildButton(), Qt::LeftButton);
    }
    const auto& document = w->engine().document();
    int detailPages = 0;
    bool first = false;
    bool second = false;
    for (int p = 0; p < document.pageCount(); ++p) {
        // Layout 51 belongs to information 5: without it, building that item alone fails in
        // ABuildErrorIsShownWithTheReportCaptionAndNoPreview.
        if (document.pages()[static_cast<std::size_t>(p)].layoutId == 51) ++detailPages;
        for (const std::string& text : document.pageTexts(p)) {
            first = first || text.starts_with("专业工程1——");
            second = second || text.starts_with("专业工程2——");
        }
    }
    EXPECT_EQ(detailPages, 1);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    std::vector<std::string> outline;
    for (const auto& entry : document.outline())
        if (entry.text.starts_with("信息5")) outline.push_back(entry.text);
    // The remaining specialty keeps its own number 2 and isn't renumbered to 1. Comparing the
    // whole vector also rules out a second entry for information 5.
    EXPECT_EQ(outline, std::vector<std::string>{"信息5 —— 专业工程 (2)"});
    EXPECT_TRUE(m.prompts.messages().empty());
    w->close();
}

TEST_F(ReportTest, NoSpecialtyCheckedIsReportedAndBuildsNothing) {
    struct Case {
        const char* name;
        bool information5;
        int builds;
        std::size_t messages;
    };
    // Unchecking all specialties matters only while information 5 is selected. Otherwise the
    // report is built without it and no message appears.
    const Case cases[] = {
        {"information 5 checked", true, 0, 1},
        {"information 5 unchecked", false, 1, 0},
    };
    for (const Case& c : cases) {
        m.prompts.clear();
        auto w = window();
        int builds = 0;
        w->setBuilder([&](ReportEngine& engine, Connection& con, const ReportItems& items, std::string_view edition) {
            ++builds;
            analysis::report::buildReport(engine, con, items, edition);
        });
        w->show();
        ASSERT_EQ(w->specialtyList()->count(), 2) << c.name;
        for (int i = 0; i < 2; ++i)
            w->specialtyList()->item(i)->setCheckState(Qt::Unchecked);
        if (!c.information5) w->item(4)->click();
        {
            // Each successful build opens one preview, so the number of builds is also the number
            // of windows to expect.
            ModalCloser preview("F_reportPreview", c.builds);
            QTest::mouseClick(w->buildButton(), Qt::LeftButton);
        }
        EXPECT_EQ(builds, c.builds) << c.name;
        ASSERT_EQ(m.prompts.messages().size(), c.messages) << c.name;
        if (c.messages) {
            const auto& box = m.prompts.messages().front();
            EXPECT_EQ(box.text, "信息5已选中，请至少选择一个专业工程！") << c.name;
            EXPECT_EQ(box.caption, "解析报告") << c.name;
            EXPECT_EQ(box.icon, MsgIcon::Warning) << c.name;
        }
        EXPECT_TRUE(w->buildButton()->isEnabled()) << c.name;
        w->close();
    }
}

TEST_F(ReportTest, ABuildErrorIsShownWithTheReportCaptionAndNoPreview) {
    struct Case {
        const char* name;
        const char* breakSql;
        ReportItems items;
    };
    // Each statement is paired with items that need what it removes: the fifth flag, information
    // 5, needs layout 51, and the sixth, information 6, reads t_glj.
    const Case cases[] = {
        {"no layouts at all", "delete from xxreport", ReportItems{}},
        {"layout 51 missing", "delete from xxreport where ID=51",
         ReportItems{{false, false, false, false, true, false}}},
        {"price list table gone", "drop table t_glj", ReportItems{{false, false, false, false, false, true}}},
    };
    for (const Case& c : cases) {
        m.prompts.clear();
        // copy_file doesn't replace an existing file, so the copy damaged by the previous case has
        // to go first.
        fs::remove(copy);
        fs::copy_file(sample().database, copy);
        execute(copy, c.breakSql);
        // What the builder itself says about this working copy.
        std::string expected;
        {
            // The block closes this connection before the window opens its own on the same file.
            Connection con;
            con.open(BuildConnectionString(copy));
            ReportEngine engine;
            try {
                // The expected text is taken from the builder itself, so the test checks that the
                // window passes the error on unchanged, whatever the database's wording.
                analysis::report::buildReport(engine, con, c.items, sample().edition);
            } catch (const std::exception& e) {
                expected = e.what();
            }
        }
        // An empty text would mean that the statement broke nothing and the case proves nothing.
        ASSERT_FALSE(expected.empty()) << c.name;

        auto w = window();
        w->setItems(c.items);
        w->show();
        {
            ModalCloser preview("F_reportPreview", 0);
            w->buildAndPreview();
        }
        ASSERT_EQ(m.prompts.messages().size(), 1u) << c.name;
        const auto& message = m.prompts.messages().front();
        EXPECT_EQ(message.text, expected) << c.name;
        // This caption differs from the plain 解析报告 shown when no specialty is checked, so the two
        // kinds of message can be told apart.
        EXPECT_EQ(message.caption, "解析报告生成时出现错误，请检查！") << c.name;
        EXPECT_EQ(message.icon, MsgIcon::Warning) << c.name;
        EXPECT_TRUE(w->itemGroup()->isEnabled()) << c.name;
        EXPECT_TRUE(w->buildButton()->isEnabled()) << c.name;
        w->close();
    }
}

TEST_F(ReportTest, GenerateShowsThePreviewOfTheBuiltDocumentWithSd1sName) {
    auto w = window();
    w->setExportName([] { return std::string("sample——解析报告"); });
    w->show();
    int pages = 0;
    QStringList outline;
    {
        // The preview is read while it is open, and the results are kept in locals to be compared
        // with the engine's document after it has closed.
        ModalCloser closer("F_reportPreview", 1, [&](QDialog& d) {
            auto& preview = dynamic_cast<ReportPreview&>(d);
            pages = preview.pageCount();
            for (int i = 0; i < preview.outlineTree()->topLevelItemCount(); ++i)
                outline << preview.outlineTree()->topLevelItem(i)->text(0);
            // Cancels the file dialog, so exportPdf() writes nothing but still leaves the proposed
            // name in the recorded dialog.
            m.prompts.answerFile(std::nullopt);
            preview.exportPdf();
        });
        w->buildAndPreview();
    }
    const auto& document = w->engine().document();
    EXPECT_GT(document.pageCount(), 1);
    EXPECT_EQ(pages, document.pageCount());
    QStringList expected;
    for (const auto& entry : document.outline())
        expected << QString::fromStdString(entry.text);
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(outline, expected);
    ASSERT_EQ(m.prompts.dialogs().size(), 1u);
    // The name set on the window has travelled through the preview to the dialog, which adds the
    // extension.
    EXPECT_EQ(m.prompts.dialogs().front().options.fileName, "sample——解析报告.pdf");
    w->close();
    EXPECT_FALSE(w->connection().isOpen());
}

// ---------------------------------------------------------------------------------------------
// The preview

struct PreviewTest : ReportTest {
    // Members are destroyed in reverse order, so the preview goes before the engine whose document
    // it was given, and the engine before the connection.
    Connection con;
    ReportEngine engine;
    std::unique_ptr<ReportPreview> preview;

    PreviewTest() {
        con.open(BuildConnectionString(copy));
        analysis::report::buildReport(engine, con, ReportItems::all(), sample().edition);
        preview = std::make_unique<ReportPreview>(m.services(), engine.document(), "sample——解析报告");
        preview->resize(900, 700);
        preview->show();
        // Lets the pending show, resize and layout events run, so that widths, item positions and
        // visible pages are settled before a test reads them.
        QApplication::processEvents();
    }
    const analysis::report::ReportDocument& document() const { return engine.document(); }
    // The box counts pages from 1, currentPage() from 0, hence the + 1 in the comparisons.
    int pageBox() const { return preview->findChild<QSpinBox*>(q("pageNumber"))->value(); }
    // Looks in the document's own texts, which gives the search tests an answer that doesn't come
    // from the search.
    bool pageHas(int page, const std::string& needle) const {
        for (const std::string& text : document().pageTexts(page))
            if (text.find(needle) != std::string::npos) return true;
        return false;
    }
};

TEST_F(PreviewTest, ShowsEveryPageAndTheOutlineInAPane170Wide) {
    ASSERT_GE(document().pageCount(), 4);
    EXPECT_EQ(preview->pageCount(), document().pageCount());
    EXPECT_EQ(preview->outlineTree()->width(), 170);
    EXPECT_TRUE(preview->outlineTree()->isVisible());
    ASSERT_EQ(preview->outlineTree()->topLevelItemCount(), static_cast<int>(document().outline().size()));
    for (std::size_t i = 0; i < document().outline().size(); ++i)
        EXPECT_EQ(preview->outlineTree()->topLevelItem(static_cast<int>(i))->text(0),
                  QString::fromStdString(document().outline()[i].text));
    EXPECT_DOUBLE_EQ(preview->pageView()->zoom(), 1.0);
    EXPECT_EQ(preview->currentPage(), 0);
    EXPECT_EQ(pageBox(), 1);
}

TEST_F(PreviewTest, ClickingAnOutlineEntryJumpsToItsPage) {
    auto* tree = preview->outlineTree();
    ASSERT_GE(tree->topLevelItemCount(), 2);
    // Backwards, so that every jump moves the view.
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        // visualItemRect() is in viewport coordinates, and a click at its centre reaches the item
        // only if it has been scrolled into view.
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        const auto& entry = document().outline()[static_cast<std::size_t>(i)];
        EXPECT_EQ(preview->currentPage(), entry.page) << entry.text;
        EXPECT_EQ(pageBox(), entry.page + 1) << entry.text;
        // The range includes both ends, so the entry's page has to lie between first and last.
        const auto [first, last] = preview->pageView()->visiblePages();
        EXPECT_LE(first, entry.page) << entry.text;
        EXPECT_GE(last, entry.page) << entry.text;
    }
}

TEST_F(PreviewTest, NavigationMovesPageByPageAndStopsAtTheEnds) {
    const int last = preview->pageCount() - 1;
    struct Step {
        const char* name;
        std::function<void()> action;
        int page;
    };
    // The steps run in sequence and each starts where the one before ended: 0, 1, 2, 1, last,
    // last, last - 1, 0, 0. The box counts from 1, so its value 3 leads to page 2.
    const Step steps[] = {
        {"next", [&] { preview->nextPage(); }, 1},
        {"next again", [&] { preview->nextPage(); }, 2},
        {"prev", [&] { preview->prevPage(); }, 1},
        {"last", [&] { preview->lastPage(); }, last},
        {"next at the end", [&] { preview->nextPage(); }, last},
        {"prev from the end", [&] { preview->prevPage(); }, last - 1},
        {"first", [&] { preview->firstPage(); }, 0},
        {"prev at the start", [&] { preview->prevPage(); }, 0},
        {"page box", [&] { preview->findChild<QSpinBox*>(q("pageNumber"))->setValue(3); }, 2},
    };
    for (const Step& s : steps) {
        s.action();
        EXPECT_EQ(preview->currentPage(), s.page) << s.name;
        EXPECT_EQ(pageBox(), s.page + 1) << s.name;
    }
}

TEST_F(PreviewTest, FindLandsOnAPageHoldingTheTextAndMarksIt) {
    struct Case {
        const char* name;
        std::string needle;
    };
    const Case cases[] = {
        {"price list title", "计价工料机价格表"},
        {"file information item", "XML文件编码"},
        {"page footer", "此报告不作为招投标活动的依据"},
        {"specialty outline", "信息5 —— 专业工程 (2)"},
    };
    for (const Case& c : cases) {
        // Goes back to the start, so a view still standing at the previous case's hit can't pass
        // for a jump to the new one.
        preview->firstPage();
        ASSERT_TRUE(preview->findText(QString::fromStdString(c.needle))) << c.name;
        ASSERT_TRUE(preview->currentHit()) << c.name;
        const int page = preview->currentHit()->page;
        EXPECT_TRUE(pageHas(page, c.needle)) << c.name;
        EXPECT_EQ(preview->currentPage(), page) << c.name;
        EXPECT_EQ(pageBox(), page + 1) << c.name;
    }
    EXPECT_TRUE(m.prompts.messages().empty());
}

TEST_F(PreviewTest, FindNextVisitsEveryHitAndComesBackToTheFirst) {
    const std::string needle = "此报告不作为招投标活动的依据";
    // The plain document search gives the order that the preview has to follow.
    const auto hits = analysis::report::findText(document(), needle);
    ASSERT_EQ(static_cast<int>(hits.size()), preview->pageCount()); // the footer is on every page
    ASSERT_TRUE(preview->findText(QString::fromStdString(needle)));
    // Runs one step past the last hit to cover the wrap: with 5 hits the expected indexes are 1,
    // 2, 3, 4 and then 5 % 5 = 0.
    for (std::size_t i = 1; i <= hits.size(); ++i) {
        ASSERT_TRUE(preview->findNext());
        const int expected = hits[i % hits.size()].page;
        EXPECT_EQ(preview->currentHit()->page, expected) << i;
        EXPECT_EQ(preview->currentPage(), expected) << i;
    }
}

TEST_F(PreviewTest, TextThatIsNowhereIsReportedAndMarksNothing) {
    EXPECT_FALSE(preview->findText(q("没有这样的文字")));
    // A miss leaves no current hit, and the single message quotes the text that was searched for.
    EXPECT_FALSE(preview->currentHit());
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    EXPECT_EQ(m.prompts.messages().front().text, "未找到“没有这样的文字”。");
    EXPECT_EQ(m.prompts.messages().front().caption, "提示");
}

TEST_F(PreviewTest, OnlyPagesInViewAreDrawnAndKeptUntilTheZoomChanges) {
    auto* view = preview->pageView();
    // grab() paints the viewport at once, so the counts don't depend on when the window system
    // sends paint events.
    auto paint = [&] { view->viewport()->grab(); };
    preview->firstPage();
    paint();
    const int atStart = view->renderCount();
    EXPECT_GE(atStart, 1);
    // Fewer pages drawn than the document has shows that those out of view were skipped.
    EXPECT_LT(atStart, preview->pageCount());
    paint();
    EXPECT_EQ(view->renderCount(), atStart); // from the cache
    preview->lastPage();
    paint();
    const int atEnd = view->renderCount();
    EXPECT_GT(atEnd, atStart);
    // Jumping to the end must not draw the pages in between.
    EXPECT_LT(atEnd, preview->pageCount());
    preview->firstPage();
    paint();
    // The first pages were kept during the jump, so coming back draws nothing new.
    EXPECT_EQ(view->renderCount(), atEnd);
    preview->setZoom(2.0);
    paint();
    // A page image fits one zoom only, so the same pages have to be drawn again at 2.0.
    EXPECT_GT(view->renderCount(), atEnd);
}

TEST_F(PreviewTest, ExportProposesSd1sNameAndAsksBeforeOverwriting) {
    struct Case {
        const char* name;
        const char* chosen;             // nullptr: the dialog is cancelled
        bool existing;                  // the file is there before
        std::optional<MsgResult> reply; // to the overwrite question
        const char* written;            // where the PDF should be, nullptr for nowhere
    };
    const Case cases[] = {
        {"new file", "new.pdf", false, std::nullopt, "new.pdf"},
        {"no extension typed", "noext", false, std::nullopt, "noext.pdf"},
        {"overwrite refused", "old.pdf", true, MsgResult::No, nullptr},
        {"overwrite accepted", "old2.pdf", true, MsgResult::Yes, "old2.pdf"},
        {"dialog cancelled", nullptr, false, std::nullopt, nullptr},
    };
    const std::string oldContent = "the old file";
    for (const Case& c : cases) {
        m.prompts.clear();
        const fs::path file = c.chosen ? m.dir / c.chosen : fs::path();
        if (c.existing) test::writeFile(file, oldContent);
        m.prompts.answerFile(c.chosen ? std::optional<fs::path>(file) : std::nullopt);
        // A reply is queued only where the overwrite question is due. allAnswered() below then
        // shows that the question really took it.
        if (c.reply) m.prompts.answerMessage(*c.reply);

        preview->exportPdf();

        ASSERT_EQ(m.prompts.dialogs().size(), 1u) << c.name;
        const auto& dialog = m.prompts.dialogs().front();
        EXPECT_TRUE(dialog.save) << c.name;
        EXPECT_EQ(dialog.options.fileName, "sample——解析报告.pdf") << c.name;
        EXPECT_EQ(dialog.options.filter, "Adobe PDF 文件(*.pdf)|*.pdf") << c.name;
        EXPECT_EQ(dialog.options.defaultExt, "pdf") << c.name;
        EXPECT_TRUE(m.prompts.allAnswered()) << c.name;
        if (c.existing) {
            ASSERT_EQ(m.prompts.messages().size(), 1u) << c.name;
            EXPECT_EQ(m.prompts.messages().front().icon, MsgIcon::Question) << c.name;
            EXPECT_EQ(m.prompts.messages().front().buttons, MsgButtons::YesNo) << c.name;
            // The question has to name the file that would be lost.
            EXPECT_NE(m.prompts.messages().front().text.find(file.string()), std::string::npos) << c.name;
        } else {
            EXPECT_TRUE(m.prompts.messages().empty()) << c.name;
        }
        if (c.written) {
            // For "noext" the file is looked for as noext.pdf, so the export must have added the
            // extension itself.
            EXPECT_TRUE(test::readFile(m.dir / c.written).starts_with("%PDF")) << c.name;
            // The export advances its progress by one step per page.
            EXPECT_EQ(preview->exportSteps(), preview->pageCount()) << c.name;
        } else if (c.existing) {
            // After a refusal the file still holds its old bytes.
            EXPECT_EQ(test::readFile(file), oldContent) << c.name;
        }
    }
}

// The export writes all or nothing: a failure part way says why in Chinese and keeps the earlier file.
TEST_F(PreviewTest, AFailedExportSaysWhyAndKeepsTheEarlierFile) {
    struct Case {
        const char* name;
        platform::WriteFault fault;
        const char* phrase;
    };
    // ENOSPC and EIO expect different phrases, so the message must follow the system's error and
    // can't be one fixed text.
    const Case cases[] = {
        {"disk full at once", {0, ENOSPC, 0, "old.pdf"}, "磁盘空间不足"},
        {"disk full part way", {50000, ENOSPC, 0, "old.pdf"}, "磁盘空间不足"},
        {"I/O error part way", {3000, EIO, 0, "old.pdf"}, "读写设备时出错"},
    };
    const fs::path file = m.dir / "old.pdf";
    const std::string oldContent = "the earlier report";
    for (const Case& c : cases) {
        m.prompts.clear();
        test::writeFile(file, oldContent);
        // Counted after old.pdf is written, so the number must be the same after the failed
        // export; one more entry would be a temporary file left behind.
        const auto before = std::distance(fs::directory_iterator(m.dir.path()), fs::directory_iterator());
        m.prompts.answerFile(file);
        // Accepts the overwrite, so the export gets as far as writing. This question is the first
        // of the two messages expected below, the warning the second.
        m.prompts.answerMessage(MsgResult::Yes);
        platform::setWriteFaultForTesting(c.fault);
        preview->exportPdf();
        // The fault is global, so it is cleared before the first ASSERT, which could leave the
        // test and pass the fault on to later ones.
        platform::setWriteFaultForTesting(std::nullopt);

        ASSERT_EQ(m.prompts.messages().size(), 2u) << c.name;
        const auto& box = m.prompts.messages().back();
        EXPECT_EQ(box.icon, MsgIcon::Warning) << c.name;
        EXPECT_EQ(box.text, "无法写入文件 " + file.string() + "：" + c.phrase) << c.name;
        EXPECT_EQ(test::readFile(file), oldContent) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(m.dir.path()), fs::directory_iterator()), before)
            << c.name << ": a temporary was left";
    }
}

TEST_F(PreviewTest, PrintingDrawsTheChosenPagesOnThePrinter) {
    struct Case {
        const char* name;
        int from;
        int to;
        int pages;
    };
    const int all = preview->pageCount();
    // Both bounds count from 0 and are included: pages 2 to 3 are passed as 1 and 2 and give two
    // sheets.
    for (const Case& c : {Case{"all pages", 0, all - 1, all}, Case{"pages 2 to 3", 1, 2, 2}}) {
        const fs::path out = m.dir / (std::string(c.name) + ".pdf");
        QPrinter printer(QPrinter::ScreenResolution);
        // With PDF output Qt writes to a file, so the test needs no printer.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(out.string()));
        preview->printTo(printer, c.from, c.to);
        // The printer still exists here, so printTo() must have finished the document for the file
        // to be complete.
        const std::string pdf = test::readFile(out);
        EXPECT_TRUE(pdf.starts_with("%PDF")) << c.name;
        // Qt writes one page object per sheet.
        int pages = 0;
        // The line break in the pattern keeps "/Type /Pages", the page tree, from being counted.
        // The ++at steps past the match just found, or find() would return it forever.
        for (std::size_t at = 0; (at = pdf.find("/Type /Page\n", at)) != std::string::npos; ++at)
            ++pages;
        EXPECT_EQ(pages, c.pages) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// The viewer's "解析报告" button

TEST_F(ReportTest, TheViewersReportButtonOpensTheReportOnItsWorkingCopy) {
    analysis::ui::ViewerWindowFactory factory(m.services());
    factory.setReportExportName([] { return std::string("甲——解析报告"); });
    // The handle is kept for the whole test, because `viewer` is only a reference to the window
    // obtained from it.
    auto handle = factory.createViewer();
    auto& viewer = dynamic_cast<analysis::ui::AnalysisViewer&>(handle->view());
    viewer.setBaseEdition("2020");
    struct Seen {
        bool open = false;
        std::string exportFileName;
        std::string edition;
        const QWidget* parent = nullptr;
    } seen;
    {
        // openReport() blocks until the closer shuts the window, so the values are copied out
        // while it is open and checked afterwards.
        ModalCloser closer("F_report", 1, [&](QDialog& d) {
            auto& report = dynamic_cast<ReportWindow&>(d);
            seen.open = report.connection().isOpen();
            seen.exportFileName = report.exportFileName();
            seen.edition = report.baseEdition();
            seen.parent = report.parentWidget();
        });
        viewer.openReport();
    }
    EXPECT_TRUE(seen.open);
    EXPECT_EQ(seen.exportFileName, "甲——解析报告");
    EXPECT_EQ(seen.edition, "2020");
    // The viewer has to be the parent, which is what ties the modal report window to it.
    EXPECT_EQ(seen.parent, &viewer);
    EXPECT_TRUE(m.prompts.messages().empty());
}

TEST_F(ReportTest, AReportHookSetByTheOwnerIsKept) {
    analysis::ui::ViewerWindowFactory factory(m.services());
    int calls = 0;
    // Set before createViewer(), which must keep this hook instead of putting its own in its
    // place.
    factory.options().showReport = [&] { ++calls; };
    auto handle = factory.createViewer();
    // Expecting no window shows that the hook replaces the built-in report and doesn't run in
    // addition to it. The closer checks this when the test ends.
    ModalCloser closer("F_report", 0);
    dynamic_cast<analysis::ui::AnalysisViewer&>(handle->view()).openReport();
    EXPECT_EQ(calls, 1);
}

} // namespace
