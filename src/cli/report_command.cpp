#include "cli/report_command.h"

#include "analysis/analysis_view.h"
#include "analysis/detail_database.h"
#include "analysis/report/report_builder.h"
#include "analysis/report/report_renderer.h"
#include "cli/analyze_command.h"
#include "cli/file_arguments.h"
#include "platform/system_error_text.h"

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace qhkj::cli {

namespace {

namespace fs = std::filesystem;
namespace report = analysis::report;

constexpr const char* kUsage = "用法: qhkj report 文件 --pdf 输出.pdf [--items 1,2,3,4,5,6]\n";

// "1,3,5" → items 1, 3 and 5; nullopt for anything else. An empty list checks nothing.
std::optional<report::ReportItems> parseItems(std::string_view list) {
    report::ReportItems items = report::ReportItems::none();
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view word = list.substr(0, comma);
        if (word.size() != 1 || word[0] < '1' || word[0] > '6') return std::nullopt;
        items.checked[static_cast<std::size_t>(word[0] - '1')] = true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
        if (list.empty()) return std::nullopt;
    }
    return items;
}

} // namespace

int reportCommand(std::span<const std::string> args, std::ostream& err) {
    report::ReportItems items;
    bool itemsSeen = false;
    const CommandOption options[] = {{"--items", true, [&](const std::string& list) {
                                          const auto parsed = parseItems(list);
                                          if (!parsed || itemsSeen) return false;
                                          items = *parsed;
                                          itemsSeen = true;
                                          return true;
                                      }}};
    const auto words = parseInputAndOutput(args, "--pdf", options, kUsage, err);
    if (!words) return kAnalyzeNotWellFormed;
    if (outputIsInput(*words, err)) return kAnalyzeNotWellFormed;
    const fs::path& outFile = words->out;

    // Built while the working copy is up, as the report window does on its own connection beside the viewer's.
    std::optional<std::string> reportError;
    const ShownAnalysis buildAndExport = [&](analysis::Connection& viewerConnection,
                                             const analysis::AnalysisView& view) {
        try {
            const char* workingCopy = sqlite3_db_filename(viewerConnection.handle(), "main");
            analysis::Connection reportConnection;
            reportConnection.open(analysis::BuildConnectionString(workingCopy ? workingCopy : ""));
            report::ReportEngine engine;
            report::buildReport(engine, reportConnection, items, view.baseEdition());
            reportConnection.close();
            report::exportPdf(engine.document(), outFile);
        } catch (const std::exception& e) {
            reportError = platform::describeError(e);
        }
    };
    const int status = runAnalysis(words->file, false, err, buildAndExport);
    if (status != kAnalyzeDone) return status;
    if (reportError) {
        err << "qhkj: " << report::kCaptionReportError << " " << *reportError << '\n';
        return kReportFailed;
    }
    return kAnalyzeDone;
}

} // namespace qhkj::cli
