/*
 * Turns a finished comparison into an xlsx workbook, with one pass over the compared files and two
 * over the findings. compareRuleStrength decides where a finding goes: zero puts it on the
 * deviations sheet and any other value on the shared one, so the two filters must stay exact
 * opposites or a finding is lost or listed twice. The sheet functions share one Workbook and run
 * one after another, each finishing its sheet before the next starts. Cells are passed as borrowed
 * string views, so the text behind them has to stay alive in the loop body until addRow has been
 * called.
 */
#include "review/comparison_export.h"

#include "platform/atomic_file.h"
#include "review/comparison_summary.h"
#include "review/xlsx_sheets.h"

#include <optional>
#include <string>
#include <string_view>

namespace qhkj::review {

namespace {

namespace fs = std::filesystem;
using xlsx::SheetWriter;
using xlsx::Workbook;

// Returns an owning string, so a caller has to keep it in a local before taking a view of it. An
// absent number stays absent and does not become "0".
std::optional<std::string> numberText(const std::optional<int>& value) {
    if (!value) return std::nullopt;
    return std::to_string(*value);
}

// The view points into the caller's string. Passing a temporary, as in view(numberText(x)), would
// leave it dangling by the time addRow runs.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

void writeFiles(Workbook& book, const ComparisonResult& result) {
    // The order of the headings is the order of the cells array below; a column added or moved
    // here must be added or moved there too. The flag is true on the column filled with a number.
    SheetWriter sheet(book, "文件",
                      {{"序号", true},
                       {"角色", false},
                       {"文件", false},
                       {"询标文件类型", false},
                       {"编制单位", false},
                       {"说明", false}});
    for (const ComparedFile& file : result.files) {
        const std::string number = std::to_string(file.number);
        const std::string role = fileRoleText(file.role);
        const std::string path = file.path.string();
        // The error comes first and the warnings follow, joined by "；": error A with warnings B
        // and C gives "未比对：A；B；C". With no error, the first warning starts the text without a
        // separator.
        std::string notes = file.error ? "未比对：" + *file.error : std::string();
        for (const std::string& warning : file.warnings)
            notes += (notes.empty() ? "" : "；") + warning;
        const std::optional<std::string_view> cells[] = {number, role, path, file.type, file.unit, notes};
        sheet.addRow(cells);
    }
    sheet.finish();
}

void writeShared(Workbook& book, const ComparisonResult& result) {
    SheetWriter sheet(book, "雷同",
                      {{"规则", false},
                       {"名称", false},
                       {"文件", false},
                       {"相同的值", false},
                       {"比例", true},
                       {"行数", true},
                       {"专业工程", false},
                       {"项目编码", false},
                       {"序次", true},
                       {"说明", false}});
    // Findings keep the order they have in the result; the loop only filters them.
    for (const CompareFinding& finding : result.findings) {
        if (compareRuleStrength(finding.rule) == 0) continue;
        const std::string title = compareRuleTitle(finding.rule);
        const std::string files = findingFilesText(finding);
        // These two are named locals because the cells array keeps only views of their text.
        const auto rows = numberText(finding.rows);
        const auto occurrence = numberText(finding.occurrence);
        // A finding fills only the fields its rule uses, so the optional ones go through view()
        // and reach the sheet as nullopt when absent. An empty string would be a value, not a
        // missing one.
        const std::optional<std::string_view> cells[] = {finding.rule,
                                                         title,
                                                         files,
                                                         view(finding.value),
                                                         view(finding.share),
                                                         view(rows),
                                                         view(finding.specialty),
                                                         view(finding.code),
                                                         view(occurrence),
                                                         finding.message};
        sheet.addRow(cells);
    }
    sheet.finish();
}

void writeDeviations(Workbook& book, const ComparisonResult& result) {
    SheetWriter sheet(book, "偏离",
                      {{"投标文件", true},
                       {"控制价文件", true},
                       {"规则", false},
                       {"名称", false},
                       {"专业工程", false},
                       {"项目编码", false},
                       {"序次", true},
                       {"投标值", false},
                       {"控制值", false},
                       {"偏离(%)", true},
                       {"说明", false}});
    for (const CompareFinding& finding : result.findings) {
        // The complement of the test in writeShared.
        if (compareRuleStrength(finding.rule) != 0) continue;
        // Bounds-checked access to the file numbers, which for these findings are {bidder,
        // control}: {3, 1} gives "3" and "1", while a list with only {3} leaves the control's cell
        // absent instead of reading past the end.
        const auto fileAt = [&finding](std::size_t i) {
            return i < finding.files.size() ? std::optional<std::string>(std::to_string(finding.files[i]))
                                            : std::nullopt;
        };
        const auto bidder = fileAt(0);
        const auto control = fileAt(1);
        const std::string title = compareRuleTitle(finding.rule);
        const auto occurrence = numberText(finding.occurrence);
        const std::optional<std::string_view> cells[] = {view(bidder),
                                                         view(control),
                                                         finding.rule,
                                                         title,
                                                         view(finding.specialty),
                                                         view(finding.code),
                                                         view(occurrence),
                                                         view(finding.bidder),
                                                         view(finding.control),
                                                         view(finding.deviation),
                                                         finding.message};
        sheet.addRow(cells);
    }
    sheet.finish();
}

} // namespace

void exportComparison(const ComparisonResult& result, const std::filesystem::path& target) {
    const platform::TemporaryFolder folder(fs::temp_directory_path(), "qhkj-compare-");
    // Built under the temporary folder, so an exception while the sheets are written leaves before
    // the target path has been used at all. `folder` is declared first and therefore outlives both
    // the workbook and the copy, which need its path.
    const fs::path built = folder.path() / "compare.xlsx";
    {
        Workbook book(built, folder.path());
        writeFiles(book, result);
        writeShared(book, result);
        writeDeviations(book, result);
        // Closed after the last sheet and before the copy. The enclosing block also destroys the
        // Workbook first, so copyFileAtomically reads a file that no writer object still holds.
        book.close();
    }
    platform::copyFileAtomically(built, target);
}

} // namespace qhkj::review
