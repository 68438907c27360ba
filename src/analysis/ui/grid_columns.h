#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qhkj::analysis::ui {

enum class Align { Left, Center, Right };

// One column of a data grid: the field it shows, its title ("upper|lower" for two-level titles),
// alignment and width in pixels. A numeric column sorts by value, not as text.
struct GridColumn {
    std::string field;
    std::string title;
    Align align = Align::Left;
    int width = 64;
    bool hidden = false;
    bool numeric = false;
};

inline constexpr int kGridTitleHeight = 30;
inline constexpr int kDefaultColumnWidth = 64;

// The columns of a grid by its name ("DBG_qdhz", "DBG_fbfxhj", "DBG_cshj", "DBG_glj", "DBG_xx2",
// "DBG_xx3"); empty for any other name.
const std::vector<GridColumn>& gridColumns(std::string_view gridName);

// The grid a query feeds: "ado_qdhz" → "DBG_qdhz"; empty when the name is not a grid query.
std::string gridForQuery(std::string_view queryName);

// The two levels of a title: "专 业 工 程|编　号" → {"专 业 工 程", "编　号"}; a title without "|"
// has no upper part.
struct TitleParts {
    std::string upper;
    std::string lower;
    bool twoLevel = false;
};
TitleParts splitTitle(std::string_view title);

// A run of adjacent columns whose titles share the same upper part; the band above them.
struct TitleBand {
    int first = 0;
    int last = 0;
    std::string upper;
};
// Bands over the given titles in order; single-level titles belong to no band.
std::vector<TitleBand> titleBands(const std::vector<std::string>& titles);

} // namespace qhkj::analysis::ui
