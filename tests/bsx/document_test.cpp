/*
 * Checks the compact XML document: which nodes it keeps, how names, attributes and encodings are
 * read, which input it refuses and how it writes its text back. The fixture writes each case to a
 * file in a temp folder and opens it, since a document is read from a path. Where the expected
 * result is libxml2's own behaviour, LibxmlTree parses the same bytes and serves as the reference.
 * Other cases state the expected children, error positions or first lines in tables. Large and
 * hostile inputs are built in code, so their sizes and counts follow from the loops.
 */
#include "bsx/document.h"
#include "bsx/validation.h"
#include "platform/gbk_text.h"
#include "support/bsx_generator.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qhkj::bsx {
namespace {

using test::TempDir;
using test::writeFile;

// Valid UTF-8 as UTF-16LE bytes.
std::string utf16le(const std::string& utf8) {
    std::string out;
    // Low byte first, which is what makes the result little-endian.
    const auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone gives the length of the sequence. Continuation bytes are never
        // looked at here, because i moves on by whole sequences; this holds only for valid UTF-8.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4
        // bytes. For 价, E4 BB B7, it leaves 4; adding six bits from each of the other bytes gives
        // 0x13B and then 0x4EF7.
        char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        // Code points above the 16-bit range become a surrogate pair. For U+1F600 the remainder is
        // 0xF600, which gives D83D and DE00.
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
        i += length;
    }
    return out;
}

// The search goes on behind the inserted text, so `to` may contain `from` without looping for
// ever. `from` must not be empty, as an empty text would be found again at each step.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

std::vector<std::string> childNames(Node node) {
    std::vector<std::string> names;
    for (const Node child : node.children())
        names.emplace_back(child.name());
    return names;
}

// Every name and attribute value reachable from the root, for "nothing leaked in" checks.
std::string everything(Node node, const std::vector<std::string>& attributes) {
    // Joins each name, its values after | and its children after /. With the attribute a, <Heading
    // a="1"><b/></Heading> gives Heading|1/b|; an absent attribute and an empty one look the same.
    std::string all(node.name());
    for (const std::string& a : attributes)
        all += "|" + std::string(node.attribute(a).value_or(""));
    for (const Node child : node.children())
        all += "/" + everything(child, attributes);
    return all;
}

// Write callback for libxml2, with the target string as context. It must return the number of
// bytes taken; a negative number would mean failure.
int appendTo(void* context, const char* buffer, int len) {
    static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(len));
    return len;
}

// Close callback: the string belongs to the caller, so there is nothing to release, and 0 reports
// success.
int closeNothing(void*) {
    return 0;
}

void dropBlankText(xmlNode* node) {
    for (xmlNode* child = node ? node->children : nullptr; child != nullptr;) {
        // Read before the node may be freed, as its links are gone afterwards.
        xmlNode* next = child->next;
        // CDATA sections have a node type of their own, so a blank one stays in the tree.
        if (child->type == XML_TEXT_NODE && xmlIsBlankNode(child)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else {
            dropBlankText(child);
        }
        child = next;
    }
}

// libxml2's own tree of the same file, the reference for what the compact document must give.
struct LibxmlTree {
    explicit LibxmlTree(const std::string& content, int options = XML_PARSE_NONET)
        : doc(xmlReadMemory(content.data(), static_cast<int>(content.size()), "file.bsx", nullptr, options)) {
        // The destructor does not run after a throw here, but with a null document there is
        // nothing to free.
        if (doc == nullptr) throw std::runtime_error("libxml2 cannot parse the case");
    }
    ~LibxmlTree() { xmlFreeDoc(doc); }
    // The document is owned through a plain pointer; a copy would free it a second time.
    LibxmlTree(const LibxmlTree&) = delete;
    LibxmlTree& operator=(const LibxmlTree&) = delete;

    // As libxml2 writes the tree, one element per line, whitespace-only text left out.
    std::string text(const char* label) {
        // This changes the tree for good. It has to come first because libxml2 does not indent the
        // content of an element that has text among its children, blank text included.
        dropBlankText(xmlDocGetRootElement(doc));
        std::string out;
        // The buffer has no encoder, so the label only appears in the declaration and the text
        // itself stays UTF-8. The call also closes and frees the buffer.
        xmlSaveFormatFileTo(xmlOutputBufferCreateIO(appendTo, closeNothing, &out, nullptr), doc, label, 1);
        return out;
    }

    std::string rootAttribute(const char* name) const {
        // xmlGetProp hands out a copy that must be freed. It is null for an absent attribute,
        // which becomes an empty string here.
        xmlChar* value = xmlGetProp(xmlDocGetRootElement(doc), reinterpret_cast<const xmlChar*>(name));
        std::string out = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return out;
    }

    xmlDoc* doc;
};

class DocumentTest : public testing::Test {
protected:
    // Each call overwrites the same file.bsx; a test that needs two files side by side must name
    // the second one itself.
    Document open(const std::string& content) {
        const auto file = m_dir / "file.bsx";
        writeFile(file, content);
        return Document::open(file);
    }
    TempDir m_dir;
};

TEST_F(DocumentTest, OpensGeneratedFile) {
    gen::GeneratorOptions options;
    options.specialties = 3;
    options.rows = 5;
    const Document doc = open(gen::inquiryFileText(options));
    EXPECT_TRUE(doc.hasDeclaration());
    EXPECT_EQ(doc.version(), "1.0");
    EXPECT_EQ(doc.encoding(), "UTF-8");
    const Node heading = doc.documentElement();
    EXPECT_EQ(heading.name(), "Heading");
    EXPECT_EQ(heading.type(), NodeType::Element);
    EXPECT_EQ(childNames(heading), (std::vector<std::string>{"工程量清单总价汇总表", "分部分项工程项目清单计价合计表",
                                                             "措施项目清单计价合计表", "专业工程", "专业工程",
                                                             "专业工程", "计价工料机价格表"}));
    // Three tables of totals and three specialties come first, at 0 to 2 and 3 to 5, so the price
    // table is at 6 and the second specialty at 4.
    const Node price = heading.child(6);
    EXPECT_EQ(price.attribute("表名称"), "TBPrice_");
    const Node data = price.child(1);
    ASSERT_EQ(data.childCount(), 5u);
    // Escaped characters come back decoded.
    EXPECT_EQ(data.child(4).attribute("c5"), "钢筋 HRB400 φ<10");
    // Rows are numbered from 1 in c1, while child positions start at 0.
    EXPECT_EQ(data.child(4).attribute("c1"), "5");
    const Node second = heading.child(4);
    EXPECT_EQ(second.attribute("专业工程编号"), "02");
    EXPECT_EQ(second.child(0).attribute("表名称"), "TBItm02");
}

TEST_F(DocumentTest, IndentedAndSingleLineFilesGiveTheSameTree) {
    gen::GeneratorOptions options;
    options.rows = 4;
    const Document indented = open(gen::inquiryFileText(options));
    options.indent = false;
    const auto single = m_dir / "single.bsx";
    writeFile(single, gen::inquiryFileText(options));
    const Document oneLine = Document::open(single);
    const std::vector<std::string> attributes{"表名称", "c1", "c8", "number"};
    EXPECT_EQ(everything(indented.documentElement(), attributes), everything(oneLine.documentElement(), attributes));
    // Three tables of totals, the default two specialties and the price table. Blank text counted
    // as children would make the indented file differ.
    EXPECT_EQ(oneLine.documentElement().childCount(), 6u);
}

struct ChildrenCase {
    const char* name;
    const char* body; // the document element, written out
    std::vector<std::string> children;
};

class ChildrenTest : public DocumentTest, public testing::WithParamInterface<ChildrenCase> {};

TEST_P(ChildrenTest, KeepsAllButBlankText) {
    const ChildrenCase& c = GetParam();
    const Document doc = open(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + c.body);
    const Node root = doc.documentElement();
    EXPECT_EQ(childNames(root), c.children);
    // childCount and hasChildNodes are checked apart from the list of children, so that the three
    // ways of asking cannot disagree.
    EXPECT_EQ(root.childCount(), c.children.size());
    EXPECT_EQ(root.hasChildNodes(), !c.children.empty());
}

// Text is judged blank after its character references are decoded. In the last case b&#32; is kept
// as text, the run around the second &#32; is only spaces and goes, and the run with &#65; holds
// an A and stays. An entity reference is one child under the entity's name, even if the entity
// contains elements. Neighbouring CDATA sections join into one, but text between them keeps them
// apart.
const ChildrenCase kChildrenCases[] = {
    {"Indented", "<Heading>\n  <a/>\n  <b/>\n</Heading>", {"a", "b"}},
    {"OnlyWhitespace", "<Heading>\n    \n</Heading>", {}},
    {"TabsAndCarriageReturns", "<Heading>\t\r\n<a/>\t</Heading>", {"a"}},
    {"Empty", "<Heading></Heading>", {}},
    {"CommentKept", "<Heading>\n  <!-- 说明 -->\n  <a/>\n</Heading>", {"#comment", "a"}},
    {"ProcessingInstructionKept", "<Heading><?target data?><a/></Heading>", {"target", "a"}},
    {"BlankCDataKept", "<Heading>\n <![CDATA[ ]]>\n</Heading>", {"#cdata-section"}},
    {"TextKept", "<Heading>\n  说明文字\n  <a/>\n</Heading>", {"#text", "a"}},
    {"BlankAfterTextDropped", "<Heading>x<a/>\n  <b/>\n</Heading>", {"#text", "a", "b"}},
    {"TextWithReferenceKept", "<Heading>  &amp;  <a/></Heading>", {"#text", "a"}},
    {"EntityWithMarkupIsOneChild",
     "<!DOCTYPE Heading [<!ENTITY e \"<a x='1'/> <b/>\">]>\n<Heading>\n  &e;\n  <c/>\n</Heading>",
     {"e", "c"}},
    {"PrefixedNamesQualified", "<Heading xmlns:x=\"urn:x\" xmlns=\"urn:d\"><x:row/><row/></Heading>", {"x:row", "row"}},
    {"AdjacentCDataJoin",
     "<Heading><![CDATA[a]]><![CDATA[b]]>x<![CDATA[c]]></Heading>",
     {"#cdata-section", "#text", "#cdata-section"}},
    {"TextAroundEntityReference",
     "<!DOCTYPE Heading [<!ENTITY e \"x\">]>\n<Heading>a&e;b&#32;<a/>  &#32;  <b/>  &#65;  </Heading>",
     {"#text", "e", "#text", "a", "b", "#text"}},
};

INSTANTIATE_TEST_SUITE_P(Bodies, ChildrenTest, testing::ValuesIn(kChildrenCases),
                         [](const testing::TestParamInfo<ChildrenCase>& info) { return info.param.name; });

TEST_F(DocumentTest, ReadsAttributesByExactName) {
    const Document doc =
        open("<Heading xmlns:x=\"urn:x\" 名称=\"a&lt;b&amp;c&quot;d&apos;\" 空=\"\" x:c1=\"p\"><t/></Heading>");
    const Node root = doc.documentElement();
    EXPECT_EQ(root.attribute("名称"), "a<b&c\"d'");
    EXPECT_TRUE(root.hasAttribute("空"));
    EXPECT_EQ(root.attribute("空"), "");
    // One name is the beginning of the real one and the next goes beyond it, so a comparison over
    // the shared length only would be caught.
    EXPECT_FALSE(root.hasAttribute("名"));
    EXPECT_FALSE(root.hasAttribute("名称x"));
    EXPECT_EQ(root.attribute("缺少"), std::nullopt);
    // Prefixed attributes answer only to the full name as written, not to the local part.
    EXPECT_FALSE(root.hasAttribute("c1"));
    EXPECT_EQ(root.attribute("x:c1"), "p");
    EXPECT_FALSE(root.hasAttribute("X:c1"));
    EXPECT_FALSE(root.child(0).hasAttribute("名称"));
}

TEST_F(DocumentTest, ReadsSeveralAttributesInOneWalk) {
    const Document doc = open("<data xmlns:x=\"urn:x\"><row c3=\"三\" c1=\"一\" x:c2=\"p\" c4=\"\"/><!-- c --></data>");
    const Node row = doc.documentElement().child(0);
    const std::vector<std::string_view> names{"c1", "c2", "c3", "c4"};
    // Filled beforehand to show that the slot of an absent attribute is reset and not left as it
    // was.
    std::vector<std::optional<std::string_view>> values(names.size(), "stale");
    // Results follow the order of `names`, not that of the file, where c3 comes first. The slot
    // for c2 stays empty because x:c2 is a different name.
    row.attributes(names, values);
    EXPECT_EQ(values, (std::vector<std::optional<std::string_view>>{"一", std::nullopt, "三", ""}));
    EXPECT_FALSE(row.hasAttributes(names));
    EXPECT_TRUE(row.hasAttributes(std::vector<std::string_view>{"c4", "c1", "c3"}));
    // With no names asked for, nothing can be missing.
    EXPECT_TRUE(row.hasAttributes({}));
    const Node comment = doc.documentElement().child(1);
    EXPECT_FALSE(comment.hasAttributes(names));
    // A comment has no attributes, yet the slots must still be cleared: values[0] held 一 from the
    // row before.
    comment.attributes(names, values);
    EXPECT_EQ(values[0], std::nullopt);
}

TEST_F(DocumentTest, ChildPastTheEndRaisesReadableError) {
    const Document doc = open("<Heading><专业工程><a/></专业工程></Heading>");
    const Node specialty = doc.documentElement().child(0);
    EXPECT_EQ(specialty.child(0).name(), "a");
    // Caught by hand because the message is compared too. It gives the count and the position
    // asked for, so position 1 is already past the end of a single child.
    try {
        specialty.child(1);
        FAIL() << "no exception";
    } catch (const ChildIndexError& e) {
        EXPECT_STREQ(e.what(), "节点“专业工程”共有1个子节点，不存在序号为1的子节点（序号从0起）");
    }
    EXPECT_THROW(specialty.child(0).child(0), ChildIndexError);
}

TEST_F(DocumentTest, ReadsGb2312LabelledFileWrittenInGbk) {
    gen::GeneratorOptions options;
    options.encoding = "GB2312";
    std::string text = gen::inquiryFileText(options);
    // 堃 exists in GBK only; a strict GB2312 decoder would fail on it.
    const std::string client = "岚川市滨江新区堃园街道办事处";
    // Done while the text is still UTF-8; after the conversion the search text would no longer
    // match its bytes.
    replaceAll(text, gen::GeneratedValues::kClient, client);
    const Document doc = open(platform::utf8ToGbk(text));
    EXPECT_EQ(doc.encoding(), "GB2312");
    const Node total = doc.documentElement().child(0);
    EXPECT_EQ(total.name(), "工程量清单总价汇总表");
    EXPECT_EQ(total.attribute("建设单位"), client);
    EXPECT_EQ(total.attribute("工程项目名称"), gen::GeneratedValues::kProjectName);
    // Decoding succeeds, but the label alone is a problem. That it is the only one shows the
    // structure was read correctly.
    EXPECT_EQ(validateStructure(doc), std::vector<std::string>{"1.询标文件中：编码非“UTF-8”，请检查！"});
}

TEST_F(DocumentTest, ReadsUtf16WithByteOrderMark) {
    gen::GeneratorOptions options;
    options.encoding = "UTF-16";
    // FF FE is the mark for little-endian order, matching the bytes utf16le writes.
    const Document doc = open("\xFF\xFE" + utf16le(gen::inquiryFileText(options)));
    EXPECT_EQ(doc.version(), "1.0");
    EXPECT_EQ(doc.encoding(), "UTF-16");
    EXPECT_EQ(doc.documentElement().child(0).attribute("工程项目名称"), gen::GeneratedValues::kProjectName);
    EXPECT_EQ(validateStructure(doc), std::vector<std::string>{"1.询标文件中：编码非“UTF-8”，请检查！"});
}

TEST_F(DocumentTest, FileWithoutDeclarationHasEmptyLabels) {
    const Document doc = open("<Heading/>");
    EXPECT_FALSE(doc.hasDeclaration());
    EXPECT_EQ(doc.version(), "");
    EXPECT_EQ(doc.encoding(), "");
}

// Line and column count from 1. The reason is compared by a part only, so its wording may vary
// around it.
struct MalformedCase {
    const char* name;
    std::string content;
    int line;
    int column;
    const char* reasonPart;
};

class MalformedTest : public DocumentTest, public testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedTest, FailsWithPosition) {
    const MalformedCase& c = GetParam();
    try {
        open(c.content);
        FAIL() << "no exception";
    } catch (const ParseError& e) {
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.column(), c.column);
        EXPECT_NE(e.reason().find(c.reasonPart), std::string::npos) << e.reason();
        const std::string where = "第" + std::to_string(c.line) + "行第" + std::to_string(c.column) + "列：";
        EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
    }
}

// The column is where parsing stopped. In <Heading a=1/> the unquoted 1 is the 12th character; in
// BadUtf8 twelve characters precede the byte D6, which needs a continuation byte that D0 is not;
// for the unknown encoding, 44 is the question mark right after the closing quote of the label.
// Empty input is reported at the very start.
const MalformedCase kMalformedCases[] = {
    {"TagMismatch", "<?xml version=\"1.0\"?>\n<Heading>\n  <a></b>\n</Heading>", 3, 10, "不匹配"},
    {"UnquotedAttribute", "<Heading a=1/>", 1, 12, "引号"},
    {"Empty", "", 1, 1, "空"},
    {"SecondRoot", "<Heading/>\n<Heading/>", 2, 1, "多余的内容"},
    {"BadUtf8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Heading a=\"\xD6\xD0\"/>", 2, 13, "UTF-8"},
    {"UnknownEncoding", "<?xml version=\"1.0\" encoding=\"NO-SUCH-CODE\"?><Heading/>", 1, 44, "编码"},
};

INSTANTIATE_TEST_SUITE_P(Files, MalformedTest, testing::ValuesIn(kMalformedCases),
                         [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST_F(DocumentTest, RefusesEntityExpansionBomb) {
    std::string dtd = "<!DOCTYPE Heading [\n<!ENTITY lol0 \"lol\">\n";
    // Each level refers ten times to the one below, so lol9 stands for 10^9 copies of a
    // three-letter text, about 3 GB, from a few hundred bytes of input.
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += "&lol" + std::to_string(i - 1) + ";";
        dtd += "\">\n";
    }
    dtd += "]>\n";
    // Attribute values and element content are tried separately, since an entity reference in
    // content otherwise remains a single unexpanded child.
    for (const char* body : {"<Heading a=\"&lol9;\"/>", "<Heading>&lol9;</Heading>"}) {
        SCOPED_TRACE(body);
        try {
            open("<?xml version=\"1.0\"?>\n" + dtd + body);
            FAIL() << "no exception";
        } catch (const ParseError& e) {
            EXPECT_NE(std::string(e.what()).find("实体引用展开过多"), std::string::npos) << e.what();
        }
    }
}

TEST_F(DocumentTest, RefusesExcessiveNesting) {
    std::string deep;
    // The tags are balanced, so the depth alone is the reason for the refusal.
    for (int i = 0; i < 1000; ++i)
        deep += "<a>";
    for (int i = 0; i < 1000; ++i)
        deep += "</a>";
    EXPECT_THROW(open(deep), ParseError);
}

TEST_F(DocumentTest, LoadsNoExternalEntityOrDtd) {
    const auto secret = m_dir / "secret.txt";
    writeFile(secret, "TOPSECRET");
    const auto dtd = m_dir / "secret.dtd";
    // Reading this DTD would show at once: it gives Heading a default attribute `leak`, and it
    // defines an entity with the same marker text.
    writeFile(dtd, "<!ATTLIST Heading leak CDATA \"TOPSECRET\">\n<!ENTITY inner \"TOPSECRET\">");
    const std::string secretUri = "file://" + secret.string();
    const std::string dtdUri = "file://" + dtd.string();
    // Three ways to name an outside file: a general entity used in content, the external subset of
    // the DOCTYPE, and a parameter entity that pulls declarations into the internal subset.
    const std::vector<std::string> bodies = {
        "<!DOCTYPE Heading [<!ENTITY x SYSTEM \"" + secretUri + "\">]>\n<Heading a=\"1\">&x;</Heading>",
        "<!DOCTYPE Heading SYSTEM \"" + dtdUri + "\">\n<Heading a=\"1\"/>",
        "<!DOCTYPE Heading [<!ENTITY % p SYSTEM \"" + dtdUri + "\"> %p;]>\n<Heading a=\"1\"/>",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        try {
            const Document doc = open("<?xml version=\"1.0\"?>\n" + body);
            const std::string all = everything(doc.documentElement(), {"a", "leak"});
            EXPECT_EQ(all.find("TOPSECRET"), std::string::npos) << all;
            EXPECT_FALSE(doc.documentElement().hasAttribute("leak"));
        } catch (const ParseError& e) {
            // Refusing the file is as good as ignoring the reference, as long as nothing was read.
            EXPECT_EQ(std::string(e.what()).find("TOPSECRET"), std::string::npos) << e.what();
        }
    }
}

TEST_F(DocumentTest, ExpandsInternalEntitiesInAttributeValues) {
    const Document doc = open("<?xml version=\"1.0\"?>\n<!DOCTYPE Heading [<!ENTITY city \"岚川\">]>\n"
                              "<Heading 建设单位=\"&city;市&amp;教育局\"/>");
    EXPECT_EQ(doc.documentElement().attribute("建设单位"), "岚川市&教育局");
}

// Values as libxml2's tree gives them with its entities substituted.
TEST_F(DocumentTest, AttributeValuesExpandReferencesAsLibxml2Does) {
    // Character references in an entity's value are resolved when it is declared, so &#38;#38; is
    // stored as &#38; and becomes a plain & only on use. &outer;! therefore gives 外内层A&!.
    const std::string dtd = "<!DOCTYPE Heading [<!ENTITY inner \"内层&#x41;\"><!ENTITY outer \"外&inner;&#38;#38;\">"
                            "<!ENTITY empty \"\">]>\n";
    // A tab typed into a value is normalised to a space, whereas &#9; and &#10; stay a real tab
    // and line break; runs of spaces are kept.
    const std::vector<std::string> values = {
        "&#x4E2D;&#25991;",  "x&#38;y",        "&amp;lt;",          "a&lt;b&gt;c&quot;d&apos;e",
        "制表&#9;换行&#10;", "&#x1F600;",      "&inner;",           "&outer;!",
        "前&empty;后",       "&inner;&inner;", "  空格  与\t制表 ", "",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        const std::string content = "<?xml version=\"1.0\"?>\n" + dtd + "<Heading a=\"" + value + "\" b=\"后\"/>";
        // XML_PARSE_NOENT makes libxml2 substitute the entities, so both sides give fully expanded
        // values.
        LibxmlTree reference(content, XML_PARSE_NONET | XML_PARSE_NOENT);
        const Document doc = open(content);
        EXPECT_EQ(doc.documentElement().attribute("a"), reference.rootAttribute("a"));
        // A second attribute behind the first shows that reading `a` ended at the right place,
        // even where it expands to a different length.
        EXPECT_EQ(doc.documentElement().attribute("b"), "后");
    }
}

TEST_F(DocumentTest, KeepsAValueJustUnderLibxml2sLimit) {
    std::string big(9'999'000, 'x');
    // 价 takes three bytes in UTF-8 and replaces three x, so the length stays 9,999,000, just below
    // libxml2's limit of ten million, with a multi-byte character in the middle.
    big.replace(4'000'000, 3, "价");
    const Document doc = open("<Heading><row c1=\"前\" c2=\"" + big + "\" c3=\"后\"/><row c1=\"下\"/></Heading>");
    const Node row = doc.documentElement().child(0);
    EXPECT_EQ(row.attribute("c2"), big);
    // The neighbours and the next row show that the long value did not shift what is stored around
    // it.
    EXPECT_EQ(row.attribute("c1"), "前");
    EXPECT_EQ(row.attribute("c3"), "后");
    EXPECT_EQ(doc.documentElement().child(1).attribute("c1"), "下");
}

TEST_F(DocumentTest, FindsChildrenByPositionInLargeTables) {
    std::string rows;
    for (int i = 0; i < 50'000; ++i)
        rows +=
            "<row c1=\"" + std::to_string(i) + "\"/>" + (i % 1000 == 0 ? "<!-- 第" + std::to_string(i) + "行 -->" : "");
    const Document doc = open("<Heading><data>\n" + rows + "\n</data></Heading>");
    const Node data = doc.documentElement().child(0);
    // 50,000 rows and a comment after each thousandth one, counted from row 0, make 50 more
    // children. The line breaks around the rows are dropped.
    ASSERT_EQ(data.childCount(), 50'050u);
    EXPECT_EQ(data.child(0).attribute("c1"), "0");
    EXPECT_EQ(data.child(1).name(), "#comment");
    EXPECT_EQ(data.child(2).attribute("c1"), "1");
    EXPECT_EQ(data.child(50'049).attribute("c1"), "49999");
    // Rows 0 to 1000 are 1001 children and the comment after row 0 is one more, so they fill
    // positions 0 to 1001.
    EXPECT_EQ(data.children()[1002].name(), "#comment"); // after row 1000
}

TEST_F(DocumentTest, MissingOrUnreadableFileIsFileError) {
    EXPECT_THROW(Document::open(m_dir / "none.bsx"), FileError);
    // A folder exists and can be looked up but has no bytes to read, so it must fail the same way
    // as a missing file.
    std::filesystem::create_directory(m_dir / "folder.bsx");
    EXPECT_THROW(Document::open(m_dir / "folder.bsx"), FileError);
}

TEST_F(DocumentTest, ParsesFilesBeyondLibxmlDefaultLookupLimit) {
    // Over 10 MB, libxml2's "huge" threshold; the real limit is far higher and needs a benchmark.
    gen::GeneratorOptions options = gen::optionsForSize(24u << 20, gen::GeneratorOptions{});
    const auto file = m_dir / "large.bsx";
    gen::writeInquiryFile(file, options);
    // Stops the test if the generator falls short of the size it was asked for, as a small file
    // would prove nothing.
    ASSERT_GT(std::filesystem::file_size(file), 20u << 20);
    const Document doc = Document::open(file);
    // Child 3 is the first specialty, its child 0 the first table, and child 1 of that holds the
    // rows.
    EXPECT_EQ(doc.documentElement().child(3).child(0).child(1).childCount(), options.rows);
    EXPECT_TRUE(validateStructure(doc).empty());
}

TEST_F(DocumentTest, MovedDocumentKeepsItsNodes) {
    Document doc = open("<Heading><a/></Heading>");
    // Taken before the move and used after it: a node must not depend on the address of the
    // Document it came from, only on storage that moves along.
    const Node a = doc.documentElement().child(0);
    Document moved = std::move(doc);
    EXPECT_EQ(a.name(), "a");
    EXPECT_EQ(moved.documentElement().child(0), a);
}

struct SerializeCase {
    const char* name;
    std::string declaration;
    const char* firstLine;
};

class SerializeTest : public DocumentTest, public testing::WithParamInterface<SerializeCase> {};

TEST_P(SerializeTest, FirstLineIsDeclarationLine) {
    const Document doc = open(GetParam().declaration + "\n<Heading 名称=\"岚川\">\n  <a/>\n</Heading>\n");
    const std::string text = doc.serialize();
    EXPECT_EQ(doc.declarationLine(), GetParam().firstLine);
    EXPECT_EQ(text.substr(0, text.find('\n')), GetParam().firstLine);
}

// A label keeps the spelling of the file, utf-8 included, and standalone is carried over. Without
// an encoding the line written names UTF-8.
const SerializeCase kSerializeCases[] = {
    {"Standard", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
    {"LowerCase", "<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<?xml version=\"1.0\" encoding=\"utf-8\"?>"},
    {"NoEncoding", "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
    {"Standalone", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"},
};

INSTANTIATE_TEST_SUITE_P(Declarations, SerializeTest, testing::ValuesIn(kSerializeCases),
                         [](const testing::TestParamInfo<SerializeCase>& info) { return info.param.name; });

struct TextCase {
    const char* name;
    std::string content;
};

class TextTest : public DocumentTest, public testing::WithParamInterface<TextCase> {};

// The text page's text is written from the compact tree; libxml2 writing its own tree is the reference.
TEST_P(TextTest, IsWhatLibxml2WritesForItsTree) {
    const TextCase& c = GetParam();
    const Document doc = open(c.content);
    // Not const, because text() removes blank nodes. The second call works on the tree already
    // cleaned, which gives the same layout.
    LibxmlTree reference(c.content);
    EXPECT_EQ(doc.serialize("UTF-8"), reference.text("UTF-8"));
    std::string pieces;
    // Unlike serialize("gb2312"), which converts to GBK, writeText only puts the label into the
    // declaration and hands out UTF-8, as the reference does.
    doc.writeText([&](std::string_view piece) { pieces += piece; }, "gb2312");
    EXPECT_EQ(pieces, reference.text("gb2312"));
}

std::string nested(int depth) {
    std::string open;
    std::string close;
    for (int i = 0; i < depth; ++i) {
        open += "<a n=\"" + std::to_string(i) + "\">\n";
        // End tags are put in front, so the innermost element closes first. The line breaks are
        // blank text and disappear on reading.
        close = "</a>\n" + close;
    }
    return "<Heading>" + open + "<leaf/>" + close + "</Heading>";
}

// libxml2 stops widening the indent at a fixed depth, and 35 levels go past it. The mixed-content
// case covers elements that must stay on one line because they contain text.
const TextCase kTextCases[] = {
    {"Indented", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Heading 名称=\"岚川\">\n  <a>\n    <b c=\"1\"/>\n  "
                 "</a>\n</Heading>\n"},
    {"SingleLine", "<Heading><a><b/><c/></a><d/></Heading>"},
    {"MixedContent", "<Heading>前<a>x<b/></a>后<c><d/></c></Heading>"},
    {"CommentsAndInstructions", "<?xml version=\"1.0\"?>\n<!-- 头 -->\n<?pi 数据?>\n<Heading>\n  <!-- c -->\n  "
                                "<?empty?>\n  <a/>\n</Heading>\n<!-- 尾 -->"},
    {"Namespaces", "<Heading xmlns=\"urn:d\" xmlns:x=\"urn:x\"><x:a x:b=\"1\" c=\"2\"/></Heading>"},
    {"Escapes", "<Heading a=\"&lt;&gt;&amp;&quot;'&#10;&#9;&#13;\"><t>a&lt;b&gt;c&amp;d&#13;e</t></Heading>"},
    {"CData", "<Heading><![CDATA[<x> & ]]><a/><b><![CDATA[]]></b></Heading>"},
    {"Dtd", "<?xml version=\"1.0\"?>\n<!DOCTYPE Heading [\n<!ENTITY e \"实体\">\n<!-- 说明 -->\n]>\n"
            "<Heading a=\"1\">&e;<b/></Heading>"},
    {"DeeperThanTheIndentLimit", nested(35)},
    {"Standalone", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Heading/>"},
    {"Generated", gen::inquiryFileText(gen::GeneratorOptions{})},
};

INSTANTIATE_TEST_SUITE_P(Files, TextTest, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST_F(DocumentTest, WritesLargeTextInPiecesThatJoinUp) {
    gen::GeneratorOptions options = gen::optionsForSize(3u << 20, gen::GeneratorOptions{});
    const Document doc = open(gen::inquiryFileText(options));
    std::string joined;
    std::size_t pieces = 0;
    std::size_t largest = 0;
    doc.writeText([&](std::string_view piece) {
        joined += piece;
        ++pieces;
        largest = std::max(largest, piece.size());
    });
    // Both limits are needed: one huge piece would break the second, and a text too small to be
    // split would break the first.
    EXPECT_GT(pieces, 5u);
    EXPECT_LT(largest, 1u << 20);
    // Joined without separators, so a piece lost, repeated or cut wrongly at a boundary would
    // show.
    EXPECT_EQ(joined, doc.serialize());
}

TEST_F(DocumentTest, SerializesInGbkUnderGb2312Label) {
    const Document doc = open("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Heading 名称=\"堃园\"><a/></Heading>");
    const std::string text = doc.serialize("gb2312");
    // The label says gb2312 but the bytes are GBK, as 堃 has no code in GB2312 itself. The reading
    // side treats the label the same way, so such a text can be opened again.
    EXPECT_EQ(text, platform::utf8ToGbk(
                        "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<Heading 名称=\"堃园\">\n  <a/>\n</Heading>\n"));
    EXPECT_THROW(doc.serialize("NO-SUCH-CODE"), std::runtime_error);
}

} // namespace
} // namespace qhkj::bsx
