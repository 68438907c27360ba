// libxml2 on Windows converts without iconv; GB2312 and GBK documents are read and written through
// code page 936 instead, GB18030 ones through 54936.

#include "platform/gbk_text.h"

#include "platform/win32/gbk_code_page.h"

#include <libxml/encoding.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace qhkj::platform {

namespace {

// libxml2 calls the converters with a null input once to start; they then produce nothing.
// Both answer the bytes written, or -2 at a character that cannot be converted, with *inlen the
// bytes consumed before it. A character cut off at the end of the input is left for the next call.

template <UINT CodePage> int gbkInput(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
    if (in == nullptr || *inlen <= 0) {
        *outlen = 0;
        *inlen = 0;
        return 0;
    }
    const std::string_view gbk(reinterpret_cast<const char*>(in), static_cast<std::size_t>(*inlen));
    const auto room = static_cast<std::size_t>(*outlen);
    // Take whole characters while their UTF-8 surely fits: at most three bytes for two, four for four.
    std::size_t end = 0;
    std::size_t worst = 0;
    bool invalid = false;
    while (end < gbk.size()) {
        const std::size_t length = win32::gbkCharacterLength(gbk.substr(end), CodePage);
        if (length == win32::kIncomplete) break;
        if (length == 0) {
            invalid = true;
            break;
        }
        const std::size_t bytes = static_cast<unsigned char>(gbk[end]) < 0x80 ? 1 : length == 4 ? 4 : 3;
        if (worst + bytes > room) break;
        worst += bytes;
        end += length;
    }
    std::wstring wide;
    if (!win32::gbkToWide(gbk.substr(0, end), wide, CodePage)) {
        // Some character is not mapped: convert only those before it.
        std::size_t good = 0;
        while (good < end) {
            const std::size_t length = win32::gbkCharacterLength(gbk.substr(good), CodePage);
            if (static_cast<unsigned char>(gbk[good]) >= 0x80 &&
                !win32::gbkToWide(gbk.substr(good, length), wide, CodePage))
                break;
            good += length;
        }
        end = good;
        invalid = true;
        win32::gbkToWide(gbk.substr(0, end), wide, CodePage);
    }
    std::string utf8;
    win32::appendWideAsUtf8(wide, utf8);
    std::copy(utf8.begin(), utf8.end(), out);
    *outlen = static_cast<int>(utf8.size());
    *inlen = static_cast<int>(end);
    return invalid ? -2 : *outlen;
}

template <UINT CodePage> int gbkOutput(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
    if (in == nullptr || *inlen <= 0) {
        *outlen = 0;
        *inlen = 0;
        return 0;
    }
    const std::string_view utf8(reinterpret_cast<const char*>(in), static_cast<std::size_t>(*inlen));
    const auto room = static_cast<std::size_t>(*outlen);
    // GBK takes at most two bytes for any character it has, GB18030 four.
    std::wstring wide;
    std::size_t end = 0;
    std::size_t worst = 0;
    bool invalid = false;
    while (end < utf8.size()) {
        const win32::Utf8Character c = win32::readUtf8Character(utf8.substr(end));
        if (c.length == win32::kIncomplete) break;
        if (c.length == 0) {
            invalid = true;
            break;
        }
        const std::size_t bytes = c.code < 0x80 ? 1 : CodePage == win32::kCodePageGbk ? 2 : 4;
        if (worst + bytes > room) break;
        worst += bytes;
        win32::appendWide(c.code, wide);
        end += c.length;
    }
    std::string gbk;
    if (!win32::wideToGbk(wide, gbk, CodePage)) {
        // Stop before the first character GBK lacks; libxml2 writes it as a character reference.
        std::size_t good = 0;
        std::wstring one;
        std::string piece;
        gbk.clear();
        while (good < end) {
            const win32::Utf8Character c = win32::readUtf8Character(utf8.substr(good));
            one.clear();
            win32::appendWide(c.code, one);
            if (!win32::wideToGbk(one, piece, CodePage)) break;
            gbk += piece;
            good += c.length;
        }
        end = good;
        invalid = true;
    }
    std::copy(gbk.begin(), gbk.end(), out);
    *outlen = static_cast<int>(gbk.size());
    *inlen = static_cast<int>(end);
    return invalid ? -2 : *outlen;
}

} // namespace

void registerGbkXmlEncodings() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Creating a handler also registers it under its name, which libxml2 looks up case-blind.
        for (const char* name : {"GBK", "GB2312"})
            xmlNewCharEncodingHandler(name, gbkInput<win32::kCodePageGbk>, gbkOutput<win32::kCodePageGbk>);
        // Windows has had 54936 since XP; wine has not, and there GB18030 is read as the GBK it contains.
        if (::IsValidCodePage(win32::kCodePageGb18030))
            xmlNewCharEncodingHandler("GB18030", gbkInput<win32::kCodePageGb18030>, gbkOutput<win32::kCodePageGb18030>);
        else
            xmlNewCharEncodingHandler("GB18030", gbkInput<win32::kCodePageGbk>, gbkOutput<win32::kCodePageGbk>);
    });
}

} // namespace qhkj::platform
