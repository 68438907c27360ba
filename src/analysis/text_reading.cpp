/*
 * Turns the raw bytes of a text file into UTF-8 and shows the result in a window. decodeText()
 * picks the encoding: first by byte-order mark, then by a strict UTF-8 check, and otherwise GBK,
 * so the strictness of that check decides which files count as GBK. readTextFile() reads
 * everything into memory before decoding. showTextReading() ties the steps together: ask for a
 * file, test that it exists, decode it, and only then touch the window.
 */
#include "analysis/text_reading.h"
#include "core/titles.h"

#include "analysis/text_page.h"
#include "core/services.h"
#include "core/utf8.h"
#include "platform/native_path.h"
#include "platform/system_error_text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::analysis {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

unsigned byteAt(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned b = byteAt(s, i);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // low and high bound the second byte alone, which is where overlong forms, surrogates and
        // too large values show. E0 80 80 fails because 80 is below A0, while E0 A0 80 passes as
        // U+0800.
        std::size_t length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;  // overlong
            if (b == 0xED) high = 0x9F; // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;  // overlong
            if (b == 0xF4) high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        // i is less than the size here, so the subtraction cannot wrap; the test must come before
        // byteAt() reads the following bytes.
        if (s.size() - i < length) return false;
        const unsigned second = byteAt(s, i + 1);
        if (second < low || second > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((byteAt(s, i + k) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// UTF-16 after its byte-order mark. A lone surrogate and an odd last byte become U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    auto unitAt = [&](std::size_t i) -> char16_t {
        const unsigned a = byteAt(bytes, i);
        const unsigned b = byteAt(bytes, i + 1);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t next = unitAt(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600; the extra
                // step of 2 below skips the second unit.
                core::appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00));
                i += 2;
                continue;
            }
        }
        core::appendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
    }
    if (i < bytes.size()) core::appendUtf8(out, kReplacement);
    return out;
}

std::string gbkToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    GbkLineReader reader(bytes);
    std::string_view line;
    // The flag, not an empty out, marks the first line: the text "\nb" gives an empty line and
    // then "b", and the break between them must be kept.
    bool first = true;
    while (reader.next(line)) {
        if (!first) out += '\n';
        out += line;
        first = false;
    }
    // The reader ends a line at each "\n"; the last one has nothing after it.
    if (!bytes.empty() && bytes.back() == '\n') out += '\n';
    return out;
}

} // namespace

// The marks go first because EF BB BF is itself valid UTF-8 and would otherwise stay in the text.
// Plain ASCII counts as UTF-8, empty input as GBK with an empty text.
DecodedText decodeText(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Bom)) return {TextEncoding::Utf8Bom, std::string(bytes.substr(kUtf8Bom.size()))};
    if (bytes.starts_with(kUtf16LeBom)) return {TextEncoding::Utf16Le, utf16ToUtf8(bytes.substr(2), false)};
    if (bytes.starts_with(kUtf16BeBom)) return {TextEncoding::Utf16Be, utf16ToUtf8(bytes.substr(2), true)};
    if (!bytes.empty() && isValidUtf8(bytes)) return {TextEncoding::Utf8, std::string(bytes)};
    return {TextEncoding::Gbk, gbkToUtf8(bytes)};
}

DecodedText readTextFile(const fs::path& file) {
    const auto fail = [&file](int error) {
        return platform::SystemError(error ? error : EIO, "无法读取文件 " + file.string());
    };
    // Binary mode keeps the bytes as they are, which the byte-order marks and UTF-16 need.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(platform::openFile(file, "rb"), &std::fclose);
    if (!in) throw fail(errno);
    std::string bytes;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
        bytes.append(buffer, n);
    // fread() returns 0 both at the end of the file and on an error; only ferror() tells them
    // apart.
    if (std::ferror(in.get())) throw fail(errno);
    return decodeText(bytes);
}

platform::FileDialogOptions textFileDialog() {
    platform::FileDialogOptions od;
    od.title = "请选择您要解析的电子询标文件";
    od.filter = "商务标电子询标文件(*.bsx)|*.bsx";
    od.defaultExt = "bsx";
    return od;
}

void showTextReading(platform::Prompts& prompts, TextReadingView& window) {
    const auto chosen = prompts.openFile(textFileDialog());
    if (!chosen) return;
    std::error_code ec;
    // A folder is no file, as the system's file test says.
    if (!fs::exists(*chosen, ec) || fs::is_directory(*chosen, ec)) {
        prompts.message("打开的文件并不存在，请重试！", core::kCaptionHint, platform::MsgIcon::Information);
        return;
    }
    const DecodedText text = readTextFile(*chosen);
    window.setText(text.utf8);
    window.showModal();
}

} // namespace qhkj::analysis
