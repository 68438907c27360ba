#pragma once

#include "analysis/report/report_document.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Drawing the prepared document with cairo and pango: PDF export, page images and text search.
namespace qhkj::analysis::report {

struct PdfInfo {
    std::string title = "解析报告";
    std::string subject = "解析报告";
    std::string keywords = "bsx,QHKJ,询标,解析报告";
    std::string creator = "QHKJ维护工具";
};

// Called after each page is written: (pages done, page count). Returning false stops the export;
// the file is then removed and exportPdf returns false.
using ExportProgress = std::function<bool(int done, int total)>;

// Writes the whole document to `file` (replaced if present) with the metadata, the outline as
// bookmarks and the fonts embedded. All or nothing: ReportError with the reason in Chinese when any
// byte cannot be written, and the earlier file then stays as it was.
bool exportPdf(const ReportDocument& document, const std::filesystem::path& file, const PdfInfo& info = {},
               const ExportProgress& progress = {});

// One page as a cairo ARGB32 image (premultiplied, native-endian 32-bit pixels, `stride` bytes per row):
// the memory layout of QImage::Format_ARGB32_Premultiplied.
struct PageImage {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> pixels;
};

// Draws page `page` (0-based) on white at `dpi` pixels per inch (96 dpi = 100 % zoom on screen).
PageImage renderPage(const ReportDocument& document, int page, double dpi);
// The same into a caller's buffer of at least stride * height bytes, for a preview that reuses one image.
void renderPageInto(const ReportDocument& document, int page, double dpi, std::uint8_t* pixels, int width, int height,
                    int stride);
// Image size in pixels of page `page` at `dpi`.
std::pair<int, int> pageSizePixels(const ReportDocument& document, int page, double dpi);
// Writes the page image as PNG; ReportError on failure.
void writePng(const PageImage& image, const std::filesystem::path& file);

// A place where a searched text occurs: the page (0-based) and the rectangle of the text object.
struct TextHit {
    int page = 0;
    RectMm rect;
    std::size_t text = 0; // index in Page::texts
};
// Every text object containing `needle`, in page order; ASCII letters compared without case unless asked.
std::vector<TextHit> findText(const ReportDocument& document, std::string_view needle, bool matchCase = false);

// The installed family that a layout's family name is drawn with: "宋体" → "Noto Serif CJK SC",
// "黑体" → "Noto Sans CJK SC"; others unchanged.
std::string mapFontFamily(std::string_view family);

} // namespace qhkj::analysis::report
