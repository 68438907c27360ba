/*
 * Writes XML bill-of-quantities documents whose content depends solely on the options: numbers
 * come from hashing a stream number with the specialty and row, so an amount can be recomputed
 * wherever it is needed instead of being stored. Writer goes through the document from top to
 * bottom, appending to one buffer that goes out to the stream after a row once it is large enough.
 * Wherever the layout or a value may deviate, it asks the fault list first. Rows, quantity sums
 * and agreeing totals call the same amount helpers, which is what keeps them consistent. The file
 * and string functions both end in the stream overload, and optionsForSize measures the string
 * form.
 */
#include "support/bsx_generator.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qhkj::bsx::gen {

namespace {

// rowValues passes code.data() to snprintf with "%.9s", so code has to view at least nine
// characters; string literals meet this.
struct BillItem {
    std::string_view code; // first nine digits of the 12-digit bill code
    std::string_view name;
    std::string_view unit;
    std::int64_t basePrice; // unit price in 1/10000 yuan
};

// Item rows pick their entry with j % size and j starts at 1, so row 1 shows the second entry and
// row 18 the first. itemPrice and rowValues must use the same index, or a row would show one item
// with another's price. Reordering or resizing the table changes the generated files.
constexpr std::array<BillItem, 18> kBillItems{{
    {"010101001", "平整场地", "m2", 18600},
    {"010101002", "挖一般土方", "m3", 265400},
    {"010103001", "回填方", "m3", 192300},
    {"010401003", "实心砖墙", "m3", 5121800},
    {"010502001", "矩形柱", "m3", 6354200},
    {"010503002", "矩形梁", "m3", 6021700},
    {"010505001", "有梁板", "m3", 5893500},
    {"010515001", "现浇构件钢筋", "t", 52364100},
    {"010902001", "屋面卷材防水", "m2", 487600},
    {"011101001", "水泥砂浆楼地面", "m2", 263800},
    {"011102003", "块料楼地面", "m2", 1258900},
    {"011201001", "墙面一般抹灰", "m2", 312400},
    {"011407001", "墙面喷刷涂料", "m2", 286300},
    {"030404017", "配电箱", "台", 18562000},
    {"030411001", "配管 SC20", "m", 215600},
    {"030411004", "配线 BV-2.5mm2", "m", 48700},
    {"031001006", "塑料管 PP-R De25", "m", 362100},
    {"031003001", "螺纹阀门 DN25", "个", 865400},
}};

// Measure rows take their amount from measureAmount, so basePrice stays 0 here. Unlike the bill
// items, these are picked with (j - 1) % size, so row 1 shows the first entry.
constexpr std::array<BillItem, 8> kMeasureItems{{
    {"011701001", "综合脚手架", "m2", 0},
    {"011702001", "基础模板", "m2", 0},
    {"011703001", "垂直运输", "m2", 0},
    {"011705001", "大型机械设备进出场及安拆", "台次", 0},
    {"011707001", "安全文明施工", "项", 0},
    {"011707002", "夜间施工", "项", 0},
    {"011707005", "冬雨季施工", "项", 0},
    {"011707007", "已完工程及设备保护", "项", 0},
}};

// Prices here have two decimals, not the four of BillItem: 13500 is written as 135.00, while a
// BillItem price of 18600 is written as 1.8600.
struct PriceItem {
    std::string_view kind; // 人工, 材料, 机械
    std::string_view name; // may hold characters that need escaping
    std::string_view unit;
    std::int64_t basePrice; // 1/100 yuan
};

constexpr std::array<PriceItem, 13> kPriceItems{{
    {"人工", "综合工日", "工日", 13500},
    {"材料", "水泥 P.O42.5", "t", 46000},
    {"材料", "中砂", "m3", 18500},
    {"材料", "碎石 5~40mm", "m3", 16200},
    {"材料", "钢筋 HRB400 φ<10", "t", 415000},
    {"材料", "商品混凝土 C30", "m3", 52000},
    {"材料", "标准砖 240×115×53", "千块", 62000},
    {"材料", "混合砂浆 M7.5（水泥&石灰）", "m3", 31500},
    {"材料", "镀锌钢管 DN25", "m", 2650},
    {"材料", "电力电缆 YJV-4×25+1×16", "m", 9870},
    {"机械", "履带式单斗挖掘机 1m3", "台班", 128600},
    {"机械", "塔式起重机 600kN·m", "台班", 98500},
    {"机械", "载重汽车 8t", "台班", 62300},
}};

// Relies on unsigned arithmetic wrapping modulo 2^64, which the language defines, so results do
// not vary between compilers. Changing a constant changes the generated quantities, prices and
// amounts.
std::uint64_t mix(std::uint64_t x) {
    // splitmix64: deterministic, well spread
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Mixing after each argument makes their order count, so (k, j) and (j, k) give different values.
// The first argument is a stream number that keeps the series apart: 1 quantities, 2 item prices,
// 3 unrelated summary amounts, 4 quotes, 5 measure amounts. A new series needs a number of its
// own.
std::uint64_t hashOf(std::size_t a, std::size_t b, std::size_t c = 0) {
    return mix(mix(mix(a) ^ b) ^ c);
}

// `value` in units of 10^-decimals, written as decimal text.
std::string decimal(std::int64_t value, int decimals) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (decimals > 0) {
        // Pads with zeros until one digit is left before the point: value 5 with 3 decimals
        // becomes "0005", then "0.005". The sign is kept out of digits so that it does not count
        // towards the length.
        if (digits.size() <= static_cast<std::size_t>(decimals))
            digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    }
    return value < 0 ? "-" + digits : digits;
}

// Quantity of item row j of specialty k, in 1/1000.
std::int64_t itemQuantity(std::size_t k, std::size_t j) {
    // Gives 1000 to 2000999, that is 1.000 to 2000.999, so a quantity is never zero.
    return static_cast<std::int64_t>(hashOf(1, k, j) % 2'000'000) + 1'000;
}

// Seed 0 gives the prices files have always had; another seed other prices of the same items.
std::size_t seeded(std::size_t stream, std::uint64_t seed) {
    // Seed 0 needs its own branch because mix(0) is not 0 and would move the stream. Only streams
    // 2 and 4 pass through here, so quantities and measure amounts stay the same whatever the
    // seed.
    return seed == 0 ? stream : static_cast<std::size_t>(mix(seed) ^ stream);
}

std::int64_t itemPrice(std::size_t k, std::size_t j, std::uint64_t seed) {
    const BillItem& item = kBillItems[j % kBillItems.size()];
    const auto variation = static_cast<std::int64_t>(hashOf(seeded(2, seed), k, j) % 2001) - 1000; // ±10 %
    // Variation is in 1/10000 of the base price: 18600 with variation 1000 gives 18600 + 1860 =
    // 20460, or 2.0460 yuan. The multiplication comes before the division so that small
    // percentages are not lost; the division truncates toward zero.
    return item.basePrice + item.basePrice * variation / 10000;
}

// 合价 of item row j of specialty k, in 1/100: quantity 1/1000 × price 1/10000 = 1/10^7, rounded half up.
std::int64_t itemAmount(std::size_t k, std::size_t j, std::uint64_t seed) {
    // Integer arithmetic keeps the rounding exact. Quantity 12.345 at 1.8600 is 12345 * 18600 =
    // 229617000; adding 50000 and dividing by 100000 gives 2296, or 22.96. Both factors are
    // positive, as adding half the divisor rounds half up only for such values.
    return (itemQuantity(k, j) * itemPrice(k, j, seed) + 50'000) / 100'000;
}

// 合价 of measure row j of specialty k, in 1/100.
std::int64_t measureAmount(std::size_t k, std::size_t j) {
    // Ranges from 100.00 to 500099.99. No seed enters here, so files with different price seeds
    // share their measure amounts.
    return static_cast<std::int64_t>(hashOf(5, k, j) % 50'000'000) + 10'000;
}

// These are the tables that consistentTotals switches from `rows` unrelated lines to one line per
// specialty plus a sum.
bool isTotalTable(TableKind kind) {
    return kind == TableKind::ProjectTotal || kind == TableKind::ItemAmount || kind == TableKind::MeasureAmount;
}

// These tables occur once in each specialty, so a fault on them has to match the specialty number
// too; the other tables occur once per document.
bool isSpecialtyTable(TableKind kind) {
    return kind == TableKind::Items || kind == TableKind::Measures;
}

// Keeps references to the stream and the options, so both must outlive the writer. Pointers from
// find and views from chosen may point into the options' fault list, which must not change during
// a write.
class Writer {
public:
    Writer(std::ostream& out, const GeneratorOptions& options) : m_out(out), m_options(options) {
        // The buffer is checked against kFlushSize only after a row has been added, so it can run
        // past that size; the extra room usually spares a reallocation.
        m_buffer.reserve(kFlushSize + 4096);
    }

    // Meant to run once per Writer, since it produces the whole document from the declaration to
    // the closing tag. Attributes are written before the check for an empty root, so a root
    // without children still carries them.
    void write() {
        if (m_options.declaration) {
            m_buffer += "<?xml version=\"" + m_options.version + "\"";
            if (m_options.encoding) m_buffer += " encoding=\"" + *m_options.encoding + "\"";
            m_buffer += "?>";
        }
        const std::string_view root = has(FaultKind::RootNotHeading) ? "Header" : kRootElement;
        newline(0);
        m_buffer += "<";
        m_buffer += root;
        writeHeadingAttributes();
        if (has(FaultKind::HeadingWithoutChildren)) {
            m_buffer += "/>";
        } else {
            m_buffer += ">";
            if (m_options.priceTableFirst) writeHeadingTable(TableKind::Price);
            writeHeadingTable(TableKind::ProjectTotal);
            writeHeadingTable(TableKind::ItemAmount);
            writeHeadingTable(TableKind::MeasureAmount);
            for (std::size_t k = 1; k <= m_options.specialties; ++k) {
                writeSpecialty(k);
                // Placed after the first specialty, so the comment and the unknown element stand
                // between specialties when there are two or more. With no specialties, neither is
                // written.
                if (k == 1 && has(FaultKind::ForeignHeadingChildren)) {
                    newline(1);
                    m_buffer += "<!-- 以下为第二个专业工程 -->";
                    newline(1);
                    m_buffer += "<编制说明 内容=\"按招标文件及施工图纸编制\"/>";
                }
            }
            if (!m_options.priceTableFirst) writeHeadingTable(TableKind::Price);
            newline(0);
            m_buffer += "</";
            m_buffer += root;
            m_buffer += ">";
        }
        if (m_options.indent) m_buffer += "\n";
        // Forced because the rest of the document after the last flush is usually smaller than
        // kFlushSize and would otherwise be lost.
        flush(true);
    }

private:
    static constexpr std::size_t kFlushSize = 1 << 16;

    // Returns the first fault that matches, or null. A nullopt table, a 0 or an empty attribute in
    // the query means "do not compare"; this works because specialties and positions count from 1.
    // The wildcard belongs to the query only: a fault's own fields always hold concrete values, by
    // default specialty 1 and position 1.
    const Fault* find(FaultKind kind, std::optional<TableKind> table = std::nullopt, std::size_t specialty = 0,
                      std::size_t position = 0, std::string_view attribute = {}) const {
        for (const Fault& f : m_options.faults) {
            if (f.kind != kind) continue;
            if (table && f.table != *table) continue;
            if (specialty != 0 && f.specialty != specialty) continue;
            if (position != 0 && f.position != position) continue;
            if (!attribute.empty() && f.attribute != attribute) continue;
            return &f;
        }
        return nullptr;
    }
    bool has(FaultKind kind) const { return find(kind) != nullptr; }
    // A fault on table `kind`; `specialty` only counts for the two tables of a specialty.
    const Fault* tableFault(FaultKind kind, TableKind table, std::size_t specialty, std::size_t position = 0,
                            std::string_view attribute = {}) const {
        // Passing 0 for a document-level table keeps a fault's default specialty of 1 from
        // mattering.
        return find(kind, table, isSpecialtyTable(table) ? specialty : 0, position, attribute);
    }

    // The value a Set… fault gives instead of `generated`.
    std::string_view chosen(FaultKind kind, std::optional<TableKind> table, std::size_t specialty, std::size_t position,
                            std::string_view name, std::string_view generated) const {
        // A specialty is compared only where the value belongs to one. For a Price cell the
        // fault's specialty is ignored, whereas a fault on an Items cell with specialty 2 leaves
        // the same cell of specialty 1 alone. The first match wins, and the result is a view of
        // the fault's value or of `generated`, so the caller must keep `generated` alive while
        // using it.
        const bool perSpecialty = kind == FaultKind::SetSpecialtyAttribute || (table && isSpecialtyTable(*table));
        for (const Fault& f : m_options.faults)
            if (f.kind == kind && (!table || f.table == *table) && f.attribute == name &&
                (!perSpecialty || f.specialty == specialty) && (kind != FaultKind::SetCell || f.position == position))
                return f.value;
        return generated;
    }

    // Rows of table `kind`.
    std::size_t rowCount(TableKind kind) const {
        // The extra row is the sum line, so with no specialties an agreeing total table still has
        // one row.
        return m_options.consistentTotals && isTotalTable(kind) ? m_options.specialties + 1 : m_options.rows;
    }

    // Whole yuan of a specialty's item and measure amounts, as its total rows give them.
    std::int64_t specialtyTotal(TableKind kind, std::size_t k) const {
        // Adds up the generated amounts again on every call, using the same helpers as the rows. A
        // SetCell fault is not seen here, so changing one amount leaves the totals as they were
        // and makes them disagree.
        std::int64_t items = 0;
        std::int64_t measures = 0;
        for (std::size_t j = 1; j <= m_options.rows; ++j) {
            items += itemAmount(k, j, m_options.priceSeed);
            measures += measureAmount(k, j);
        }
        // Each part is rounded before they are added, so the project total equals the sum of the
        // figures in the other two total tables. Items of 10.40 and measures of 20.30 give 10 + 20
        // = 30, while rounding 30.70 would give 31.
        const auto yuan = [](std::int64_t cents) { return (cents + 50) / 100; };
        if (kind == TableKind::ItemAmount) return yuan(items);
        if (kind == TableKind::MeasureAmount) return yuan(measures);
        return yuan(items) + yuan(measures);
    }

    void newline(int depth) {
        if (!m_options.indent) return;
        // A document without a declaration must not begin with a line break. An empty buffer alone
        // does not prove that this is the start, since a flush empties it too, hence m_written.
        if (!m_buffer.empty() || m_written) m_buffer += '\n';
        m_buffer.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    // Called after each row, which bounds the buffer however many rows there are. Stream errors
    // are not examined here; they stay in the stream's state for the caller.
    void flush(bool force = false) {
        if (force || m_buffer.size() >= kFlushSize) {
            m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
            m_buffer.clear();
            m_written = true;
        }
    }

    // Escapes the value but not the name, so names must already be valid XML. Going byte by byte
    // is enough for UTF-8 text, because the bytes of a multi-byte character never equal an ASCII
    // one. "φ<10" is written as "φ&lt;10".
    void attribute(std::string_view name, std::string_view value) {
        m_buffer += ' ';
        m_buffer += name;
        m_buffer += "=\"";
        for (char c : value) {
            switch (c) {
            case '&':
                m_buffer += "&amp;";
                break;
            case '<':
                m_buffer += "&lt;";
                break;
            case '>':
                m_buffer += "&gt;";
                break;
            case '"':
                m_buffer += "&quot;";
                break;
            case '\'':
                m_buffer += "&apos;";
                break;
            default:
                m_buffer += c;
            }
        }
        m_buffer += '"';
    }

    // A business value: empty when the options ask for empty values.
    void value(std::string_view name, std::string_view text) { attribute(name, m_options.emptyValues ? "" : text); }

    void writeHeadingAttributes() {
        // Paired by index with headingAttributes(), so the order and number of entries must follow
        // that list.
        const std::array<std::string_view, 6> values{
            "BFEBFBFF000906EA", "00-1A-2B-3C-4D-5E",   "V2020.6.18", "滨江三中教学综合楼（招标控制价）.bsy",
            "5873664",          "2024-03-18 16:42:07",
        };
        const auto names = headingAttributes();
        // Leaving an attribute out takes precedence over setting it. Under emptyValues even a
        // value set by a fault is written as "", because value() replaces the text last.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!find(FaultKind::MissingHeadingAttribute, std::nullopt, 0, 0, names[i]))
                value(names[i], chosen(FaultKind::SetHeadingAttribute, std::nullopt, 0, 0, names[i], values[i]));
    }

    // A missing name wins over a wrong one, and a wrong one over SetTableAttribute. Calls
    // attribute() rather than value(), so that emptyValues leaves table names in place and tables
    // can still be told apart.
    void writeTableName(TableKind kind, std::size_t specialty) {
        if (tableFault(FaultKind::MissingTableName, kind, specialty)) return;
        if (const Fault* f = tableFault(FaultKind::WrongTableName, kind, specialty)) {
            attribute(kTableNameAttribute, f->value);
            return;
        }
        const TableEntry& entry = tableEntry(kind);
        // With prefixOnly the catalogue name is only the beginning, and the specialty code
        // completes it: specialty 2 appends "02". The string is a named local because chosen may
        // return a view of it.
        const std::string name =
            entry.prefixOnly ? std::string(entry.tableName) + specialtyCode(specialty) : std::string(entry.tableName);
        attribute(kTableNameAttribute,
                  chosen(FaultKind::SetTableAttribute, kind, specialty, 0, kTableNameAttribute, name));
    }

    // Writes a table that stands directly below the root. Specialty 0 goes down to the helpers to
    // say that no specialty applies.
    void writeHeadingTable(TableKind kind) {
        if (find(FaultKind::MissingTable, kind)) return;
        const TableEntry& entry = tableEntry(kind);
        newline(1);
        m_buffer += "<";
        m_buffer += entry.element;
        writeTableName(kind, 0);
        if (kind == TableKind::ProjectTotal) {
            // Same index pairing as for the root's attributes, here with projectAttributes(). Only
            // the project total table carries them.
            const std::array<std::string_view, 7> values{
                GeneratedValues::kProjectName,
                "LC20240157-01",
                GeneratedValues::kClient,
                "岚川恒信工程造价咨询有限公司",
                "招标控制价",
                "2020",
                "一般计税方法",
            };
            const auto names = projectAttributes();
            for (std::size_t i = 0; i < names.size(); ++i)
                if (!find(FaultKind::MissingProjectAttribute, std::nullopt, 0, 0, names[i]))
                    value(names[i], chosen(FaultKind::SetTableAttribute, kind, 0, 0, names[i], values[i]));
        }
        m_buffer += ">";
        writeTableBody(kind, 0, 2);
        newline(1);
        m_buffer += "</";
        m_buffer += entry.element;
        m_buffer += ">";
    }

    void writeSpecialty(std::size_t k) {
        // Categories repeat when there are more specialties than categories, so the list must not
        // be empty.
        const SpecialtyCategory& category = specialtyCategories()[(k - 1) % specialtyCategories().size()];
        std::string name = "教学综合楼" + std::string(category.name);
        // Keeps repeated categories apart by numbering each further pass. If the list had 6
        // categories, specialty 7 would give 6 / 6 + 1 = 2 and the suffix "（2区）", while
        // specialties 1 to 6 would get none.
        if (k > specialtyCategories().size())
            name += "（" + std::to_string((k - 1) / specialtyCategories().size() + 1) + "区）";
        // Must follow the order of specialtyAttributes(). The row count and quantity sum are
        // derived from the options exactly as the rows are, but a SetCell fault on a quantity does
        // not change the sum.
        const std::array<std::string, 15> values{
            specialtyCode(k),
            std::string(category.name),
            std::string(category.shortName),
            name,
            std::to_string(m_options.rows),
            itemQuantityTotal(m_options, k),
            "100%",
            "5.2%",
            "8.01%",
            "100%",
            "7%",
            "2%",
            "已计取",
            "已计取",
            "已计取",
        };
        newline(1);
        m_buffer += "<";
        m_buffer += kSpecialtyElement;
        const auto names = specialtyAttributes();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!find(FaultKind::MissingSpecialtyAttribute, std::nullopt, k, 0, names[i]))
                value(names[i], chosen(FaultKind::SetSpecialtyAttribute, std::nullopt, k, 0, names[i], values[i]));
        if (find(FaultKind::SpecialtyNoChildren, std::nullopt, k)) {
            m_buffer += "/>";
            return;
        }
        m_buffer += ">";
        // Only the first matching layout applies, so these faults do not combine: "only items"
        // beats "only measures", which beats "swapped". The comment between the tables needs the
        // normal order, while the trailing comment below goes with any of the four.
        if (find(FaultKind::SpecialtyOnlyItems, std::nullopt, k)) {
            writeSpecialtyTable(TableKind::Items, k);
        } else if (find(FaultKind::SpecialtyOnlyMeasures, std::nullopt, k)) {
            writeSpecialtyTable(TableKind::Measures, k);
        } else if (find(FaultKind::SpecialtyTablesSwapped, std::nullopt, k)) {
            writeSpecialtyTable(TableKind::Measures, k);
            writeSpecialtyTable(TableKind::Items, k);
        } else {
            writeSpecialtyTable(TableKind::Items, k);
            if (find(FaultKind::CommentBetweenSpecialtyTables, std::nullopt, k)) {
                newline(2);
                m_buffer += "<!-- 措施项目 -->";
            }
            writeSpecialtyTable(TableKind::Measures, k);
        }
        if (find(FaultKind::TrailingSpecialtyChild, std::nullopt, k)) {
            newline(2);
            m_buffer += "<!-- 本专业工程结束 -->";
        }
        newline(1);
        m_buffer += "</";
        m_buffer += kSpecialtyElement;
        m_buffer += ">";
    }

    void writeSpecialtyTable(TableKind kind, std::size_t k) {
        const TableEntry& entry = tableEntry(kind);
        newline(2);
        m_buffer += "<";
        m_buffer += entry.element;
        writeTableName(kind, k);
        m_buffer += ">";
        writeTableBody(kind, k, 3);
        newline(2);
        m_buffer += "</";
        m_buffer += entry.element;
        m_buffer += ">";
    }

    // Shared by document-level and specialty tables; depth is the indentation level of the schema
    // and data elements, which differs between the two.
    void writeTableBody(TableKind kind, std::size_t k, int depth) {
        if (tableFault(FaultKind::CommentInTable, kind, k)) {
            newline(depth);
            m_buffer += "<!-- 表结构 -->";
        }
        if (tableFault(FaultKind::SwappedSchemaData, kind, k)) {
            writeData(kind, k, depth);
            writeSchema(kind, k, depth);
        } else {
            writeSchema(kind, k, depth);
            writeData(kind, k, depth);
        }
    }

    void writeSchema(TableKind kind, std::size_t k, int depth) {
        const TableEntry& entry = tableEntry(kind);
        newline(depth);
        m_buffer += "<";
        m_buffer += kSchemaElement;
        m_buffer += ">";
        for (std::size_t c = 1; c <= entry.columns.size(); ++c)
            writeColumn(kind, k, c, entry.columns[c - 1], depth + 1);
        if (tableFault(FaultKind::ExtraColumns, kind, k)) {
            // Copies the last real column so that the added one has plausible type settings, then
            // gives it the next number and code. After 8 columns it becomes number 9 with code c9.
            // number and code are named locals so that they outlive the writeColumn call that
            // reads them.
            ColumnDecl extra = entry.columns.back();
            const std::string number = std::to_string(entry.columns.size() + 1);
            const std::string code = "c" + number;
            extra.number = number;
            extra.code = code;
            extra.name = "备注";
            // Position 0 marks a column outside the declared ones, which keeps column faults away
            // from it.
            writeColumn(kind, k, 0, extra, depth + 1);
        }
        newline(depth);
        m_buffer += "</";
        m_buffer += kSchemaElement;
        m_buffer += ">";
    }

    void writeColumn(TableKind kind, std::size_t k, std::size_t c, const ColumnDecl& decl, int depth) {
        // The order must match kColumnAttributes, since names and values are paired by index.
        // These go through attribute(), so emptyValues does not blank the schema.
        const std::array<std::string_view, 9> values{decl.number,   decl.name,       decl.code,
                                                     decl.datatype, decl.length,     decl.precision,
                                                     decl.primary,  decl.foreignkey, decl.mandatory};
        newline(depth);
        // The test for c != 0 is essential here and below: to find, position 0 means any position,
        // so without it a fault meant for column 3 would also hit the added column.
        const bool renamed = c != 0 && tableFault(FaultKind::NotColumns, kind, k, c);
        m_buffer += renamed ? "<column" : "<columns";
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string_view name = kColumnAttributes[i];
            if (c != 0 && tableFault(FaultKind::MissingColumnAttribute, kind, k, c, name)) continue;
            const Fault* wrong = c != 0 ? tableFault(FaultKind::WrongColumnAttribute, kind, k, c, name) : nullptr;
            attribute(name, wrong ? std::string_view(wrong->value) : values[i]);
        }
        m_buffer += "/>";
    }

    void writeData(TableKind kind, std::size_t k, int depth) {
        newline(depth);
        m_buffer += "<";
        m_buffer += kDataElement;
        const std::size_t rows = rowCount(kind);
        if (rows == 0 && !tableFault(FaultKind::CommentInData, kind, k)) {
            m_buffer += "/>";
            return;
        }
        m_buffer += ">";
        const std::size_t columnCount = tableEntry(kind).columns.size();
        const Fault* extraFault = tableFault(FaultKind::ExtraRowAttribute, kind, k);
        std::string extra;
        // Without a name in the fault, the added attribute takes the name after the last column,
        // such as c9 in a table of 8 columns.
        if (extraFault)
            extra = extraFault->attribute.empty() ? "c" + std::to_string(columnCount + 1) : extraFault->attribute;
        std::vector<std::string> values;
        for (std::size_t j = 1; j <= rows; ++j) {
            if (tableFault(FaultKind::CommentInData, kind, k, j)) {
                newline(depth + 1);
                m_buffer += "<!-- 第" + std::to_string(j) + "行 -->";
            }
            // Clears and refills the same vector for each row, so views from chosen are valid only
            // until the next round. It must deliver at least columnCount values, because the loop
            // below indexes it by column.
            rowValues(kind, k, j, values);
            newline(depth + 1);
            m_buffer += "<";
            m_buffer += kRowElement;
            for (std::size_t c = 1; c <= columnCount; ++c) {
                const std::string_view name = rowAttribute(c);
                if (!tableFault(FaultKind::RowMissingAttribute, kind, k, j, name))
                    value(name, chosen(FaultKind::SetCell, kind, k, j, name, values[c - 1]));
            }
            if (!extra.empty()) value(extra, "附加");
            m_buffer += "/>";
            flush();
        }
        newline(depth);
        m_buffer += "</";
        m_buffer += kDataElement;
        m_buffer += ">";
    }

    // Fills out with the cells of row j in column order. k matters only for Items and Measures;
    // document-level tables receive 0.
    void rowValues(TableKind kind, std::size_t k, std::size_t j, std::vector<std::string>& out) const {
        out.clear();
        // Avoids a modulo by zero below when the document has no specialties. Summary and price
        // rows go round the specialties: with 2 of them, rows 1, 2 and 3 belong to 1, 2 and 1.
        const std::size_t specialties = m_options.specialties == 0 ? 1 : m_options.specialties;
        const std::size_t owner = (j - 1) % specialties + 1; // specialty a summary line belongs to
        const SpecialtyCategory& category = specialtyCategories()[(owner - 1) % specialtyCategories().size()];
        // Whole units from 100000 to 90099999. The numeric value of kind enters the hash, so each
        // total table has its own series, and reordering the TableKind enumerators would change
        // these amounts.
        const auto amount =
            static_cast<std::int64_t>(hashOf(3, static_cast<std::size_t>(kind), j) % 90'000'000) + 100'000;
        if (m_options.consistentTotals && isTotalTable(kind)) {
            totalRowValues(kind, j, out);
            return;
        }
        switch (kind) {
        case TableKind::ProjectTotal:
            out = {std::to_string(j),
                   specialtyCode(owner),
                   std::string(category.shortName),
                   "教学综合楼" + std::string(category.name),
                   "(1)+(2)+(3)+(4)+(5)",
                   std::to_string(amount)};
            break;
        case TableKind::ItemAmount:
        case TableKind::MeasureAmount:
            out = {std::to_string(j), specialtyCode(owner), std::string(category.shortName),
                   "教学综合楼" + std::string(category.name), std::to_string(amount)};
            break;
        case TableKind::Price: {
            const PriceItem& item = kPriceItems[(j - 1) % kPriceItems.size()];
            const auto base = item.basePrice;
            // The quote lies 0 to 15 % above the base price, never below: base 13500 with a
            // remainder of 1500 gives 13500 + 2025 = 15525, written as 155.25.
            const auto quoted =
                base + base * static_cast<std::int64_t>(hashOf(seeded(4, m_options.priceSeed), j) % 1501) / 10000;
            char code[8];
            // Starts again at 0001 after 10000 rows. Row 10000 itself needs five digits, which the
            // buffer still holds.
            std::snprintf(code, sizeof code, "%04zu", (j - 1) % 10000 + 1);
            out = {std::to_string(j),      std::string(category.shortName), std::string(item.kind), code,
                   std::string(item.name), std::string(item.unit),          decimal(base, 2),       decimal(quoted, 2)};
            break;
        }
        case TableKind::Items: {
            const BillItem& item = kBillItems[j % kBillItems.size()];
            const std::int64_t quantity = itemQuantity(k, j);
            const std::int64_t price = itemPrice(k, j, m_options.priceSeed);
            // quantity 1/1000 × price 1/10000 = 1/10^7; total in 1/100, rounded half up
            const std::int64_t total = itemAmount(k, j, m_options.priceSeed);
            char code[16];
            // Nine digits from the item plus a three-digit serial from 001 to 999, starting over
            // after 999. Row 1 gives 010101002001; row 19 has the same item but serial 019. Item
            // and serial first repeat together after 1998 rows, so codes are unique up to there.
            std::snprintf(code, sizeof code, "%.9s%03zu", item.code.data(), (j - 1) % 999 + 1);
            out = {std::to_string(j),      code,
                   j % 7 == 0 ? "暂" : "", std::string(item.name),
                   std::string(item.unit), decimal(quantity, 3),
                   decimal(price, 4),      decimal(total, 2)};
            break;
        }
        case TableKind::Measures: {
            const BillItem& item = kMeasureItems[(j - 1) % kMeasureItems.size()];
            char code[16];
            // The serial goes up once per pass through the measure list: row 1 gives 011701001001
            // and row 9 gives 011701001002. Codes therefore stay unique for 8 * 999 = 7992 rows.
            std::snprintf(code, sizeof code, "%.9s%03zu", item.code.data(), (j - 1) / kMeasureItems.size() % 999 + 1);
            out = {std::to_string(j),
                   code,
                   "",
                   std::string(item.name),
                   std::string(item.unit),
                   decimal(measureAmount(k, j), 2)};
            break;
        }
        }
    }

    // Row j of a total table when the totals agree: specialty j, or the 合计 line after the last one.
    void totalRowValues(TableKind kind, std::size_t j, std::vector<std::string>& out) const {
        const std::size_t n = m_options.specialties;
        std::vector<std::string> row;
        if (j <= n) {
            const SpecialtyCategory& category = specialtyCategories()[(j - 1) % specialtyCategories().size()];
            row = {std::to_string(j), specialtyCode(j), std::string(category.shortName),
                   "教学综合楼" + std::string(category.name), std::to_string(specialtyTotal(kind, j))};
        } else {
            // Sums the already rounded yuan figures, so the last line equals the sum of the lines
            // above it. With no specialties it is 0.
            std::int64_t sum = 0;
            for (std::size_t k = 1; k <= n; ++k)
                sum += specialtyTotal(kind, k);
            row = {std::to_string(j), "", "", "合计", std::to_string(sum)};
        }
        // The project total table has one more column than the other two, a formula just before
        // the amount. It names two parts because specialtyTotal adds only items and measures; the
        // sum line leaves it empty.
        if (kind == TableKind::ProjectTotal) row.insert(row.end() - 1, j <= n ? "(1)+(2)" : "");
        out = std::move(row);
    }

    std::ostream& m_out;
    const GeneratorOptions& m_options;
    std::string m_buffer;
    // Set by the first flush; from then on an empty buffer no longer means the start of the
    // document.
    bool m_written = false;
};

} // namespace

std::string specialtyCode(std::size_t specialty) {
    // Room for the 20 digits of the largest 64-bit number and the terminator. The width of 2 is a
    // minimum, so specialty 100 gives "100".
    char code[24];
    std::snprintf(code, sizeof code, "%02zu", specialty);
    return code;
}

// Sums integer thousandths and formats once at the end, so no rounding error builds up. No rows
// give "0.000".
std::string itemQuantityTotal(const GeneratorOptions& options, std::size_t specialty) {
    std::int64_t sum = 0;
    for (std::size_t j = 1; j <= options.rows; ++j)
        sum += itemQuantity(specialty, j);
    return decimal(sum, 3);
}

void writeInquiryFile(std::ostream& out, const GeneratorOptions& options) {
    Writer(out, options).write();
}

GeneratorOptions optionsForSize(std::uintmax_t bytes, GeneratorOptions options) {
    // The size grows linearly with the rows; measure two small files and extrapolate.
    options.rows = 100;
    const auto small = inquiryFileText(options).size();
    options.rows = 200;
    const auto large = inquiryFileText(options).size();
    const std::uintmax_t perRow = large - small; // bytes of 100 rows of every table
    const std::uintmax_t fixed = small - perRow;
    // Multiplies before dividing to keep the precision. If 100 rows took 50000 bytes and 200 took
    // 90000, 100 rows would cost 40000 and the frame 10000; a target of 1000000 would give 990000
    // * 100 / 40000 = 2475 rows. A target no larger than the frame gives 0 rows. The result is
    // approximate, since higher row numbers take more digits.
    options.rows = bytes > fixed ? static_cast<std::size_t>((bytes - fixed) * 100 / perRow) : 0;
    return options;
}

void writeInquiryFile(const std::filesystem::path& file, const GeneratorOptions& options) {
    // Binary mode stops the platform from translating line breaks, so the file has the same bytes
    // as inquiryFileText. An existing file is overwritten.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    writeInquiryFile(out, options);
    // Closing writes out what the stream still holds, so an error such as a full disk may show
    // only now. The check has to come after it; the destructor would swallow the failure.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Holds the whole document in memory, so very large row counts are better written to a file or
// stream.
std::string inquiryFileText(const GeneratorOptions& options) {
    std::ostringstream out;
    writeInquiryFile(out, options);
    return std::move(out).str();
}

} // namespace qhkj::bsx::gen
