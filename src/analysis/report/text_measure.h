#pragma once

#include "analysis/report/report_document.h"

#include <memory>
#include <string>
#include <string_view>

using cairo_t = struct _cairo;
using PangoLayout = struct _PangoLayout;

// Text measuring with the very pango setup the renderer draws with, so that what the preparation
// decides to fit is what lands on the page.
namespace qhkj::analysis::report {

// Space between a text object's frame and its text, as report engines leave by default.
inline constexpr double kTextPaddingMm = 0.5;
// Numbers shrink to fit their cell down to this size; below it they are cut.
inline constexpr double kMinNumberSizePt = 6;
// Appended where a text is cut.
inline constexpr std::string_view kClipMark = "…";

struct TextExtent {
    double widthMm = 0;
    double heightMm = 0;
};

// A decimal number, optionally signed, between spaces: such texts are never wrapped.
bool isNumber(std::string_view text);

class TextMeasure {
public:
    // Measures on an offscreen context.
    TextMeasure();
    // Shapes for drawing on `cr`; the same setup as the offscreen one.
    explicit TextMeasure(cairo_t* cr);
    ~TextMeasure();
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    // The logical size of the text as drawn in its rect: wrapped at the rect's inner width unless
    // it is single-line.
    TextExtent measure(const PlacedText& text);
    // The text height its rect allows: the rect inside its padding, but never less than one line.
    double allowedHeightMm(const PlacedText& text);
    // The layout set up to draw `text`; owned by this object and valid until the next call.
    PangoLayout* shape(const PlacedText& text);
    // Equal for two texts exactly when shape() lays them out alike: for keeping shaped texts.
    static std::string shapeKey(const PlacedText& text);

    // Fits a text into its rect, growing the rect's height up to `maxHeightMm` when it needs more:
    // numbers go on one line at a smaller size, other texts wrap; whatever still does not fit is cut
    // with the clip mark. Long values are cut before shaping to what the rect can hold at most.
    void fit(PlacedText& text, double maxHeightMm);
    // The height the text needs in its rect (padding included), at most `maxHeightMm`; for a data
    // band's growth. Numbers are fitted to the width first.
    double neededHeight(PlacedText& text, double maxHeightMm);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace qhkj::analysis::report
