/*
 * Runs the analysis without windows, by giving AnalysisDriver terminal versions of the panel,
 * prompts, problem list and viewer it works with. analyzeCommand() reads the arguments and wraps
 * the writing of OUT in a callback; runAnalysis() builds the temporary folder and the driver, and
 * turns the outcome or an exception into an exit status. The callback travels through CliViewers
 * into CliViewer, whose showModal() calls it while the connection is still open. The panel owns
 * the progress bars, and the prompts and problem list share them, because each must leave the
 * bars' line before it prints.
 */
#include "cli/analyze_command.h"

#include "analysis/analysis_driver.h"
#include "analysis/headless_view.h"
#include "cli/command_line.h"
#include "cli/file_arguments.h"
#include "core/payload_store.h"
#include "platform/atomic_file.h"
#include "platform/system_error_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace qhkj::cli {

namespace {

namespace fs = std::filesystem;
using analysis::AnalysisOutcome;

// The two bars, drawn on one terminal line when asked for; otherwise only counted.
class TerminalProgress : public analysis::AnalysisProgress {
public:
    TerminalProgress(std::ostream& err, bool draw) : m_err(err), m_draw(draw) {}
    // Also runs when an exception unwinds runAnalysis(), so the error line printed there does not
    // land behind the bars.
    ~TerminalProgress() override { endLine(); }
    // Leaves the bars' line so that other text starts on a line of its own.
    void endLine() {
        // Without this test, text printed when no bar is showing would be preceded by an empty
        // line.
        if (!m_drawn) return;
        m_err << '\n';
        m_err.flush();
        m_drawn = false;
        // A value outside the percent range, so the next redraw() is not skipped when the
        // percentages have not moved since the line was left.
        m_shownCurrent = -1;
    }
    void setStage(const std::string& text) override {
        m_stage = text;
        // Forced, because redraw() compares only the two percentages and would miss a change of
        // text alone.
        redraw(true);
    }
    void setCurrentPercent(int percent) override {
        // Ends counting by parts; otherwise a later stepCurrent() would overwrite the percentage
        // set here.
        m_parts = 0;
        m_current = percent;
        redraw(false);
    }
    void setCurrentParts(long long parts) override {
        m_parts = parts;
        m_done = 0;
        m_current = 0;
        redraw(false);
    }
    void stepCurrent() override {
        ++m_done;
        // Multiplying first keeps the integer division useful: with 400 parts, steps 1 to 3 give 0
        // and step 4 gives 1, so the bar is redrawn every fourth step. The test avoids dividing by
        // zero when no parts were announced.
        if (m_parts > 0) m_current = static_cast<int>(m_done * 100 / m_parts);
        redraw(false);
    }
    void setOverallPercent(int percent) override {
        m_overall = percent;
        redraw(false);
    }
    void pump() override {}

private:
    // Only when something visible changed: rows step the current bar far more often than it moves.
    void redraw(bool force) {
        // With drawing off, the counters are still kept but nothing reaches the stream.
        if (!m_draw || (!force && m_current == m_shownCurrent && m_overall == m_shownOverall)) return;
        m_shownCurrent = m_current;
        m_shownOverall = m_overall;
        char percents[64];
        std::snprintf(percents, sizeof percents, " %3d%%  当前进度 ", m_overall);
        // "\r" returns to the start of the line and "\033[K" clears it, so a shorter stage text
        // leaves no remains of a longer one. No line end is written, which is why m_drawn must
        // record that the cursor is still on this line.
        m_err << "\r\033[K总体进度 " << progressBar(m_overall) << percents << progressBar(m_current) << ' ' << m_stage;
        m_err.flush();
        m_drawn = true;
    }

    std::ostream& m_err;
    bool m_draw;
    bool m_drawn = false;
    std::string m_stage;
    int m_current = 0;
    int m_overall = 0;
    int m_shownCurrent = -1;
    int m_shownOverall = -1;
    long long m_parts = 0;
    long long m_done = 0;
};

// Message boxes become lines on standard error; file dialogs and input boxes are never asked.
class StderrPrompts : public platform::Prompts {
public:
    StderrPrompts(std::ostream& err, TerminalProgress& bars) : m_err(err), m_bars(bars) {}
    platform::MsgResult message(const std::string& text, const std::string& caption, platform::MsgIcon,
                                platform::MsgButtons) override {
        m_bars.endLine();
        m_err << "qhkj: " << caption << " " << text << '\n';
        m_err.flush();
        // The answer is Ok whichever buttons were offered, so no message waits for input.
        return platform::MsgResult::Ok;
    }
    std::optional<fs::path> openFile(const platform::FileDialogOptions&) override { return std::nullopt; }
    std::optional<fs::path> saveFile(const platform::FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> inputText(const std::string&, const std::string&, const std::string&, bool) override {
        return std::nullopt;
    }

private:
    std::ostream& m_err;
    TerminalProgress& m_bars;
};

// The user who answers "继续解析": the problems are listed and the analysis goes on.
class StderrProblems : public analysis::ProblemPresenter {
public:
    StderrProblems(std::ostream& err, TerminalProgress& bars) : m_err(err), m_bars(bars) {}
    void showProblems(const std::vector<std::string>& lines) override {
        m_bars.endLine();
        for (const std::string& line : lines)
            m_err << line << '\n';
        m_err.flush();
    }

private:
    std::ostream& m_err;
    TerminalProgress& m_bars;
};

// Owns the bars. progress() hands them out through the driver's interface, while bars() gives the
// concrete type, which the prompts and the problem list need for endLine(). The abort marker is
// only stored and given back.
class CliPanel : public analysis::DriverPanel {
public:
    CliPanel(std::ostream& err, bool draw) : m_progress(err, draw) {}
    void setRunning(bool) override {}
    analysis::AnalysisProgress& progress() override { return m_progress; }
    TerminalProgress& bars() { return m_progress; }
    std::string abortMarker() const override { return m_abort; }
    void setAbortMarker(const std::string& text) override { m_abort = text; }

private:
    TerminalProgress m_progress;
    std::string m_abort;
};

// Showing the viewer means handing the working copy on; closing it releases the copy.
class CliViewer : public analysis::ViewerHandle {
public:
    explicit CliViewer(const ShownAnalysis& shown) : m_shown(shown) {}
    analysis::AnalysisView& view() override { return m_view; }
    analysis::Connection& connection() override { return m_connection; }
    void showModal() override {
        // The order matters: the callback reads from the open connection, and the release after it
        // gives up the working copy that the connection stands on.
        m_shown(m_connection, m_view);
        analysis::ReleaseWorkingCopy(&m_connection, m_connection.file());
    }

private:
    // A reference, not a copy: the callable given to runAnalysis() must outlive every viewer,
    // which it does as a parameter of the call that runs the driver.
    const ShownAnalysis& m_shown;
    analysis::HeadlessView m_view;
    analysis::Connection m_connection;
};

class CliViewers : public analysis::ViewerFactory {
public:
    explicit CliViewers(const ShownAnalysis& shown) : m_shown(shown) {}
    std::unique_ptr<analysis::ViewerHandle> createViewer() override { return std::make_unique<CliViewer>(m_shown); }

private:
    const ShownAnalysis& m_shown;
};

// There is no default label, so a compiler can warn when an outcome is added without a status. The
// three outcomes that break out share the failure status below the switch.
int statusOf(AnalysisOutcome outcome) {
    switch (outcome) {
    case AnalysisOutcome::ViewerShown:
        return kAnalyzeDone;
    case AnalysisOutcome::NotWellFormed:
        return kAnalyzeNotWellFormed;
    case AnalysisOutcome::NoHeading:
    case AnalysisOutcome::NoInformation:
        return kAnalyzeNoInformation;
    case AnalysisOutcome::Stopped:
    case AnalysisOutcome::Failed:
    case AnalysisOutcome::Busy:
        break;
    }
    return kAnalyzeFailed;
}

} // namespace

int analyzeCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    std::string db;
    bool progress = false;
    const auto parser = makeParser("analyze", files);
    parser->add_option("--db", db);
    parser->add_flag("--progress", progress);
    // A value here means the command is already finished, and it is the exit status to return.
    if (const auto status = parseWords(*parser, "analyze", args, kAnalyzeNotWellFormed, out, err)) return *status;
    const auto words = inputAndOutput(files, db);
    if (!words) return usageError("analyze", kAnalyzeNotWellFormed, err);
    // Checked before the analysis starts, since writing OUT would replace the very file being
    // read.
    if (outputIsInput(*words, err)) return kAnalyzeNotWellFormed;
    const fs::path& outFile = words->out;
    // Capturing by reference is enough, because runAnalysis() calls this before it returns and
    // `words` lives until the end of this function.
    const ShownAnalysis writeOut = [&outFile](analysis::Connection& connection, const analysis::AnalysisView&) {
        // The earlier OUT stays until the new one is complete: the copy is made beside the working
        // copy and then goes to OUT all or nothing.
        const fs::path copy = connection.file().parent_path() / "output.sqlite";
        connection.backupTo(copy);
        platform::copyFileAtomically(copy, outFile);
    };
    return runAnalysis(words->file, progress, err, writeOut);
}

int runAnalysis(const std::filesystem::path& file, bool progress, std::ostream& err, const ShownAnalysis& shown) {
    try {
        // Declared first and so destroyed last: the driver and everything else below are gone
        // before the folder that holds their files.
        const platform::TemporaryFolder programDir(fs::temp_directory_path(), "qhkj-analyze-");
        const auto sandbox = platform::makePlatformInside(programDir.path());
        // Both conditions count: when standard error goes to a file or a pipe, no control
        // sequences are written even if --progress was given.
        CliPanel panel(err, progress && stderrIsTerminal());
        StderrPrompts prompts(err, panel.bars());
        const core::Services services{*sandbox, core::embeddedPayloads(), prompts};
        StderrProblems problems(err, panel.bars());
        CliViewers viewers(shown);
        analysis::AnalysisDriver driver(services, panel, problems, viewers,
                                        analysis::workingCopyPath(programDir.path(), false));
        // A copy of its own, so nothing the driver does to its argument can reach the caller's
        // path.
        fs::path fileName = file;
        return statusOf(driver.analyseFile(fileName));
    } catch (const std::exception& e) {
        // A failure becomes one line and a status instead of leaving the command. By now the panel
        // is destroyed, so its bars have ended their line.
        err << "qhkj: " << platform::describeError(e) << '\n';
        return kAnalyzeFailed;
    }
}

} // namespace qhkj::cli
