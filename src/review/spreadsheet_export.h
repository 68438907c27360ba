#pragma once

#include "bsx/document.h"
#include "review/finding.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Every table of an inquiry file as one spreadsheet, for reviewers who redo the sums by hand.
namespace qhkj::review {

// The sheets in the order they are written:
//   汇总表, 分部分项合计, 措施合计, per specialty "<专业工程编号> 分部分项" and "<专业工程编号> 措施",
//   工料机价格表, 文件信息, and 复核结果 when findings are given.
// A table without a data element is left out. Row 1 holds the column captions (bold, frozen);
// string columns are text, numeric columns numbers where the cell is a plain number.
//
// The workbook is built in a temporary folder (libxlsxwriter's constant-memory mode, so memory stays
// bounded whatever the file's size) and then goes to `target` all or nothing: on any failure the
// earlier `target` stays as it was and no temporary is left. Failures raise std::runtime_error
// (platform::SystemError for system errors) with a Chinese message.
void exportSpreadsheet(const bsx::Document& document, const std::filesystem::path& target,
                       std::optional<std::span<const Finding>> findings = std::nullopt);

// The names the sheets get, in order, as exportSpreadsheet writes them.
std::vector<std::string> spreadsheetSheetNames(const bsx::Document& document, bool withFindings);

// Excel's rules for a sheet name: at most 31 characters, none of []:*?/\, not starting or ending with
// an apostrophe, unique regardless of case. `taken` holds the names given so far; a repeat gets
// " (2)", " (3)", … within the 31 characters.
std::string uniqueSheetName(std::string_view wanted, std::span<const std::string> taken);

// A cell of a numeric column goes out as a number only when it is -?digits(.digits)? exactly and
// a double holds it without change (at most 15 significant digits); otherwise as text, as written.
std::optional<double> spreadsheetNumber(std::string_view text);

} // namespace qhkj::review
