#pragma once

#include "review/comparison.h"

#include <filesystem>

namespace qhkj::review {

// The result of a comparison as one workbook with three sheets:
//   文件  序号, 角色, 文件, 询标文件类型, 编制单位, 说明 (the error or warnings)
//   雷同  the F and P findings: 规则, 名称, 文件, 相同的值, 比例, 行数, 专业工程, 项目编码, 序次, 说明
//   偏离  the U findings: 投标文件, 控制价文件, 规则, 名称, 专业工程, 项目编码, 序次, 投标值, 控制值,
//         偏离(%), 说明
// Built in a temporary folder in constant memory and then put in place all or nothing, as
// exportSpreadsheet does; failures raise std::runtime_error with a Chinese message.
void exportComparison(const ComparisonResult& result, const std::filesystem::path& target);

} // namespace qhkj::review
