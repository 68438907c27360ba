/*
 * Analyses one inquiry file and exports a report of the chosen items as a PDF. All checks that
 * need only the command line come first, so a wrong option costs no analysis. The report is built
 * in a callback given to runAnalysis, over a second connection to the analysed database. The
 * callback returns nothing: it leaves its outcome in unknownCode and reportError, which are turned
 * into exit statuses after the analysis has ended.
 */
#include "cli/report_command.h"

#include "analysis/analysis_view.h"
#include "analysis/detail_database.h"
#include "analysis/report/report_builder.h"
#include "analysis/report/report_renderer.h"
#include "cli/analyze_command.h"
#include "cli/command_line.h"
#include "cli/file_arguments.h"
#include "platform/system_error_text.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace qhkj::cli {

namespace {

namespace fs = std::filesystem;
namespace report = analysis::report;

std::string join(const std::vector<std::string>& words, std::string_view separator) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += separator;
        text += word;
    }
    return text;
}

// "a,b" → {"a", "b"}; "" → {}; nullopt when a word between commas is empty.
std::optional<std::vector<std::string_view>> splitList(std::string_view list) {
    // The words are views into `list`, so they are valid only as long as the caller's text.
    std::vector<std::string_view> words;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view word = list.substr(0, comma);
        // Catches a leading comma and two commas in a row, as in ",1" and "1,,2".
        if (word.empty()) return std::nullopt;
        words.push_back(word);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
        // Catches a comma at the end: after "1," nothing is left, and without this test the loop
        // would stop and accept the list.
        if (list.empty()) return std::nullopt;
    }
    return words;
}

// "1,3,5" → items 1, 3 and 5; nullopt for anything else. An empty list checks nothing.
std::optional<report::ReportItems> parseItems(std::string_view list) {
    const auto words = splitList(list);
    if (!words) return std::nullopt;
    report::ReportItems items = report::ReportItems::none();
    for (const std::string_view word : *words) {
        // Only a single digit from 1 to 6 passes, so "10", "01" and " 1" are refused.
        if (word.size() != 1 || word[0] < '1' || word[0] > '6') return std::nullopt;
        // Item n is kept at index n - 1: '5' sets index 4. Order and repeats make no difference,
        // so "3,1,3" equals "1,3".
        items.checked[static_cast<std::size_t>(word[0] - '1')] = true;
    }
    return items;
}

// "01,03" → {"01", "03"}; nullopt when the list or any code in it is empty.
std::optional<std::vector<std::string>> parseCodes(std::string_view list) {
    const auto words = splitList(list);
    // splitList accepts an empty list, which is fine for --items but not here, so it is tested
    // separately.
    if (list.empty() || !words) return std::nullopt;
    return std::vector<std::string>(words->begin(), words->end());
}

// The indices of the specialties carrying the codes; on a code the file lacks, tells `err` and answers nullopt.
std::optional<std::set<int>> resolveCodes(const std::vector<std::string>& codes,
                                          const std::vector<report::Specialty>& specialties, std::ostream& err) {
    std::set<int> indices;
    std::vector<std::string> unknown;
    for (const std::string& code : codes) {
        bool found = false;
        // The loop goes on after a match, so a code carried by several specialties selects all of
        // them; the set merges codes asked for twice.
        for (const report::Specialty& s : specialties)
            if (s.code == code) {
                indices.insert(s.index);
                found = true;
            }
        // An unknown code is collected once, in the order asked for, so that one message can name
        // them all.
        if (!found && std::ranges::find(unknown, code) == unknown.end()) unknown.push_back(code);
    }
    if (unknown.empty()) return indices;
    std::vector<std::string> known;
    // The codes the file does have are listed once each in the file's order, leaving out
    // specialties without a code.
    for (const report::Specialty& s : specialties)
        if (!s.code.empty() && std::ranges::find(known, s.code) == known.end()) known.push_back(s.code);
    err << "qhkj: 未知的专业工程编号：" << join(unknown, "、") << "；";
    if (known.empty())
        err << "文件中没有带编号的专业工程。\n";
    else
        err << "文件中的专业工程编号为：" << join(known, "、") << "。\n";
    return std::nullopt;
}

} // namespace

int reportCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    std::string pdf;
    std::string itemList;
    std::string specialties;
    bool progress = false;
    const auto parser = makeParser("report", files);
    parser->add_option("--pdf", pdf);
    CLI::Option* itemsOption = parser->add_option("--items", itemList);
    CLI::Option* specialtyOption = parser->add_option("--specialty", specialties);
    parser->add_flag("--progress", progress);
    if (const auto status = parseWords(*parser, "report", args, kAnalyzeNotWellFormed, out, err)) return *status;
    report::ReportItems items;
    // Without --items the defaults of ReportItems stay; an empty value is accepted and selects no
    // item.
    if (itemsOption->count() > 0) {
        const auto parsed = parseItems(itemList);
        if (!parsed) return usageError("report", kAnalyzeNotWellFormed, err);
        items = *parsed;
    }
    const auto words = inputAndOutput(files, pdf);
    if (!words) return usageError("report", kAnalyzeNotWellFormed, err);
    std::optional<std::string> specialtyList;
    // Keeps an option given with an empty value apart from one not given: the first is a format
    // error below, the second means all specialties.
    if (specialtyOption->count() > 0) specialtyList = specialties;
    // The codes are checked against the file once it is analysed; their form and information 5 before.
    std::optional<std::vector<std::string>> codes;
    if (specialtyList) {
        codes = parseCodes(*specialtyList);
        if (!codes) {
            err << "qhkj: --specialty 的专业工程编号列表格式不正确：“" << *specialtyList
                << "”，应为以逗号分隔的编号，如 01,03\n"
                << usageLine("report");
            return kReportBadSpecialty;
        }
        // Index 4 is item 5, the only one the codes apply to.
        if (!items.checked[4]) {
            err << "qhkj: --specialty 只对信息5（专业工程）有效，但 --items 中没有 5\n" << usageLine("report");
            return kReportBadSpecialty;
        }
    }
    // Comes before the analysis and the export, so the input is still untouched when the command
    // stops here.
    if (outputIsInput(*words, err)) return kAnalyzeNotWellFormed;
    const fs::path& outFile = words->out;

    // Built while the working copy is up, as the report window does on its own connection beside the viewer's.
    std::optional<std::string> reportError;
    bool unknownCode = false;
    const ShownAnalysis buildAndExport = [&](analysis::Connection& viewerConnection,
                                             const analysis::AnalysisView& view) {
        try {
            // Asks SQLite for the file behind the viewer's connection so that a second one can be
            // opened on it. The name can be null, which is replaced by empty text.
            const char* workingCopy = sqlite3_db_filename(viewerConnection.handle(), "main");
            analysis::Connection reportConnection;
            reportConnection.open(analysis::BuildConnectionString(workingCopy ? workingCopy : ""));
            if (codes) {
                // Which codes exist is known only from the analysed database, so this check cannot
                // be made with the others above. resolveCodes has already written the message when
                // it answers nullopt.
                items.specialties = resolveCodes(*codes, report::listSpecialties(reportConnection), err);
                if (!items.specialties) {
                    unknownCode = true;
                    return;
                }
            }
            report::ReportEngine engine;
            report::buildReport(engine, reportConnection, items, view.baseEdition());
            // The export below works from the engine's finished document, so the connection is
            // closed first.
            reportConnection.close();
            if (!progress) {
                report::exportPdf(engine.document(), outFile);
                return;
            }
            // One line per whole percent, so that a log of a long export shows it moving.
            const int pages = engine.document().pageCount();
            err << "qhkj: 报告共 " << pages << " 页，正在导出PDF\n" << std::flush;
            // Starts below 0 so that a first report of 0 percent is printed too.
            int shown = -1;
            report::exportPdf(engine.document(), outFile, {}, [&](int done, int total) {
                // The long long product avoids overflow, and max keeps a total of 0 from dividing
                // by zero. With 400 pages, 4 to 7 pages done all give 1 percent and so a single
                // line.
                const int percent = static_cast<int>(100LL * done / std::max(1, total));
                if (percent != shown) {
                    shown = percent;
                    err << "qhkj: 已导出 " << percent << "%（" << done << "/" << total << " 页）\n" << std::flush;
                }
                return true;
            });
        } catch (const std::exception& e) {
            // Kept as text instead of letting the exception pass through runAnalysis, so that a
            // failed report gets its own status, apart from a failed analysis.
            reportError = platform::describeError(e);
        }
    };
    const int status = runAnalysis(words->file, progress, err, buildAndExport);
    // The analysis status goes first; the two outcomes of the callback count only when the
    // analysis itself ended well.
    if (status != kAnalyzeDone) return status;
    // Nothing is written here, because the unknown codes were already named on the error stream.
    if (unknownCode) return kReportBadSpecialty;
    if (reportError) {
        err << "qhkj: " << report::kCaptionReportError << " " << *reportError << '\n';
        return kReportFailed;
    }
    return kAnalyzeDone;
}

} // namespace qhkj::cli
