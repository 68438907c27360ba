/*
 * Compares the structure of an open inquiry file with the catalogue's tables and returns the
 * differences as numbered Chinese messages. The check goes from the encoding and the root element
 * down to heading tables and specialties, whose tables all end up in checkBlock for their column
 * declarations and rows. A difference normally adds a line and the check goes on; a branch is left
 * early where its deeper parts could not be judged. A specialty that lacks a child at a position
 * being read raises ValidationError instead, and then no list is returned.
 */
#include "bsx/validation.h"

#include "bsx/catalogue.h"

#include <array>

namespace qhkj::bsx {

namespace {

constexpr std::string_view kExpectedEncoding = "UTF-8";

std::string inQuotes(std::string_view text) {
    std::string out = "“";
    out += text;
    out += "”";
    return out;
}

// Changes only the bytes a to z, whatever the locale: "utf-8" becomes "UTF-8", and bytes of other
// characters stay as they are.
std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// columnMatches pairs these values with kColumnAttributes by index, so a change of order in one
// needs the same change in the other. The result holds views and must not outlive the text they
// refer to.
std::array<std::string_view, 9> declaredValues(const ColumnDecl& d) {
    // Same order as kColumnAttributes.
    return {d.number, d.name, d.code, d.datatype, d.length, d.precision, d.primary, d.foreignkey, d.mandatory};
}

// One run of the check; the lines are numbered as they are found.
class StructureCheck {
public:
    explicit StructureCheck(const Document& document) : m_document(document) {}

    // Each normal exit moves m_lines out, so an object serves for one run only.
    std::vector<std::string> run() {
        checkEncoding();
        const Node root = m_document.documentElement();
        // Under a wrong root nothing else can be judged, so the list ends here, with at most the
        // encoding line before this one.
        if (root.name() != kRootElement) {
            add("不存在" + inQuotes(kRootElement) + "节点");
            return std::move(m_lines);
        }
        for (std::string_view attribute : headingAttributes())
            if (!root.hasAttribute(attribute))
                add(inQuotes(kRootElement) + "节点不存在" + inQuotes(attribute) + "属性");
        // A childless root gets this single line instead of one for each missing table.
        if (!root.hasChildNodes()) {
            add(inQuotes(kRootElement) + "节点不存在子节点");
            return std::move(m_lines);
        }

        const std::span<const TableEntry> tables = headingTables();
        // Indexed by position in headingTables(), which therefore must not return more than four
        // entries.
        std::array<bool, 4> tablePresent{};
        bool specialtyPresent = false;
        // Counts specialty elements only, from 1, so other children standing between them do not
        // shift the number in the messages.
        std::size_t specialty = 1;
        for (const Node child : root.children()) {
            const std::string_view name = child.name();
            bool matched = false;
            // A table element that occurs twice is checked twice; its flag merely stays set.
            for (std::size_t i = 0; i < tables.size() && !matched; ++i) {
                if (name == tables[i].element) {
                    tablePresent[i] = true;
                    checkHeadingTable(child, tables[i]);
                    matched = true;
                }
            }
            if (!matched && name == kSpecialtyElement) {
                specialtyPresent = true;
                checkSpecialty(child, specialty);
                ++specialty;
            }
        }
        // Absence is known only after the whole walk; these lines follow catalogue order, not file
        // order.
        for (std::size_t i = 0; i < tables.size(); ++i)
            if (!tablePresent[i]) add(inQuotes(kRootElement) + "节点不存在" + inQuotes(tables[i].element) + "子节点");
        if (!specialtyPresent) add(inQuotes(kRootElement) + "节点不存在" + inQuotes(kSpecialtyElement) + "子节点");
        return std::move(m_lines);
    }

private:
    void add(const std::string& body) {
        // The number comes from the size before the push: with two lines stored, the new one
        // starts with "3.".
        m_lines.push_back(std::to_string(m_lines.size() + 1) + ".询标文件中：" + body + "，请检查！");
    }

    void checkEncoding() {
        // A file that declares no encoding has an empty label here and is reported too.
        if (upperAscii(m_document.encoding()) != kExpectedEncoding) add("编码非" + inQuotes(kExpectedEncoding));
    }

    // The table name must match in full, unlike in checkSpecialtyTable. A wrong or absent name
    // does not keep the contents from being checked.
    void checkHeadingTable(Node table, const TableEntry& entry) {
        const std::string subject = inQuotes(entry.element);
        if (const auto tableName = table.attribute(kTableNameAttribute)) {
            if (*tableName != entry.tableName)
                add(subject + "节点" + inQuotes(kTableNameAttribute) + "属性值不为" + inQuotes(entry.tableName));
        } else {
            add(subject + "节点不存在" + inQuotes(kTableNameAttribute) + "属性");
        }
        if (entry.kind == TableKind::ProjectTotal)
            for (std::string_view attribute : projectAttributes())
                if (!table.hasAttribute(attribute)) add(subject + "节点不存在" + inQuotes(attribute) + "属性");
        checkBlock(table, entry, subject);
    }

    void checkSpecialty(Node specialty, std::size_t number) {
        const std::string prefix = "第" + std::to_string(number) + "个" + inQuotes(kSpecialtyElement) + "节点";
        for (std::string_view attribute : specialtyAttributes())
            if (!specialty.hasAttribute(attribute)) add(prefix + "不存在" + inQuotes(attribute) + "属性");

        // Position counts here: items must come first and measures second, and later children are
        // not looked at.
        const TableEntry& items = tableEntry(TableKind::Items);
        const TableEntry& measures = tableEntry(TableKind::Measures);
        Node first;
        Node second;
        // The children are read by position without counting them first; a missing one ends the run.
        try {
            // A wrong first child returns before the second is read, so a specialty with one
            // misnamed child yields a line, while one with a single correct child yields the
            // exception.
            first = specialty.child(0);
            if (first.name() != items.element) {
                add(prefix + "的第一个子节点非" + inQuotes(items.element) + "节点");
                return;
            }
            second = specialty.child(1);
            if (second.name() != measures.element) {
                add(prefix + "的第二个子节点非" + inQuotes(measures.element) + "节点");
                return;
            }
        } catch (const ChildIndexError& e) {
            // Nothing in this class catches this, so it leaves run() and the lines gathered so far
            // are lost with the object.
            throw ValidationError(prefix + "的子节点不足两个，无法继续校验：" + e.what());
        }
        checkSpecialtyTable(first, items, prefix);
        checkSpecialtyTable(second, measures, prefix);
    }

    // An absent name attribute ends the check of this table, while a wrong prefix is reported and
    // the contents are still checked. A name shorter than the prefix counts as wrong, since substr
    // just returns what there is.
    void checkSpecialtyTable(Node table, const TableEntry& entry, const std::string& prefix) {
        const std::string subject = prefix + "的" + inQuotes(entry.element);
        const auto tableName = table.attribute(kTableNameAttribute);
        if (!tableName) {
            add(subject + "子节点不存在" + inQuotes(kTableNameAttribute) + "属性");
            return;
        }
        // Only the prefix is fixed; the rest is the specialty's code. Comparing bytes is the same as
        // comparing the first five characters, the prefix being ASCII.
        if (tableName->substr(0, entry.tableName.size()) != entry.tableName)
            add(subject + "子节点中" + inQuotes(kTableNameAttribute) + "属性值不为" +
                inQuotes(std::string(entry.tableName) + "×××"));
        checkBlock(table, entry, subject);
    }

    // Layout, column declarations and rows of one table node; `subject` names it in the messages.
    void checkBlock(Node table, const TableEntry& entry, const std::string& subject) {
        // With exactly two children ensured, the child(0) and child(1) calls below cannot throw
        // ChildIndexError, which callers of this method do not catch.
        if (table.childCount() != 2) {
            add(subject + "节点的子节点数量不符合要求");
            return;
        }
        const Node schema = table.child(0);
        const Node data = table.child(1);
        const std::size_t columnCount = entry.columns.size();

        // Schema differences do not stop the row check, which takes its column count from the
        // catalogue entry and not from the file.
        if (schema.name() != kSchemaElement) {
            add(subject + "节点的首子节点不为" + std::string(kSchemaElement));
        } else if (schema.childCount() != columnCount) {
            add(subject + "节点的" + inQuotes(kSchemaElement) + "子节点中" + std::string(kColumnsElement) + "数量不符");
        } else {
            // c counts from 1 for the messages, hence c - 1 as index. The count test above keeps
            // it in range for both the schema's children and entry.columns.
            for (std::size_t c = 1; c <= columnCount; ++c) {
                const Node column = schema.child(c - 1);
                if (column.name() != kColumnsElement)
                    add(subject + "节点的子节点" + inQuotes(kSchemaElement) + "中第" + std::to_string(c) +
                        "个子节点不为" + std::string(kColumnsElement));
                else if (!columnMatches(column, entry.columns[c - 1]))
                    add(subject + "节点的子节点" + inQuotes(kSchemaElement) + "中第" + std::to_string(c) + "个" +
                        std::string(kColumnsElement) + "节点属性或属性值不符");
            }
        }

        if (data.name() != kDataElement) {
            add(subject + "节点的次子节点不为" + std::string(kDataElement));
            return;
        }
        // Every row needs the same attribute names, so they are built once and hasAttributes tests
        // them in one walk per row. Only presence is tested: values and additional attributes are
        // not examined.
        std::vector<std::string_view> cells;
        for (std::size_t k = 1; k <= columnCount; ++k)
            cells.push_back(rowAttribute(k));
        // Rows are far apart in memory; reading ahead hides most of the wait for them.
        constexpr std::size_t kReadAhead = 4;
        const std::span<const Node> rows = data.children();
        for (std::size_t j = 1; j <= rows.size(); ++j) {
            // The bound keeps the look-ahead inside the span: of 10 rows, j = 1 prefetches index
            // 4, j = 6 index 9, and from j = 7 on nothing is prefetched.
            if (j - 1 + kReadAhead < rows.size()) rows[j - 1 + kReadAhead].prefetch();
            const Node row = rows[j - 1];
            if (row.name() != kRowElement)
                add(subject + "节点的" + std::string(kDataElement) + "子节点中第" + std::to_string(j) + "个子节点不为" +
                    std::string(kRowElement));
            else if (!row.hasAttributes(cells))
                add(subject + "节点的" + std::string(kDataElement) + "子节点中第" + std::to_string(j) + "个" +
                    std::string(kRowElement) + "子节点属性不符");
        }
    }

    // Values must be equal byte for byte, and an absent attribute fails even where an empty value
    // is expected. The first difference decides, so a column gets one message however many of its
    // attributes differ.
    static bool columnMatches(Node column, const ColumnDecl& decl) {
        const auto expected = declaredValues(decl);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto value = column.attribute(kColumnAttributes[i]);
            if (!value || *value != expected[i]) return false;
        }
        return true;
    }

    // Held by reference: the Document must outlive the check.
    const Document& m_document;
    std::vector<std::string> m_lines;
};

} // namespace

std::vector<std::string> validateStructure(const Document& document) {
    return StructureCheck(document).run();
}

} // namespace qhkj::bsx
