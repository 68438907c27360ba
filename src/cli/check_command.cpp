/*
 * Checks each named file and reports the problems as text or as JSON lines. checkFile() opens the
 * document, runs the structure check and then the content check, and packs the outcome or the
 * error into a FileResult, so one bad file does not stop the others. checkCommand() prints each
 * result before it starts the next file and returns the highest status seen.
 */
#include "cli/check_command.h"

#include "bsx/document.h"
#include "bsx/validation.h"
#include "cli/command_line.h"
#include "platform/native_path.h"
#include "review/content_check.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace qhkj::cli {

namespace {

struct FileResult {
    int status = kCheckClean;
    std::optional<std::string> error; // why the file could not be checked
    std::vector<std::string> structure;
    std::vector<review::Finding> findings;
};

FileResult checkFile(const std::string& file) {
    FileResult result;
    try {
        const bsx::Document document = bsx::Document::open(platform::pathFromUtf8(file));
        result.structure = bsx::validateStructure(document);
        result.findings = review::checkContent(document);
        // Findings from either check are enough for status 1; both lists must be empty for 0.
        result.status = result.structure.empty() && result.findings.empty() ? kCheckClean : kCheckFindings;
    } catch (const bsx::ParseError& e) {
        // Text that does not parse gets its own status. Both lists are still empty here if opening
        // failed, as they are filled only afterwards.
        result.status = kCheckNotWellFormed;
        result.error = std::string("XML语法错误，") + e.what();
    } catch (const std::exception& e) {
        // Unreadable file, or a structure check that cannot finish: no content check either.
        result.status = kCheckFailed;
        result.error = e.what();
        // Matters when checkContent() throws after the structure lines were stored: a file that
        // failed reports its error alone, not half a result.
        result.structure.clear();
    }
    return result;
}

std::string findingLine(const review::Finding& finding) {
    const std::string where = review::whereText(finding);
    // Without a location the colon goes too, leaving just the rule and the message.
    return finding.rule + " " + (where.empty() ? "" : where + "：") + finding.message;
}

// Writes an absent value as null, so every finding in the output has the same keys.
template <typename T> nlohmann::ordered_json orNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

std::string jsonLine(const std::string& file, const FileResult& result) {
    // Created as an array explicitly, so a file without findings gives [] and not null. The
    // ordered type keeps the keys in the order written here.
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const review::Finding& f : result.findings)
        findings.push_back({{"rule", f.rule},
                            {"specialty", orNull(f.specialty)},
                            {"table", orNull(f.table)},
                            {"row", orNull(f.row)},
                            {"field", orNull(f.field)},
                            {"message", f.message}});
    nlohmann::ordered_json line = {{"file", file}};
    // Unlike the fields of a finding, this key is left out when there is no error.
    if (result.error) line["error"] = *result.error;
    line["structure"] = result.structure;
    line["findings"] = std::move(findings);
    // A path that is not UTF-8 must not stop the output.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

int checkCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    bool json = false;
    bool progress = false;
    const auto parser = makeParser("check", files);
    parser->add_flag("--json", json);
    parser->add_flag("--progress", progress);
    if (const auto status = parseWords(*parser, "check", args, kCheckNotWellFormed, out, err)) return *status;
    if (files.empty()) return usageError("check", kCheckNotWellFormed, err);

    StepProgress bar(err, progress && stderrIsTerminal(), static_cast<int>(files.size()));
    int status = kCheckClean;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        // Passes the number of files already finished: while the third of four is checked, the bar
        // stands at 2 of 4.
        bar.show(static_cast<int>(i), "正在复核 " + file);
        const FileResult result = checkFile(file);
        // The bar has to go before any result is printed, or the first line would share its row on
        // a terminal.
        bar.clear();
        // Relies on the statuses being numbered by severity: results 0, 2 and 1 give 2, and a
        // later clean file does not lower it.
        status = std::max(status, result.status);
        if (json) {
            out << jsonLine(file, result) << '\n';
            out.flush();
            // Skips the text output and the error line below, since the JSON line already carries
            // the error.
            continue;
        }
        if (files.size() > 1) out << "== " << file << '\n';
        for (const std::string& line : result.structure)
            out << line << '\n';
        for (const review::Finding& finding : result.findings)
            out << findingLine(finding) << '\n';
        // Keep the order of stdout and stderr lines when both go to one terminal.
        out.flush();
        if (result.error) err << "qhkj: " << file << ": " << *result.error << '\n';
    }
    return status;
}

} // namespace qhkj::cli
