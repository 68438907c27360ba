#pragma once

#include <optional>
#include <string>

// What the reviewer's content check reports: one fault of one value, where it is and why.
namespace qhkj::review {

struct Finding {
    std::string rule;                 // "K01" … "K19"
    std::optional<int> specialty;     // 1-based position among the 专业工程 nodes
    std::string specialtyCode;        // that specialty's 专业工程编号 as the file gives it; "" when none
    std::optional<std::string> table; // node name; "Heading" for its attributes, "专业工程" for a specialty's
    std::optional<int> row;           // 1-based position among its data's row elements
    std::optional<std::string> field; // attribute name or column code ("c6")
    std::string message;              // Chinese, naming the values involved

    bool operator==(const Finding&) const = default;
};

// Where the finding points, in Chinese, as the command line and the viewer show it:
// "专业工程[2] 01 分部分项工程项目清单计价表 第3行 c6"; parts that do not apply are left out.
std::string whereText(const Finding& finding);

} // namespace qhkj::review
