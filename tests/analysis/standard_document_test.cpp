/*
 * Checks the standard document from two sides: how it is handed out and removed again, and whether
 * its content agrees with the catalogue in code. The first part runs on a test machine where a
 * script stands in for the file browser and logs what it was asked to select. The second part
 * unpacks the payload, parses its parts with libxml2 and reduces the Word tables to captions and
 * cell texts. These are compared with the catalogue's declarations, so a change to the catalogue
 * needs a matching change in the document.
 */
#include "analysis/standard_document.h"

#include "bsx/catalogue.h"
#include "support/test_services.h"
#include "zip_package.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qhkj;

namespace {

// ---------------------------------------------------------------------------------------------
// Handing out the document

// A machine whose PATH starts a recording stand-in for the file browser.
struct StandardDocumentTest : ::testing::Test {
    // Must stay the first member, because the paths and the document below are initialised from
    // it.
    test::AppMachine m;
    fs::path bin = m.bin();
    fs::path log = m.dir / "explorer.log";
    analysis::StandardDocument document{m.services()};

    void SetUp() override {
        fs::create_directories(bin);
        // The script appends its first argument as one line, so the log holds one line per start
        // of the browser.
        test::writeScript(bin / "Explorer.exe", "echo \"$1\" >> '" + log.string() + "'\n");
    }
};

TEST_F(StandardDocumentTest, LinkWritesTheDocumentAndSelectsItEachTime) {
    const fs::path file = m.settings.programDir / "岚川市施工商务标电子询标文件数据格式标准.docx";
    EXPECT_EQ(document.path(), file);
    const std::string payload = test::payloadBytes("BZ", "docx");
    // Keeps the comparisons below from passing on an empty or nearly empty payload.
    ASSERT_GT(payload.size(), 1000u);
    // The payload table sends BZ to the same file.
    const auto* entry = core::findPayloadEntry("BZ", "docx");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(core::payloadTarget(*entry, *m.platform), file);

    // An older, longer file is replaced whole.
    test::writeFile(file, payload + "left over from an earlier copy");
    document.handOut();
    EXPECT_EQ(test::readFile(file), payload);
    document.handOut();
    const std::string select = "/n,/select," + file.string();
    // The script runs as a process of its own, so the log is waited for and not read at once. Two
    // equal lines show that the second call opened the browser again although the file was already
    // there.
    EXPECT_EQ(test::waitForLines(log, 2), (std::vector<std::string>{select, select}));

    document.discard();
    EXPECT_FALSE(fs::exists(file));
    document.discard(); // nothing there: nothing happens
    // Only the file is removed, the program folder remains.
    EXPECT_TRUE(fs::exists(m.settings.programDir));
}

TEST_F(StandardDocumentTest, AFailedWriteStillOpensTheBrowserAndWhatCannotBeDeletedStays) {
    // A folder where the document should go: writing fails, and so does deleting.
    const fs::path file = document.path();
    // A directory cannot be opened for writing as a file, and one that is not empty cannot be
    // removed by a plain delete. This makes both operations fail without touching permissions.
    fs::create_directories(file / "inside");
    // The failed write must not throw, since the browser is still expected to start with the same
    // argument.
    document.handOut();
    EXPECT_EQ(test::waitForLines(log, 1), std::vector<std::string>{"/n,/select," + file.string()});
    document.discard();
    EXPECT_TRUE(fs::is_directory(file / "inside"));
}

// ---------------------------------------------------------------------------------------------
// The document itself

struct ZipPart {
    std::string name;
    std::string data;
};

// The parts in archive order, read through libzip with each CRC-32 checked.
std::vector<ZipPart> readZip(const std::string& zip) {
    std::vector<ZipPart> parts;
    // An error while reading is recorded as a test failure and not passed on. The list is then
    // empty, so callers must check it before indexing.
    try {
        for (tools::ZipEntry& entry : tools::readZip(zip))
            parts.push_back({std::move(entry.name), std::move(entry.data)});
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    return parts;
}

using XmlDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// The options forbid network access and keep libxml2 from printing its own messages. Text that is
// not well-formed gives a null document and a recorded failure, but the test goes on, so the
// caller has to check the pointer before using it.
XmlDoc parseXml(const std::string& text, const std::string& name) {
    XmlDoc doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), name.c_str(), nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
               &xmlFreeDoc);
    EXPECT_NE(doc, nullptr) << name << " is no well-formed XML";
    return doc;
}

// libxml2 keeps the namespace prefix apart from the name, so "p" matches w:p. The namespace itself
// is not compared.
bool named(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

std::string attribute(const xmlNode* n, const char* name) {
    // xmlGetProp returns a copy that the caller must free, or null if the attribute is absent.
    // Null becomes an empty string, so callers cannot tell absent from empty.
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

// The text of all w:t below a node.
std::string text(const xmlNode* n) {
    // Descends through every other element, so words that Word has split over several runs are
    // joined again: runs with "表" and "名" give "表名". Tabs and line breaks are elements without
    // text and add nothing.
    std::string s;
    for (const xmlNode* c = n->children; c; c = c->next) {
        if (named(c, "t")) {
            xmlChar* content = xmlNodeGetContent(c);
            s += reinterpret_cast<const char*>(content);
            xmlFree(content);
        } else {
            s += text(c);
        }
    }
    return s;
}

using Rows = std::vector<std::vector<std::string>>;

struct WordTable {
    std::string caption; // the paragraph before the table
    Rows rows;           // without the heading row
};

// Looks only at direct children of the body, so a table nested in a cell is not listed on its own;
// its text becomes part of that cell. A document without a body gives an empty list.
std::vector<WordTable> wordTables(const xmlDoc* doc) {
    std::vector<WordTable> tables;
    const xmlNode* body = nullptr;
    for (const xmlNode* n = xmlDocGetRootElement(doc)->children; n; n = n->next)
        if (named(n, "body")) body = n;
    if (!body) return tables;
    std::string last;
    for (const xmlNode* n = body->children; n; n = n->next) {
        // Each paragraph replaces the one before, even if it is empty. A blank paragraph between
        // caption and table would therefore lose the caption.
        if (named(n, "p")) last = text(n);
        if (!named(n, "tbl")) continue;
        WordTable t{last, {}};
        bool heading = true;
        for (const xmlNode* tr = n->children; tr; tr = tr->next) {
            if (!named(tr, "tr")) continue;
            std::vector<std::string> cells;
            for (const xmlNode* tc = tr->children; tc; tc = tc->next)
                if (named(tc, "tc")) cells.push_back(text(tc));
            // The first row of each table is taken as its heading and dropped, so a table with
            // just one row ends up with no rows.
            if (!heading) t.rows.push_back(cells);
            heading = false;
        }
        tables.push_back(t);
    }
    return tables;
}

// The first cell of each row.
std::vector<std::string> firstColumn(const Rows& rows) {
    // A row without cells contributes an empty string, which keeps the result as long as the
    // table.
    std::vector<std::string> cells;
    for (const auto& r : rows)
        cells.push_back(r.empty() ? "" : r[0]);
    return cells;
}

TEST(StandardDocumentFile, ZipWriterKeepsOrderAndRefusesBadNames) {
    test::TempDir dir;
    const fs::path zip = dir / "a.zip";
    const std::string big(100000, 'x');
    // The names are deliberately not in alphabetical order, so a writer that sorted them would
    // fail. The sizes cover one byte, a long run that packs well, and no data at all.
    tools::writeZip(zip, {{"z/last.xml", "1"}, {"a.xml", big}, {"m", ""}});
    const auto parts = readZip(test::readFile(zip));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].name, "z/last.xml");
    EXPECT_EQ(parts[0].data, "1");
    EXPECT_EQ(parts[1].data, big);
    EXPECT_EQ(parts[2].name, "m");
    EXPECT_EQ(parts[2].data, "");
    // The same parts give the same bytes.
    const fs::path again = dir / "b.zip";
    tools::writeZip(again, {{"z/last.xml", "1"}, {"a.xml", big}, {"m", ""}});
    EXPECT_EQ(test::readFile(again), test::readFile(zip));
    // A name used twice and an empty name are both rejected as invalid arguments.
    EXPECT_THROW(tools::writeZip(dir / "c.zip", {{"a", "1"}, {"a", "2"}}), std::invalid_argument);
    EXPECT_THROW(tools::writeZip(dir / "d.zip", {{"", "1"}}), std::invalid_argument);
    // A damaged archive is refused, not read as something else.
    std::string broken = test::readFile(zip);
    // A byte of a.xml's packed data, just after its local header's name.
    const std::size_t data = broken.find("a.xml") + 8;
    ASSERT_LT(data, broken.size());
    // Inverting all bits changes the byte whatever its value was.
    broken[data] = static_cast<char>(~broken[data]);
    EXPECT_THROW(tools::readZip(broken), std::runtime_error);
}

TEST(StandardDocumentFile, IsAWordPackageWithEveryPartItNames) {
    const auto parts = readZip(test::payloadBytes("BZ", "docx"));
    // Stops the test here, because the next check reads the first part.
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts[0].name, "[Content_Types].xml");
    std::map<std::string, std::string> byName;
    for (const auto& p : parts)
        byName[p.name] = p.data;
    for (const char* required :
         {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml", "word/_rels/document.xml.rels"})
        EXPECT_TRUE(byName.count(required)) << required;

    // Each part in the package has to parse as XML, so adding a picture or another binary part to
    // the document would fail here.
    std::map<std::string, XmlDoc> xml;
    for (const auto& [name, data] : byName)
        xml.emplace(name, parseXml(data, name));
    // The failure is already recorded by parseXml. Leaving now keeps the code below from
    // dereferencing a null document.
    for (const auto& [name, doc] : xml)
        if (!doc) return;

    // Every overridden part exists, the main document with Word's content type.
    std::map<std::string, std::string> overrides;
    for (const xmlNode* n = xmlDocGetRootElement(xml.at("[Content_Types].xml").get())->children; n; n = n->next)
        if (named(n, "Override")) overrides[attribute(n, "PartName")] = attribute(n, "ContentType");
    // If the entry is missing, the lookup creates an empty one, and the comparison fails without
    // throwing.
    EXPECT_EQ(overrides["/word/document.xml"],
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    // Part names in the content types start with a slash and archive names do not, so
    // "/word/document.xml" is looked up as "word/document.xml".
    for (const auto& [part, type] : overrides)
        EXPECT_TRUE(byName.count(part.substr(1))) << part << " is named but missing";

    // Every relationship leads to a part of the package.
    struct Rels {
        const char* file;
        const char* base;
    };
    std::map<std::string, std::string> targets; // type's last word -> part
    // Targets are relative to the folder of the part the relationships belong to. "styles.xml" in
    // the second file thus means "word/styles.xml", while the first file counts from the package
    // root. A link to an external address would be reported as missing.
    for (const Rels& r : {Rels{"_rels/.rels", ""}, Rels{"word/_rels/document.xml.rels", "word/"}}) {
        for (const xmlNode* n = xmlDocGetRootElement(xml.at(r.file).get())->children; n; n = n->next) {
            if (!named(n, "Relationship")) continue;
            const std::string part = r.base + attribute(n, "Target");
            const std::string type = attribute(n, "Type");
            // The type is a long URI of which only the last segment is kept, for example "styles".
            // A later relationship of the same type replaces the earlier one in this map, but the
            // existence check still covers both.
            targets[type.substr(type.rfind('/') + 1)] = part;
            EXPECT_TRUE(byName.count(part)) << r.file << " leads to missing " << part;
        }
    }
    EXPECT_EQ(targets["officeDocument"], "word/document.xml");
    EXPECT_EQ(targets["styles"], "word/styles.xml");
}

TEST(StandardDocumentFile, DescribesTheCatalogue) {
    // Stays empty if the package has no such part. Parsing then fails and the assertion below ends
    // the test.
    std::string document;
    for (const auto& p : readZip(test::payloadBytes("BZ", "docx")))
        if (p.name == "word/document.xml") document = p.data;
    const XmlDoc doc = parseXml(document, "word/document.xml");
    ASSERT_NE(doc, nullptr);
    const auto tables = wordTables(doc.get());

    auto toStrings = [](std::span<const std::string_view> names) {
        return std::vector<std::string>(names.begin(), names.end());
    };
    // The whole first column must be equal, in number and order, so an attribute that is added,
    // dropped or moved on one side only is noticed. Which table matches does not matter.
    auto hasFirstColumn = [&](const std::vector<std::string>& expected) {
        for (const auto& t : tables)
            if (firstColumn(t.rows) == expected) return true;
        return false;
    };
    EXPECT_TRUE(hasFirstColumn(toStrings(bsx::headingAttributes()))) << "attributes of Heading";
    EXPECT_TRUE(hasFirstColumn(toStrings(bsx::projectAttributes()))) << "project attributes";
    EXPECT_TRUE(hasFirstColumn(toStrings(bsx::specialtyAttributes()))) << "attributes of 专业工程";

    Rows categories;
    // The rows are compared complete, so the category table must have exactly two columns, the
    // name and the short name.
    for (const auto& c : bsx::specialtyCategories())
        categories.push_back({std::string(c.name), std::string(c.shortName)});
    EXPECT_TRUE(std::any_of(tables.begin(), tables.end(), [&](const WordTable& t) { return t.rows == categories; }))
        << "categories of 专业工程";

    // Each data table: a caption naming its node and 表名称, then one row per column declaration.
    for (const auto& entry : bsx::tableCatalogue()) {
        // The nine fields stand in the order of the document's columns. Changing the order here or
        // there breaks the match.
        Rows declared;
        for (const auto& c : entry.columns)
            declared.push_back({std::string(c.number), std::string(c.name), std::string(c.code),
                                std::string(c.datatype), std::string(c.length), std::string(c.precision),
                                std::string(c.primary), std::string(c.foreignkey), std::string(c.mandatory)});
        bool found = false;
        for (const auto& t : tables) {
            // The caption must contain both names, and the row count must agree, before any cells
            // are compared.
            if (t.caption.find(entry.element) == std::string::npos ||
                t.caption.find(entry.tableName) == std::string::npos || t.rows.size() != declared.size())
                continue;
            Rows shown;
            // Only the first nine cells count, so the document may carry further columns, such as
            // remarks. The minimum keeps the range inside a shorter row, which then simply does
            // not match.
            for (const auto& r : t.rows)
                shown.emplace_back(r.begin(),
                                   r.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(9, r.size())));
            // More than one table may pass the caption check, and a single exact match is enough.
            found = found || shown == declared;
        }
        EXPECT_TRUE(found) << entry.element;
    }
}

} // namespace
