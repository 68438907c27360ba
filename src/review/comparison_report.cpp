/*
 * Lays a comparison out as report pages by reducing it to four text tables, which the report
 * engine combines with three layouts. Each table is built by a function that only reads the
 * result, and findings are split by compareRuleStrength into shared ones and deviations.
 * prepareComparisonReport registers all the tables before it prepares the first layout, then
 * appends the later layouts to the same document. The PDF export runs that preparation on an
 * engine of its own and renders the resulting document.
 */
#include "review/comparison_report.h"

#include "analysis/report/report_engine.h"
#include "analysis/report/report_renderer.h"
#include "review/comparison_layouts.h"
#include "review/comparison_summary.h"

#include <optional>
#include <string>
#include <vector>

namespace qhkj::review {

namespace {

using analysis::report::Dataset;
using Rows = std::vector<std::vector<std::optional<std::string>>>;

std::optional<std::string> intText(const std::optional<int>& value) {
    if (!value) return std::nullopt;
    return std::to_string(*value);
}

// A table of one row and one column holding the summary sentence.
Dataset summaryDataset(const ComparisonResult& result) {
    // Counts the files without an error, the control included, since it is listed among the files
    // as well.
    std::size_t used = 0;
    std::size_t shared = 0;
    for (const ComparedFile& file : result.files)
        if (!file.error) ++used;
    for (const CompareFinding& finding : result.findings)
        if (compareRuleStrength(finding.rule) > 0) ++shared;
    // Deviations are what remains after the shared findings: 7 findings with 5 shared give 2. The
    // unsigned subtraction cannot wrap, because `shared` counts a subset of the same list.
    const std::string text = "比对了 " + std::to_string(used) + " 个文件（共 " + std::to_string(result.files.size()) +
                             " 个）；雷同 " + std::to_string(shared) + " 处，偏离控制价 " +
                             std::to_string(result.findings.size() - shared) +
                             " 处。相同的机器指纹是值得复核的迹象，并非串标的证据。";
    return Dataset({"说明"}, Rows{{text}});
}

Dataset filesDataset(const ComparisonResult& result) {
    Rows rows;
    for (const ComparedFile& file : result.files) {
        std::string notes = file.error ? "未比对：" + *file.error : std::string();
        for (const std::string& warning : file.warnings)
            notes += (notes.empty() ? "" : "；") + warning;
        // Only the file name is printed here, whereas the workbook's sheet carries the path as
        // given. Two files of the same name in different folders are told apart by their number.
        rows.push_back({std::to_string(file.number), fileRoleText(file.role), file.path.filename().string(), file.type,
                        file.unit, notes});
    }
    return Dataset({"序号", "角色", "文件", "询标文件类型", "编制单位", "说明"}, rows);
}

Dataset sharedDataset(const ComparisonResult& result) {
    Rows rows;
    for (const CompareFinding& finding : result.findings) {
        if (compareRuleStrength(finding.rule) == 0) continue;
        // One column serves all the shared rules, so the later assignments win: a code replaces a
        // share, and a share replaces the plain value.
        std::string value = finding.value.value_or("");
        // A share of "0.8500" over 120 rows becomes "0.8500（120行）"; without a row count the share
        // stands alone.
        if (finding.share) value = finding.share.value() + (finding.rows ? "（" + *intText(finding.rows) + "行）" : "");
        if (finding.code) value = finding.specialty.value_or("") + " " + *finding.code;
        rows.push_back(
            {finding.rule, compareRuleTitle(finding.rule), findingFilesText(finding), value, finding.message});
    }
    return Dataset({"规则", "名称", "文件", "相同的值", "说明"}, rows);
}

Dataset deviationsDataset(const ComparisonResult& result) {
    Rows rows;
    for (const CompareFinding& finding : result.findings) {
        if (compareRuleStrength(finding.rule) != 0) continue;
        // Stays nullopt when the finding names no file. Only the first number, the bidder's, is
        // shown; the control's has no column in this table.
        std::optional<std::string> bidder;
        if (!finding.files.empty()) bidder = std::to_string(finding.files.front());
        rows.push_back({bidder, finding.rule, finding.specialty, finding.code, finding.bidder, finding.control,
                        finding.deviation, finding.message});
    }
    return Dataset({"投标文件", "规则", "专业工程", "项目编码", "投标值", "控制值", "偏离", "说明"}, rows);
}

} // namespace

void prepareComparisonReport(const ComparisonResult& result, analysis::report::ReportEngine& engine) {
    // The engine may come from a caller that has used it before, so both its pages and its
    // datasets are dropped; a caller's own datasets have to be set again afterwards.
    engine.clearDocument();
    engine.clearDatasets();
    engine.setDataset("cmpSummary", summaryDataset(result));
    engine.setDataset("cmpFiles", filesDataset(result));
    engine.setDataset("cmpShared", sharedDataset(result));
    engine.setDataset("cmpDeviations", deviationsDataset(result));
    // False for the first layout only, so the second and third add their pages behind it instead
    // of starting the document over.
    bool append = false;
    for (const char* layout : {layouts::files, layouts::shared, layouts::deviations}) {
        engine.loadLayout(layout);
        engine.prepare(append);
        append = true;
    }
}

void exportComparisonPdf(const ComparisonResult& result, const std::filesystem::path& target) {
    // Local to this call, so exporting does not disturb an engine whose pages are in use
    // elsewhere. It must live until exportPdf returns, as the document is taken from it.
    analysis::report::ReportEngine engine;
    prepareComparisonReport(result, engine);
    analysis::report::PdfInfo info;
    info.title = "多文件比对报告";
    info.subject = "多文件比对报告";
    info.keywords = "bsx,QHKJ,询标,比对";
    analysis::report::exportPdf(engine.document(), target, info);
}

} // namespace qhkj::review
