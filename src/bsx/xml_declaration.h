#pragma once

#include <string>
#include <string_view>

namespace qhkj::bsx {

// The XML declaration as the file writes it. libxml2 fills in defaults ("1.0", the detected
// encoding), so the labels shown to the user and checked by the validation are read from the raw bytes.
struct XmlDeclaration {
    bool present = false;
    std::string version;  // empty when the declaration has none
    std::string encoding; // empty when the declaration has none
};

// Reads the declaration at the start of `head` (the first bytes of a file). Understands a UTF-8 BOM,
// UTF-16 with or without BOM, and any ASCII-compatible encoding. Tolerant: whatever is not a
// declaration yields `present == false`.
XmlDeclaration readXmlDeclaration(std::string_view head);

// The encoding the parser must use instead of the declared one, or empty to follow the file.
// "GB2312" files are in practice written in GBK, and Windows reads them as code page 936.
std::string_view parserEncodingOverride(std::string_view declaredEncoding);

} // namespace qhkj::bsx
