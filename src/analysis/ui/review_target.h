#pragma once

#include "review/finding.h"

#include <optional>
#include <string>

namespace qhkj::analysis::ui {

// Where in the viewer a finding points: the group page, for a specialty its tab and detail page, and
// for a table row the grid, the row's position among the table's stored rows and the column of its
// field (cK → column K-1, as the loaders store the cells).
struct ReviewTarget {
    int group = 0;         // 1 … 6, the group-bar item
    int specialtyTab = -1; // 0-based tab of 信息5
    int detailPage = -1;   // 0 details, 1 分部分项, 2 措施
    std::string grid{};    // "DBG_xx2"; empty when no grid shows it
    int record = -1;       // 1-based row among the table's rows; -1 for the table as a whole
    int column = -1;       // grid column of the field; -1 when the field is no cell

    bool operator==(const ReviewTarget&) const = default;
};

// Nothing for a finding that points at no table the viewer shows.
std::optional<ReviewTarget> reviewTarget(const review::Finding& finding);

} // namespace qhkj::analysis::ui
