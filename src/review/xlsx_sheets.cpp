#include "review/xlsx_sheets.h"

#include "platform/system_error_text.h"
#include "review/spreadsheet_export.h"

namespace qhkj::review::xlsx {

namespace {

std::string lxwPhrase(lxw_error error) {
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return "内存不足";
    case LXW_ERROR_CREATING_XLSX_FILE:
        return "无法创建文件";
    case LXW_ERROR_CREATING_TMPFILE:
        return "无法创建临时文件";
    case LXW_ERROR_READING_TMPFILE:
        return "无法读取临时文件";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return "压缩写入文件时出错";
    default:
        return "内部错误 " + std::to_string(static_cast<int>(error));
    }
}

} // namespace

// The code point at `i` of UTF-8 text; advances `i`. A broken sequence counts as one byte.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (i + length > text.size()) length = 1;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return cp;
}

// How wide Excel draws the text, in its column units: CJK and other wide characters take two.
double displayWidth(std::string_view text) {
    double width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = nextCodePoint(text, i);
        width += cp >= 0x1100 && (cp <= 0x115F || cp >= 0x2E80) ? 2 : 1;
    }
    return width;
}

// The longest head of `text` of at most `units` UTF-16 units, cut between characters.
std::string_view headInUtf16Units(std::string_view text, std::size_t units) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        used += nextCodePoint(text, i) > 0xFFFF ? 2 : 1;
        if (used > units) return text.substr(0, start);
    }
    return text;
}

[[noreturn]] void throwWorkbookError(lxw_error error, int savedErrno) {
    const std::string context = "无法生成Excel文件";
    if (savedErrno != 0) throw platform::SystemError(savedErrno, context);
    throw std::runtime_error(context + "：" + lxwPhrase(error));
}

std::optional<double> cellNumber(std::string_view text) {
    return spreadsheetNumber(text);
}

} // namespace qhkj::review::xlsx
