#include "analysis/report/report_renderer.h"
#include "analysis/report/text_measure.h"
#include "support/temp_dir.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qhkj::analysis::report {
namespace {

constexpr double kPtPerMm = 72.0 / 25.4;

// The page's texts as pango itself draws the layouts the measuring shapes, one pango_cairo_show_layout
// each: the painter gathers the glyphs of those layouts on its own and must put every one where pango does.
PageImage drawnByPango(const Page& page, double dpi) {
    ReportDocument document;
    document.addPage(page);
    PageImage image;
    std::tie(image.width, image.height) = pageSizePixels(document, 0, dpi);
    image.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, image.width);
    image.pixels.resize(static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height));
    cairo_surface_t* surface = cairo_image_surface_create_for_data(image.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                                   image.width, image.height, image.stride);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, dpi / 72.0, dpi / 72.0);
    {
        TextMeasure measure(cr);
        for (const PlacedText& t : page.texts) {
            PangoLayout* layout = measure.shape(t);
            int lw = 0;
            int lh = 0;
            pango_layout_get_size(layout, &lw, &lh);
            const double textH = static_cast<double>(lh) / PANGO_SCALE;
            const double pad = kTextPaddingMm * kPtPerMm;
            const double y = t.rect.y * kPtPerMm;
            const double h = t.rect.height * kPtPerMm;
            double ty = y + pad;
            if (t.style.vAlign == VAlign::Center)
                ty = y + (h - textH) / 2;
            else if (t.style.vAlign == VAlign::Bottom)
                ty = y + h - pad - textH;
            cairo_set_source_rgb(cr, ((t.style.colour >> 16) & 0xFF) / 255.0, ((t.style.colour >> 8) & 0xFF) / 255.0,
                                 (t.style.colour & 0xFF) / 255.0);
            cairo_move_to(cr, t.rect.x * kPtPerMm + pad, ty);
            pango_cairo_show_layout(cr, layout);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return image;
}

std::size_t inked(const PageImage& image) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4)
        if (image.pixels[i] != 0xFF || image.pixels[i + 1] != 0xFF || image.pixels[i + 2] != 0xFF) ++n;
    return n;
}

// Pixels whose colour differs by more than a few levels in a channel: glyphs drawn in one operation
// are blended through a mask and may round differently, a glyph out of place differs by far more.
std::size_t differing(const PageImage& a, const PageImage& b) {
    constexpr int tolerance = 16;
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4) {
        int d = 0;
        for (std::size_t c = 0; c < 3; ++c)
            d = std::max(d, std::abs(static_cast<int>(a.pixels[i + c]) - static_cast<int>(b.pixels[i + c])));
        if (d > tolerance) ++n;
    }
    return n;
}

PlacedText text(std::string s, RectMm rect, HAlign h = HAlign::Left, VAlign v = VAlign::Top) {
    PlacedText t;
    t.text = std::move(s);
    t.rect = rect;
    t.style.hAlign = h;
    t.style.vAlign = v;
    return t;
}

struct Case {
    const char* name;
    PlacedText text;
    std::string inPdf; // what the PDF's text layer must give back
};

std::vector<Case> cases() {
    std::vector<Case> all = {
        {"caption, left", text("工程名称：综合楼", {10, 10, 60, 6}), "工程名称：综合楼"},
        {"number, right, centred vertically", text("  1234567.89 ", {10, 20, 30, 8}, HAlign::Right, VAlign::Center),
         "1234567.89"},
        {"centred heading", text("信息1 —— 询标文件头信息", {10, 30, 120, 10}, HAlign::Center, VAlign::Bottom),
         "信息1 —— 询标文件头信息"},
        {"wrapped lines", text("分部分项工程量清单与计价表 Bill of quantities 第二行\n第三行", {10, 45, 40, 30}),
         "第三行"},
        {"Latin and digits", text("V2020 XML UTF-8 m2 010101001001", {60, 45, 80, 6}), "V2020 XML UTF-8"},
        {"glyph no font has", text("缺\xEE\x80\x80字", {60, 55, 40, 6}), "缺"},
        {"right to left", text("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc", {60, 65, 40, 6}, HAlign::Right), "abc"},
        {"clipped", text("很长的名称被截断…", {10, 80, 30, 6}), "很长的名称被截"},
    };
    all[1].text.singleLine = true;
    all[2].text.style.font = {"黑体", 16, true};
    all[2].text.style.colour = kNavy;
    all[4].text.style.font.sizePt = 7.25;
    all[7].text.style.colour = kRed;
    return all;
}

// Each text once more elsewhere on the page: drawn from what was shaped for the first.
Page pageOf(const std::vector<PlacedText>& texts) {
    Page page;
    for (const PlacedText& t : texts) {
        page.texts.push_back(t);
        PlacedText again = t;
        again.rect.x += 70;
        again.rect.y += 150;
        page.texts.push_back(again);
    }
    return page;
}

TEST(PagePainter, TextLandsWherePangoDrawsIt) {
    std::vector<PlacedText> everything;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        everything.push_back(c.text);
        ReportDocument document;
        document.addPage(pageOf({c.text}));
        for (const double dpi : {96.0, 150.0}) {
            const PageImage expected = drawnByPango(document.pages()[0], dpi);
            EXPECT_GT(inked(expected), 20u) << dpi;
            EXPECT_EQ(differing(renderPage(document, 0, dpi), expected), 0u) << dpi;
        }
    }
    // All on one page, where the texts of one font and colour are drawn together.
    ReportDocument document;
    document.addPage(pageOf(everything));
    EXPECT_EQ(differing(renderPage(document, 0, 96), drawnByPango(document.pages()[0], 96)), 0u);
}

// The PDF gets every text's characters with its glyphs, also where a page mixes scripts and directions.
TEST(PagePainter, PdfKeepsTheCharactersOfEveryText) {
    qhkj::test::TempDir dir;
    std::vector<PlacedText> everything;
    for (const Case& c : cases())
        everything.push_back(c.text);
    ReportDocument document;
    document.addPage(pageOf(everything));
    const std::filesystem::path pdf = dir / "texts.pdf";
    ASSERT_TRUE(exportPdf(document, pdf));
    const std::filesystem::path txt = dir / "texts.txt";
    ASSERT_EQ(std::system(("pdftotext -raw '" + pdf.string() + "' '" + txt.string() + "'").c_str()), 0);
    const std::string extracted = qhkj::test::readFile(txt);
    for (const Case& c : cases()) {
        std::size_t count = 0;
        for (std::size_t at = extracted.find(c.inPdf); at != std::string::npos; at = extracted.find(c.inPdf, at + 1))
            ++count;
        EXPECT_EQ(count, 2u) << c.name << "\n" << extracted;
    }
}

} // namespace
} // namespace qhkj::analysis::report
