/*
 * Converts text between UTF-16 and byte encodings with the system's own tables. toWide and
 * fromWide do the work for any code page, asking for the length first and converting second; the
 * public functions fix the code page to UTF-8 or chain two conversions through UTF-16.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace qhkj::platform::win32 {

namespace {

std::wstring toWide(std::string_view bytes, UINT codePage) {
    // The system call takes an int length and treats 0 as an error, so both limits are settled
    // before it.
    if (bytes.empty() || bytes.size() > INT_MAX) return {};
    const int size = static_cast<int>(bytes.size());
    // The length is passed explicitly, so the text needs no terminator and none is counted in the
    // result.
    const int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
    return wide;
}

std::string fromWide(std::wstring_view wide, UINT codePage) {
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int size = static_cast<int>(wide.size());
    const int length = ::WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, 0, wide.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

} // namespace

std::wstring widen(std::string_view utf8) {
    return toWide(utf8, CP_UTF8);
}

std::string narrow(std::wstring_view utf16) {
    return fromWide(utf16, CP_UTF8);
}

std::string fromCodePage(std::string_view bytes, std::uint32_t codePage) {
    return narrow(toWide(bytes, codePage));
}

// UTF-16 is the step between, as the system converts no code page directly into another.
std::string toCodePage(std::string_view utf8, std::uint32_t codePage) {
    return fromWide(widen(utf8), codePage);
}

} // namespace qhkj::platform::win32
