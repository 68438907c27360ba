#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The prepared report: pages of positioned texts and the outline, so that the preview, the PDF
// export and the tests all read the same thing.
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

// What a page is without its texts: known at once for any page.
struct PageShape {
    double widthMm = 210;
    double heightMm = 297;
    int layoutId = -1;
};

// An entry of the outline pane and of the PDF bookmarks; all entries are at root level.
struct OutlineEntry {
    std::string text;
    int page = 0;   // 0-based
    double yMm = 0; // where on the page the band that added it begins
};

// The pages of one preparation. A page is laid out again whenever it is asked for, so a report of
// any length holds only where each page starts, not its texts.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual int pageCount() const = 0;
    virtual PageShape shape() const = 0;
    // Page `index` of this source; `firstPage` is the document's index of the source's first page and
    // `totalPages` the document's page count. Without `fitted` the texts are only filled in, in the
    // same order, with rects as the layout gives them: for a search, which needs no measuring.
    virtual Page page(int index, int firstPage, int totalPages, bool fitted) const = 0;
};

class ReportDocument {
public:
    // The pages as a sequence of values, each laid out when read.
    class PageRange {
    public:
        class iterator {
        public:
            using value_type = Page;
            using difference_type = std::ptrdiff_t;
            iterator(const ReportDocument* document, int index) : m_document(document), m_index(index) {}
            Page operator*() const { return m_document->page(m_index); }
            iterator& operator++() {
                ++m_index;
                return *this;
            }
            bool operator==(const iterator&) const = default;

        private:
            const ReportDocument* m_document;
            int m_index;
        };

        explicit PageRange(const ReportDocument& document) : m_document(&document) {}
        Page operator[](std::size_t index) const { return m_document->page(static_cast<int>(index)); }
        Page at(std::size_t index) const;
        Page front() const { return at(0); }
        std::size_t size() const { return static_cast<std::size_t>(m_document->pageCount()); }
        bool empty() const { return size() == 0; }
        iterator begin() const { return {m_document, 0}; }
        iterator end() const { return {m_document, m_document->pageCount()}; }

    private:
        const ReportDocument* m_document;
    };

    PageRange pages() const { return PageRange(*this); }
    // Page `index` (0-based) laid out and fitted; ReportError when out of range. Safe to call from
    // several threads at once.
    Page page(int index) const;
    PageShape pageShape(int index) const;
    const std::vector<OutlineEntry>& outline() const { return m_outline; }
    std::vector<OutlineEntry>& outline() { return m_outline; }
    int pageCount() const { return m_pageCount; }
    bool empty() const { return m_pageCount == 0; }
    void clear();
    // Appends a preparation's pages.
    void addPages(std::shared_ptr<const PageSource> source);
    // Appends a page laid out elsewhere, kept as it is.
    void addPage(Page page);

    // Every text of a page, in drawing order, as filled in before fitting (a cut value is whole here).
    std::vector<std::string> pageTexts(int page) const;
    // The first page (0-based) holding a text equal to `text`, or -1.
    int findPageWithText(std::string_view text, int from = 0) const;

private:
    // The source holding page `index` and the index of its first page.
    std::pair<const PageSource*, int> sourceOf(int index) const;

    std::vector<std::shared_ptr<const PageSource>> m_sources;
    std::vector<int> m_firstPages; // per source
    int m_pageCount = 0;
    std::vector<OutlineEntry> m_outline;
};

} // namespace qhkj::analysis::report
