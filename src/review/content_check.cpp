/*
 * Checks the values of a parsed document against fixed rules and against each other, and reports
 * each breach under a K number with its place. It first gathers all specialties, then walks the
 * children of the root once, checking attributes and cells while adding up amounts, and at the end
 * compares those sums with the total tables. Findings go into one bucket per child of the root and
 * are sorted there by a key, so the result follows the document even where a finding was made
 * late.
 */
#include "review/content_check.h"

#include "bsx/catalogue.h"
#include "review/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qhkj::review {

namespace {

using bsx::Node;
using bsx::TableEntry;
using bsx::TableKind;

constexpr std::string_view kCodeAttribute = "专业工程编号";
constexpr std::string_view kCategoryAttribute = "专业工程类别名称";
constexpr std::string_view kShortNameAttribute = "专业工程类别简称";
constexpr std::string_view kRowCountAttribute = "分部分项工程项目清单计价表记录数";
constexpr std::string_view kQuantityTotalAttribute = "分部分项工程项目清单计价表工程量合计";
constexpr std::array<std::string_view, 6> kRateAttributes{
    "管理费调整系数", "公式项目管理费率", "规费费率", "规费基价调整系数", "利润率", "材料采管费率",
};
constexpr std::array<std::string_view, 3> kFeeAttributes{"安全文明施工措施费", "规费", "税金"};
constexpr std::array<std::string_view, 2> kFeeValues{"已计取", "未计取"};
constexpr std::array<std::string_view, 2> kInquiryTypes{"招标控制价", "投标报价"};
constexpr std::array<std::string_view, 2> kTaxMethods{"一般计税方法", "简易计税方法"};
// Counted in characters, not bytes: a code of 50 Chinese characters takes 150 bytes in UTF-8 and
// still passes.
constexpr std::size_t kMaxCodeLength = 50;

// Sums that may differ this much and still agree.
const Decimal kQuantityTolerance = *Decimal::parse("0.0005");
// Allowed gap between the 合价 of one item row and its 工程量×单价.
const Decimal kRowTolerance = *Decimal::parse("0.01");
// Allowed gap between the 金额 of a total row and the sum of 合价 in the table it stands for.
const Decimal kTotalTolerance = Decimal::fromInteger(1);

std::string quoted(std::string_view text) {
    std::string out = "“";
    out += text;
    out += "”";
    return out;
}

// Compares byte for byte without trimming, so a value with a trailing space is not among the
// allowed ones.
template <std::size_t N> bool oneOf(std::string_view value, const std::array<std::string_view, N>& allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Puts 或 before the last value and 、 before the others: three values read “A”、“B”或“C”, two read
// “A”或“B”.
template <std::size_t N> std::string choices(const std::array<std::string_view, N>& allowed) {
    std::string out;
    for (std::size_t i = 0; i < N; ++i) {
        if (i != 0) out += i + 1 == N ? "或" : "、";
        out += quoted(allowed[i]);
    }
    return out;
}

// Blank as a reviewer sees it: nothing but spaces, tabs, line breaks, no-break or ideographic spaces.
bool isBlank(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (text.substr(i, 3) == "\xE3\x80\x80") {
            // The ideographic space is three bytes in UTF-8 and the no-break space two. Near the
            // end of the text substr returns fewer bytes, so a cut-off sequence compares unequal
            // instead of reading past the end.
            i += 3;
        } else if (text.substr(i, 2) == "\xC2\xA0") {
            i += 2;
        } else {
            return false;
        }
    }
    // Empty text never enters the loop and so counts as blank too.
    return true;
}

// Characters of UTF-8 text: every byte that does not continue a character.
std::size_t characterCount(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx. “序号” is six bytes, two of which start a
    // character, so the count is 2.
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gives 0 when the text does not start with a digit and also when the number is too large, since
// from_chars then leaves value as it was.
std::size_t declaredCount(std::string_view digits) {
    std::size_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// The first child element called `name`, or a null node.
Node childNamed(Node parent, std::string_view name, std::size_t* index = nullptr) {
    // The index counts all child nodes, not just elements, and is written only when a child is
    // found.
    const std::span<const Node> children = parent.children();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].type() == bsx::NodeType::Element && children[i].name() == name) {
            if (index) *index = i;
            return children[i];
        }
    return {};
}

// The data node of a table that can be read: one with both a schema and a data node.
Node readableData(Node table) {
    // A table that lacks either part is treated as not read: its rows are not walked and its sums
    // are not compared.
    if (!childNamed(table, bsx::kSchemaElement)) return {};
    return childNamed(table, bsx::kDataElement);
}

// "“caption”为“value”，" followed by `rest` and `more`, built in one allocation: a bad file can give a
// finding for nearly every cell.
std::string valueMessage(std::string_view caption, std::string_view value, std::string_view rest,
                         std::string_view more = {}) {
    std::string out;
    // The quotes, the 为 and the comma take 18 bytes in UTF-8, so 20 covers them without a second
    // allocation.
    out.reserve(caption.size() + value.size() + rest.size() + more.size() + 20);
    out += "“";
    out += caption;
    out += "”为“";
    out += value;
    out += "”，";
    out += rest;
    out += more;
    return out;
}

// A small count as text without an allocation of its own.
struct CountText {
    // The 24 characters are enough for a 64-bit count, which has at most 20 digits. view() points
    // into this object, so its text must be used or copied while the object lives.
    explicit CountText(std::size_t n) {
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        length = static_cast<std::size_t>(end - digits);
    }
    std::string_view view() const { return {digits, length}; }
    char digits[24];
    std::size_t length = 0;
};

// An empty distance means that the gap has no text to show; the message then reads 相差过大.
std::string orTooLarge(std::string distance) {
    return distance.empty() ? "过大" : distance;
}

// A column declaration with its length and precision already turned into numbers, so that
// checkCell need not parse them again for each cell. Length is in characters, precision in decimal
// places.
struct Column {
    std::string_view code;
    std::string_view caption;
    bool numeric = false;
    std::size_t length = 0;
    int precision = 0;
};

// Remembers the 序号 of a table and tells where one was seen first. Sequential whole numbers, the
// usual case, go into a plain array; anything else into a map.
class SerialIndex {
public:
    // The row where `serial` was first seen, or 0 when it is new (it is remembered then).
    std::size_t firstRow(std::string_view serial, std::size_t row) {
        // Six digits at most keep the array below two million entries. Serials with a leading zero
        // go to the map, because “01” and “1” would otherwise share slot 1 and look like
        // duplicates.
        if (serial.size() <= 6 && allDigits(serial) && (serial.size() == 1 || serial[0] != '0')) {
            const std::size_t value = declaredCount(serial);
            // Growing to at least double the size avoids a resize for each new serial: with 1, 2,
            // 3, 4 the array has 2, 4, 4 and 8 slots.
            if (value >= m_dense.size()) m_dense.resize(std::max(value + 1, m_dense.size() * 2), 0);
            // Zero marks a free slot, which works because rows are counted from 1.
            if (m_dense[value] != 0) return m_dense[value];
            m_dense[value] = static_cast<std::uint32_t>(row);
            return 0;
        }
        // try_emplace leaves an existing entry alone, so a third row with the same serial is still
        // told the first row.
        const auto [it, added] = m_other.try_emplace(serial, row);
        return added ? 0 : it->second;
    }

private:
    std::vector<std::uint32_t> m_dense;
    std::unordered_map<std::string_view, std::size_t> m_other;
};

// What the walk learns about one specialty. itemsRead and measuresRead tell a table that was read,
// even one without rows, from one that could not be, whose sum must not be compared.
struct Specialty {
    int top = 0;      // position among Heading's children
    int position = 0; // 1-based among the specialties
    std::string_view code;
    bool itemsRead = false;
    bool measuresRead = false;
    DecimalSum itemAmount;    // numeric 合价 of its item table
    DecimalSum measureAmount; // numeric 合价 of its measure table
    // These two are set when a row of the total table names this specialty; checkTotals reports
    // the ones still false.
    bool inItemTotals = false;
    bool inMeasureTotals = false;
};

// Where a finding points, short of its row and field.
struct Place {
    int top = -1; // -1: Heading itself; else the position of the node among Heading's children
    int part = 0; // 0: that node; else 1 + the position of a specialty's table among its children
    // When null, the finding carries neither a specialty number nor a code.
    const Specialty* specialty = nullptr;
    std::string_view table;
};

// The defaulted comparison goes through the members in the order they are declared, so that order
// is the order of the findings. Row 0 means the node itself and sorts before its rows. The
// sequence differs for each finding, so no two keys are equal and the unstable std::sort still
// gives a fixed result.
struct Key {
    int top;
    int part;
    std::size_t row;
    int field;
    std::size_t sequence;
    auto operator<=>(const Key&) const = default;
};

struct Keyed {
    Key key;
    Finding finding;
};

// A row of a total table, kept until every specialty's sums are known.
struct TotalRow {
    TableKind kind;
    int top;
    std::size_t row;
    // Null when the row names no known specialty; there is then no sum to compare its amount with.
    const Specialty* specialty;
    std::string_view amount;
};

// Holds the state of a single check. run() adds to the lists below without clearing them, so an
// object serves for one run.
class ContentCheck {
public:
    // Turns the text of the catalogue's declarations into Column values, stored under the number
    // of the table kind. walkRows later relies on their order, since it addresses cells by
    // position.
    explicit ContentCheck(const bsx::Document& document) : m_document(document) {
        for (const TableEntry& entry : bsx::tableCatalogue()) {
            std::vector<Column>& columns = m_columns[static_cast<std::size_t>(entry.kind)];
            for (const bsx::ColumnDecl& decl : entry.columns)
                columns.push_back({decl.code, decl.name, decl.datatype == "numeric", declaredCount(decl.length),
                                   static_cast<int>(declaredCount(decl.precision))});
        }
    }

    std::vector<Finding> run() {
        const Node root = m_document.documentElement();
        if (!root || root.name() != bsx::kRootElement) return {};
        const std::span<const Node> children = root.children();
        // Bucket 0 takes the findings about the root itself and bucket i + 1 those about child i,
        // which is the place.top + 1 used in add.
        m_found.resize(children.size() + 1);

        // Total-table rows name specialties that come after them: know them all first.
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (children[i].type() != bsx::NodeType::Element || children[i].name() != bsx::kSpecialtyElement) continue;
            Specialty specialty;
            specialty.top = static_cast<int>(i);
            specialty.position = static_cast<int>(m_specialties.size()) + 1;
            specialty.code = children[i].attribute(kCodeAttribute).value_or("");
            m_specialties.push_back(specialty);
        }
        // Pointers to the elements are taken only here, when the vector has stopped growing; taken
        // in the loop above, they would dangle after a reallocation. Blank codes stay out, so two
        // specialties without a code are not duplicates of each other.
        for (const Specialty& specialty : m_specialties)
            if (!isBlank(specialty.code)) m_byCode.try_emplace(specialty.code, &specialty);

        checkHeadingAttributes(root);
        std::size_t specialtyIndex = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const Node child = children[i];
            if (child.type() != bsx::NodeType::Element) continue;
            const std::string_view name = child.name();
            if (name == bsx::kSpecialtyElement) {
                // This loop meets the specialty elements in the same order as the first one, so a
                // running index finds the entry that belongs to each.
                checkSpecialty(child, m_specialties[specialtyIndex++]);
                continue;
            }
            for (const TableEntry& entry : bsx::headingTables())
                if (name == entry.element) checkHeadingTable(child, entry, static_cast<int>(i));
        }
        checkTotals();

        // Each node's findings are mostly in order already; only those added after the walk are not.
        std::size_t count = 0;
        // Sorting within a bucket is enough: top is the same for all findings in it, and the
        // buckets themselves are already in the order of top.
        for (std::vector<Keyed>& found : m_found) {
            const auto byKey = [](const Keyed& a, const Keyed& b) { return a.key < b.key; };
            if (!std::is_sorted(found.begin(), found.end(), byKey)) std::sort(found.begin(), found.end(), byKey);
            count += found.size();
        }
        std::vector<Finding> findings;
        findings.reserve(count);
        for (std::vector<Keyed>& found : m_found) {
            for (Keyed& keyed : found)
                findings.push_back(std::move(keyed.finding));
            found = {};
        }
        return findings;
    }

private:
    // A row of 0 and an empty field are left out of the finding, which then points at the node as
    // a whole. fieldOrder is separate from the field's name because it decides only the sorting.
    // The place.top must be -1 or the position of a child of the root, as it selects the bucket.
    void add(std::string_view rule, const Place& place, std::size_t row, std::string_view field, int fieldOrder,
             std::string message) {
        Finding finding;
        finding.rule = rule;
        if (place.specialty) {
            finding.specialty = place.specialty->position;
            finding.specialtyCode = place.specialty->code;
        }
        finding.table = std::string(place.table);
        if (row != 0) finding.row = static_cast<int>(row);
        if (!field.empty()) finding.field = std::string(field);
        finding.message = std::move(message);
        std::vector<Keyed>& found = m_found[static_cast<std::size_t>(place.top + 1)];
        found.push_back({{place.top, place.part, row, fieldOrder, m_sequence++}, std::move(finding)});
    }

    // K01 for each attribute of `names` that is present but blank; the values come back in `values`
    // with the blank ones left out, so that no other rule looks at them.
    template <std::size_t N>
    void readAttributes(Node node, std::span<const std::string_view> names, const Place& place,
                        std::array<std::optional<std::string_view>, N>& values) {
        node.attributes(names, values);
        // The array may have more slots than there are names; the loop ends with the names and
        // does not look at the rest.
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!values[i] || !isBlank(*values[i])) continue;
            // The position in the list of names is the field order, so these findings follow that
            // list and not the order of the attributes in the document.
            add("K01", place, 0, names[i], static_cast<int>(i),
                "属性" + quoted(names[i]) + (values[i]->empty() ? "的值为空" : "的值只有空白字符"));
            values[i] = std::nullopt;
        }
    }

    void checkHeadingAttributes(Node root) {
        // There must be a slot for each heading attribute, since readAttributes indexes this array
        // by the position of the name.
        std::array<std::optional<std::string_view>, 6> values;
        readAttributes(root, bsx::headingAttributes(), Place{-1, 0, nullptr, bsx::kRootElement}, values);
    }

    void checkHeadingTable(Node table, const TableEntry& entry, int top) {
        const Place place{top, 0, nullptr, entry.element};
        // Comes before the test for a schema and a data node, so the attributes are checked even
        // when the rows cannot be read.
        if (entry.kind == TableKind::ProjectTotal) checkProjectAttributes(table, place);
        const Node data = readableData(table);
        if (!data) return;
        // Set only once the total table proves readable. Without that, checkTotals would report
        // all specialties as left out of a table that was never walked.
        if (entry.kind == TableKind::ItemAmount) m_itemTotalsRead = true;
        if (entry.kind == TableKind::MeasureAmount) m_measureTotalsRead = true;
        walkRows(data, entry.kind, place);
    }

    void checkProjectAttributes(Node table, const Place& place) {
        // The table name takes the first slot and the project attributes are copied in after it,
        // so there is room for seven of them.
        std::array<std::string_view, 8> names{bsx::kTableNameAttribute};
        std::copy(bsx::projectAttributes().begin(), bsx::projectAttributes().end(), names.begin() + 1);
        std::array<std::optional<std::string_view>, 8> values;
        readAttributes(table, names, place, values);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Absent and blank values are both empty by now, so a blank one gets K01 and none of
            // the rules below.
            if (!values[i]) continue;
            const std::string_view name = names[i];
            const std::string_view value = *values[i];
            const int order = static_cast<int>(i);
            if (name == "询标文件类型" && !oneOf(value, kInquiryTypes))
                add("K02", place, 0, name, order,
                    quoted(name) + "为" + quoted(value) + "，应为" + choices(kInquiryTypes));
            else if (name == "计税方法" && !oneOf(value, kTaxMethods))
                add("K03", place, 0, name, order,
                    quoted(name) + "为" + quoted(value) + "，应为" + choices(kTaxMethods));
            else if (name == "预算基价版本" && !(value.size() == 4 && allDigits(value)))
                add("K04", place, 0, name, order, quoted(name) + "为" + quoted(value) + "，应为四位数字");
        }
    }

    static bool isRate(std::string_view value) {
        // “3.5%” passes, “3.5” fails because the sign is missing, and “-0.5%” fails because a
        // digit other than zero follows the minus.
        if (!value.ends_with('%')) return false;
        const std::string_view number = value.substr(0, value.size() - 1);
        if (!numberShape(number).number) return false;
        // "-0%" is zero, not below it.
        return number[0] != '-' || number.find_first_of("123456789") == std::string_view::npos;
    }

    // Checks the plain attributes first, then walks the two tables, and only then compares the
    // declared row count and quantity total, which need the figures from the walk. The findings
    // still come out in the order of the attributes, because the key decides and not the time of
    // adding.
    void checkSpecialty(Node node, Specialty& specialty) {
        const Place place{specialty.top, 0, &specialty, bsx::kSpecialtyElement};
        const std::span<const std::string_view> names = bsx::specialtyAttributes();
        std::array<std::optional<std::string_view>, 15> values;
        readAttributes(node, names, place, values);
        // Finds a value by its name and hands back the position as the field order for a finding.
        // The name has to be one of specialtyAttributes, since the position is used as an index
        // straight away.
        auto valueOf = [&](std::string_view name, int* order) -> std::optional<std::string_view> {
            const auto it = std::find(names.begin(), names.end(), name);
            *order = static_cast<int>(it - names.begin());
            return values[static_cast<std::size_t>(*order)];
        };
        int order = 0;

        if (const auto code = valueOf(kCodeAttribute, &order)) {
            // A code that is still present here is not blank, and run() has entered each such
            // code, so the lookup finds one. The entry is the first specialty with that code: it
            // gets no finding, while each later one is reported against it.
            const Specialty* first = m_byCode.at(*code);
            if (first != &specialty)
                add("K09", place, 0, kCodeAttribute, order,
                    quoted(kCodeAttribute) + "为" + quoted(*code) + "，与第" + std::to_string(first->position) +
                        "个专业工程重复");
            // Tested apart from the repetition, so one code can give two K09 findings.
            if (const std::size_t length = characterCount(*code); length > kMaxCodeLength)
                add("K09", place, 0, kCodeAttribute, order,
                    quoted(kCodeAttribute) + "有" + std::to_string(length) + "个字符，超过" +
                        std::to_string(kMaxCodeLength) + "个");
        }

        // Stays null when the category is absent, blank or unknown. The short name is then not
        // checked, as there is nothing to hold it against.
        const bsx::SpecialtyCategory* category = nullptr;
        if (const auto name = valueOf(kCategoryAttribute, &order)) {
            for (const bsx::SpecialtyCategory& c : bsx::specialtyCategories())
                if (c.name == *name) category = &c;
            if (!category)
                add("K05", place, 0, kCategoryAttribute, order,
                    quoted(kCategoryAttribute) + "为" + quoted(*name) + "，不是专业工程类别之一");
        }
        if (const auto shortName = valueOf(kShortNameAttribute, &order);
            shortName && category && *shortName != category->shortName)
            add("K06", place, 0, kShortNameAttribute, order,
                quoted(kShortNameAttribute) + "为" + quoted(*shortName) + "，" + quoted(category->name) + "的简称应为" +
                    quoted(category->shortName));

        for (std::string_view name : kRateAttributes)
            if (const auto value = valueOf(name, &order); value && !isRate(*value))
                add("K07", place, 0, name, order, quoted(name) + "为" + quoted(*value) + "，应为非负数加“%”");
        for (std::string_view name : kFeeAttributes)
            if (const auto value = valueOf(name, &order); value && !oneOf(*value, kFeeValues))
                add("K08", place, 0, name, order,
                    quoted(name) + "为" + quoted(*value) + "，应为" + choices(kFeeValues));

        // The specialty's two tables.
        ItemTable items;
        // Position of the table among the specialty's child nodes. One is added to it in Place,
        // because part 0 stands for the specialty element itself.
        std::size_t index = 0;
        if (const Node table = childNamed(node, bsx::tableEntry(TableKind::Items).element, &index)) {
            if (const Node data = readableData(table)) {
                specialty.itemsRead = true;
                walkRows(data, TableKind::Items,
                         Place{specialty.top, static_cast<int>(index) + 1, &specialty,
                               bsx::tableEntry(TableKind::Items).element},
                         &specialty, &items);
            }
        }
        if (const Node table = childNamed(node, bsx::tableEntry(TableKind::Measures).element, &index)) {
            if (const Node data = readableData(table)) {
                specialty.measuresRead = true;
                walkRows(data, TableKind::Measures,
                         Place{specialty.top, static_cast<int>(index) + 1, &specialty,
                               bsx::tableEntry(TableKind::Measures).element},
                         &specialty);
            }
        }

        if (const auto count = valueOf(kRowCountAttribute, &order))
            checkRowCount(*count, order, place, specialty, items);
        if (const auto total = valueOf(kQuantityTotalAttribute, &order))
            checkQuantityTotal(*total, order, place, specialty, items);
    }

    // Carries the figures of the item table from walkRows to the checks for K10 and K11. They stay
    // at their initial values when the table is not read, and itemsRead then keeps them from being
    // compared.
    struct ItemTable {
        std::size_t rows = 0;
        DecimalSum quantity;
    };

    void checkRowCount(std::string_view count, int order, const Place& place, const Specialty& specialty,
                       const ItemTable& items) {
        const std::string_view table = bsx::tableEntry(TableKind::Items).element;
        if (!allDigits(count)) {
            add("K10", place, 0, kRowCountAttribute, order,
                quoted(kRowCountAttribute) + "为" + quoted(count) + "，不是非负整数");
            return;
        }
        // The form of the value has been checked by now; without a readable table there is no row
        // count to compare it with.
        if (!specialty.itemsRead) return;
        const auto written = Decimal::parse(count);
        // Digits that Decimal cannot take give no value and count as a mismatch, so they end in
        // the finding below.
        if (written && *written == Decimal::fromInteger(static_cast<long long>(items.rows))) return;
        add("K10", place, 0, kRowCountAttribute, order,
            quoted(kRowCountAttribute) + "为" + std::string(count) + "，" + std::string(table) + "有" +
                std::to_string(items.rows) + "行");
    }

    void checkQuantityTotal(std::string_view total, int order, const Place& place, const Specialty& specialty,
                            const ItemTable& items) {
        const auto written = Decimal::parse(total);
        // Parsing can fail on text that is still shaped like a number, and numberShape tells the
        // two cases apart in the message: too many digits, or no number at all.
        if (!written) {
            add("K11", place, 0, kQuantityTotalAttribute, order,
                quoted(kQuantityTotalAttribute) + "为" + quoted(total) +
                    (numberShape(total).number ? "，位数过多，无法核对" : "，不是数值"));
            return;
        }
        if (!specialty.itemsRead) return;
        const auto& sum = items.quantity.total();
        // The sum has no value when it went out of range. That is reported, so the total does not
        // pass for a checked one.
        if (!sum) {
            add("K11", place, 0, kQuantityTotalAttribute, order, "工程量之和超出可核对的范围");
            return;
        }
        // A written 12.3456 agrees with a sum of 12.3460, the gap being 0.0004; with a sum of
        // 12.3470 the gap is 0.0014 and K11 follows.
        if (written->within(*sum, kQuantityTolerance)) return;
        add("K11", place, 0, kQuantityTotalAttribute, order,
            quoted(kQuantityTotalAttribute) + "为" + std::string(total) + "，工程量之和为" + sum->toString());
    }

    // The cells of every row against their column declarations, and what each table adds to that.
    void walkRows(Node data, TableKind kind, const Place& tablePlace, Specialty* specialty = nullptr,
                  ItemTable* items = nullptr) {
        const std::vector<Column>& columns = m_columns[static_cast<std::size_t>(kind)];
        // A table may have at most eight columns here, as must the two arrays below. Entries of
        // cells beyond the table's own columns stay empty.
        std::array<std::string_view, 8> codes{};
        for (std::size_t c = 0; c < columns.size(); ++c)
            codes[c] = columns[c].code;
        const std::span<const std::string_view> names(codes.data(), columns.size());
        std::array<std::optional<std::string_view>, 8> values;
        std::array<std::string_view, 8> cells{};
        const bool serials = kind == TableKind::Price || kind == TableKind::Items || kind == TableKind::Measures;
        const bool totals = kind == TableKind::ItemAmount || kind == TableKind::MeasureAmount;
        SerialIndex serialIndex;

        // Rows are far apart in memory; reading ahead hides most of the wait for them.
        constexpr std::size_t kReadAhead = 4;
        const std::span<const Node> rows = data.children();
        std::size_t row = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i + kReadAhead < rows.size()) rows[i + kReadAhead].prefetch();
            if (rows[i].type() != bsx::NodeType::Element || rows[i].name() != bsx::kRowElement) continue;
            // Only row elements count, so other nodes between them do not shift the numbers shown
            // to the reviewer.
            ++row;
            rows[i].attributes(names, values);
            // A missing attribute becomes an empty cell, and the checks below treat the two alike.
            for (std::size_t c = 0; c < columns.size(); ++c)
                cells[c] = values[c].value_or(std::string_view());

            // Copied anew for each row, because a total row puts its own specialty into it and
            // must not pass that on to the next row.
            Place place = tablePlace;
            // Done before the cells are checked, so that findings about them carry the specialty
            // as well. The cells passed are the second and the fifth, which are reported as c2 and
            // c5.
            if (totals) place.specialty = totalRowSpecialty(kind, place, row, cells[1], cells[4]);
            for (std::size_t c = 0; c < columns.size(); ++c)
                checkCell(columns[c], static_cast<int>(c) + 1, cells[c], place, row);

            // Rows without a serial are not compared. With serials 1, 2, 2 the finding goes to row
            // 3 and names row 2 as the first.
            if (serials && !cells[0].empty())
                if (const std::size_t first = serialIndex.firstRow(cells[0], row); first != 0)
                    add("K19", place, row, columns[0].code, 1,
                        "序号" + quoted(cells[0]) + "与第" + std::string(CountText(first).view()) + "行重复");
            // Both pointers must be set when the kind is Items, and specialty also for Measures;
            // checkSpecialty passes them, while the heading tables leave them null.
            if (kind == TableKind::Items) itemRow(cells, place, row, *specialty, *items);
            // An amount that does not parse adds nothing, so K17 later compares with the sum of
            // the rows that could be read.
            if (kind == TableKind::Measures)
                if (const auto amount = Decimal::parse(cells[5])) specialty->measureAmount.add(*amount);
        }
        if (items) items->rows = row;
    }

    void checkCell(const Column& column, int order, std::string_view cell, const Place& place, std::size_t row) {
        // An empty cell breaks none of the rules below, in a numeric column as in a text column.
        if (cell.empty()) return;
        if (column.numeric) {
            // Text that is not a number gets K12 and no test of its decimals. With a precision of
            // 2, 3.145 has three decimals and gets K13. The length test below runs in either case.
            const NumberShape shape = numberShape(cell);
            if (!shape.number) {
                add("K12", place, row, column.code, order, valueMessage(column.caption, cell, "不是数值"));
            } else if (shape.decimals > column.precision) {
                const CountText decimals(static_cast<std::size_t>(shape.decimals));
                const CountText precision(static_cast<std::size_t>(column.precision));
                add("K13", place, row, column.code, order,
                    valueMessage(column.caption, cell, "有",
                                 std::string(decimals.view()) + "位小数，超过" + std::string(precision.view()) + "位"));
            }
        }
        // Text never has more characters than bytes, so only a cell with too many bytes needs
        // counting. With a limit of 10, four Chinese characters are 12 bytes but pass as 4
        // characters.
        if (cell.size() > column.length)
            if (const std::size_t length = characterCount(cell); length > column.length) {
                const CountText count(length);
                const CountText limit(column.length);
                std::string rest;
                rest.reserve(40);
                rest += count.view();
                rest += "个字符，超过";
                rest += limit.view();
                rest += "个";
                add("K14", place, row, column.code, order, valueMessage(column.caption, cell, "有", rest));
            }
    }

    void itemRow(const std::array<std::string_view, 8>& cells, const Place& place, std::size_t row,
                 Specialty& specialty, ItemTable& items) {
        // The three cells are 工程量, 单价 and 合价, the columns c6, c7 and c8.
        const auto quantity = Decimal::parse(cells[5]);
        const auto price = Decimal::parse(cells[6]);
        const auto amount = Decimal::parse(cells[7]);
        // Each figure joins its sum before the row is judged, so a row without a price still
        // counts towards the quantity and amount totals.
        if (quantity) items.quantity.add(*quantity);
        if (amount) specialty.itemAmount.add(*amount);
        if (!quantity || !price || !amount) return;
        const auto product = quantity->times(*price);
        // For 3 × 1.335 the product is 4.005: a 合价 of 4.01 is 0.005 away and passes, one of 4.03
        // is 0.025 away and is reported. A product that cannot be held also goes on to K15, worded
        // as impossible to check.
        if (product && amount->within(*product, kRowTolerance)) return;
        std::string message =
            "合价" + std::string(cells[7]) + "与工程量×单价（" + std::string(cells[5]) + "×" + std::string(cells[6]);
        if (!product)
            message += "）的位数过多，无法核对";
        else
            message +=
                "＝" + product->toString() + "）相差" + orTooLarge(amount->distanceText(*product)) + "，超过0.01";
        add("K15", place, row, "c8", 8, std::move(message));
    }

    // The specialty a total-table row names; a row naming none that is not a 合计 line is K18.
    const Specialty* totalRowSpecialty(TableKind kind, const Place& place, std::size_t row, std::string_view code,
                                       std::string_view amount) {
        const Specialty* named = nullptr;
        // A row with no code gives no finding here; it is kept without a specialty, and
        // checkTotals passes over it.
        if (!code.empty()) {
            if (const auto it = m_byCode.find(code); it != m_byCode.end())
                named = it->second;
            else
                add("K18", place, row, "c2", 2, "专业工程编号" + quoted(code) + "没有对应的专业工程");
        }
        if (named) {
            // The map gives out const pointers, so the entry is reached again through its
            // position, which counts from 1. Among specialties that share a code only the first is
            // marked, and checkTotals then reports the others as left out.
            Specialty& s = m_specialties[static_cast<std::size_t>(named->position - 1)];
            (kind == TableKind::ItemAmount ? s.inItemTotals : s.inMeasureTotals) = true;
        }
        // Rows are kept instead of compared at once, because the specialty's own tables may come
        // later in the document and its sums would still be incomplete.
        m_totalRows.push_back({kind, place.top, row, named, amount});
        return named;
    }

    // K16 and K17 once every specialty has been summed; K18 for specialties the total tables leave out.
    void checkTotals() {
        for (const TotalRow& total : m_totalRows) {
            if (!total.specialty || total.amount.empty()) continue;
            const bool items = total.kind == TableKind::ItemAmount;
            const std::string_view rule = items ? "K16" : "K17";
            const std::string_view table = bsx::tableEntry(total.kind).element;
            const std::string_view detail = bsx::tableEntry(items ? TableKind::Items : TableKind::Measures).element;
            // The place and the field order 5 are those of the c5 cell, so sorting puts this
            // finding among the others of its row although it is made after the walk.
            const Place place{total.top, 0, total.specialty, table};
            const auto amount = Decimal::parse(total.amount);
            if (!amount) {
                add(rule, place, total.row, "c5", 5,
                    "金额" + quoted(total.amount) +
                        (numberShape(total.amount).number ? "位数过多，无法核对" : "不是数值，无法核对"));
                continue;
            }
            // An amount that is not a number has been reported by now, whether or not the detail
            // table could be read. The comparison itself needs a sum and is dropped without one.
            if (!(items ? total.specialty->itemsRead : total.specialty->measuresRead)) continue;
            const auto& sum = items ? total.specialty->itemAmount.total() : total.specialty->measureAmount.total();
            if (!sum) {
                add(rule, place, total.row, "c5", 5, std::string(detail) + "的合价之和超出可核对的范围");
                continue;
            }
            // A 金额 of 1000.60 against a sum of 1000.00 is 0.60 away and passes; one of 1001.50 is
            // 1.50 away and gives K16 or K17.
            if (amount->within(*sum, kTotalTolerance)) continue;
            add(rule, place, total.row, "c5", 5,
                "金额" + std::string(total.amount) + "与专业工程" + std::string(total.specialty->code) + "的" +
                    std::string(detail) + "合价之和" + sum->toString() + "相差" +
                    orTooLarge(amount->distanceText(*sum)) + "，超过1");
        }
        for (const Specialty& specialty : m_specialties) {
            // A specialty counts as left out only if that total table was read and none of its
            // rows named the specialty.
            const std::array<std::pair<TableKind, bool>, 2> tables{
                {{TableKind::ItemAmount, m_itemTotalsRead && !specialty.inItemTotals},
                 {TableKind::MeasureAmount, m_measureTotalsRead && !specialty.inMeasureTotals}}};
            for (std::size_t t = 0; t < tables.size(); ++t) {
                if (!tables[t].second) continue;
                const std::string_view table = bsx::tableEntry(tables[t].first).element;
                // The finding names the total table but uses the specialty's top, so it is listed
                // with the specialty. Field orders 100 and 101 at row 0 put it after the findings
                // on the specialty's attributes and before those of its tables, whose part is at
                // least 1. A specialty with a blank code is named by its position, such as [3].
                add("K18", Place{specialty.top, 0, &specialty, table}, 0, {}, 100 + static_cast<int>(t),
                    "专业工程" +
                        (isBlank(specialty.code) ? "[" + std::to_string(specialty.position) + "]"
                                                 : std::string(specialty.code)) +
                        "在" + std::string(table) + "中没有对应的行");
            }
        }
    }

    // Kept by reference, and the string views in the members below are taken from it, so the
    // document must stay alive and unchanged during the check.
    const bsx::Document& m_document;
    // Indexed by the value of TableKind, which therefore has to lie between 0 and 5.
    std::array<std::vector<Column>, 6> m_columns;
    std::vector<Specialty> m_specialties;
    std::unordered_map<std::string_view, const Specialty*> m_byCode; // the first specialty of each code
    std::vector<TotalRow> m_totalRows;
    bool m_itemTotalsRead = false;
    bool m_measureTotalsRead = false;
    std::vector<std::vector<Keyed>> m_found; // by position of the node among Heading's children, Heading first
    std::size_t m_sequence = 0;
};

} // namespace

// The list is empty for a document without findings and also for one whose root is missing or has
// another name, so the result alone does not tell the two apart.
std::vector<Finding> checkContent(const bsx::Document& document) {
    return ContentCheck(document).run();
}

} // namespace qhkj::review
