/*
 * Checks two functions on strings in memory, without any file: readXmlDeclaration, which pulls
 * version and encoding out of the first bytes of a document, and parserEncodingOverride, which
 * maps a declared label to another one for the parser. The table rows feed one parameterized test,
 * and utf16 builds the heads that are not single-byte text.
 */
#include "bsx/xml_declaration.h"

#include <gtest/gtest.h>

#include <string>

namespace qhkj::bsx {
namespace {

// Widens ASCII only, pairing each character with a zero byte: '<' becomes 3C 00 in little-endian
// order and 00 3C in big-endian order. Other characters would come out wrong.
std::string utf16(std::string_view ascii, bool bigEndian, bool bom) {
    std::string out;
    if (bom) out += bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (char c : ascii) {
        if (bigEndian) {
            out += '\0';
            out += c;
        } else {
            out += c;
            out += '\0';
        }
    }
    return out;
}

struct DeclarationCase {
    const char* name;
    std::string head;
    // Independent of the labels: the Truncated row breaks off inside the encoding value, yet
    // expects present with version 1.0 and an empty encoding.
    bool present;
    const char* version;
    const char* encoding;
};

class DeclarationTest : public testing::TestWithParam<DeclarationCase> {};

TEST_P(DeclarationTest, ReadsLabelsAsWritten) {
    const DeclarationCase& c = GetParam();
    const XmlDeclaration d = readXmlDeclaration(c.head);
    EXPECT_EQ(d.present, c.present);
    EXPECT_EQ(d.version, c.version);
    EXPECT_EQ(d.encoding, c.encoding);
}

const DeclarationCase kDeclarationCases[] = {
    {"Standard", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Heading/>", true, "1.0", "UTF-8"},
    {"LowerCaseKeptAsWritten", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", true, "1.0", "utf-8"},
    {"NoEncoding", "<?xml version=\"1.0\"?><a/>", true, "1.0", ""},
    {"SingleQuotesAndSpaces", "<?xml  version = '1.1'\n\tencoding\t=\t'GB2312' standalone='yes' ?><a/>", true, "1.1",
     "GB2312"},
    {"StandaloneOnly", "<?xml version=\"1.0\" standalone=\"no\"?><a/>", true, "1.0", ""},
    {"Utf8Bom", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", true, "1.0", "UTF-8"},
    {"Utf16LeBom", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", false, true), true, "1.0", "UTF-16"},
    {"Utf16BeBom", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", true, true), true, "1.0", "UTF-16"},
    {"Utf16LeNoBom", utf16("<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>", false, false), true, "1.0", "UTF-16LE"},
    {"Utf16BomNoDeclaration", utf16("<a/>", false, true), false, "", ""},
    {"NoDeclaration", "<Heading/>", false, "", ""},
    {"StylesheetIsNoDeclaration", "<?xml-stylesheet href=\"a.xsl\"?><a/>", false, "", ""},
    {"LeadingSpaceIsNoDeclaration", " <?xml version=\"1.0\"?><a/>", false, "", ""},
    {"Empty", "", false, "", ""},
    {"Truncated", "<?xml version=\"1.0\" encoding=\"UT", true, "1.0", ""},
};

// The name becomes part of the test's name, so GoogleTest needs it unique in the table and limited
// to letters and digits.
INSTANTIATE_TEST_SUITE_P(Heads, DeclarationTest, testing::ValuesIn(kDeclarationCases),
                         [](const testing::TestParamInfo<DeclarationCase>& info) { return info.param.name; });

// An empty result means there is no override. Only the GB2312 label is replaced here, in either
// letter case; GBK itself yields nothing.
TEST(ParserEncodingOverride, ReadsGb2312AsGbk) {
    EXPECT_EQ(parserEncodingOverride("GB2312"), "GBK");
    EXPECT_EQ(parserEncodingOverride("gb2312"), "GBK");
    EXPECT_EQ(parserEncodingOverride("UTF-8"), "");
    EXPECT_EQ(parserEncodingOverride("GBK"), "");
    EXPECT_EQ(parserEncodingOverride(""), "");
}

} // namespace
} // namespace qhkj::bsx
