#include "analysis/analysis_driver.h"
#include "core/titles.h"

#include "analysis/section_loaders.h"
#include "bsx/catalogue.h"
#include "bsx/validation.h"
#include "platform/system_error_text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <system_error>

namespace qhkj::analysis {

namespace fs = std::filesystem;

namespace {

// A large file takes seconds to parse: parse it beside the user interface, which keeps repainting.
bsx::Document openKeepingTheWindowAlive(const std::filesystem::path& file, AnalysisProgress& progress) {
    auto parsed = std::async(std::launch::async, [&file] { return bsx::Document::open(file); });
    while (parsed.wait_for(std::chrono::milliseconds(16)) != std::future_status::ready)
        progress.pump();
    return parsed.get();
}

using platform::MsgIcon;

constexpr const char* kCaptionHint = "提示";
constexpr const char* kNoHeading = "您的询标文件中不包含Heading节点，请检查！";
constexpr const char* kNoInformation = "您的询标文件中不包含任何信息节点，请检查！";
constexpr const char* kFileMissing = "打开的文件并不存在，请重试！";
// The label the text page's serialisation names (its first line shows the file's own instead).
constexpr std::string_view kTextPageEncoding = "gb2312";

// The children of Heading that have a loader, in the order their names are compared.
enum class Section { Total, ItemAmounts, MeasureAmounts, Specialty, Prices };
struct SectionStage {
    Section section;
    std::string_view element;
    const char* stage;
    int overall;
};
constexpr std::array<SectionStage, 5> kSectionStages = {{
    {Section::Total, "工程量清单总价汇总表", "正在解析信息2 ...", 40},
    {Section::ItemAmounts, "分部分项工程项目清单计价合计表", "正在解析信息3 ...", 50},
    {Section::MeasureAmounts, "措施项目清单计价合计表", "正在解析信息4 ...", 60},
    {Section::Specialty, "专业工程", "正在解析信息5 ...", 70},
    {Section::Prices, "计价工料机价格表", "正在解析信息6 ...", 80},
}};

// The panel is reset and the viewer released however the analysis ends.
class Ending {
public:
    explicit Ending(std::function<void()> end) : m_end(std::move(end)) {}
    ~Ending() { m_end(); }
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;

private:
    std::function<void()> m_end;
};

} // namespace

std::string reportExportNameFor(const fs::path& file) {
    return file.stem().string() + std::string(kReportExportSuffix);
}

AnalysisDriver::AnalysisDriver(const core::Services& services, DriverPanel& panel, ProblemPresenter& problems,
                               ViewerFactory& viewers, fs::path workingCopy)
    : m_services(services), m_panel(panel), m_problems(problems), m_viewers(viewers),
      m_workingCopy(std::move(workingCopy)) {}

AnalysisDriver::~AnalysisDriver() {
    releaseViewer();
}

void AnalysisDriver::closeDocument() noexcept {
    m_document.reset();
}

void AnalysisDriver::releaseViewer() noexcept {
    if (!m_viewer) return;
    // Never shown: release it as its closing would have.
    ReleaseWorkingCopy(&m_viewer->connection(), m_workingCopy);
    m_viewer.reset();
}

AnalysisOutcome AnalysisDriver::analyseFile(fs::path& fileName) {
    if (m_running) return AnalysisOutcome::Busy;
    m_running = true;
    const Ending ending([this] {
        m_panel.setRunning(false);
        releaseViewer();
        m_running = false;
    });

    const auto errorPath = [&](const char* message) {
        m_services.prompts.message(message, kCaptionAnalysisError, MsgIcon::Warning);
        fileName.clear();
        closeDocument();
    };
    try {
        return run(fileName);
    } catch (const bsx::ParseError& e) {
        errorPath(e.what());
        return AnalysisOutcome::NotWellFormed;
    } catch (const std::exception& e) {
        errorPath(platform::describeError(e).c_str());
    } catch (...) {
        errorPath("未知错误");
    }
    return AnalysisOutcome::Failed;
}

AnalysisOutcome AnalysisDriver::run(const fs::path& fileName) {
    // The abort marker of an earlier run must not stop this one.
    m_panel.setAbortMarker("");
    m_panel.setRunning(true);
    AnalysisProgress& progress = m_panel.progress();

    // Nothing is left of the previous document.
    progress.setStage("正在做解析前的准备 ...");
    progress.setCurrentPercent(0);
    progress.setOverallPercent(0);
    closeDocument();
    progress.setCurrentPercent(10);

    // Parsing is the syntax check.
    progress.setStage("正在对询标文件的语法进行合法性检查 ...");
    m_document.emplace(openKeepingTheWindowAlive(fileName, progress));
    progress.setCurrentPercent(20);

    // The structure check lists every problem; the user may continue or stop.
    progress.setStage("正在对询标文件的数据结构进行校验 ...");
    const std::vector<std::string> problems = bsx::validateStructure(*m_document);
    if (!problems.empty()) m_problems.showProblems(problems);

    // "终止解析" in the problem list ends the analysis here.
    if (m_panel.abortMarker() == kAbortText) return AnalysisOutcome::Stopped;
    progress.setCurrentPercent(40);
    if (!m_document) throw std::runtime_error("询标文件已关闭");

    // A fresh working copy of the detail database.
    PrepareWorkingCopy(m_services.payloads, m_workingCopy, progress);

    // The viewer is filled on its own connection to the working copy.
    m_viewer = m_viewers.createViewer();
    m_viewer->connection().open(BuildConnectionString(m_workingCopy));
    AnalysisView& view = m_viewer->view();
    // The base-price edition belongs to one analysis.
    view.setBaseEdition("");
    progress.setCurrentPercent(80);

    // The root must be Heading, and Heading must have sections to load.
    const bsx::Node root = m_document->documentElement();
    const bool hasHeading = root.name() == bsx::kRootElement;
    if (!hasHeading || !root.hasChildNodes()) {
        m_services.prompts.message(hasHeading ? kNoInformation : kNoHeading, kCaptionHint, MsgIcon::Warning);
        closeDocument();
        return hasHeading ? AnalysisOutcome::NoInformation : AnalysisOutcome::NoHeading;
    }

    // The declaration's version and encoding, and the file's full name.
    view.setLabel("RzL_Ver", m_document->version());
    view.setLabel("RzL_encoding", m_document->encoding());
    progress.setCurrentPercent(100);
    view.setLabel("RzL_filename", fs::absolute(fileName).string());
    m_reportExportName = reportExportNameFor(fileName);

    // The text page: the whole document as the text mode shows it.
    fillTextPage(view, progress);

    // The file information, then each section that has a loader.
    loadSections(*m_viewer, progress);

    // Done: the driver drops the document before the viewer is shown; the viewer keeps it for its
    // review and export.
    progress.setStage("解析完毕！");
    progress.setOverallPercent(100);
    progress.setCurrentPercent(100);
    m_viewer->setReview(std::make_shared<const bsx::Document>(std::move(*m_document)), problems);
    closeDocument();
    m_viewer->showModal();
    // Closing released the working copy; what is left is to free the window.
    m_viewer.reset();
    return AnalysisOutcome::ViewerShown;
}

void AnalysisDriver::fillTextPage(AnalysisView& view, AnalysisProgress& progress) {
    progress.setStage("正在进行文本模式解析 ...");
    progress.setOverallPercent(10);
    progress.setCurrentPercent(0);
    // The first line as the document writes it in its own encoding: its XML declaration.
    view.appendTextLine(m_document->declarationLine());

    // The rest as the document writes itself one element per line, in two passes over the tree: the
    // first counts the lines for the bar, the second hands them over without the text ever held whole.
    std::size_t breaks = 0;
    std::size_t bytes = 0;
    bool endsWithBreak = true;
    m_document->writeText(
        [&](std::string_view piece) {
            bytes += piece.size();
            breaks += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
            if (!piece.empty()) endsWithBreak = piece.back() == '\n';
        },
        kTextPageEncoding);
    const std::size_t n = breaks + (endsWithBreak ? 0 : 1);
    progress.setCurrentParts(static_cast<long long>(n) - 1);
    view.reserveText(bytes);
    const std::size_t quarter = n / 4;
    const std::array<std::size_t, 3> marks = {quarter, n / 2, quarter * 3};
    constexpr std::array<int, 3> kMarkPercents = {15, 20, 25};
    std::array<bool, 3> passed = {false, false, false};

    std::size_t lineNumber = 0; // the first line, the declaration, is already shown
    std::string partial;
    const auto lineEnded = [&](std::string_view line) {
        if (++lineNumber == 1) return;
        progress.pump();
        view.appendTextLine(line);
        progress.stepCurrent();
        for (std::size_t m = 0; m < marks.size(); ++m)
            if (!passed[m] && lineNumber - 1 > marks[m]) {
                passed[m] = true;
                progress.setOverallPercent(kMarkPercents[m]);
            }
    };
    m_document->writeText(
        [&](std::string_view piece) {
            for (std::size_t nl = piece.find('\n'); nl != std::string_view::npos; nl = piece.find('\n')) {
                if (partial.empty()) {
                    lineEnded(piece.substr(0, nl));
                } else {
                    partial += piece.substr(0, nl);
                    lineEnded(partial);
                    partial.clear();
                }
                piece.remove_prefix(nl + 1);
            }
            partial += piece;
        },
        kTextPageEncoding);
    if (!partial.empty()) lineEnded(partial);
}

void AnalysisDriver::loadSections(ViewerHandle& viewer, AnalysisProgress& progress) {
    Connection& connection = viewer.connection();
    // One transaction for every insert of the analysis; an error rolls it back when the connection closes.
    connection.begin();
    SectionLoaders loaders(viewer.view(), progress, connection);
    const bsx::Node root = m_document->documentElement();

    progress.setStage("正在解析信息1 ...");
    progress.setOverallPercent(30);
    progress.setCurrentPercent(0);
    loaders.loadFileInformation(root);
    progress.setCurrentPercent(100);

    bool firstSpecialty = true;
    for (const bsx::Node child : root.children()) {
        const std::string_view name = child.name();
        for (const SectionStage& stage : kSectionStages) {
            if (name != stage.element) continue;
            // The stage of 专业工程 is announced once, however many there are.
            if (stage.section != Section::Specialty || firstSpecialty) {
                progress.setStage(stage.stage);
                progress.setOverallPercent(stage.overall);
                progress.setCurrentPercent(0);
            }
            switch (stage.section) {
            case Section::Total:
                loaders.loadProjectInformation(child);
                break;
            case Section::ItemAmounts:
                loaders.loadItemTotals(child);
                break;
            case Section::MeasureAmounts:
                loaders.loadMeasureTotals(child);
                break;
            case Section::Specialty:
                firstSpecialty = false;
                loaders.loadSpecialty(child);
                break;
            case Section::Prices:
                loaders.loadPriceTable(child);
                break;
            }
        }
    }
    connection.commit();
}

std::optional<AnalysisOutcome> openInquiryFile(OpenState& state, platform::Prompts& prompts, AnalysisDriver& driver) {
    if (state.autoOpen) {
        const AnalysisOutcome outcome = driver.analyseFile(state.fileName);
        state.autoOpen = false;
        return outcome;
    }
    platform::FileDialogOptions dialog;
    dialog.title = "请选择您要解析的电子询标文件";
    dialog.filter = "商务标电子询标文件(*.bsx)|*.bsx";
    dialog.defaultExt = "bsx";
    dialog.fileName = state.fileName.string();
    const std::optional<fs::path> picked = prompts.openFile(dialog);
    if (!picked) return std::nullopt;
    state.fileName = *picked;
    std::error_code ec;
    if (!fs::exists(*picked, ec)) {
        prompts.message(kFileMissing, kCaptionHint, MsgIcon::Information);
        return std::nullopt;
    }
    const AnalysisOutcome outcome = driver.analyseFile(state.fileName);
    state.autoOpen = false;
    return outcome;
}

} // namespace qhkj::analysis
