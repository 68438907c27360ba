/*
 * Checks the named files one after another and turns the outcomes into output and a single exit
 * status. validateFile folds a parse error or other standard exception into a FileResult, so one
 * bad file does not stop the files after it. validateCommand writes each result as JSON or plain
 * text before it goes on to the next file.
 */
#include "cli/validate_command.h"

#include "bsx/document.h"
#include "bsx/validation.h"
#include "cli/command_line.h"
#include "platform/native_path.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace qhkj::cli {

namespace {

struct FileResult {
    int status = kValidateClean;
    std::optional<std::string> error; // why the check could not be done
    std::vector<std::string> problems;
};

FileResult validateFile(const std::string& file) {
    FileResult result;
    try {
        const bsx::Document document = bsx::Document::open(platform::pathFromUtf8(file));
        result.problems = bsx::validateStructure(document);
        result.status = result.problems.empty() ? kValidateClean : kValidateProblems;
    } catch (const bsx::ParseError& e) {
        // Caught ahead of the general handler, so a syntax error ends with status 2 rather than 3.
        result.status = kValidateNotWellFormed;
        result.error = std::string("XML语法错误，") + e.what();
    } catch (const std::exception& e) {
        result.status = kValidateFailed;
        result.error = e.what();
    }
    return result;
}

// Keys keep the order they are added in. "problems" is written even when empty, as an empty array,
// while "error" appears only when set.
std::string jsonLine(const std::string& file, const FileResult& result) {
    nlohmann::ordered_json line = {{"file", file}, {"status", result.status}};
    if (result.error) line["error"] = *result.error;
    line["problems"] = result.problems;
    // A path that is not UTF-8 must not stop the output.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

int validateCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    bool json = false;
    bool progress = false;
    const auto parser = makeParser("validate", files);
    parser->add_flag("--json", json);
    parser->add_flag("--progress", progress);
    if (const auto status = parseWords(*parser, "validate", args, kValidateNotWellFormed, out, err)) return *status;
    if (files.empty()) return usageError("validate", kValidateNotWellFormed, err);

    StepProgress bar(err, progress && stderrIsTerminal(), static_cast<int>(files.size()));
    int status = kValidateClean;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        // The index counts the files already finished, so the first file is shown with 0.
        bar.show(static_cast<int>(i), "正在校验 " + file);
        const FileResult result = validateFile(file);
        bar.clear();
        // Relies on the statuses rising with severity: files ending with 1, 3 and 0 give 3.
        status = std::max(status, result.status);
        if (json) {
            out << jsonLine(file, result) << '\n';
            out.flush();
            continue;
        }
        if (files.size() > 1) out << "== " << file << '\n';
        for (const std::string& line : result.problems)
            out << line << '\n';
        // Keep the order of stdout and stderr lines when both go to one terminal.
        out.flush();
        if (result.error) err << "qhkj: " << file << ": " << *result.error << '\n';
    }
    return status;
}

} // namespace qhkj::cli
