/*
 * Turns one parser error into a line of text for the user. findPhrase() picks a row of a constant
 * table by error code and by the start of the English message, and fill() puts the error's own
 * names and numbers into that row's pattern. Without a matching row, xmlErrorText() falls back to
 * the English message, and to a fixed phrase if that is empty. hasChinesePhrase() uses the same
 * lookup, so the two cannot disagree about whether a phrase exists.
 */
#include "bsx/xml_error_text.h"

#include <libxml/xmlerror.h>

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace qhkj::bsx {

namespace {

// One code can stand for several situations; libxml2's text tells them apart. An entry with an empty
// `englishStart` takes every message of its code, so it follows the more specific ones.
// In the phrases: {s1} {s2} the names libxml2 attaches, {i1} its number (a line, a depth),
// {char} that number as a character code, {bytes} the bytes it quotes.
struct Phrase {
    int code;
    // Compared as a case-sensitive prefix, so only the fixed beginning of a message belongs here,
    // not the names or numbers that vary.
    std::string_view englishStart;
    std::string_view chinese;
};

// The first matching row wins. For XML_ERR_DOCUMENT_EMPTY, a message starting "Start tag expected"
// takes the first row and any other message the second; swapped, the specific row would never be
// reached. Rows of one code may stand apart, as those of XML_ERR_INTERNAL_ERROR do. That code has
// no row with an empty start, so its other messages stay in English.
constexpr Phrase kPhrases[] = {
    // Structure
    {XML_ERR_DOCUMENT_EMPTY, "Start tag expected", "缺少开始标记：文档应以“<”开始"},
    {XML_ERR_DOCUMENT_EMPTY, "", "文档是空的"},
    {XML_ERR_DOCUMENT_END, "", "文档末尾有多余的内容：根元素之后不能再有元素或文字"},
    {XML_ERR_TAG_NAME_MISMATCH, "", "开始标记<{s1}>（第{i1}行）与结束标记</{s2}>不匹配"},
    {XML_ERR_TAG_NOT_FINISHED, "Premature end of data", "数据提前结束：标记<{s1}>（第{i1}行）没有结束"},
    {XML_ERR_TAG_NOT_FINISHED, "", "标记没有结束"},
    {XML_ERR_GT_REQUIRED, "Couldn't find end of Start Tag", "找不到开始标记<{s1}>（第{i1}行）的结尾“>”"},
    {XML_ERR_GT_REQUIRED, "", "缺少“>”"},
    {XML_ERR_LTSLASH_REQUIRED, "", "缺少结束标记“</”"},
    {XML_ERR_LT_REQUIRED, "", "缺少“<”"},
    {XML_ERR_NAME_REQUIRED, "StartTag: invalid element name", "元素名称无效"},
    {XML_ERR_NAME_REQUIRED, "error parsing attribute name", "属性名称无效"},
    {XML_ERR_NAME_REQUIRED, "xmlParseEntityRef: no name", "“&”后缺少实体名称（文字中的“&”应写作“&amp;”）"},
    {XML_ERR_NAME_REQUIRED, "", "缺少名称"},
    {XML_ERR_MISPLACED_CDATA_END, "", "内容中不能出现“]]>”"},
    {XML_ERR_RESERVED_XML_NAME, "", "XML声明只能位于文档开头"},
    {XML_ERR_XMLDECL_NOT_FINISHED, "", "XML声明没有正确结束（缺少“?>”）"},
    {XML_ERR_VERSION_MISSING, "", "XML声明缺少版本号"},
    {XML_ERR_STRING_NOT_STARTED, "", "缺少开始的引号（应为 \" 或 '）"},
    {XML_ERR_DOCTYPE_NOT_FINISHED, "", "文档类型声明（DOCTYPE）没有正确结束"},
    {XML_ERR_INTERNAL_ERROR, "internal error: xmlParseInternalSubset", "文档类型声明（DOCTYPE）中的标记声明有误"},
    // Attributes
    {XML_ERR_ATTRIBUTE_WITHOUT_VALUE, "", "属性“{s1}”没有值"},
    {XML_ERR_ATTRIBUTE_REDEFINED, "", "属性“{s1}”重复出现"},
    {XML_ERR_ATTRIBUTE_NOT_STARTED, "", "属性值缺少开始的引号（应为 \" 或 '）"},
    {XML_ERR_ATTRIBUTE_NOT_FINISHED, "AttValue length too long", "属性值超过长度上限"},
    {XML_ERR_ATTRIBUTE_NOT_FINISHED, "", "属性值缺少结束的引号"},
    {XML_ERR_SPACE_REQUIRED, "attributes construct error", "属性的写法有误（属性之间应以空格分开，形如 名称=\"值\"）"},
    {XML_ERR_SPACE_REQUIRED, "", "此处需要空格"},
    {XML_ERR_LT_IN_ATTRIBUTE, "", "属性值中不能直接出现“<”"},
    // Characters
    {XML_ERR_INVALID_CHAR, "Input is not proper UTF-8",
     "内容不是有效的UTF-8编码，请在XML声明中注明文件实际的编码（字节 {bytes}）"},
    {XML_ERR_INVALID_CHAR, "xmlParseCharRef", "字符引用指向无效的字符（{char}）"},
    {XML_ERR_INVALID_CHAR, "PCDATA invalid Char value", "文本中有无效的字符（{char}）"},
    {XML_ERR_INVALID_CHAR, "", "无效的字符"},
    {XML_ERR_INVALID_CHARREF, "", "字符引用无效"},
    {XML_ERR_INVALID_DEC_CHARREF, "", "字符引用无效"},
    {XML_ERR_INVALID_HEX_CHARREF, "", "字符引用无效"},
    // Encodings
    {XML_ERR_UNSUPPORTED_ENCODING, "", "不支持的编码：{s1}"},
    {XML_ERR_UNKNOWN_ENCODING, "", "未知的编码"},
    {XML_ERR_ENCODING_NAME, "", "编码名称无效"},
    {XML_ERR_INVALID_ENCODING, "", "内容与声明的编码不符"},
    {XML_I18N_CONV_FAILED, "", "内容与声明的编码不符，无法转换（字节 {bytes}）"},
    {XML_I18N_NO_HANDLER, "", "没有这种编码的转换器"},
    // Entities
    {XML_ERR_UNDECLARED_ENTITY, "", "实体“{s1}”未定义"},
    {XML_WAR_UNDECLARED_ENTITY, "", "实体“{s1}”未定义"},
    {XML_ERR_ENTITYREF_SEMICOL_MISSING, "", "实体引用缺少结尾的“;”"},
    {XML_ERR_ENTITY_LOOP, "", "实体引用展开过多或循环引用，已拒绝解析"},
    {XML_ERR_ENTITY_IS_EXTERNAL, "", "属性值中引用了外部实体“{s1}”"},
    {XML_ERR_ENTITY_IS_PARAMETER, "", "不能在此处引用参数实体“{s1}”"},
    {XML_ERR_UNPARSED_ENTITY, "", "引用了不可解析的实体“{s1}”"},
    {XML_ERR_ENTITY_PE_INTERNAL, "", "内部子集的标记中不能引用参数实体"},
    // Limits that protect against hostile files
    {XML_ERR_INTERNAL_ERROR, "Excessive depth in document", "元素嵌套过深（超过{i1}层）"},
    {XML_ERR_INTERNAL_ERROR, "internal error: Huge input lookup", "单个值超过10 MB的上限"},
    {XML_ERR_NO_MEMORY, "xmlSAX2Characters: huge text node", "一段文本超过10 MB的上限"},
    {XML_ERR_NO_MEMORY, "", "内存不足"},
    {XML_ERR_NAME_TOO_LONG, "", "名称超过长度上限"},
    // Comments, processing instructions, CDATA
    {XML_ERR_COMMENT_NOT_FINISHED, "Comment too big", "注释超过长度上限"},
    {XML_ERR_COMMENT_NOT_FINISHED, "", "注释没有结束（缺少“-->”）"},
    {XML_ERR_HYPHEN_IN_COMMENT, "", "注释中不能出现“--”"},
    {XML_ERR_PI_NOT_FINISHED, "", "处理指令“{s1}”没有结束（缺少“?>”）"},
    {XML_ERR_CDATA_NOT_FINISHED, "", "CDATA段没有结束（缺少“]]>”）"},
};

// The result points into the constant table, so it stays valid and must not be freed. It is null
// when no row fits.
const Phrase* findPhrase(const XmlErrorDetails& error) {
    for (const Phrase& p : kPhrases)
        if (p.code == error.code && std::string_view(error.message).starts_with(p.englishStart)) return &p;
    return nullptr;
}

// Line ends are removed only at the back, where libxml2 puts one; at the front only spaces go.
// Text made up of these characters alone comes back empty.
std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return std::string(text);
}

// libxml2 quotes the offending bytes as "0xD6 0xD0 ...", at the end of its text.
std::string quotedBytes(std::string_view message) {
    // Takes everything from the first "0x" to the end of the message. Without one the result is
    // empty and {bytes} is replaced by nothing.
    const std::size_t start = message.find("0x");
    return start == std::string_view::npos ? std::string() : trimmed(message.substr(start));
}

std::string characterCode(int value) {
    // The longest result, "U+" with eight hex digits and the terminating zero, takes 11 bytes.
    // Short codes are padded to four digits: 11 becomes "U+000B".
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(value));
    return text;
}

// Copies the pattern from left to right and replaces each {name}: "属性“{s1}”没有值" with str1 "id"
// becomes "属性“id”没有值". Values go to the output and are not scanned again, so braces inside a tag
// or attribute name stay as they are. The clean-up at the end does run over the inserted values as
// well.
std::string fill(std::string_view pattern, const XmlErrorDetails& error) {
    std::string out;
    while (!pattern.empty()) {
        const std::size_t open = pattern.find('{');
        // With no '{' left, close takes the same npos as open, so the single test below covers
        // both plain remaining text and a brace that is not closed.
        const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        if (close == std::string_view::npos) {
            out += pattern;
            break;
        }
        out += pattern.substr(0, open);
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        // A name not listed here is copied with its braces, so a misspelt placeholder shows up in
        // the message instead of vanishing.
        if (name == "s1")
            out += trimmed(error.str1);
        else if (name == "s2")
            out += trimmed(error.str2);
        else if (name == "i1")
            out += std::to_string(error.int1);
        else if (name == "char")
            out += characterCode(error.int1);
        else if (name == "bytes")
            out += quotedBytes(error.message);
        else
            out += pattern.substr(open, close - open + 1);
        // Drops the text just handled including the '}', so each round shortens the pattern and
        // the loop ends.
        pattern.remove_prefix(close + 1);
    }
    // A name libxml2 did not give leaves no empty quotes or brackets behind.
    for (const std::string_view empty : {"“”", "</>", "<>"})
        for (std::size_t at; (at = out.find(empty)) != std::string::npos;)
            out.erase(at, empty.size());
    return out;
}

} // namespace

bool hasChinesePhrase(const XmlErrorDetails& error) {
    return findPhrase(error) != nullptr;
}

std::string xmlErrorText(const XmlErrorDetails& error) {
    // When a phrase exists, the English message appears in the result only as far as {bytes}
    // quotes it.
    if (const Phrase* phrase = findPhrase(error)) return fill(phrase->chinese, error);
    // Only libxml2's own text is left; keep it on one line.
    std::string text = trimmed(error.message);
    // The line end at the back is already trimmed, so this joins the lines of a message that has
    // breaks inside.
    for (char& c : text)
        if (c == '\n') c = ' ';
    // An error without a message still gives the user a reason to read.
    return text.empty() ? std::string("无法解析的XML文件") : text;
}

} // namespace qhkj::bsx
