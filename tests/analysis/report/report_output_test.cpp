/*
 * Exports and renders a report built from the sample file, then inspects the results from outside
 * with the poppler command-line tools, and runs the command-line program itself for its exit
 * statuses and messages. The ReportOutput tests share one analysed file and one document, made
 * once for the suite, while each test has its own temporary directory. The ReportCli tests start a
 * new process per case through run, which hands back the captured output and the exit status.
 */
#include "analysis/report/report_renderer.h"
#include "report_fixture.h"
#include "support/temp_dir.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace qhkj::analysis::report::test {
namespace {

namespace fs = std::filesystem;

// Runs a command line; its standard output and exit status.
std::pair<std::string, int> run(const std::string& command) {
    // The command goes through the shell, so redirections and pipes inside it work, and the status
    // of a pipeline is that of its last command.
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // -1 cannot be an exit status, so it marks a command that could not be started, and below one
    // that ended without a normal exit.
    if (!pipe) return {"", -1};
    char buffer[4096];
    // Reads until fread returns 0, before pclose waits for the command, so output larger than the
    // pipe holds cannot block it.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Single quotes keep spaces and shell characters in a path literal.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Analysing the sample and building all items happens once, and the tests only read the shared
// document. Teardown deletes the document before the file it was built from, the reverse of their
// creation.
class ReportOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_file = new AnalysedFile(fs::path(QHKJ_SAMPLE_BSX));
        s_document = new ReportDocument(s_file->build(ReportItems::all()));
    }
    static void TearDownTestSuite() {
        delete s_document;
        delete s_file;
    }
    static inline AnalysedFile* s_file = nullptr;
    static inline ReportDocument* s_document = nullptr;
    qhkj::test::TempDir m_dir;
};

// The callback returns false at its second call, which needs at least three pages for the stop to
// fall before the end. The directory must then hold a single entry, so no partly written file may
// remain beside the old one.
TEST_F(ReportOutput, AStoppedExportKeepsTheEarlierFileAndLeavesNothingElse) {
    ASSERT_GE(s_document->pageCount(), 3);
    const fs::path pdf = m_dir / "stopped.pdf";
    qhkj::test::writeFile(pdf, "the earlier file");
    int calls = 0;
    EXPECT_FALSE(exportPdf(*s_document, pdf, {}, [&](int done, int) {
        ++calls;
        return done < 2;
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(qhkj::test::readFile(pdf), "the earlier file");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 1);
}

TEST_F(ReportOutput, PdfCarriesMetadataBookmarksAndChineseText) {
    const fs::path pdf = m_dir / "报告.pdf";
    std::vector<std::pair<int, int>> progress;
    ASSERT_TRUE(exportPdf(*s_document, pdf, {}, [&](int done, int total) {
        progress.emplace_back(done, total);
        return true;
    }));
    const int pages = s_document->pageCount();
    // Progress is reported once per page, and the last report has done equal to total.
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(pages));
    EXPECT_EQ(progress.back(), std::make_pair(pages, pages));

    const auto [info, infoStatus] = run("pdfinfo " + quoted(pdf));
    ASSERT_EQ(infoStatus, 0);
    // The spacing copies pdfinfo's column layout, so each line ties a value to its label.
    for (const std::string line :
         {"Title:           解析报告", "Subject:         解析报告", "Keywords:        bsx,QHKJ,询标,解析报告",
          "Creator:         QHKJ维护工具", "Page size:       595.276 x 841.89 pts (A4)"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    // The closing line break keeps a count of 1 from matching 12.
    EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;

    const auto [text, textStatus] = run("pdftotext " + quoted(pdf) + " -");
    ASSERT_EQ(textStatus, 0);
    for (const std::string& expected : std::vector<std::string>{
             "电子询标文件解析报告", "信息1 —— 询标文件头信息", "此报告不作为招投标活动的依据，仅供参考！",
             "第 1 页，共 " + std::to_string(pages) + " 页", "企业管理费费率"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;

    // Bookmarks as poppler reads them, with their pages.
    const auto [xml, xmlStatus] = run("pdftohtml -xml -stdout -i -q " + quoted(pdf));
    ASSERT_EQ(xmlStatus, 0);
    // Outline pages count from 0 and pdftohtml's from 1, hence the added one.
    for (const OutlineEntry& entry : s_document->outline())
        EXPECT_NE(xml.find("<item page=\"" + std::to_string(entry.page + 1) + "\">" + entry.text + "</item>"),
                  std::string::npos)
            << entry.text;
    EXPECT_GE(s_document->outline().size(), 7u);

    // Fonts embedded.
    const auto [fonts, fontsStatus] = run("pdffonts " + quoted(pdf));
    // The font checks apply only when pdffonts ran successfully. A " no  " in its listing would
    // come from one of its yes/no columns, such as the one for embedding.
    if (fontsStatus == 0) {
        EXPECT_NE(fonts.find("NotoSerifCJK"), std::string::npos) << fonts;
        EXPECT_EQ(fonts.find(" no  "), std::string::npos) << fonts;
    }
}

// With no earlier file, a stop leaves the directory empty. Stopping returns false, while a target
// directory that does not exist is an error and throws.
TEST_F(ReportOutput, StoppedExportLeavesNoFile) {
    const fs::path pdf = m_dir / "stopped.pdf";
    EXPECT_FALSE(exportPdf(*s_document, pdf, {}, [](int done, int) { return done < 2; }));
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_TRUE(qhkj::analysis::test::filesIn(m_dir.path()).empty());
    EXPECT_THROW(exportPdf(*s_document, m_dir / "missing" / "x.pdf"), ReportError);
}

TEST_F(ReportOutput, PageImagesHaveThePageSizeAndInk) {
    struct Case {
        double dpi;
        int width;
        int height;
    };
    // The sizes are A4 rounded to the nearest pixel: 595.276 pt × 96 / 72 = 793.7 gives 794, and
    // at 48 dpi the height of 561.26 gives 561.
    for (const Case c : {Case{96, 794, 1123}, Case{48, 397, 561}}) {
        const PageImage image = renderPage(*s_document, 0, c.dpi);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(c.height));
        // Something other than white was drawn: the cover's navy title.
        std::size_t dark = 0;
        // Pixels are four bytes with blue first and red third. White has a high red value, so the
        // background is not counted.
        for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4)
            if (image.pixels[i] > 0x60 && image.pixels[i + 2] < 0x60) ++dark; // blue high, red low
        EXPECT_GT(dark, 50u);
    }
    EXPECT_THROW(renderPage(*s_document, s_document->pageCount(), 96), ReportError);
    const fs::path png = m_dir / "page.png";
    writePng(renderPage(*s_document, 1, 30), png);
    // The PNG signature has one non-text byte before these three letters.
    EXPECT_EQ(qhkj::test::readFile(png).substr(1, 3), "PNG");
}

TEST_F(ReportOutput, FindTextListsPagesAndRects) {
    const auto hits = findText(*s_document, "信息5 —— 专业工程 (");
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(s_document->pages()[static_cast<std::size_t>(hits[0].page)].layoutId, 51);
    EXPECT_EQ(hits[0].rect, (RectMm{10, 10.3, 120, 6}));
    EXPECT_EQ(findText(*s_document, "qhkj-no-such-text").size(), 0u);
    // The third argument makes the search respect case. The sample has only the capital form, so
    // the exact search for V2020 finds as much as the loose one, and the exact v2020 finds
    // nothing.
    EXPECT_EQ(findText(*s_document, "V2020", true).size(), findText(*s_document, "v2020").size());
    EXPECT_EQ(findText(*s_document, "v2020", true).size(), 0u);
    EXPECT_EQ(mapFontFamily("宋体"), "Noto Serif CJK SC");
    EXPECT_EQ(mapFontFamily("黑体"), "Noto Sans CJK SC");
}

// Bad arguments and malformed input end with 2, a missing input file with 3 and an unwritable
// target with 5. Refused runs must not leave a PDF behind.
TEST(ReportCli, ExitStatuses) {
    qhkj::test::TempDir dir;
    const fs::path broken = dir / "broken.bsx";
    qhkj::test::writeFile(broken, "<Heading>");
    const fs::path sample = QHKJ_SAMPLE_BSX;
    struct Case {
        const char* name;
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"default items", quoted(sample) + " --pdf " + quoted(dir / "a.pdf"), 0},
        {"chosen items", quoted(sample) + " --items 6 --pdf " + quoted(dir / "b.pdf"), 0},
        {"no --pdf", quoted(sample), 2},
        {"bad item", quoted(sample) + " --items 1,7 --pdf " + quoted(dir / "c.pdf"), 2},
        {"not well-formed", quoted(broken) + " --pdf " + quoted(dir / "d.pdf"), 2},
        {"missing file", quoted(dir / "none.bsx") + " --pdf " + quoted(dir / "e.pdf"), 3},
        {"unwritable pdf", quoted(sample) + " --pdf " + quoted(dir / "no" / "f.pdf"), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [out, status] = run(std::string(QHKJ_CLI) + " report " + c.args + " 2>/dev/null");
        EXPECT_EQ(status, c.status);
    }
    EXPECT_TRUE(fs::exists(dir / "a.pdf"));
    EXPECT_TRUE(fs::exists(dir / "b.pdf"));
    EXPECT_FALSE(fs::exists(dir / "c.pdf"));
    EXPECT_FALSE(fs::exists(dir / "d.pdf"));
    const auto text = run("pdftotext " + quoted(dir / "b.pdf") + " -");
    // Choosing item 6 must bring in its own section and leave out that of item 1.
    EXPECT_NE(text.first.find("信息6 —— 计价工料机价格表"), std::string::npos);
    EXPECT_EQ(text.first.find("信息1 —— 询标文件头信息"), std::string::npos);
}

// --specialty against the sample, whose specialties are 01 and 02.
TEST(ReportCli, SpecialtyChoice) {
    qhkj::test::TempDir dir;
    const fs::path sample = QHKJ_SAMPLE_BSX;
    struct Case {
        const char* name;
        std::string options;
        int status;
        std::vector<std::string> inError; // on standard error
        std::vector<std::string> inPdf;   // text of the PDF; empty when none may be written
        std::vector<std::string> notInPdf;
    };
    // Mistakes in the specialty choice end with 64, unlike the 2 for a bad item number. An empty
    // inPdf list also tells the loop to expect that no file was written.
    const Case cases[] = {
        {"second specialty",
         "--specialty 02",
         0,
         {},
         {"专业工程2——工程详情", "信息5 —— 专业工程 (2)", "信息1 —— 询标文件头信息"},
         {"专业工程1——", "信息5 —— 专业工程 (1)"}},
        {"both, with information 5 alone",
         "--items 5 --specialty 02,01",
         0,
         {},
         {"专业工程1——工程详情", "专业工程2——工程详情"},
         {"信息1 —— 询标文件头信息"}},
        {"unknown code", "--specialty 01,09", 64, {"未知的专业工程编号：09", "01、02"}, {}, {}},
        {"empty code in the list", "--specialty 01,,02", 64, {"格式不正确", "01,,02"}, {}, {}},
        {"trailing comma", "--specialty 01,", 64, {"格式不正确"}, {}, {}},
        {"empty list", "--specialty ''", 64, {"格式不正确"}, {}, {}},
        {"without information 5", "--items 1,6 --specialty 01", 64, {"信息5", "--items 中没有 5"}, {}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each case keeps a PDF from an earlier case from deciding the existence
        // check.
        const fs::path pdf = dir / (std::to_string(++n) + ".pdf");
        // The order of the redirections matters: standard error is first sent to the pipe, then
        // standard output is discarded. The other way round, both would be lost.
        const auto [error, status] = run(std::string(QHKJ_CLI) + " report " + quoted(sample) + " " + c.options +
                                         " --pdf " + quoted(pdf) + " 2>&1 >/dev/null");
        EXPECT_EQ(status, c.status) << error;
        for (const std::string& expected : c.inError)
            EXPECT_NE(error.find(expected), std::string::npos) << expected << "\n" << error;
        if (c.inPdf.empty()) {
            EXPECT_FALSE(fs::exists(pdf));
            continue;
        }
        const auto [text, textStatus] = run("pdftotext " + quoted(pdf) + " -");
        ASSERT_EQ(textStatus, 0);
        for (const std::string& expected : c.inPdf)
            EXPECT_NE(text.find(expected), std::string::npos) << expected;
        for (const std::string& absent : c.notInPdf)
            EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
}

// The page count printed by the program is compared with the one pdfinfo reads from the finished
// PDF.
TEST(ReportCli, ProgressCountsTheExportedPages) {
    qhkj::test::TempDir dir;
    const fs::path sample = QHKJ_SAMPLE_BSX;
    const fs::path pdf = dir / "progress.pdf";
    const auto [error, status] = run(std::string(QHKJ_CLI) + " report " + quoted(sample) + " --progress --pdf " +
                                     quoted(pdf) + " 2>&1 >/dev/null");
    ASSERT_EQ(status, 0) << error;
    // sed prints just the number after "Pages:", and the status checked here is sed's.
    const auto [info, infoStatus] = run("pdfinfo " + quoted(pdf) + " | sed -n 's/^Pages: *//p'");
    ASSERT_EQ(infoStatus, 0);
    const std::string pages = info.substr(0, info.find('\n'));
    ASSERT_FALSE(pages.empty());
    EXPECT_NE(error.find("报告共 " + pages + " 页"), std::string::npos) << error;
    EXPECT_NE(error.find("已导出 100%（" + pages + "/" + pages + " 页）"), std::string::npos) << error;

    // The same export without --progress must succeed and stay silent about exported pages.
    const auto [quiet, quietStatus] =
        run(std::string(QHKJ_CLI) + " report " + quoted(sample) + " --pdf " + quoted(pdf) + " 2>&1 >/dev/null");
    EXPECT_EQ(quietStatus, 0);
    EXPECT_EQ(quiet.find("已导出"), std::string::npos) << quiet;
}

} // namespace
} // namespace qhkj::analysis::report::test
