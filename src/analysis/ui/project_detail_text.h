#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qhkj::analysis::ui {

// The name cell of the detail grid: the first line of at most 26 GBK bytes (never splitting a
// two-byte character), trimmed, followed by "..." when the name needs more than that line.
std::string shortenSpecialtyName(std::string_view name);

// Texts of the 4 × 8 detail grid `RzSD1` and of the two panels over rows 4 and 5 of column 0.
struct DetailGridTexts {
    std::array<std::array<std::string, 4>, 8> cells; // [row][column]
    std::string itemCountPanel;
    std::string itemQuantityPanel;
};

// A t_xx1 field by name; nullopt (no row, or NULL) shows as empty text.
using FieldLookup = std::function<std::optional<std::string>(std::string_view field)>;

// The edition "2020" shows 管理费调整系数 as the enterprise management fee rate and leaves
// 公式项目管理费率 blank.
DetailGridTexts detailGridTexts(const FieldLookup& field, std::string_view baseEdition);

inline constexpr std::string_view kEdition2020 = "2020";

} // namespace qhkj::analysis::ui
