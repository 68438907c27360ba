#pragma once

#include <string>

namespace qhkj::bsx {

// One error as libxml2 reports it, without libxml2's types.
struct XmlErrorDetails {
    int code = 0;        // libxml2's xmlParserErrors value
    std::string message; // libxml2's English text
    std::string str1;    // the names and bytes libxml2 attaches (a tag, an attribute, an encoding)
    std::string str2;
    int int1 = 0; // a line number or a character code, depending on the error
};

// The reason the user reads, in Chinese, for the common parser errors; libxml2's own text only for
// codes that have no phrase here.
std::string xmlErrorText(const XmlErrorDetails& error);

// Whether xmlErrorText() has a Chinese phrase for this error.
bool hasChinesePhrase(const XmlErrorDetails& error);

} // namespace qhkj::bsx
