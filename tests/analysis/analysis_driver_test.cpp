/*
 * Runs whole analyses of generated inquiry files against a rig that records what the driver does:
 * stages and bars on the panel, message boxes, the problem list, and the viewers created and
 * shown. A typical test writes a file, analyses it through a DriverRig and then compares the
 * recorded events, the working database and the files left in the program folder. A table of cases
 * goes through the ways an analysis can end early. A separate group covers openInquiryFile, which
 * picks the file, by flag or by dialog, and passes it to the driver.
 */
#include "analysis/analysis_driver.h"

#include "analysis/detail_statements.h"
#include "bsx/document.h"
#include "platform/this_process.h"
#include "support/analysis_rig.h"
#include "support/bsx_generator.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qhkj::analysis {
namespace {

namespace fs = std::filesystem;
using bsx::gen::Fault;
using bsx::gen::FaultKind;
using bsx::gen::GeneratorOptions;
using platform::MsgIcon;
using test::column;
using test::DriverRig;
using test::filesIn;
using test::queryFile;

// With default options this is a file that the analysis accepts; the tests change only the options
// they are about.
std::string generated(GeneratorOptions options = {}) {
    return bsx::gen::inquiryFileText(options);
}

// Appends to the faults already present in the options, so calls can be nested to combine several
// faults in one file.
GeneratorOptions withFault(Fault fault, GeneratorOptions options = {}) {
    options.faults.push_back(std::move(fault));
    return options;
}

// The stages of a successful run in the default section order. Tests compare the whole list, so a
// stage that is missing, repeated or out of place fails them.
const std::vector<std::string> kStages = {"正在做解析前的准备 ...",
                                          "正在对询标文件的语法进行合法性检查 ...",
                                          "正在对询标文件的数据结构进行校验 ...",
                                          "正在进行文本模式解析 ...",
                                          "正在解析信息1 ...",
                                          "正在解析信息2 ...",
                                          "正在解析信息3 ...",
                                          "正在解析信息4 ...",
                                          "正在解析信息5 ...",
                                          "正在解析信息6 ...",
                                          "解析完毕！"};

// The broad success case: labels, tabs, row counts, progress events and clean-up for one small
// file. The narrower tests below rely on this path and check one aspect each.
TEST(AnalysisDriver, LoadsAValidFileAndShowsTheViewer) {
    DriverRig rig;
    EXPECT_EQ(rig.driver.reportExportName(), "解析报告");
    GeneratorOptions options;
    // Two specialties of three rows each, which the counts further down reflect: 2 rows in t_xx1,
    // one for each specialty, and 2 x 3 = 6 in t_xx2 and t_xx3.
    options.specialties = 2;
    options.rows = 3;
    const fs::path file = rig.write("招标/工程A.bsx", generated(options));

    EXPECT_EQ(rig.analyse(file), AnalysisOutcome::ViewerShown);

    ASSERT_EQ(rig.viewers.m_shown.size(), 1u);
    const test::ShownViewer& shown = rig.viewers.m_shown[0];
    // The rig noted this listing when the viewer was shown, whereas the next line reads the folder
    // now. Together they show that the working copy exists as long as the viewer needs it and is
    // gone afterwards.
    EXPECT_EQ(shown.programFiles, std::vector<std::string>{"ProjectDetail.kld"}) << "while the viewer is up";
    EXPECT_EQ(filesIn(rig.programDir()), std::vector<std::string>{}) << "after it closed";
    EXPECT_EQ(shown.labels.at("RzL_Ver"), "1.0");
    EXPECT_EQ(shown.labels.at("RzL_encoding"), "UTF-8");
    EXPECT_EQ(shown.labels.at("RzL_filename"), fs::absolute(file).string());
    EXPECT_EQ(shown.labels.at("RzL_ProjName"), bsx::gen::GeneratedValues::kProjectName);
    EXPECT_EQ(shown.tabs.size(), 2u);
    EXPECT_EQ(shown.grids.size(), 4u);
    EXPECT_EQ(shown.baseEdition, "2020");
    // The same call gave the bare "解析报告" before any file was analysed; now the file's name is put
    // in front.
    EXPECT_EQ(rig.driver.reportExportName(), "工程A——解析报告");

    struct Count {
        const char* table;
        const char* rows;
    };
    // queryFile returns its cells as text, so the expected counts are strings too. The table name
    // is appended on failure, as one assertion serves all tables.
    for (const Count& c :
         {Count{"t_qdhz", "3"}, Count{"t_fbfxhj", "3"}, Count{"t_cshj", "3"}, Count{"t_glj", "3"}, Count{"t_xx1", "2"},
          Count{"t_xx2", "6"}, Count{"t_xx3", "6"}, Count{"t_xxname", "4"}, Count{"rp1", "8"}, Count{"rp2", "8"},
          Count{"rp3", "1"}, Count{"rp4", "1"}, Count{"rp5", "0"}, Count{"rp6", "1"}})
        EXPECT_EQ(queryFile(shown.database, std::string("select count(*) from ") + c.table)[0][0], c.rows) << c.table;
    // Specialties are numbered from 0 in column xxx, so two of them give "0" and "1".
    EXPECT_EQ(column(queryFile(shown.database, "select distinct xxx from t_xx2 order by xxx"), 0),
              (std::vector<std::string>{"0", "1"}));

    const test::RecordingProgress& progress = rig.panel.m_progress;
    EXPECT_EQ(progress.stages(), kStages);
    // These 13 events are compared one by one. The check stops at the start of the text stage,
    // since what follows depends on the length of the document.
    const std::vector<std::string> preparation = {
        "stage 正在做解析前的准备 ...",
        "current 0",
        "overall 0",
        "current 10",
        "stage 正在对询标文件的语法进行合法性检查 ...",
        "current 20",
        "stage 正在对询标文件的数据结构进行校验 ...",
        "current 40",
        "current 50",
        "current 60",
        "current 80",
        "current 100",
        "stage 正在进行文本模式解析 ...",
    };
    EXPECT_EQ(std::vector<std::string>(progress.events().begin(), progress.events().begin() + 13), preparation);
    EXPECT_EQ(progress.stageEvents("解析完毕！"), (std::vector<std::string>{"overall 100", "current 100"}));
    // Switched on once and off once. A second pair, or a missing false, would mean that the panel
    // was toggled more often than needed or left running.
    EXPECT_EQ(rig.panel.m_running, (std::vector<bool>{true, false}));
    EXPECT_TRUE(rig.machine.prompts.messages().empty());
    EXPECT_TRUE(rig.problems.m_shown.empty());
    EXPECT_FALSE(rig.driver.hasDocument());
    // The viewer got the document for its review, the driver kept none.
    EXPECT_EQ(shown.reviewRoot, "Heading");
    EXPECT_TRUE(shown.reviewProblems.empty());
}

// One row of the table below. The defaults describe a run that reaches the viewer without
// messages, problems or leftover files, so a case names only what differs. Designated initialisers
// must follow the order of declaration, so a new field belongs where the cases can name it in
// sequence.
struct FailureCase {
    const char* name;
    std::function<std::string()> content; // nullptr: the file does not exist
    bool stop = false;                    // answer to the problem list
    AnalysisOutcome outcome = AnalysisOutcome::ViewerShown;
    std::string message{}; // part of the one message; empty: none
    std::string caption{};
    bool problems = false;               // the problem list was shown
    // Counts viewers made, not viewers shown: a run can create one and still fail before showing
    // it, as the case "root not Heading" does.
    int viewers = 0;                     // viewers created
    std::vector<std::string> leftover{}; // files in the program folder afterwards
    // Runs with the program folder before the analysis starts, to plant files there.
    std::function<void(const fs::path&)> prepare = nullptr;
};

// Instances in pure mode share the program folder: each analyses in a working copy of its own and
// leaves the other instances' copies and journals alone.
TEST(AnalysisDriver, APureModeInstanceKeepsItsOwnWorkingCopy) {
    // The argument puts the rig in pure mode.
    DriverRig rig(true);
    // Written in sorted order, because the list is compared directly with what filesIn returns. It
    // mixes another process's numbered copy and journal with the unnumbered names used outside
    // pure mode.
    const std::vector<std::string> others = {"ProjectDetail-1.kld", "ProjectDetail-1.kld-journal", "ProjectDetail.kld",
                                             "ProjectDetail.ldb"};
    for (const std::string& name : others)
        qhkj::test::writeFile(rig.programDir() / name, "another instance's " + name);
    const fs::path file = rig.write("工程A.bsx", generated());

    EXPECT_EQ(rig.analyse(file), AnalysisOutcome::ViewerShown);

    ASSERT_EQ(rig.viewers.m_shown.size(), 1u);
    std::vector<std::string> whileShown = others;
    // The process ID in the name keeps instances apart: process 4321 would work in
    // "ProjectDetail-4321.kld". Sorting afterwards puts the new name where the folder listing has
    // it.
    whileShown.push_back("ProjectDetail-" + std::to_string(platform::currentProcessId()) + ".kld");
    std::sort(whileShown.begin(), whileShown.end());
    EXPECT_EQ(rig.viewers.m_shown[0].programFiles, whileShown);
    EXPECT_EQ(filesIn(rig.programDir()), others) << "after it closed";
    // The names alone would not reveal a file that was overwritten or recreated, so the contents
    // are compared as well.
    for (const std::string& name : others)
        EXPECT_EQ(qhkj::test::readFile(rig.programDir() / name), "another instance's " + name);
}

// Each case runs in a fresh rig and goes through the same checks after the analysis. The two
// captions separate the outcomes: the error caption goes with Failed and NotWellFormed, the hint
// caption with a file that is readable but lacks the expected nodes.
TEST(AnalysisDriver, FailuresEndInOneMessageAndLeaveNoWorkingCopy) {
    const std::string error = kCaptionAnalysisError;
    const std::string hint = "提示";
    const std::vector<FailureCase> cases = {
        {.name = "missing file",
         .content = nullptr,
         .outcome = AnalysisOutcome::Failed,
         .message = "”：文件或文件夹不存在",
         .caption = error},
        {.name = "not well-formed",
         .content = [] { return std::string("<?xml version=\"1.0\"?><Heading><a></Heading>"); },
         .outcome = AnalysisOutcome::NotWellFormed,
         .message = "第1行第",
         .caption = error},
        {.name = "problems, stop",
         .content =
             [] {
                 // A missing attribute is a problem the user may accept. With stop set the run
                 // ends at the list, without a message box and before a viewer is created.
                 return generated(withFault({FaultKind::MissingHeadingAttribute, {}, 1, 1, "运行机器网卡地址"}));
             },
         .stop = true,
         .outcome = AnalysisOutcome::Stopped,
         .problems = true,
         // Left over from an earlier run: still there, so the working copy was never prepared.
         .leftover = {"ProjectDetail.ldb"},
         .prepare = [](const fs::path& programDir) { qhkj::test::writeFile(programDir / "ProjectDetail.ldb", "old"); }},
        {.name = "problems, continue",
         .content =
             [] {
                 // The same fault as in the case before, but the list is answered with continue,
                 // so the analysis runs through to the viewer.
                 return generated(withFault({FaultKind::MissingHeadingAttribute, {}, 1, 1, "运行机器网卡地址"}));
             },
         .outcome = AnalysisOutcome::ViewerShown,
         .problems = true,
         .viewers = 1},
        {.name = "root not Heading",
         .content = [] { return generated(withFault({FaultKind::RootNotHeading})); },
         .outcome = AnalysisOutcome::NoHeading,
         .message = "您的询标文件中不包含Heading节点，请检查！",
         .caption = hint,
         .problems = true,
         .viewers = 1},
        {.name = "Heading without children",
         .content = [] { return generated(withFault({FaultKind::HeadingWithoutChildren})); },
         .outcome = AnalysisOutcome::NoInformation,
         .message = "您的询标文件中不包含任何信息节点，请检查！",
         .caption = hint,
         .problems = true,
         .viewers = 1},
        {.name = "working copy unwritable",
         .content = [] { return generated(); },
         .outcome = AnalysisOutcome::Failed,
         .message = "ProjectDetail.kld：这是一个文件夹，不是文件",
         .caption = error,
         .leftover = {"ProjectDetail.kld"},
         // A folder in the working copy's place can be neither deleted nor written over.
         .prepare =
             [](const fs::path& programDir) {
                 fs::create_directories(programDir / "ProjectDetail.kld");
                 // The file inside makes the folder non-empty, so a plain remove fails on it. The
                 // listing afterwards still names only the folder itself.
                 qhkj::test::writeFile(programDir / "ProjectDetail.kld" / "x", "");
             }},
        {.name = "specialty with only its measure table",
         .content =
             [] {
                 // The single child is noticed late: the problem list has been shown and a viewer
                 // created, yet the viewer is never shown because loading fails.
                 return generated(withFault({FaultKind::SpecialtyOnlyMeasures, {}, 2}));
             },
         .outcome = AnalysisOutcome::Failed,
         .message = "节点“专业工程”共有1个子节点",
         .caption = error,
         .problems = true,
         .viewers = 1},
        {.name = "specialty without children",
         .content =
             [] {
                 // With no children at all the run fails earlier than in the case above: no
                 // problem list appears and no viewer is created.
                 return generated(withFault({FaultKind::SpecialtyNoChildren, {}, 1}));
             },
         .outcome = AnalysisOutcome::Failed,
         .message = "节点“专业工程”共有0个子节点",
         .caption = error},
    };
    // A rig is built inside the loop so that messages, viewers and files of one case cannot leak
    // into the next. SCOPED_TRACE adds the name of the case to a failure.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        DriverRig rig;
        rig.problems.m_stop = c.stop;
        if (c.prepare) c.prepare(rig.programDir());
        // An empty content function selects a path that is not written, which is the missing file
        // case.
        const fs::path file = c.content ? rig.write("file.bsx", c.content()) : rig.machine.dir / "missing.bsx";
        // analyseFile can clear the name it is given, so it gets a copy that is inspected further
        // down.
        fs::path fileName = file;

        EXPECT_EQ(rig.driver.analyseFile(fileName), c.outcome);

        const auto& messages = rig.machine.prompts.messages();
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            // Only a characteristic part is compared, because the full text also holds details
            // such as the file's path or the column: "第1行第" stops just before the column number.
            EXPECT_NE(messages[0].text.find(c.message), std::string::npos) << messages[0].text;
            EXPECT_EQ(messages[0].caption, c.caption);
            EXPECT_EQ(messages[0].icon, MsgIcon::Warning);
        }
        EXPECT_EQ(!rig.problems.m_shown.empty(), c.problems);
        if (c.problems) {
            // The first entry of the first list carries the number 1, so the numbering starts
            // there.
            EXPECT_TRUE(rig.problems.m_shown[0].at(0).starts_with("1.询标文件中："));
        }
        EXPECT_EQ(rig.viewers.m_created, c.viewers);
        // Just the outcome ViewerShown may lead to a shown viewer; compare the count of created
        // ones above.
        EXPECT_EQ(rig.viewers.m_shown.size(), c.outcome == AnalysisOutcome::ViewerShown ? 1u : 0u);
        if (c.outcome == AnalysisOutcome::ViewerShown && !rig.viewers.m_shown.empty()) {
            // The problems the user continued past go to the viewer with the document.
            EXPECT_EQ(rig.viewers.m_shown[0].reviewRoot, "Heading");
            EXPECT_EQ(rig.viewers.m_shown[0].reviewProblems,
                      c.problems ? rig.problems.m_shown.at(0) : std::vector<std::string>{});
        }
        // The program folder must hold nothing but what prepare planted. A forgotten working copy
        // would turn up here.
        EXPECT_EQ(filesIn(rig.programDir()), c.leftover);
        const bool errorBox = c.caption == error;
        // Works in both directions: cleared after an error box, kept after a hint, a stop or a
        // success.
        EXPECT_EQ(fileName.empty(), errorBox) << "the dialog's file name is cleared after an error box";
        // Early ends must switch the panel off as well, so this is checked for failures and
        // successes alike.
        EXPECT_EQ(rig.panel.m_running, (std::vector<bool>{true, false}));
        EXPECT_FALSE(rig.driver.hasDocument());
        EXPECT_FALSE(rig.driver.isRunning());
    }
}

// The marker is set before the run, as if left over from an earlier one. The analysis has to reset
// it at its start and still finish.
TEST(AnalysisDriver, AbortMarkerIsClearedWhenAnAnalysisStarts) {
    DriverRig rig;
    rig.panel.m_abort = "abort";
    EXPECT_EQ(rig.analyse(rig.write("a.bsx", generated())), AnalysisOutcome::ViewerShown);
    EXPECT_EQ(rig.panel.m_abort, "");
}

// The overall bar goes from 10 to 25 during the text stage in three moves of 5. Eight lines are
// few enough to check by hand at which line each move happens.
TEST(AnalysisDriver, TextPageOfEightLinesMovesTheOverallBarAtLines4And6And8) {
    DriverRig rig;
    // Serialised one element per line: declaration, Heading, five children, end tag.
    std::string body;
    // The elements are joined without line breaks; the breaks and the indent seen in the text page
    // come from the serialiser.
    for (int i = 1; i <= 5; ++i)
        body += "<附注 内容=\"第" + std::to_string(i) + "条\"/>";
    const fs::path file =
        rig.write("eight.bsx",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Heading 运行机器CPUID号=\"甲\">" + body + "</Heading>");

    EXPECT_EQ(rig.analyse(file), AnalysisOutcome::ViewerShown);

    ASSERT_EQ(rig.viewers.m_shown.size(), 1u);
    const std::vector<std::string>& text = rig.viewers.m_shown[0].text;
    // 1 declaration + 1 start tag + 5 children + 1 end tag. The indexes and step counts below
    // depend on this number.
    ASSERT_EQ(text.size(), 8u);
    EXPECT_EQ(text[0], "<?xml version=\"1.0\" encoding=\"utf-8\"?>") << "the file's own label";
    EXPECT_EQ(text[1], "<Heading 运行机器CPUID号=\"甲\">");
    EXPECT_EQ(text[2], "  <附注 内容=\"第1条\"/>");
    EXPECT_EQ(text[7], "</Heading>");

    const std::vector<std::string> events = rig.panel.m_progress.stageEvents("正在进行文本模式解析 ...");
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3),
              (std::vector<std::string>{"overall 10", "current 0", "parts 7"}));
    // After line i the bar has stepped i - 1 times.
    EXPECT_EQ(test::overallAtStep(events), (std::vector<std::pair<int, int>>{{0, 10}, {3, 15}, {5, 20}, {7, 25}}));
}

// The element name is stored in GBK bytes while the declaration says GB2312. The page must show
// the name as UTF-8 and still quote the declaration as the file has it.
TEST(AnalysisDriver, TextPageShowsCharactersOfAGbkFile) {
    DriverRig rig;
    const std::string gbkName = "\xB9\xA4\xB3\xCC"; // 工程 in GBK
    const fs::path file =
        rig.write("gbk.bsx", "<?xml version=\"1.0\" encoding=\"GB2312\"?><Heading><" + gbkName + "/></Heading>");
    EXPECT_EQ(rig.analyse(file), AnalysisOutcome::ViewerShown);
    ASSERT_EQ(rig.viewers.m_shown.size(), 1u);
    EXPECT_EQ(rig.viewers.m_shown[0].text, (std::vector<std::string>{"<?xml version=\"1.0\" encoding=\"GB2312\"?>",
                                                                     "<Heading>", "  <工程/>", "</Heading>"}));
    // The label names the encoding that the file declares, although the text was converted for
    // display.
    EXPECT_EQ(rig.viewers.m_shown[0].labels.at("RzL_encoding"), "GB2312");
}

// Guards against lines being lost, doubled or split where one piece of the serialised text ends
// and the next begins.
TEST(AnalysisDriver, TextPageHoldsEveryLineOfALargeDocument) {
    DriverRig rig;
    GeneratorOptions options;
    options.rows = 4000; // text of several pieces, lines cut between them
    options.indent = false;
    const fs::path file = rig.write("large.bsx", generated(options));
    EXPECT_EQ(rig.analyse(file), AnalysisOutcome::ViewerShown);
    ASSERT_EQ(rig.viewers.m_shown.size(), 1u);

    std::string expected;
    // Opens the file a second time and collects the serialiser's pieces without cutting them into
    // lines, which gives a reference that does not depend on the text page.
    bsx::Document::open(file).writeText([&](std::string_view piece) { expected += piece; });
    std::string shown;
    // The page keeps its lines without their line ends, so one is added back to each before
    // comparing.
    for (const std::string& line : rig.viewers.m_shown[0].text)
        shown += line + "\n";
    // Above 1048576 bytes, which makes sure that the document is large enough for the comparison
    // to mean something.
    EXPECT_GT(shown.size(), 1u << 20);
    EXPECT_EQ(shown, expected);
}

// Stages follow the order of the sections in the file and not their numbers. With three
// specialties, each stage text still appears just once.
TEST(AnalysisDriver, SectionsLoadInDocumentOrderAndSpecialtiesAnnounceOnce) {
    DriverRig rig;
    GeneratorOptions options;
    // Moves the section announced as 信息6 up to second place, right behind 信息1.
    options.priceTableFirst = true;
    options.specialties = 3;
    options.rows = 8;
    EXPECT_EQ(rig.analyse(rig.write("order.bsx", generated(options))), AnalysisOutcome::ViewerShown);

    const test::RecordingProgress& progress = rig.panel.m_progress;
    const std::vector<std::string> stages = {"正在做解析前的准备 ...",
                                             "正在对询标文件的语法进行合法性检查 ...",
                                             "正在对询标文件的数据结构进行校验 ...",
                                             "正在进行文本模式解析 ...",
                                             "正在解析信息1 ...",
                                             "正在解析信息6 ...",
                                             "正在解析信息2 ...",
                                             "正在解析信息3 ...",
                                             "正在解析信息4 ...",
                                             "正在解析信息5 ...",
                                             "解析完毕！"};
    EXPECT_EQ(progress.stages(), stages);
    // The values belong to the sections and not to the time elapsed, so with this order the bar
    // climbs to 95 and then drops back to 40 before it ends at 100.
    EXPECT_EQ(progress.overallMoves(), (std::vector<int>{0, 10, 15, 20, 25, 30, 80, 85, 90, 95, 40, 50, 60, 70, 100}));
    ASSERT_EQ(rig.viewers.m_shown.size(), 1u);
    EXPECT_EQ(rig.viewers.m_shown[0].tabs.size(), 3u);
    // 3 specialties x 8 rows.
    EXPECT_EQ(queryFile(rig.viewers.m_shown[0].database, "select count(*) from t_xx2")[0][0], "24");
}

// Runs two files through the same driver. The second is smaller and lacks an attribute, so
// anything carried over from the first would show as extra rows or as an old edition.
TEST(AnalysisDriver, SecondAnalysisStartsEmptyAndForgetsTheBaseEdition) {
    DriverRig rig;
    GeneratorOptions first;
    first.specialties = 3;
    EXPECT_EQ(rig.analyse(rig.write("first.bsx", generated(first))), AnalysisOutcome::ViewerShown);

    // Without 预算基价版本 the second file gives no edition, so a value of "2020" could come only from
    // the first run.
    GeneratorOptions second = withFault({FaultKind::MissingProjectAttribute, {}, 1, 1, "预算基价版本"});
    second.specialties = 1;
    second.rows = 2;
    EXPECT_EQ(rig.analyse(rig.write("second.bsx", generated(second))), AnalysisOutcome::ViewerShown);

    ASSERT_EQ(rig.viewers.m_shown.size(), 2u);
    EXPECT_EQ(rig.viewers.m_shown[0].baseEdition, "2020");
    EXPECT_EQ(rig.viewers.m_shown[1].baseEdition, "");
    const fs::path db = rig.viewers.m_shown[1].database;
    // The first file had three specialties; any of its rows still present would add to the single
    // "0".
    EXPECT_EQ(column(queryFile(db, "select xxx from t_xx1"), 0), std::vector<std::string>{"0"});
    // Exactly the two rows of the second file, not added to those of the first.
    EXPECT_EQ(queryFile(db, "select count(*) from t_glj")[0][0], "2");
    EXPECT_EQ(queryFile(db, sql::kSelectRp2Only, {"表名"})[0][0], "表名称：TBProjectTotal_");
    EXPECT_EQ(filesIn(rig.programDir()), std::vector<std::string>{});
    EXPECT_EQ(rig.driver.reportExportName(), "second——解析报告");
}

// Only the last extension goes, so "a.b.bsx" keeps the inner dot and becomes "a.b". The u8 literal
// makes the path from UTF-8 whatever the locale is.
TEST(AnalysisDriver, ReportExportNameIsTheFileNameWithoutFolderAndExtension) {
    EXPECT_EQ(reportExportNameFor(fs::path(u8"/home/u/招标/工程A.bsx")), "工程A——解析报告");
    EXPECT_EQ(reportExportNameFor("a.b.bsx"), "a.b——解析报告");
}

// The flag stands for a file that is already chosen. It has to be cleared by the call, or the next
// open would analyse the same file again instead of asking.
TEST(OpenInquiryFile, AutoOpenAnalysesWithoutTheDialogAndClearsTheFlag) {
    DriverRig rig;
    OpenState state{rig.write("a.bsx", generated()), true};
    EXPECT_EQ(openInquiryFile(state, rig.machine.prompts, rig.driver), AnalysisOutcome::ViewerShown);
    EXPECT_FALSE(state.autoOpen);
    EXPECT_TRUE(rig.machine.prompts.dialogs().empty());
    EXPECT_EQ(rig.viewers.m_shown.size(), 1u);
}

// Covers the three ways the dialog can end. Only an existing file leads to an analysis; cancelling
// is silent, and a missing file gives one information box.
TEST(OpenInquiryFile, DialogAnswers) {
    struct Case {
        const char* name;
        // A function and not a plain path, because the paths depend on the rig that the loop
        // creates for each case.
        std::function<std::optional<fs::path>(DriverRig&)> answer;
        bool analysed;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"cancel", [](DriverRig&) { return std::nullopt; }, false, {}},
        {"missing file",
         [](DriverRig& rig) { return rig.machine.dir / "gone.bsx"; },
         false,
         {"打开的文件并不存在，请重试！"}},
        {"existing file", [](DriverRig& rig) { return rig.write("a.bsx", generated()); }, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverRig rig;
        // The answer has to be in place before the call, since the recorded prompts reply at once.
        rig.machine.prompts.answerFile(c.answer(rig));
        OpenState state;
        const std::optional<AnalysisOutcome> outcome = openInquiryFile(state, rig.machine.prompts, rig.driver);

        // An empty optional says that no analysis took place, which differs from an analysis that
        // failed.
        EXPECT_EQ(outcome.has_value(), c.analysed);
        EXPECT_EQ(rig.viewers.m_created, c.analysed ? 1 : 0);
        EXPECT_EQ(rig.machine.prompts.messageTexts(), c.messages);
        for (const auto& m : rig.machine.prompts.messages()) {
            EXPECT_EQ(m.caption, "提示");
            EXPECT_EQ(m.icon, MsgIcon::Information);
        }
        // One dialog in each case: after the missing file message the function returns and does
        // not ask again by itself.
        ASSERT_EQ(rig.machine.prompts.dialogs().size(), 1u);
        const platform::FileDialogOptions& dialog = rig.machine.prompts.dialogs()[0].options;
        EXPECT_EQ(dialog.title, "请选择您要解析的电子询标文件");
        // The description contains its own brackets, so the pattern appears twice: once for the
        // reader and once after the bar for the dialog.
        EXPECT_EQ(dialog.filter, "商务标电子询标文件(*.bsx)|*.bsx");
        EXPECT_EQ(dialog.defaultExt, "bsx");
        EXPECT_FALSE(rig.machine.prompts.dialogs()[0].save);
    }
}

// Tries a complete sample file whose path comes from a macro. Its contents are not assumed here,
// so the checks compare the viewer with the database instead of with fixed numbers.
TEST(AnalysisDriver, SampleFileLoads) {
    DriverRig rig;
    // The sample is optional: where it is absent the test counts as skipped, not as failed.
    if (!fs::exists(QHKJ_SAMPLE_BSX)) GTEST_SKIP() << "no " << QHKJ_SAMPLE_BSX;
    EXPECT_EQ(rig.analyse(QHKJ_SAMPLE_BSX), AnalysisOutcome::ViewerShown);
    EXPECT_TRUE(rig.problems.m_shown.empty());
    ASSERT_EQ(rig.viewers.m_shown.size(), 1u);
    const test::ShownViewer& shown = rig.viewers.m_shown[0];
    EXPECT_FALSE(shown.tabs.empty());
    // One row of t_xx1 for each specialty tab, the same relation as in the generated files above.
    EXPECT_EQ(queryFile(shown.database, "select count(*) from t_xx1")[0][0], std::to_string(shown.tabs.size()));
}

} // namespace
} // namespace qhkj::analysis
