#pragma once

#include "core/web_links.h"
#include "platform/platform.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace qhkj::maintenance {

// One program of the common software grid. Both addresses are settings like the links of
// function 7 (values named after the link under kLinksKey).
struct SoftwareRow {
    std::string_view name;        // column 0, with its leading blank
    std::string_view description; // column 1, with its leading blank
    core::WebLink site;           // shown in column 3
    core::WebLink download;       // opened from column 2
};

inline constexpr int kSoftwareGridRows = 6; // row 0 is the header
inline constexpr int kSoftwareGridColumns = 4;

// Rows 1–5 of the grid, in order.
std::span<const SoftwareRow> softwareRows();

using SoftwareGridTexts = std::array<std::array<std::string, kSoftwareGridColumns>, kSoftwareGridRows>;
// fillSoftwareGrid: header and the five rows, with the configured site addresses.
SoftwareGridTexts softwareGridTexts(platform::Platform& platform);

// What a click on a cell opens.
enum class SoftwareClick {
    Nothing,
    Download,    // the row's download page
    ShownAddress // the address the cell shows
};
SoftwareClick softwareClick(int row, int column);

// Opens what a click on the cell opens; cellText is the cell's text. False when nothing was
// started (a cell that opens nothing, or the browser could not be started).
bool openSoftwareCell(platform::Platform& platform, int row, int column, const std::string& cellText);

// How a cell of the grid is painted.
struct SoftwareCellStyle {
    bool plainBackground = false; // the grid's own background and black text, never the selection
    bool link = false;            // blue and underlined
    bool header = false;          // colour 50000 (red 80, green 195, blue 0), bold, not underlined
    bool centred = false;         // horizontally centred, else left-aligned
};
SoftwareCellStyle softwareCellStyle(int row, int column);

} // namespace qhkj::maintenance
