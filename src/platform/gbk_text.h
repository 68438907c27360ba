#pragma once

#include <string>
#include <string_view>

namespace qhkj::platform {

// GBK (code page 936) is what the suite's files and the Chinese system write. The conversions go
// through the system's own tables: iconv on Linux, code page 936 on Windows.

// Appends GBK text to `out` as UTF-8. A byte that does not start a GBK character (or a character
// cut short at the end) becomes U+FFFD, and decoding goes on with the next byte.
void appendGbkAsUtf8(std::string_view gbk, std::string& out);
inline std::string gbkToUtf8(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    appendGbkAsUtf8(gbk, out);
    return out;
}

// UTF-8 text as GBK. A character that GBK lacks, or a byte that does not start a valid UTF-8
// sequence, becomes `replacement` (which may be empty).
std::string utf8ToGbk(std::string_view utf8, std::string_view replacement = "?");

// Lets libxml2 read and write GB2312, GBK and GB18030 documents. Call before parsing or writing;
// repeated calls do nothing. Where libxml2 converts through iconv (Linux) it already can.
void registerGbkXmlEncodings();

} // namespace qhkj::platform
