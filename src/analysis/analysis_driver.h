#pragma once

#include "analysis/analysis_view.h"
#include "analysis/detail_database.h"
#include "bsx/document.h"
#include "core/services.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qhkj::analysis {

// The abort marker's text that stops an analysis.
inline constexpr std::string_view kAbortText = "abort";
inline constexpr const char* kCaptionAnalysisError = "解析询标文件时出现错误，请检查！";
// The report's default export file name until the first analysis names one.
inline constexpr std::string_view kDefaultReportExportName = "解析报告";
inline constexpr std::string_view kReportExportSuffix = "——解析报告";

// The main window's analysis panel (RP12) as the driver drives it.
class DriverPanel {
public:
    virtual ~DriverPanel() = default;
    // true, when an analysis starts: hides Rz_BSX_open, enables, shows and animates RxGIFAnimator3, shows RzP_pro.
    // false, however it ends: hides and stops RxGIFAnimator3, hides RzP_pro, shows Rz_BSX_open.
    virtual void setRunning(bool running) = 0;
    // RzL_now, Pro_d and Pro_z.
    virtual AnalysisProgress& progress() = 0;
    // The text of e_abort.
    virtual std::string abortMarker() const = 0;
    virtual void setAbortMarker(const std::string& text) = 0;
};

// The problem list window (form F_err).
class ProblemPresenter {
public:
    virtual ~ProblemPresenter() = default;
    // Shows the numbered problem lines modally and returns when the window has closed. "终止解析" writes
    // "abort" into the abort marker and closes the document (AnalysisDriver::closeDocument).
    virtual void showProblems(const std::vector<std::string>& lines) = 0;
};

// One analysis viewer (form F_openBSX). Destroying the handle frees the window.
class ViewerHandle {
public:
    virtual ~ViewerHandle() = default;
    // What the loaders and the driver fill.
    virtual AnalysisView& view() = 0;
    // The viewer's connection to the working copy; the driver opens it.
    virtual Connection& connection() = 0;
    // Shows the viewer modally; returns once it has closed. Closing releases the working copy
    // (ReleaseWorkingCopy with connection()) and sets the auto-open block flag.
    virtual void showModal() = 0;
    // The analysed document and the structure problems the user continued past, for the viewer's
    // review of the values; the viewer keeps its share of the document as long as it needs it.
    virtual void setReview(std::shared_ptr<const bsx::Document> /*document*/,
                           std::vector<std::string> /*structureProblems*/) {}
};

// Creates the viewer of one analysis, hidden.
class ViewerFactory {
public:
    virtual ~ViewerFactory() = default;
    virtual std::unique_ptr<ViewerHandle> createViewer() = 0;
};

// How analyseFile ended.
enum class AnalysisOutcome {
    ViewerShown,   // loaded and shown; the viewer has closed
    Stopped,       // the user chose "终止解析"
    NoHeading,     // "您的询标文件中不包含Heading节点，请检查！"
    NoInformation, // "您的询标文件中不包含任何信息节点，请检查！"
    NotWellFormed, // the syntax check failed (error box)
    Failed,        // any other error (error box)
    Busy,          // an analysis was already running; nothing done
};

// What the main window keeps for its analysis panel.
struct OpenState {
    std::filesystem::path fileName; // the file of the current analysis (the open dialog OD_bsx's)
    bool autoOpen = false;          // the file came from the command line
};

// Runs analyses of inquiry files on the analysis panel. Holds the parsed document while an
// analysis runs and the current viewer until it is shown or released.
class AnalysisDriver {
public:
    // `workingCopy` is this instance's working copy of the detail database (workingCopyPath).
    AnalysisDriver(const core::Services& services, DriverPanel& panel, ProblemPresenter& problems,
                   ViewerFactory& viewers, std::filesystem::path workingCopy);
    ~AnalysisDriver();
    AnalysisDriver(const AnalysisDriver&) = delete;
    AnalysisDriver& operator=(const AnalysisDriver&) = delete;

    // One analysis of the file named by fileName; returns once the viewer has closed or the
    // analysis has stopped. Every failure ends in one message box; then fileName is cleared.
    AnalysisOutcome analyseFile(std::filesystem::path& fileName);

    // Drops the parsed file; for "终止解析".
    void closeDocument() noexcept;
    bool hasDocument() const { return m_document.has_value(); }
    bool isRunning() const { return m_running; }

    // The default export file name for the analysis report.
    const std::string& reportExportName() const { return m_reportExportName; }

private:
    AnalysisOutcome run(const std::filesystem::path& fileName);
    void fillTextPage(AnalysisView& view, AnalysisProgress& progress);
    void loadSections(ViewerHandle& viewer, AnalysisProgress& progress);
    void releaseViewer() noexcept;

    core::Services m_services;
    DriverPanel& m_panel;
    ProblemPresenter& m_problems;
    ViewerFactory& m_viewers;
    std::filesystem::path m_workingCopy;
    std::optional<bsx::Document> m_document;
    std::unique_ptr<ViewerHandle> m_viewer; // the current viewer
    std::string m_reportExportName{kDefaultReportExportName};
    bool m_running = false;
};

// The report's default export name for an analysed file: its name without folder and extension,
// followed by "——解析报告".
std::string reportExportNameFor(const std::filesystem::path& file);

// The open button's handler: with the auto-open flag set, analyses state.fileName at once; otherwise
// asks for a file with the open dialog (OD_bsx). The flag is cleared after every analysis it starts. Answers how the
// analysis ended, or nothing when none started.
std::optional<AnalysisOutcome> openInquiryFile(OpenState& state, platform::Prompts& prompts, AnalysisDriver& driver);

} // namespace qhkj::analysis
