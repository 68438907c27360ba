#include "cli/export_command.h"

#include "bsx/catalogue.h"
#include "bsx/document.h"
#include "bsx/validation.h"
#include "cli/analyze_command.h"
#include "cli/command_line.h"
#include "cli/file_arguments.h"
#include "platform/system_error_text.h"
#include "platform/this_process.h"
#include "review/content_check.h"
#include "review/finding.h"
#include "review/spreadsheet_export.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace qhkj::cli {

namespace {

// As the analysis tells them.
constexpr const char* kNoHeading = "qhkj: 提示 您的询标文件中不包含Heading节点，请检查！\n";
constexpr const char* kNoInformation = "qhkj: 提示 您的询标文件中不包含任何信息节点，请检查！\n";

} // namespace

int exportCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    std::string xlsx;
    bool withCheck = false;
    bool progress = false;
    const auto parser = makeParser("export", files);
    parser->add_option("--xlsx", xlsx);
    CLI::Option* withCheckOption = parser->add_flag("--with-check", withCheck);
    parser->add_flag("--progress", progress);
    if (const auto status = parseWords(*parser, "export", args, kAnalyzeNotWellFormed, out, err)) return *status;
    const auto words = inputAndOutput(files, xlsx);
    if (!words || withCheckOption->count() > 1) return usageError("export", kAnalyzeNotWellFormed, err);
    if (outputIsInput(*words, err)) return kAnalyzeNotWellFormed;
    const std::string file = words->file.string();

    std::optional<bsx::Document> document;
    // The content check's findings, with --with-check: a sheet of their own.
    std::optional<std::vector<review::Finding>> findings;
    // Reading, the content check when asked for, writing.
    StepProgress bar(err, progress && stderrIsTerminal(), withCheck ? 3 : 2);
    try {
        bar.show(0, "正在读取 " + file);
        document.emplace(bsx::Document::open(words->file));
        const std::vector<std::string> problems = bsx::validateStructure(*document);
        bar.clear();
        // Listed as the analysis lists them when the user continues past them.
        for (const std::string& line : problems)
            err << line << '\n';
        if (withCheck) {
            bar.show(1, "正在复核数据");
            findings = review::checkContent(*document);
        }
    } catch (const bsx::ParseError& e) {
        bar.clear();
        err << "qhkj: " << file << ": XML语法错误，" << e.what() << '\n';
        return kAnalyzeNotWellFormed;
    } catch (const std::exception& e) {
        bar.clear();
        err << "qhkj: " << file << ": " << platform::describeError(e) << '\n';
        return kAnalyzeFailed;
    }
    bar.clear();
    const bsx::Node root = document->documentElement();
    if (root.name() != bsx::kRootElement) {
        err << kNoHeading;
        return kAnalyzeNoInformation;
    }
    if (!root.hasChildNodes()) {
        err << kNoInformation;
        return kAnalyzeNoInformation;
    }

    try {
        std::optional<std::span<const review::Finding>> findingsSheet;
        if (findings) findingsSheet = *findings;
        bar.show(withCheck ? 2 : 1, "正在写出 " + words->out.string());
        // libxlsxwriter tells its failures on standard error in English; the user gets the Chinese
        // message of the failure instead, so its lines go nowhere while the workbook is written.
        const platform::DiscardedStandardError quiet;
        review::exportSpreadsheet(*document, words->out, findingsSheet);
    } catch (const std::exception& e) {
        bar.clear();
        err << "qhkj: " << platform::describeError(e) << '\n';
        return kExportWriteFailed;
    }
    return kAnalyzeDone;
}

} // namespace qhkj::cli
