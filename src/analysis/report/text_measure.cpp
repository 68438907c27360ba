#include "analysis/report/text_measure.h"

#include "analysis/report/report_renderer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

namespace qhkj::analysis::report {

namespace {

constexpr double kPtPerMm = 72.0 / 25.4;
// Texts up to this many bytes are remembered with their size: captions, units and codes repeat.
constexpr std::size_t kCachedTextBytes = 96;
constexpr std::size_t kCacheEntries = 50000;
// Lower bounds of a glyph's advance and of a line's height, in ems: what a rect can hold at most.
constexpr double kNarrowestAdvanceEm = 0.15;
constexpr double kLowestLineEm = 1.0;

struct FontFree {
    void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};

void configure(PangoContext* context) {
    // One point per user unit, and metrics that do not depend on the device: the PDF, the page
    // images at any zoom and the offscreen measuring then agree.
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
}

bool isLeadByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// Byte offset after the first `count` code points, or npos when the text has no more than that.
std::size_t afterCodePoints(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isLeadByte(text[i])) continue;
        if (seen == count) return i;
        ++seen;
    }
    return std::string_view::npos;
}

std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), isLeadByte));
}

double innerWidthPt(const PlacedText& t) {
    return std::max(0.0, (t.rect.width - 2 * kTextPaddingMm) * kPtPerMm);
}

} // namespace

bool isNumber(std::string_view text) {
    // Layouts pad a cell's field with spaces.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    return digits > 0 && i == text.size();
}

struct TextMeasure::Impl {
    PangoContext* ownContext = nullptr;
    PangoLayout* layout = nullptr;
    std::map<std::string, std::unique_ptr<PangoFontDescription, FontFree>> fonts;
    std::map<std::string, double> lineHeights; // pt, per font key
    std::unordered_map<std::string, TextExtent> extents;
    std::map<std::string, std::array<double, 128>> asciiAdvances; // pt, per font key

    ~Impl() {
        if (layout) g_object_unref(layout);
        if (ownContext) g_object_unref(ownContext);
    }

    static std::string fontKey(const Font& f) {
        return f.family + '\x1f' + std::to_string(f.sizePt) + (f.bold ? "b" : "");
    }

    const PangoFontDescription* font(const Font& f, const std::string& key) {
        auto found = fonts.find(key);
        if (found == fonts.end()) {
            PangoFontDescription* d = pango_font_description_new();
            pango_font_description_set_family(d, mapFontFamily(f.family).c_str());
            pango_font_description_set_size(d, static_cast<int>(std::lround(f.sizePt * PANGO_SCALE)));
            pango_font_description_set_weight(d, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
            found = fonts.emplace(key, std::unique_ptr<PangoFontDescription, FontFree>(d)).first;
        }
        return found->second.get();
    }

    // Sets the layout up for `t`; `natural` leaves the width open, for a single line's own width.
    void setUp(const PlacedText& t, std::string_view text, bool natural) {
        pango_layout_set_font_description(layout, font(t.style.font, fontKey(t.style.font)));
        pango_layout_set_width(layout, natural ? -1 : static_cast<int>(innerWidthPt(t) * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
        pango_layout_set_alignment(layout, t.style.hAlign == HAlign::Left     ? PANGO_ALIGN_LEFT
                                           : t.style.hAlign == HAlign::Center ? PANGO_ALIGN_CENTER
                                                                              : PANGO_ALIGN_RIGHT);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    }

    TextExtent shaped(const PlacedText& t, std::string_view text) {
        setUp(t, text, t.singleLine);
        int w = 0;
        int h = 0;
        pango_layout_get_size(layout, &w, &h);
        return {w / double(PANGO_SCALE) / kPtPerMm, h / double(PANGO_SCALE) / kPtPerMm};
    }

    double lineHeightPt(const PlacedText& t, const std::string& key) {
        auto found = lineHeights.find(key);
        if (found == lineHeights.end()) {
            PlacedText probe;
            probe.style = t.style;
            probe.singleLine = true;
            found = lineHeights.emplace(key, shaped(probe, "国").heightMm * kPtPerMm).first;
        }
        return found->second;
    }

    // A rect always shows one line, even when the layout made it lower than its font's line.
    double allowedHeightMm(const PlacedText& t) {
        return std::max(t.rect.height - 2 * kTextPaddingMm, lineHeightPt(t, fontKey(t.style.font)) / kPtPerMm);
    }

    // Each ASCII character's own advance in the font, measured once.
    const std::array<double, 128>& advances(const PlacedText& t, const std::string& key) {
        auto found = asciiAdvances.find(key);
        if (found == asciiAdvances.end()) {
            std::array<double, 128> widths;
            widths.fill(t.style.font.sizePt);
            PlacedText probe;
            probe.style = t.style;
            probe.singleLine = true;
            for (char c = ' '; c < 127; ++c)
                widths[static_cast<std::size_t>(c)] = shaped(probe, std::string_view(&c, 1)).widthMm * kPtPerMm;
            found = asciiAdvances.emplace(key, widths).first;
        }
        return found->second;
    }

    // At least the width of a line of `text`: ASCII at its advances, anything else at an em, which no
    // glyph of these fonts exceeds.
    double widthBoundPt(std::string_view text, const std::array<double, 128>& ascii, double sizePt) {
        double width = 0;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80)
                width += ascii[byte];
            else if (isLeadByte(c))
                width += sizePt;
        }
        return width * 1.02; // kerning and rounding
    }

    TextExtent measure(const PlacedText& t, std::string_view text) {
        const std::string key = fontKey(t.style.font);
        // A line that fits at its bound needs no shaping; most cells are such.
        if (text.size() <= 512 && text.find('\n') == std::string_view::npos) {
            const double bound = widthBoundPt(text, advances(t, key), t.style.font.sizePt);
            if (bound <= innerWidthPt(t)) return {bound / kPtPerMm, lineHeightPt(t, key) / kPtPerMm};
        }
        if (text.size() > kCachedTextBytes) return shaped(t, text);
        std::string cacheKey(text);
        cacheKey += '\x1f';
        cacheKey += key;
        cacheKey += '\x1f' + std::to_string(std::lround(t.rect.width * 1000)) + (t.singleLine ? "s" : "w");
        if (const auto found = extents.find(cacheKey); found != extents.end()) return found->second;
        if (extents.size() >= kCacheEntries) extents.clear();
        const TextExtent extent = shaped(t, text);
        extents.emplace(std::move(cacheKey), extent);
        return extent;
    }

    bool fits(const PlacedText& t, std::string_view text) {
        const TextExtent e = measure(t, text);
        const double eps = 1e-6;
        if (e.heightMm > allowedHeightMm(t) + eps) return false;
        return !t.singleLine || e.widthMm * kPtPerMm <= innerWidthPt(t) + eps;
    }

    // Cuts the text to what its rect could show at `maxHeightMm`, plus one code point for the mark:
    // the shaping that follows is then bounded whatever the value's length.
    void bound(PlacedText& t, double maxHeightMm) {
        const double size = t.style.font.sizePt;
        const double perLine = std::floor(innerWidthPt(t) / (kNarrowestAdvanceEm * size)) + 1;
        const double lines =
            t.singleLine ? 1 : std::floor(std::max(0.0, maxHeightMm * kPtPerMm) / (kLowestLineEm * size)) + 1;
        const auto capacity = static_cast<std::size_t>(perLine * lines) + 1;
        if (t.text.size() <= capacity) return; // fewer bytes than code points allowed
        const std::size_t cut = afterCodePoints(t.text, capacity);
        if (cut == std::string::npos) return;
        t.text.resize(cut);
        t.clipped = true;
    }

    // A number stays on one line: it shrinks to the width down to the floor size.
    void fitNumber(PlacedText& t) {
        t.singleLine = true;
        const double inner = innerWidthPt(t);
        double width = measure(t, t.text).widthMm * kPtPerMm;
        if (width <= inner) return;
        const double original = t.style.font.sizePt;
        double size = std::max(kMinNumberSizePt, std::floor(original * inner / width * 4) / 4);
        for (;;) {
            t.style.font.sizePt = size;
            width = measure(t, t.text).widthMm * kPtPerMm;
            if (width <= inner || size <= kMinNumberSizePt) break;
            size = std::max(kMinNumberSizePt, size - 0.25);
        }
    }

    void prepare(PlacedText& t, double maxHeightMm) {
        if (!t.style.wordWrap) t.singleLine = true;
        if (isNumber(t.text) && !t.clipped) {
            // The longest number a cell could show at the floor size bounds the shaping.
            t.singleLine = true;
            const double size = t.style.font.sizePt;
            t.style.font.sizePt = kMinNumberSizePt;
            bound(t, maxHeightMm);
            t.style.font.sizePt = size;
            if (!t.clipped)
                fitNumber(t);
            else
                t.style.font.sizePt = kMinNumberSizePt;
        } else {
            bound(t, maxHeightMm);
        }
    }

    // The longest prefix that fits with the mark after it.
    void clip(PlacedText& t) {
        const std::string full = std::move(t.text);
        std::size_t low = 0;
        std::size_t high = codePoints(full);
        auto prefix = [&](std::size_t n) {
            const std::size_t end = afterCodePoints(full, n);
            std::string s = end == std::string::npos ? full : full.substr(0, end);
            while (!s.empty() && s.back() == '\n')
                s.pop_back();
            return s + std::string(kClipMark);
        };
        while (low < high) {
            const std::size_t mid = (low + high + 1) / 2;
            if (fits(t, prefix(mid)))
                low = mid;
            else
                high = mid - 1;
        }
        t.text = prefix(low);
        t.clipped = true;
    }
};

TextMeasure::TextMeasure() : m(std::make_unique<Impl>()) {
    m->ownContext = pango_font_map_create_context(pango_cairo_font_map_get_default());
    configure(m->ownContext);
    m->layout = pango_layout_new(m->ownContext);
}

TextMeasure::TextMeasure(cairo_t* cr) : m(std::make_unique<Impl>()) {
    m->layout = pango_cairo_create_layout(cr);
    configure(pango_layout_get_context(m->layout));
    pango_layout_context_changed(m->layout);
}

TextMeasure::~TextMeasure() = default;

TextExtent TextMeasure::measure(const PlacedText& text) {
    return m->measure(text, text.text);
}

double TextMeasure::allowedHeightMm(const PlacedText& text) {
    return m->allowedHeightMm(text);
}

PangoLayout* TextMeasure::shape(const PlacedText& text) {
    m->setUp(text, text.text, false);
    return m->layout;
}

std::string TextMeasure::shapeKey(const PlacedText& text) {
    std::string key = text.text;
    key += '\x1f';
    key += Impl::fontKey(text.style.font);
    key += '\x1f';
    key += static_cast<char>('0' + static_cast<int>(text.style.hAlign));
    key += std::to_string(static_cast<int>(innerWidthPt(text) * PANGO_SCALE));
    return key;
}

double TextMeasure::neededHeight(PlacedText& text, double maxHeightMm) {
    m->prepare(text, maxHeightMm);
    return std::min(maxHeightMm, m->measure(text, text.text).heightMm + 2 * kTextPaddingMm);
}

void TextMeasure::fit(PlacedText& text, double maxHeightMm) {
    m->prepare(text, maxHeightMm);
    if (text.clipped || !m->fits(text, text.text)) m->clip(text);
}

} // namespace qhkj::analysis::report
