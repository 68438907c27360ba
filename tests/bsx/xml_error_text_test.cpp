/*
 * Drives the parser's error reporting from both ends. Broken documents are written to disk and
 * opened through Document::open, and the ParseError that comes out must carry the exact reason,
 * line and column. Separately, hand-made XmlErrorDetails go straight into hasChinesePhrase and
 * xmlErrorText, which reaches cases that are awkward to provoke with a real document, such as an
 * unknown code or missing names.
 */
#include "bsx/document.h"
#include "bsx/xml_error_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace qhkj::bsx {
namespace {

using test::TempDir;
using test::writeFile;

std::string repeated(const std::string& part, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += part;
    return out;
}

std::string entityBomb(const std::string& body) {
    std::string dtd = "<!DOCTYPE a [\n<!ENTITY l0 \"lol\">\n";
    for (int i = 1; i <= 9; ++i)
        dtd += "<!ENTITY l" + std::to_string(i) + " \"" + repeated("&l" + std::to_string(i - 1) + ";", 10) + "\">\n";
    return dtd + "]>\n" + body;
}

// Just over libxml2's limit of 10,000,000 bytes for one value.
const std::string kOverLimit(10'000'001, 'x');

struct BrokenCase {
    const char* name;
    std::string content;
    int line;
    // Counted from 1, and often just past the faulty text rather than at its start. In
    // NestingTooDeep the 257th "<a>" ends at column 257 * 3 = 771, so 772 is expected; in
    // TagMismatch "</c>" ends at column 7 and the error is placed at 8.
    int column;
    // The whole reason without the position prefix; it is compared for equality, so a change of
    // one punctuation mark in the phrases shows up here.
    std::string reason;
};

// Must stay below kOverLimit: both are built at run time during start-up, in the order they are
// defined, and several rows copy that string.
const BrokenCase kBrokenCases[] = {
    {"StartTagExpected", "hello", 1, 1, "缺少开始标记：文档应以“<”开始"},
    {"DocumentEmpty", "", 1, 1, "文档是空的"},
    {"TagMismatch", "<a>\n<b></c></a>", 2, 8, "开始标记<b>（第2行）与结束标记</c>不匹配"},
    {"PrematureEnd", "<a><b>", 1, 7, "数据提前结束：标记<b>（第1行）没有结束"},
    {"StartTagNotClosed", "<a", 1, 3, "找不到开始标记<a>（第1行）的结尾“>”"},
    {"EndTagNotClosed", "<a></a", 1, 7, "缺少“>”"},
    {"AttributeWithoutValue", "<a b></a>", 1, 5, "属性“b”没有值"},
    {"AttributeRedefined", "<a b=\"1\" b=\"2\"/>", 1, 15, "属性“b”重复出现"},
    {"AttributeNotStarted", "<a b=1/>", 1, 6, "属性值缺少开始的引号（应为 \" 或 '）"},
    {"AttributeNotFinished", "<a b=\"1/>", 1, 10, "属性值缺少结束的引号"},
    {"AttributesRunTogether", "<a b=\"1\"c=\"2\"/>", 1, 9, "属性的写法有误（属性之间应以空格分开，形如 名称=\"值\"）"},
    {"LessThanInAttribute", "<a b=\"<\"/>", 1, 7, "属性值中不能直接出现“<”"},
    {"InvalidElementName", "<a><1/></a>", 1, 5, "元素名称无效"},
    {"InvalidCharacter", "<a>\x01</a>", 1, 4, "文本中有无效的字符（U+0001）"},
    {"InvalidCharacterReference", "<a>&#xD800;</a>", 1, 12, "字符引用指向无效的字符（U+D800）"},
    {"BareAmpersand", "<a>a & b</a>", 1, 7, "“&”后缺少实体名称（文字中的“&”应写作“&amp;”）"},
    {"UnsupportedEncoding", "<?xml version=\"1.0\" encoding=\"NO-SUCH\"?><a/>", 1, 39, "不支持的编码：NO-SUCH"},
    {"BytesNotUtf8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a b=\"\xD6\xD0\"/>", 2, 7,
     "内容不是有效的UTF-8编码，请在XML声明中注明文件实际的编码（字节 0xD6 0xD0 0x22 0x2F）"},
    // The conversion error has no position; the first placed error gives it.
    {"BytesNotGbk", "<?xml version=\"1.0\" encoding=\"GBK\"?><a b=\"\xFF\xFF\"/>", 1, 43,
     "内容与声明的编码不符，无法转换（字节 0xFF 0xFF 0x22 0x2F）；属性值缺少结束的引号"},
    {"UndefinedEntity", "<a>&foo;</a>", 1, 9, "实体“foo”未定义"},
    {"UndefinedEntityInAttribute", "<a b=\"&foo;\"/>", 1, 12, "实体“foo”未定义"},
    {"EntityWithoutSemicolon", "<a>&amp</a>", 1, 8, "实体引用缺少结尾的“;”"},
    {"EntityLoop", "<!DOCTYPE a [<!ENTITY x \"&y;\"><!ENTITY y \"&x;\">]><a>&x;</a>", 1, 4,
     "实体引用展开过多或循环引用，已拒绝解析"},
    {"ExternalEntityInAttribute", "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>\n<a b=\"&x;\"/>", 2, 10,
     "属性值中引用了外部实体“x”"},
    {"EntityAmplification", entityBomb("<a b=\"&l9;\"/>"), 13, 11, "实体引用展开过多或循环引用，已拒绝解析"},
    {"ExtraElementAtEnd", "<a/><b/>", 1, 5, "文档末尾有多余的内容：根元素之后不能再有元素或文字"},
    {"ExtraTextAtEnd", "<a/>junk", 1, 5, "文档末尾有多余的内容：根元素之后不能再有元素或文字"},
    {"NestingTooDeep", repeated("<a>", 300) + repeated("</a>", 300), 1, 772, "元素嵌套过深（超过256层）"},
    {"AttributeValueTooLarge", "<a b=\"" + kOverLimit + "\"/>", 1, 10'000'002, "单个值超过10 MB的上限"},
    {"TextTooLarge", "<a>" + kOverLimit + "</a>", 1, 10'000'005, "一段文本超过10 MB的上限"},
    {"NameTooLong", "<" + std::string(60'000, 'a') + "/>", 1, 60'002, "名称超过长度上限"},
    {"CommentNotFinished", "<a><!-- never", 1, 14, "注释没有结束（缺少“-->”）"},
    {"DoubleHyphenInComment", "<a><!-- a -- b --></a>", 1, 11, "注释中不能出现“--”"},
    {"ProcessingInstructionNotFinished", "<a><?pi never", 1, 14, "处理指令“pi”没有结束（缺少“?>”）"},
    {"CdataNotFinished", "<a><![CDATA[ never", 1, 19, "CDATA段没有结束（缺少“]]>”）"},
    {"DeclarationNotAtStart", "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>", 1, 27, "XML声明只能位于文档开头"},
    // A declaration of the document type that inquiry files never carry keeps libxml2's own words.
    {"UntranslatedElementDeclaration", "<!DOCTYPE a [<!ELEMENT a (b,>]><a/>", 1, 29,
     "ContentDecl : Name or '(' expected"},
};

class BrokenDocumentTest : public testing::TestWithParam<BrokenCase> {
protected:
    // GoogleTest creates a new fixture object for each row, so each broken.bsx gets a folder of
    // its own.
    TempDir m_dir;
};

TEST_P(BrokenDocumentTest, ReasonInChineseWithPosition) {
    const BrokenCase& c = GetParam();
    const auto file = m_dir / "broken.bsx";
    // The content goes to disk as raw bytes, since some rows hold sequences that are invalid in
    // the encoding they declare.
    writeFile(file, c.content);
    try {
        Document::open(file);
        // FAIL returns from the test instead of throwing, so the handler below is not entered. An
        // exception of another type passes the handler by and GoogleTest reports it as a failure.
        FAIL() << "no exception";
    } catch (const ParseError& e) {
        EXPECT_EQ(e.reason(), c.reason);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.column(), c.column);
        // For TagMismatch this gives "第2行第8列：" followed by the reason, so what() must be the
        // position and the reason joined by a full-width colon.
        const std::string expected =
            "第" + std::to_string(c.line) + "行第" + std::to_string(c.column) + "列：" + c.reason;
        EXPECT_EQ(std::string(e.what()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, BrokenDocumentTest, testing::ValuesIn(kBrokenCases),
                         [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

struct DetailsCase {
    const char* name;
    // Filled by position: the code, the parser's message, two names taken from the document, and a
    // line number. In NamesAreTrimmed these are 76, the English message, "x\n", " y" and 4.
    XmlErrorDetails details;
    // False does not imply English text: UnknownCodeWithoutText has no phrase for its code, yet
    // still expects a general Chinese sentence.
    bool translated;
    std::string text;
};

const DetailsCase kDetailsCases[] = {
    // A more specific message of a code wins over the code's general phrase.
    {"SpecificMessage",
     {5, "Extra content at the end of the document\n", "", "", 0},
     true,
     "文档末尾有多余的内容：根元素之后不能再有元素或文字"},
    {"GeneralPhraseOfCode", {9, "Char 0x0 out of allowed range\n", "", "", 0}, true, "无效的字符"},
    {"NamesAreTrimmed",
     {76, "Opening and ending tag mismatch: x line 4 and y\n", "x\n", " y", 4},
     true,
     "开始标记<x>（第4行）与结束标记</y>不匹配"},
    {"MissingNamesLeaveNoPlaceholder", {41, "Attribute without value\n", "", "", 0}, true, "属性没有值"},
    {"MissingTagNamesLeaveNoBrackets",
     {76, "Opening and ending tag mismatch\n", "", "", 7},
     true,
     "开始标记（第7行）与结束标记不匹配"},
    {"UnknownCodeKeepsEnglishOnOneLine",
     {99999, "first line\nsecond line\n", "", "", 0},
     false,
     "first line second line"},
    {"UnknownCodeWithoutText", {99999, "", "", "", 0}, false, "无法解析的XML文件"},
};

class XmlErrorTextTest : public testing::TestWithParam<DetailsCase> {};

TEST_P(XmlErrorTextTest, Text) {
    const DetailsCase& c = GetParam();
    EXPECT_EQ(hasChinesePhrase(c.details), c.translated);
    // The text must be a single line with no gaps showing: line breaks in an untranslated message
    // turn into spaces, and a missing name takes its quotes or angle brackets away with it.
    EXPECT_EQ(xmlErrorText(c.details), c.text);
}

INSTANTIATE_TEST_SUITE_P(Details, XmlErrorTextTest, testing::ValuesIn(kDetailsCases),
                         [](const testing::TestParamInfo<DetailsCase>& info) { return info.param.name; });

} // namespace
} // namespace qhkj::bsx
