/*
 * Reads the labels of an XML declaration straight from a file's first bytes. asciiStart() first
 * reduces those bytes to plain ASCII, whatever the width and byte order of the characters, and
 * readXmlDeclaration() then walks that text one name="value" pair at a time. Malformed input just
 * ends the walk, and the pairs read before it are kept. parserEncodingOverride() works on a label
 * alone and shares no state with the reader.
 */
#include "bsx/xml_declaration.h"

#include <cstddef>
#include <initializer_list>
#include <string>

namespace qhkj::bsx {

namespace {

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':';
}

unsigned char byteAt(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

bool startsWithBytes(std::string_view s, std::initializer_list<unsigned char> bytes) {
    if (s.size() < bytes.size()) return false;
    std::size_t i = 0;
    for (unsigned char b : bytes)
        if (byteAt(s, i++) != b) return false;
    return true;
}

// The ASCII text at the start of the file, up to the end of a possible declaration. The declaration
// is pure ASCII in every encoding a .bsx file can have, so this is all that is needed to read it.
std::string asciiStart(std::string_view head) {
    std::size_t pos = 0;
    std::size_t step = 1;
    std::size_t lane = 0; // byte of a UTF-16 unit that carries the ASCII code
    if (startsWithBytes(head, {0xEF, 0xBB, 0xBF})) {
        pos = 3;
    } else if (startsWithBytes(head, {0xFF, 0xFE})) {
        pos = 2, step = 2, lane = 0;
    } else if (startsWithBytes(head, {0xFE, 0xFF})) {
        // Big-endian puts the zero byte first: in FE FF 00 3C the loop starts at 2, takes '<' from
        // index 3 and checks that index 2 is zero.
        pos = 2, step = 2, lane = 1;
    } else if (startsWithBytes(head, {'<', 0, '?', 0})) {
        // Without a BOM the zero bytes around "<?" give the byte order away. Nothing has to be
        // skipped, so pos stays 0.
        step = 2, lane = 0;
    } else if (startsWithBytes(head, {0, '<', 0, '?'})) {
        step = 2, lane = 1;
    }
    std::string out;
    // Comparing pos + step with the size leaves an odd last byte of UTF-16 input unread instead of
    // reading past the end.
    for (; pos + step <= head.size(); pos += step) {
        char c = head[pos + lane];
        if (step == 2 && head[pos + 1 - lane] != 0) break;
        if (byteAt(head, pos + lane) >= 0x80 || c == 0) break;
        out.push_back(c);
        if (out.size() >= 2 && out.ends_with("?>")) break;
    }
    return out;
}

} // namespace

XmlDeclaration readXmlDeclaration(std::string_view head) {
    XmlDeclaration decl;
    const std::string text = asciiStart(head);
    // The length test makes text[5] valid. The required space rejects other instructions that
    // start alike, such as "<?xml-stylesheet".
    if (text.size() < 6 || !text.starts_with("<?xml") || !isXmlSpace(text[5])) return decl;
    decl.present = true;
    std::size_t i = 5;
    auto skipSpace = [&] {
        while (i < text.size() && isXmlSpace(text[i]))
            ++i;
    };
    for (;;) {
        skipSpace();
        std::size_t nameStart = i;
        while (i < text.size() && isNameChar(text[i]))
            ++i;
        // The normal way out: '?' is not a name character, so the closing "?>" yields an empty
        // name, as does the end of the text.
        if (i == nameStart) break;
        std::string_view name(text.data() + nameStart, i - nameStart);
        skipSpace();
        if (i >= text.size() || text[i] != '=') break;
        ++i;
        skipSpace();
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) break;
        const char quote = text[i++];
        // Only the quote that opened the value closes it, so the other kind may stand inside. An
        // unclosed value is dropped.
        const std::size_t end = text.find(quote, i);
        if (end == std::string::npos) break;
        std::string value = text.substr(i, end - i);
        i = end + 1;
        // Other names, such as standalone, are read past. If a name is repeated, the last value
        // wins.
        if (name == "version")
            decl.version = std::move(value);
        else if (name == "encoding")
            decl.encoding = std::move(value);
    }
    return decl;
}

std::string_view parserEncodingOverride(std::string_view declaredEncoding) {
    constexpr std::string_view kGb2312 = "GB2312";
    // Equal lengths let one index run over both strings. Case is folded for ASCII letters only, so
    // "gb2312" matches too, whatever the locale.
    if (declaredEncoding.size() != kGb2312.size()) return {};
    for (std::size_t i = 0; i < kGb2312.size(); ++i) {
        char c = declaredEncoding[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kGb2312[i]) return {};
    }
    return "GBK";
}

} // namespace qhkj::bsx
