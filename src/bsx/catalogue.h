#pragma once

#include <span>
#include <string_view>

namespace qhkj::bsx {

// The declaration of one column, as a table's schema must give it.
struct ColumnDecl {
    std::string_view number;   // "1", "2", …
    std::string_view name;     // Chinese caption
    std::string_view code;     // attribute of each row: "c1", "c2", …
    std::string_view datatype; // "string" or "numeric"
    std::string_view length;
    std::string_view precision;
    std::string_view primary;    // "true" for column 1
    std::string_view foreignkey; // always "false"
    std::string_view mandatory;  // "true" for column 1
};

// The attributes of a column declaration, in the order they are compared.
inline constexpr std::string_view kColumnAttributes[] = {"number",    "name",    "code",       "datatype", "length",
                                                         "precision", "primary", "foreignkey", "mandatory"};

enum class TableKind {
    ProjectTotal,  // 工程量清单总价汇总表
    ItemAmount,    // 分部分项工程项目清单计价合计表
    MeasureAmount, // 措施项目清单计价合计表
    Price,         // 计价工料机价格表
    Items,         // 分部分项工程项目清单计价表, first child of a specialty
    Measures,      // 措施项目清单计价表, second child of a specialty
};

struct TableEntry {
    TableKind kind;
    std::string_view element;   // node name
    std::string_view tableName; // required 表名称; for the specialty tables the 5-character prefix
    bool prefixOnly;            // 表名称 is the prefix followed by the specialty code
    std::span<const ColumnDecl> columns;
};

inline constexpr std::string_view kRootElement = "Heading";
inline constexpr std::string_view kSpecialtyElement = "专业工程";
inline constexpr std::string_view kTableNameAttribute = "表名称";
inline constexpr std::string_view kSchemaElement = "schema";
inline constexpr std::string_view kColumnsElement = "columns";
inline constexpr std::string_view kDataElement = "data";
inline constexpr std::string_view kRowElement = "row";

// The six tables: the four of Heading in the standard's order, then the two of a specialty.
std::span<const TableEntry> tableCatalogue();
const TableEntry& tableEntry(TableKind kind);
// The four tables that stand directly under Heading, in the standard's order.
std::span<const TableEntry> headingTables();

// Attributes of Heading (file origin), in the standard's order.
std::span<const std::string_view> headingAttributes();
// Project attributes of 工程量清单总价汇总表 besides 表名称.
std::span<const std::string_view> projectAttributes();
// The fifteen attributes of 专业工程.
std::span<const std::string_view> specialtyAttributes();

// The specialty categories of the base-price book: full name and short name.
struct SpecialtyCategory {
    std::string_view name;
    std::string_view shortName;
};
std::span<const SpecialtyCategory> specialtyCategories();

// Row attribute name of column k (1-based): "c1", "c2", …
std::string_view rowAttribute(std::size_t k);

} // namespace qhkj::bsx
