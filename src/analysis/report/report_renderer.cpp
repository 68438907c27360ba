#include "analysis/report/report_renderer.h"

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

namespace qhkj::analysis::report {

namespace {

constexpr double kPtPerMm = 72.0 / 25.4;

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

// Where cairo's PDF stream goes; the first failed write is kept and every later one refused.
struct PdfSink {
    platform::AtomicFile* file;
    std::optional<std::string> error;
};

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<PdfSink*>(closure);
    if (sink->error) return CAIRO_STATUS_WRITE_ERROR;
    try {
        sink->file->write(data, length);
        return CAIRO_STATUS_SUCCESS;
    } catch (const std::exception& e) {
        sink->error = platform::describeError(e);
        return CAIRO_STATUS_WRITE_ERROR;
    }
}
using Cairo = std::unique_ptr<cairo_t, CairoFree>;

void setColour(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

// Draws pages on a cairo context whose user unit is one point. The preparation has already fitted
// every text to its rect; the shaping here is the measuring's own, so it lands where it was measured.
class PagePainter {
public:
    explicit PagePainter(cairo_t* cr) : m_cr(cr), m_measure(cr) {}

    void paint(const Page& page) {
        for (const PlacedText& text : page.texts)
            paintText(text);
    }

private:
    void paintText(const PlacedText& t) {
        cairo_t* cr = m_cr;
        const double x = t.rect.x * kPtPerMm;
        const double y = t.rect.y * kPtPerMm;
        const double w = t.rect.width * kPtPerMm;
        const double h = t.rect.height * kPtPerMm;

        if (!t.text.empty() && t.text.find_first_not_of(' ') != std::string::npos) {
            PangoLayout* layout = m_measure.shape(t);
            const double pad = kTextPaddingMm * kPtPerMm;
            int lw = 0;
            int lh = 0;
            pango_layout_get_size(layout, &lw, &lh);
            const double textH = static_cast<double>(lh) / PANGO_SCALE;
            double ty = y + pad;
            if (t.style.vAlign == VAlign::Center)
                ty = y + (h - textH) / 2;
            else if (t.style.vAlign == VAlign::Bottom)
                ty = y + h - pad - textH;
            setColour(cr, t.style.colour);
            cairo_move_to(cr, x + pad, ty);
            pango_cairo_show_layout(cr, layout);
        }
        if (t.frame.any()) {
            setColour(cr, kBlack);
            cairo_set_line_width(cr, t.frame.widthPt);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
            if (t.frame.top) line(x, y, x + w, y);
            if (t.frame.bottom) line(x, y + h, x + w, y + h);
            if (t.frame.left) line(x, y, x, y + h);
            if (t.frame.right) line(x + w, y, x + w, y + h);
        }
    }

    void line(double x1, double y1, double x2, double y2) {
        cairo_move_to(m_cr, x1, y1);
        cairo_line_to(m_cr, x2, y2);
        cairo_stroke(m_cr);
    }

    cairo_t* m_cr;
    TextMeasure m_measure;
};

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string mapFontFamily(std::string_view family) {
    if (family == "宋体") return "Noto Serif CJK SC";
    if (family == "黑体") return "Noto Sans CJK SC";
    return std::string(family);
}

bool exportPdf(const ReportDocument& document, const std::filesystem::path& file, const PdfInfo& info,
               const ExportProgress& progress) {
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
        std::snprintf(link, sizeof link, "page=%d pos=[0 %.2f]", entry.page + 1, entry.yMm * kPtPerMm);
        cairo_pdf_surface_add_outline(surface.get(), CAIRO_PDF_OUTLINE_ROOT, entry.text.c_str(), link,
                                      static_cast<cairo_pdf_outline_flags_t>(0));
    }

    Cairo cr(cairo_create(surface.get()));
    PagePainter painter(cr.get());
    const int total = document.pageCount();
    bool stopped = false;
    PageStream pages(document, 0, total);
    for (int p = 0; p < total && !sink.error; ++p) {
        const Page page = pages.next().value();
        cairo_pdf_surface_set_size(surface.get(), page.widthMm * kPtPerMm, page.heightMm * kPtPerMm);
        painter.paint(page);
        cairo_show_page(cr.get());
        if (progress && !progress(p + 1, total)) {
            stopped = true;
            break;
        }
    }
    cr.reset();
    cairo_surface_finish(surface.get());
    const cairo_status_t status = cairo_surface_status(surface.get());
    surface.reset();
    if (stopped) {
        out->discard();
        return false;
    }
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

std::pair<int, int> pageSizePixels(const ReportDocument& document, int page, double dpi) {
    const PageShape p = document.pageShape(page);
    return {static_cast<int>(std::lround(p.widthMm / 25.4 * dpi)),
            static_cast<int>(std::lround(p.heightMm / 25.4 * dpi))};
}

void renderPageInto(const ReportDocument& document, int page, double dpi, std::uint8_t* pixels, int width, int height,
                    int stride) {
    const Page p = document.page(page);
    Surface surface(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw ReportError(std::string("无法绘制页面：") + cairo_status_to_string(cairo_surface_status(surface.get())));
    Cairo cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), dpi / 72.0, dpi / 72.0);
    PagePainter painter(cr.get());
    painter.paint(p);
    cr.reset();
    cairo_surface_flush(surface.get());
}

PageImage renderPage(const ReportDocument& document, int page, double dpi) {
    PageImage image;
    std::tie(image.width, image.height) = pageSizePixels(document, page, dpi);
    image.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, image.width);
    image.pixels.resize(static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height));
    renderPageInto(document, page, dpi, image.pixels.data(), image.width, image.height, image.stride);
    return image;
}

void writePng(const PageImage& image, const std::filesystem::path& file) {
    // cairo only reads the buffer here; the cast is its API's, not a write.
    Surface surface(cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(image.pixels.data()),
                                                        CAIRO_FORMAT_ARGB32, image.width, image.height, image.stride));
    const cairo_status_t status = cairo_surface_write_to_png(surface.get(), file.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        throw ReportError("无法写入文件 " + file.string() + "：" + cairo_status_to_string(status));
}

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
            hits.push_back({p, page->texts.at(i).rect, i});
        }
    }
    return hits;
}

} // namespace qhkj::analysis::report
