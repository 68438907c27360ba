/*
 * Draws prepared report pages through cairo and pango, into a PDF stream or an ARGB32 pixel
 * buffer, and searches their texts. Both outputs go through PagePainter, which turns millimetres
 * into points, shapes each text or takes it from a cache, and gathers glyphs and frame lines until
 * the whole page has been walked. For a PDF, cairo's bytes pass through writeToSink into PdfSink,
 * which collects them in chunks for an AtomicFile that is committed only after the last page, the
 * surface's finish and the final flush have succeeded. Errors inside cairo's callback are stored
 * in the sink and become a ReportError once control is back in exportPdf.
 */
#include "analysis/report/report_renderer.h"

#include "analysis/report/frame_lines.h"
#include "analysis/report/page_stream.h"
#include "analysis/report/report_engine.h"
#include "analysis/report/text_measure.h"
#include "platform/atomic_file.h"
#include "platform/system_error_text.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qhkj::analysis::report {

namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so a 210 mm wide page becomes about 595.28 points.
constexpr double kPtPerMm = 72.0 / 25.4;

// cairo's create calls return an error object instead of null on failure. The deleter releases
// those as well, but the status has to be asked for after creation.
struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

// Where cairo's PDF stream goes; the first failed write is kept and every later one refused. cairo
// hands over a few bytes at a time, so they are gathered before they reach the file.
struct PdfSink {
    // Threshold, not a limit: pending may pass it by the length of cairo's last piece before it is
    // written.
    static constexpr std::size_t kChunk = 256 * 1024;

    // Borrowed; the file must outlive the sink.
    platform::AtomicFile* file;
    std::optional<std::string> error;
    std::string pending = {};

    // Writes what is gathered. Called by writeToSink when a chunk is full, and once more by
    // exportPdf for the tail, which is usually shorter than a chunk and would otherwise be missing
    // from the file.
    void flush() {
        if (error || pending.empty()) return;
        try {
            file->write(pending.data(), pending.size());
        } catch (const std::exception& e) {
            error = platform::describeError(e);
        }
        // Cleared after a failure too: the bytes are of no use once error is set, since no later
        // flush will write them.
        pending.clear();
    }
};

// Called from cairo's C code, which an exception must not pass through, so each failure is kept as
// text in the sink and reported to cairo only as a status.
cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<PdfSink*>(closure);
    if (sink->error) return CAIRO_STATUS_WRITE_ERROR;
    try {
        sink->pending.append(reinterpret_cast<const char*>(data), length);
    } catch (const std::exception& e) {
        sink->error = platform::describeError(e);
        return CAIRO_STATUS_WRITE_ERROR;
    }
    if (sink->pending.size() >= PdfSink::kChunk) sink->flush();
    return sink->error ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}
using Cairo = std::unique_ptr<cairo_t, CairoFree>;

// Takes the colour as 0xRRGGBB and scales each byte to 0..1: 0xFF8000 gives 1.0, about 0.502 and
// 0.
void setColour(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

// A text shaped once, as glyphs from the top-left of its layout: repeated captions, units and codes
// are shaped only the first time.
struct ShapedRun {
    // Released by the ShapedText that holds the run, not by the run itself, so runs can move
    // within the vector without touching the count.
    cairo_scaled_font_t* font = nullptr; // referenced
    std::vector<cairo_glyph_t> glyphs;
    std::string utf8;
    std::vector<cairo_text_cluster_t> clusters;
};

// The shaped form holds neither position nor colour; both are added when it is drawn, so one entry
// serves every place the text appears. Copying is disabled because two copies would release the
// same fonts twice.
struct ShapedText {
    std::vector<ShapedRun> runs;
    double heightPt = 0;
    // Pango draws what this copy does not: boxes for missing glyphs, right-to-left runs.
    bool pangoOnly = false;

    ShapedText() = default;
    ShapedText(const ShapedText&) = delete;
    ShapedText& operator=(const ShapedText&) = delete;
    ~ShapedText() {
        for (ShapedRun& run : runs)
            cairo_scaled_font_destroy(run.font);
    }
};

// Texts up to this many bytes are kept shaped; longer ones rarely repeat.
constexpr std::size_t kCachedTextBytes = 64;
// On reaching this count the whole cache is emptied rather than single entries dropped, so no
// record of use is needed.
constexpr std::size_t kCachedTexts = 20000;

// Draws pages on a cairo context whose user unit is one point. The preparation has already fitted
// every text to its rect; the shaping here is the measuring's own, so it lands where it was measured.
// A page's glyphs are gathered per font and colour and its frame lines per width, and each set is
// drawn in one operation: cairo's cost is mostly per operation, in the PDF as in the page images.
class PagePainter {
public:
    // The target is asked once whether it accepts text along with glyphs. A PDF does, which makes
    // its text selectable and searchable; an image does not, and then neither text nor clusters
    // are gathered.
    explicit PagePainter(cairo_t* cr)
        : m_cr(cr), m_measure(cr), m_withText(cairo_surface_has_show_text_glyphs(cairo_get_target(cr))) {}
    ~PagePainter() {
        for (Batch& b : m_batches)
            cairo_scaled_font_destroy(b.font);
    }
    PagePainter(const PagePainter&) = delete;
    PagePainter& operator=(const PagePainter&) = delete;

    // Glyphs are flushed before frames, so frame lines lie on top of the texts. A text that pango
    // must draw itself is drawn at once in paintText and so lies beneath the page's gathered
    // glyphs.
    void paint(const Page& page) {
        for (const PlacedText& text : page.texts) {
            paintText(text);
            addFrame(text);
        }
        flushGlyphs();
        flushFrames();
    }

private:
    // Holds its own reference to the font. That keeps the font alive when the cache is cleared,
    // and lets batchFor compare fonts by address, since a live font's address cannot be reused.
    struct Batch {
        cairo_scaled_font_t* font;
        Colour colour;
        std::vector<cairo_glyph_t> glyphs;
        std::string utf8;
        std::vector<cairo_text_cluster_t> clusters;
    };

    void paintText(const PlacedText& t) {
        // Nothing to draw for an empty text or one of spaces only; paint still adds its frame.
        if (t.text.empty() || t.text.find_first_not_of(' ') == std::string::npos) return;
        const double x = t.rect.x * kPtPerMm;
        const double y = t.rect.y * kPtPerMm;
        const double h = t.rect.height * kPtPerMm;
        const double pad = kTextPaddingMm * kPtPerMm;

        // Keeps a text that is too long for the cache alive until this call ends; shaped only
        // points to it.
        std::unique_ptr<ShapedText> uncached;
        const ShapedText* shaped = nullptr;
        std::string key;
        if (t.text.size() <= kCachedTextBytes) {
            key = TextMeasure::shapeKey(t);
            if (const auto found = m_cache.find(key); found != m_cache.end()) shaped = found->second.get();
        }
        PangoLayout* layout = nullptr;
        if (!shaped) {
            layout = m_measure.shape(t);
            auto fresh = shape(layout);
            shaped = fresh.get();
            // An empty key marks a text that was not looked up because of its length.
            if (key.empty()) {
                uncached = std::move(fresh);
            } else {
                // Clearing comes before the insertion, so the entry just shaped survives. Moving
                // the unique_ptr into the map does not move the object, and shaped stays valid.
                if (m_cache.size() >= kCachedTexts) m_cache.clear();
                m_cache.emplace(std::move(key), std::move(fresh));
            }
        }

        // Top alignment keeps the padding above the text. Centring uses the full height without
        // padding: a 12 point text in a 20 point rect starts 4 points down. Bottom alignment
        // leaves the padding below.
        double ty = y + pad;
        if (t.style.vAlign == VAlign::Center)
            ty = y + (h - shaped->heightPt) / 2;
        else if (t.style.vAlign == VAlign::Bottom)
            ty = y + h - pad - shaped->heightPt;
        // Only the rect's offset is added here; the x of each line within the layout is already
        // part of its glyphs.
        const double tx = x + pad;

        if (shaped->pangoOnly) {
            // A cache hit brings no layout, only the knowledge that pango must draw, so the text
            // is shaped again.
            if (!layout) layout = m_measure.shape(t);
            setColour(m_cr, t.style.colour);
            cairo_move_to(m_cr, tx, ty);
            pango_cairo_show_layout(m_cr, layout);
            // Drops the current point set for pango, so it does not stay in the path.
            cairo_new_path(m_cr);
            return;
        }
        for (const ShapedRun& run : shaped->runs) {
            Batch& batch = batchFor(run.font, t.style.colour);
            // Copied by value: the cached glyphs must stay relative to the layout's corner for the
            // next use.
            for (cairo_glyph_t g : run.glyphs) {
                g.x += tx;
                g.y += ty;
                batch.glyphs.push_back(g);
            }
            if (m_withText) {
                // Text and clusters must grow in step with the glyphs, because cairo requires the
                // clusters to account for exactly all the bytes and glyphs handed over with them.
                batch.utf8 += run.utf8;
                batch.clusters.insert(batch.clusters.end(), run.clusters.begin(), run.clusters.end());
            }
        }
    }

    // What pango's own cairo renderer would draw for `layout` at (0, 0): each line at its logical x and
    // baseline, each run after the widths of those before it.
    std::unique_ptr<ShapedText> shape(PangoLayout* layout) const {
        // Sizes and positions come from pango in units of 1/1024 point, so a height of 12288 gives
        // 12 points.
        auto shaped = std::make_unique<ShapedText>();
        int lw = 0;
        int lh = 0;
        pango_layout_get_size(layout, &lw, &lh);
        shaped->heightPt = static_cast<double>(lh) / PANGO_SCALE;
        const char* text = pango_layout_get_text(layout);
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        do {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            const int baseline = pango_layout_iter_get_baseline(iter);
            int xOff = logical.x;
            for (GSList* l = line->runs; l; l = l->next) {
                auto* run = static_cast<PangoGlyphItem*>(l->data);
                // One unsuitable run sends the whole text to pango. Runs appended before it stay
                // in the result but are not drawn; their fonts are released with it.
                if (!appendRun(*shaped, text, run, xOff, baseline)) {
                    shaped->pangoOnly = true;
                    break;
                }
                xOff += pango_glyph_string_get_width(run->glyphs);
            }
        } while (!shaped->pangoOnly && pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        return shaped;
    }

    // False where the run needs pango's own drawing.
    static bool appendRun(ShapedText& shaped, const char* text, PangoGlyphItem* run, int x, int y) {
        const PangoItem* item = run->item;
        // An odd embedding level means right-to-left. The offsets shift a run away from the plain
        // baseline and advance, which the copy below does not reproduce.
        if ((item->analysis.level & 1) != 0 || run->y_offset != 0 || run->start_x_offset != 0 || run->end_x_offset != 0)
            return false;
        const PangoGlyphString* glyphs = run->glyphs;
        ShapedRun out;
        out.glyphs.reserve(static_cast<std::size_t>(glyphs->num_glyphs));
        // Summed in pango's integer units and divided only per glyph, so rounding does not build
        // up. With x 0, no glyph offset and widths of 6144, the third glyph lands at 12288 / 1024
        // = 12 points.
        int position = 0;
        for (int i = 0; i < glyphs->num_glyphs; ++i) {
            const PangoGlyphInfo& gi = glyphs->glyphs[i];
            if (gi.glyph != PANGO_GLYPH_EMPTY) {
                if (gi.glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
                    // Pango draws a box for a missing glyph, except for a space.
                    if (gi.glyph != (0x20 | PANGO_GLYPH_UNKNOWN_FLAG)) return false;
                } else {
                    out.glyphs.push_back({gi.glyph,
                                          static_cast<double>(x + position + gi.geometry.x_offset) / PANGO_SCALE,
                                          static_cast<double>(y + gi.geometry.y_offset) / PANGO_SCALE});
                }
            }
            // Skipped glyphs advance the position too; otherwise whatever follows a space without
            // a glyph would move left.
            position += gi.geometry.width;
        }
        // The text and its clusters, as pango gives them to cairo for the PDF's text layer.
        out.utf8.assign(text + item->offset, static_cast<std::size_t>(item->length));
        PangoGlyphItemIter clusters;
        if (pango_glyph_item_iter_init_start(&clusters, run, text)) {
            do {
                // Counts only glyphs that were pushed above, by the same two tests. A cluster of
                // two glyphs, one of them empty, counts 1; a missing space keeps its byte with a
                // count of 0.
                int count = clusters.end_glyph - clusters.start_glyph;
                for (int i = clusters.start_glyph; i < clusters.end_glyph; ++i) {
                    const PangoGlyph g = glyphs->glyphs[i].glyph;
                    if (g == PANGO_GLYPH_EMPTY || (g & PANGO_GLYPH_UNKNOWN_FLAG)) --count;
                }
                out.clusters.push_back({clusters.end_index - clusters.start_index, count});
            } while (pango_glyph_item_iter_next_cluster(&clusters));
        }
        // Comes before the font check, so a run with nothing to show does not force the text onto
        // pango.
        if (out.glyphs.empty() && out.utf8.empty()) return true;
        // Without a cairo font pango draws boxes for the glyphs.
        cairo_scaled_font_t* font =
            item->analysis.font
                ? pango_cairo_font_get_scaled_font(reinterpret_cast<PangoCairoFont*>(item->analysis.font))
                : nullptr;
        if (!font || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) return false;
        // pango only lends its font; the extra reference lets the run outlive the layout it came
        // from.
        out.font = cairo_scaled_font_reference(font);
        shaped.runs.push_back(std::move(out));
        return true;
    }

    // Finds or adds the batch for a font and colour, trying the last one used first. The reference
    // returned holds only until the next call, which may grow the vector.
    Batch& batchFor(cairo_scaled_font_t* font, Colour colour) {
        if (m_last < m_batches.size() && m_batches[m_last].font == font && m_batches[m_last].colour == colour)
            return m_batches[m_last];
        // Uses m_last itself as the counter. A hit leaves it on the batch found; a miss leaves it
        // at the old size, which is the index of the batch pushed next.
        for (m_last = 0; m_last < m_batches.size(); ++m_last)
            if (m_batches[m_last].font == font && m_batches[m_last].colour == colour) return m_batches[m_last];
        m_batches.push_back({cairo_scaled_font_reference(font), colour, {}, {}, {}});
        return m_batches.back();
    }

    // The batches stay, emptied, for the next page: their fonts recur and their buffers are grown.
    void flushGlyphs() {
        for (Batch& b : m_batches) {
            // A batch can hold text without glyphs, such as a space the font lacks, and it still
            // goes to the PDF's text layer.
            if (b.glyphs.empty() && b.utf8.empty()) continue;
            setColour(m_cr, b.colour);
            cairo_set_scaled_font(m_cr, b.font);
            // The flags are 0 because clusters run forward with the text; right-to-left runs never
            // get into a batch.
            if (m_withText)
                cairo_show_text_glyphs(m_cr, b.utf8.data(), static_cast<int>(b.utf8.size()), b.glyphs.data(),
                                       static_cast<int>(b.glyphs.size()), b.clusters.data(),
                                       static_cast<int>(b.clusters.size()), static_cast<cairo_text_cluster_flags_t>(0));
            else
                cairo_show_glyphs(m_cr, b.glyphs.data(), static_cast<int>(b.glyphs.size()));
            b.glyphs.clear();
            b.utf8.clear();
            b.clusters.clear();
        }
    }

    // Each edge is stored as its fixed coordinate followed by its start and end on the other axis:
    // y, then left to right, for horizontal lines, and x, then top to bottom, for vertical ones.
    void addFrame(const PlacedText& t) {
        if (!t.frame.any()) return;
        const double x = t.rect.x * kPtPerMm;
        const double y = t.rect.y * kPtPerMm;
        const double r = x + t.rect.width * kPtPerMm;
        const double b = y + t.rect.height * kPtPerMm;
        const double w = t.frame.widthPt;
        if (t.frame.top) m_frames.push_back({false, y, x, r, w});
        if (t.frame.bottom) m_frames.push_back({false, b, x, r, w});
        if (t.frame.left) m_frames.push_back({true, x, y, b, w});
        if (t.frame.right) m_frames.push_back({true, r, y, b, w});
    }

    void flushFrames() {
        if (m_frames.empty()) return;
        const std::vector<FrameSegment> lines = mergeFrameSegments(std::move(m_frames));
        // A moved-from vector has no guaranteed content; clearing it ensures the next page starts
        // without this page's lines.
        m_frames.clear();
        setColour(m_cr, kBlack);
        // Square caps extend each line by half its width, which fills the corner where two edges
        // meet.
        cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_SQUARE);
        // The inner loop advances i, taking neighbours of equal width into one path. Widths 0.5,
        // 0.5 and 1 give two strokes. Equal widths that are not adjacent would only cost further
        // strokes.
        for (std::size_t i = 0; i < lines.size();) {
            const double width = lines[i].widthPt;
            cairo_set_line_width(m_cr, width);
            for (; i < lines.size() && lines[i].widthPt == width; ++i) {
                const FrameSegment& s = lines[i];
                if (s.vertical) {
                    cairo_move_to(m_cr, s.at, s.from);
                    cairo_line_to(m_cr, s.at, s.to);
                } else {
                    cairo_move_to(m_cr, s.from, s.at);
                    cairo_line_to(m_cr, s.to, s.at);
                }
            }
            // Stroking also empties the path, so the next width starts afresh.
            cairo_stroke(m_cr);
        }
    }

    // Borrowed without a reference; paint may run only while the caller's context exists.
    cairo_t* m_cr;
    TextMeasure m_measure;
    const bool m_withText;
    std::unordered_map<std::string, std::unique_ptr<ShapedText>> m_cache;
    std::vector<Batch> m_batches;
    // Index of the batch used last; it may equal the size of m_batches, which batchFor checks
    // before using it.
    std::size_t m_last = 0;
    std::vector<FrameSegment> m_frames;
};

// Leaves bytes outside A to Z alone, so the bytes of multi-byte UTF-8 characters are compared as
// they are.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// Compares the whole name exactly; a name with anything added passes through unchanged.
std::string mapFontFamily(std::string_view family) {
    if (family == "宋体") return "Noto Serif CJK SC";
    if (family == "黑体") return "Noto Sans CJK SC";
    return std::string(family);
}

// Writes page by page and checks after each one for a failed write, a failed drawing and a stop by
// the caller. Only a run that passes every check reaches commit.
bool exportPdf(const ReportDocument& document, const std::filesystem::path& file, const PdfInfo& info,
               const ExportProgress& progress) {
    // Only the surface's starting size, since each page sets its own before drawing; an empty
    // document has no first page to ask.
    const PageShape first = document.empty() ? PageShape{} : document.pageShape(0);
    const double firstW = first.widthMm;
    const double firstH = first.heightMm;
    // cairo's own file output ignores failed writes and still reports success; every byte goes
    // through our checked writer instead, and the earlier file is replaced only after the last one.
    std::optional<platform::AtomicFile> out;
    try {
        out.emplace(file);
    } catch (const std::exception& e) {
        throw ReportError(platform::describeError(e));
    }
    // Declared before the surface so that it is destroyed after it: cairo may still write through
    // the sink while the surface is being torn down, also when an exception leaves this function.
    PdfSink sink{&*out, {}};
    Surface surface(cairo_pdf_surface_create_for_stream(&writeToSink, &sink, firstW * kPtPerMm, firstH * kPtPerMm));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw ReportError("无法写入文件 " + file.string() + "：" +
                          cairo_status_to_string(cairo_surface_status(surface.get())));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, info.title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT, info.subject.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_KEYWORDS, info.keywords.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, info.creator.c_str());

    for (const OutlineEntry& entry : document.outline()) {
        char link[96];
        // Link pages count from 1 and positions are in points from the top of the page: an entry
        // on page 0 at 25.4 mm becomes "page=1 pos=[0 72.00]".
        std::snprintf(link, sizeof link, "page=%d pos=[0 %.2f]", entry.page + 1, entry.yMm * kPtPerMm);
        cairo_pdf_surface_add_outline(surface.get(), CAIRO_PDF_OUTLINE_ROOT, entry.text.c_str(), link,
                                      static_cast<cairo_pdf_outline_flags_t>(0));
    }

    Cairo cr(cairo_create(surface.get()));
    PagePainter painter(cr.get());
    const int total = document.pageCount();
    bool stopped = false;
    // A drawing that cairo refused leaves the context failed and the rest of the file empty.
    cairo_status_t drawing = CAIRO_STATUS_SUCCESS;
    PageStream pages(document, 0, total);
    for (int p = 0; p < total && !sink.error && drawing == CAIRO_STATUS_SUCCESS; ++p) {
        const Page page = pages.next().value();
        // The size has to be set before anything is drawn on the page it applies to.
        cairo_pdf_surface_set_size(surface.get(), page.widthMm * kPtPerMm, page.heightMm * kPtPerMm);
        painter.paint(page);
        cairo_show_page(cr.get());
        drawing = cairo_status(cr.get());
        // Asked after the page is finished, so returning false after the last page still discards
        // the export.
        if (progress && !progress(p + 1, total)) {
            stopped = true;
            break;
        }
    }
    // The order matters: finishing the surface makes cairo write the rest of the PDF through the
    // sink, the status is read while the surface still exists, and only then is the tail flushed.
    cr.reset();
    cairo_surface_finish(surface.get());
    // The context's failure comes first because the surface need not report it.
    const cairo_status_t status = drawing != CAIRO_STATUS_SUCCESS ? drawing : cairo_surface_status(surface.get());
    surface.reset();
    if (!stopped) sink.flush();
    if (stopped) {
        out->discard();
        return false;
    }
    // Checked before cairo's status, which would only say that a write failed, while the sink has
    // the actual reason. The flush just above can also set it.
    if (sink.error) throw ReportError(sink.error.value());
    if (status != CAIRO_STATUS_SUCCESS) {
        out->discard();
        throw ReportError("无法写入文件 " + file.string() + "：" + cairo_status_to_string(status));
    }
    try {
        out->commit();
    } catch (const std::exception& e) {
        throw ReportError(platform::describeError(e));
    }
    return true;
}

// Rounds to the nearest pixel: 210 by 297 mm at 96 dpi is 793.7 by 1122.5 and gives 794 by 1123.
std::pair<int, int> pageSizePixels(const ReportDocument& document, int page, double dpi) {
    const PageShape p = document.pageShape(page);
    return {static_cast<int>(std::lround(p.widthMm / 25.4 * dpi)),
            static_cast<int>(std::lround(p.heightMm / 25.4 * dpi))};
}

// Only dpi sets the scale; width and height just bound the buffer. A smaller buffer cuts the page
// off and a larger one shows white beyond it.
void renderPageInto(const ReportDocument& document, int page, double dpi, std::uint8_t* pixels, int width, int height,
                    int stride) {
    const Page p = document.page(page);
    Surface surface(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw ReportError(std::string("无法绘制页面：") + cairo_status_to_string(cairo_surface_status(surface.get())));
    Cairo cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    // Makes one user unit a point, 96 / 72 = 1.33 pixels at 96 dpi. It comes after the white fill
    // and before the painter, whose TextMeasure is built on this context.
    cairo_scale(cr.get(), dpi / 72.0, dpi / 72.0);
    PagePainter painter(cr.get());
    painter.paint(p);
    cr.reset();
    // Completes pending drawing in the caller's buffer, which remains the caller's when the
    // surface goes.
    cairo_surface_flush(surface.get());
}

PageImage renderPage(const ReportDocument& document, int page, double dpi) {
    PageImage image;
    std::tie(image.width, image.height) = pageSizePixels(document, page, dpi);
    // cairo chooses the row length its format needs: at 4 bytes per pixel, a width of 794 gives
    // 3176.
    image.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, image.width);
    // Multiplied as size_t, since the product of two large int values could overflow.
    image.pixels.resize(static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height));
    renderPageInto(document, page, dpi, image.pixels.data(), image.width, image.height, image.stride);
    return image;
}

void writePng(const PageImage& image, const std::filesystem::path& file) {
    // cairo only reads the buffer here; the cast is its API's, not a write.
    Surface surface(cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(image.pixels.data()),
                                                        CAIRO_FORMAT_ARGB32, image.width, image.height, image.stride));
    // A surface that could not be created reports its error here too, so one check covers both
    // steps.
    const cairo_status_t status = cairo_surface_write_to_png(surface.get(), file.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        throw ReportError("无法写入文件 " + file.string() + "：" + cairo_status_to_string(status));
}

// Gives at most one hit per text object, however often the needle occurs in it. An empty needle
// finds nothing, where std::search would match every text.
std::vector<TextHit> findText(const ReportDocument& document, std::string_view needle, bool matchCase) {
    std::vector<TextHit> hits;
    if (needle.empty()) return hits;
    for (int p = 0; p < document.pageCount(); ++p) {
        // Only a page with a hit is measured, for the rects.
        const std::vector<std::string> texts = document.pageTexts(p);
        std::optional<Page> page;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string& text = texts[i];
            const auto found = matchCase ? std::search(text.begin(), text.end(), needle.begin(), needle.end())
                                         : std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                                       [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
            if (found == text.end()) continue;
            if (!page) page = document.page(p);
            // The same index is used for the page's texts and its placed objects, so both must
            // list them in the same order; at() throws if the page has fewer.
            hits.push_back({p, page->texts.at(i).rect, i});
        }
    }
    return hits;
}

} // namespace qhkj::analysis::report
