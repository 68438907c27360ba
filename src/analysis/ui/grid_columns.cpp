/*
 * Holds the fixed column layouts of the data grids and the text rules for their two-level titles.
 * A layout is looked up by grid name, and a query name is first turned into a grid name and
 * accepted only if a layout exists for it. The order of columns in a layout is the column
 * numbering of the model and the grid. Titles are cut at the bar, and runs of equal upper parts
 * are then joined into bands.
 */
#include "analysis/ui/grid_columns.h"

#include <map>

namespace qhkj::analysis::ui {

namespace {

using A = Align;

// Shared by two grids. The upper parts must match character for character, spaces included, or the
// three columns would not fall under one band.
std::vector<GridColumn> totalsColumns() {
    return {
        {"行次", "行 次", A::Center, 66, false, true},
        {"专业工程编号", "专   业   工   程|编 号", A::Left, 103},
        {"专业工程类别", "专   业   工   程|类 别", A::Center, 99},
        {"专业工程名称", "专   业   工   程|名    称", A::Left, 383},
        {"金额", "金  额", A::Right, 120, false, true},
    };
}

// The layouts are built on the first call and live until the program ends, so references to them
// stay valid. The std::less<> comparator lets find() take a string_view without building a string.
// Field names must match the result columns of the query, since that is how cells find their
// column.
const std::map<std::string, std::vector<GridColumn>, std::less<>>& allColumns() {
    static const std::map<std::string, std::vector<GridColumn>, std::less<>> columns = {
        {"DBG_qdhz",
         {
             {"行次", "行次", A::Center, 40, false, true},
             {"专业工程编号", "专 业 工 程|编　号", A::Left, 106},
             {"专业工程类别", "专 业 工 程|类别", A::Center, 48},
             {"专业工程名称", "专 业 工 程|名　　称", A::Left, 270},
             {"计算公式", "计 算 公 式", A::Left, 204},
             {"金额", "金 额", A::Right, 100, false, true},
         }},
        {"DBG_fbfxhj", totalsColumns()},
        {"DBG_cshj", totalsColumns()},
        {"DBG_glj",
         {
             {"序号", "序号", A::Center, 60, false, true},
             {"专业", "专业", A::Center, 60},
             {"类别", "类别", A::Center, 55},
             {"编号", "编号", A::Left, kDefaultColumnWidth},
             {"名称规格", "名  称  规  格", A::Left, 256},
             {"单位", "单位", A::Center, 76},
             {"基期单价", "基期单价", A::Right, 100, false, true},
             {"报价", "报价", A::Right, 100, false, true},
         }},
        {"DBG_xx2",
         {
             {"序号", "序号", A::Center, 36, false, true},
             {"项目编码", "项目编码", A::Center, 93},
             {"标", "标", A::Center, 20},
             {"项目名称", "项目名称", A::Left, 220},
             {"计量单位", "计量单位", A::Center, 60},
             {"工程量", "工程量", A::Right, 82, false, true},
             {"单价", "单价", A::Right, 85, false, true},
             {"合价", "合价", A::Right, 85, false, true},
             {"xxx", "xxx", A::Left, kDefaultColumnWidth, true},
         }},
        {"DBG_xx3",
         {
             {"序号", "序号", A::Center, 50, false, true},
             {"项目编码", "项目编码", A::Left, 130},
             {"标", "标", A::Center, 31},
             {"项目名称", "项目名称", A::Left, 276},
             {"计量单位", "计量单位", A::Center, 80},
             {"合价", "合价", A::Right, 116, false, true},
             {"xxx", "xxx", A::Left, kDefaultColumnWidth, true},
         }},
    };
    return columns;
}

} // namespace

const std::vector<GridColumn>& gridColumns(std::string_view gridName) {
    // A static empty list, so that an unknown name can also be answered with a lasting reference.
    static const std::vector<GridColumn> none;
    const auto& all = allColumns();
    auto it = all.find(gridName);
    return it == all.end() ? none : it->second;
}

// The prefix is case-sensitive. "ado_glj" becomes "DBG_glj", which has a layout; "ado_abc" becomes
// "DBG_abc", which has none and gives an empty string.
std::string gridForQuery(std::string_view queryName) {
    constexpr std::string_view prefix = "ado_";
    if (!queryName.starts_with(prefix)) return {};
    std::string grid = "DBG_" + std::string(queryName.substr(prefix.size()));
    return gridColumns(grid).empty() ? std::string() : grid;
}

// Only the first bar divides: "a|b|c" gives "a" and "b|c". A title without a bar comes back whole
// as the lower part.
TitleParts splitTitle(std::string_view title) {
    const auto bar = title.find('|');
    if (bar == std::string_view::npos) return {{}, std::string(title), false};
    return {std::string(title.substr(0, bar)), std::string(title.substr(bar + 1)), true};
}

// The indices count positions in the given list, not logical columns; a caller that leaves out
// columns has to map them back.
std::vector<TitleBand> titleBands(const std::vector<std::string>& titles) {
    std::vector<TitleBand> bands;
    for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
        const TitleParts parts = splitTitle(titles[static_cast<std::size_t>(i)]);
        if (!parts.twoLevel) continue;
        // A band grows only from the column directly before. With upper parts A, A, none, A the
        // result is {0, 1} and {3, 3}, because the single-level title breaks the run.
        if (!bands.empty() && bands.back().last == i - 1 && bands.back().upper == parts.upper)
            bands.back().last = i;
        else
            bands.push_back({i, i, parts.upper});
    }
    return bands;
}

} // namespace qhkj::analysis::ui
