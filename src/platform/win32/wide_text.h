#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qhkj::platform::win32 {

// The system's wide (UTF-16) text from ours (UTF-8) and back. Invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// Text of a code page (936 for GBK) to UTF-8 and back; empty on failure.
std::string fromCodePage(std::string_view bytes, std::uint32_t codePage);
std::string toCodePage(std::string_view utf8, std::uint32_t codePage);

} // namespace qhkj::platform::win32
