#pragma once

// Code pages 936 and 54936 through the system's tables, shared by the text conversions and libxml2's
// handlers.

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace qhkj::platform::win32 {

inline constexpr UINT kCodePageGbk = 936;
// GB18030: GBK's characters plus four-byte ones for the rest of Unicode.
inline constexpr UINT kCodePageGb18030 = 54936;

// How one character of the code page at the start of `bytes` is built: its length, 0 when its first
// byte cannot start one, or Incomplete when the text ends inside it. Whether the system maps it is
// not checked.
inline constexpr std::size_t kIncomplete = static_cast<std::size_t>(-1);
inline std::size_t gbkCharacterLength(std::string_view bytes, UINT codePage = kCodePageGbk) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return 1;
    if (lead == 0x80) return codePage == kCodePageGbk ? 1 : 0; // the euro sign of 936
    if (lead == 0xFF) return 0;
    if (bytes.size() < 2) return kIncomplete;
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (codePage == kCodePageGb18030 && second >= 0x30 && second <= 0x39) {
        if (bytes.size() < 4) {
            const bool fits = bytes.size() < 3 || (static_cast<unsigned char>(bytes[2]) >= 0x81 &&
                                                   static_cast<unsigned char>(bytes[2]) <= 0xFE);
            return fits ? kIncomplete : 0;
        }
        const auto third = static_cast<unsigned char>(bytes[2]);
        const auto fourth = static_cast<unsigned char>(bytes[3]);
        return third >= 0x81 && third <= 0xFE && fourth >= 0x30 && fourth <= 0x39 ? 4 : 0;
    }
    return second >= 0x40 && second <= 0xFE && second != 0x7F ? 2 : 0;
}

// Characters of the code page that all have the shape of one, as UTF-16; false when the system maps
// one of them not.
inline bool gbkToWide(std::string_view gbk, std::wstring& wide, UINT codePage = kCodePageGbk) {
    wide.clear();
    if (gbk.empty()) return true;
    const int n =
        ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<std::size_t>(n));
    return ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, gbk.data(), static_cast<int>(gbk.size()), wide.data(),
                                 n) == n;
}

// UTF-16 in the code page; false when a character has no form there (the system would put its
// default there). GB18030 has every character, and the system takes no default for it.
inline bool wideToGbk(std::wstring_view wide, std::string& gbk, UINT codePage = kCodePageGbk) {
    gbk.clear();
    if (wide.empty()) return true;
    BOOL usedDefault = FALSE;
    const bool askDefault = codePage == kCodePageGbk;
    const DWORD flags = askDefault ? WC_NO_BEST_FIT_CHARS : 0;
    const int n = ::WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, askDefault ? &usedDefault : nullptr);
    if (n <= 0 || usedDefault) return false;
    gbk.resize(static_cast<std::size_t>(n));
    return ::WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), gbk.data(), n, nullptr,
                                 askDefault ? &usedDefault : nullptr) == n &&
           !usedDefault;
}

// UTF-16 (valid, from the system) appended as UTF-8.
inline void appendWideAsUtf8(std::wstring_view wide, std::string& out) {
    if (wide.empty()) return;
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data() + at, n, nullptr, nullptr);
}

// One UTF-8 character at the start of `bytes`: its length and code point, length 0 when it is not
// valid UTF-8 (then `skip` is how many bytes its lead byte claims), kIncomplete when the text ends inside it.
struct Utf8Character {
    std::size_t length = 0;
    std::size_t skip = 1;
    char32_t code = 0;
};
inline Utf8Character readUtf8Character(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    Utf8Character c;
    if (lead < 0x80) return {1, 1, lead};
    c.skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (c.skip == 1 || lead > 0xF4) return c;
    if (bytes.size() < c.skip) {
        for (std::size_t k = 1; k < bytes.size(); ++k)
            if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) return c;
        c.length = kIncomplete;
        return c;
    }
    char32_t code = lead & (0x7F >> c.skip);
    for (std::size_t k = 1; k < c.skip; ++k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        if ((b & 0xC0) != 0x80) return c;
        code = (code << 6) | (b & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[c.skip] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return c;
    c.length = c.skip;
    c.code = code;
    return c;
}

inline void appendWide(char32_t code, std::wstring& wide) {
    if (code < 0x10000) {
        wide.push_back(static_cast<wchar_t>(code));
    } else {
        code -= 0x10000;
        wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
        wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    }
}

} // namespace qhkj::platform::win32
