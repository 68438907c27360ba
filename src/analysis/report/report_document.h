#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The prepared report: pages of positioned texts and the outline. Plain data, so that the preview,
// the PDF export and the tests all read the same thing.
namespace qhkj::analysis::report {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// 0xRRGGBB.
using Colour = std::uint32_t;
inline constexpr Colour kBlack = 0x000000;
inline constexpr Colour kWhite = 0xFFFFFF;
inline constexpr Colour kRed = 0xFF0000;
inline constexpr Colour kNavy = 0x000080;

// A rectangle in millimetres; on a page, from the paper's top-left corner.
struct RectMm {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const RectMm&) const = default;
};

struct Font {
    std::string family = "宋体"; // as the layout names it; the renderer maps it to an installed family
    double sizePt = 10;
    bool bold = false;

    bool operator==(const Font&) const = default;
};

// Which sides of a text object carry a line, and how wide it is.
struct Frame {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double widthPt = 1;

    bool any() const { return left || top || right || bottom; }
    bool operator==(const Frame&) const = default;
};

struct TextStyle {
    Font font;
    Colour colour = kBlack;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;

    bool operator==(const TextStyle&) const = default;
};

// One text object as it landed on a page, its fields and variables already filled in.
struct PlacedText {
    std::string name; // the layout object's name ("M7", "f8", … or empty)
    RectMm rect;
    std::string text; // UTF-8; "\n" breaks lines
    TextStyle style;  // the size is the one drawn: a number may have been shrunk to fit its cell
    Frame frame;
    bool singleLine = false; // drawn on one line (numbers, objects without word wrap)
    bool clipped = false;    // the text was cut to what its rect shows and ends with the clip mark
};

struct Page {
    double widthMm = 210;
    double heightMm = 297;
    int layoutId = -1;             // the layout that prepared the page
    std::vector<PlacedText> texts; // in drawing order
};

// An entry of the outline pane and of the PDF bookmarks; all entries are at root level.
struct OutlineEntry {
    std::string text;
    int page = 0;   // 0-based
    double yMm = 0; // where on the page the band that added it begins
};

class ReportDocument {
public:
    const std::vector<Page>& pages() const { return m_pages; }
    std::vector<Page>& pages() { return m_pages; }
    const std::vector<OutlineEntry>& outline() const { return m_outline; }
    std::vector<OutlineEntry>& outline() { return m_outline; }
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    bool empty() const { return m_pages.empty(); }
    void clear() {
        m_pages.clear();
        m_outline.clear();
    }

    // Every text of a page, in drawing order.
    std::vector<std::string> pageTexts(int page) const;
    // The first page (0-based) holding a text equal to `text`, or -1.
    int findPageWithText(std::string_view text, int from = 0) const;

private:
    std::vector<Page> m_pages;
    std::vector<OutlineEntry> m_outline;
};

} // namespace qhkj::analysis::report
