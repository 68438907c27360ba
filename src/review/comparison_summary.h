#pragma once

#include "review/comparison.h"
#include "review/finding.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// How a comparison's result reads for a reviewer: short names of the rules, the files a finding
// names, and for each pair of files the strongest thing they share. The window, the workbook and
// the report all word it the same way.
namespace qhkj::bsx {
class Document;
}

namespace qhkj::review {

// "F1" → "同一CPU号", …; the rule itself when unknown.
std::string compareRuleTitle(std::string_view rule);
// 2 for F rules (fingerprints), 1 for P rules (copied prices), 0 otherwise.
int compareRuleStrength(std::string_view rule);
// "控制价" or "投标".
std::string fileRoleText(FileRole role);
// The file numbers of a finding: "1、3、4".
std::string findingFilesText(const CompareFinding& finding);

// What files `a` and `b` (numbers) share: strength of the strongest finding naming both (0 none),
// the short names of all of them, strongest first ("文件完全相同、单价雷同 92.00%"), and their
// messages, one a line.
struct PairSummary {
    int strength = 0;
    std::string text;
    std::string details;
};
PairSummary pairSummary(const ComparisonResult& result, int a, int b);

// The file's 询标文件类型, an attribute of 工程量清单总价汇总表, read by a streaming parse that stops
// there (the tables after it are not read); nullopt when the file cannot be read or has no such value.
std::optional<std::string> peekInquiryType(const std::filesystem::path& file);

// Where in `document` a row finding (P3, U rules) points, as the viewer's 复核 page points at a
// cell: the specialty whose 专业工程编号 is the finding's, its 分部分项 table, the row that holds the
// code for the occurrence-th time, and the cell of the value compared (U1 工程量 c6, U4 单价 c7,
// else the code c2). nullopt when the document has no such row.
std::optional<Finding> compareFindingLocation(const bsx::Document& document, const CompareFinding& finding);

} // namespace qhkj::review
