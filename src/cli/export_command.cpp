#include "cli/export_command.h"

#include "bsx/catalogue.h"
#include "bsx/document.h"
#include "bsx/validation.h"
#include "cli/analyze_command.h"
#include "cli/file_arguments.h"
#include "platform/system_error_text.h"
#include "review/content_check.h"
#include "review/finding.h"
#include "review/spreadsheet_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace qhkj::cli {

namespace {

constexpr const char* kUsage = "用法: qhkj export 文件 --xlsx 输出.xlsx [--with-check]\n";
// As the analysis tells them.
constexpr const char* kNoHeading = "qhkj: 提示 您的询标文件中不包含Heading节点，请检查！\n";
constexpr const char* kNoInformation = "qhkj: 提示 您的询标文件中不包含任何信息节点，请检查！\n";

// libxlsxwriter tells its failures on standard error in English; the user gets the Chinese message
// of the failure instead, so its lines go nowhere while the workbook is written.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        std::fflush(stderr);
        if (m_saved < 0) return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int m_saved = -1;
};

} // namespace

int exportCommand(std::span<const std::string> args, std::ostream& err) {
    bool withCheck = false;
    const CommandOption options[] = {{"--with-check", false, [&withCheck](const std::string&) {
                                          if (withCheck) return false;
                                          withCheck = true;
                                          return true;
                                      }}};
    const auto words = parseInputAndOutput(args, "--xlsx", options, kUsage, err);
    if (!words) return kAnalyzeNotWellFormed;
    if (outputIsInput(*words, err)) return kAnalyzeNotWellFormed;
    const std::string file = words->file.string();

    std::optional<bsx::Document> document;
    // The content check's findings, with --with-check: a sheet of their own.
    std::optional<std::vector<review::Finding>> findings;
    try {
        document.emplace(bsx::Document::open(words->file));
        // Listed as the analysis lists them when the user continues past them.
        for (const std::string& line : bsx::validateStructure(*document))
            err << line << '\n';
        if (withCheck) findings = review::checkContent(*document);
    } catch (const bsx::ParseError& e) {
        err << "qhkj: " << file << ": XML语法错误，" << e.what() << '\n';
        return kAnalyzeNotWellFormed;
    } catch (const std::exception& e) {
        err << "qhkj: " << file << ": " << platform::describeError(e) << '\n';
        return kAnalyzeFailed;
    }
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
        const QuietStandardError quiet;
        review::exportSpreadsheet(*document, words->out, findingsSheet);
    } catch (const std::exception& e) {
        err << "qhkj: " << platform::describeError(e) << '\n';
        return kExportWriteFailed;
    }
    return kAnalyzeDone;
}

} // namespace qhkj::cli
