/*
 * Holds the fixed layout of a bid document's tables and attributes as compile-time arrays and
 * hands it out through spans and references. Column arrays built with key() and col() feed the
 * entries of kTables, which the lookup functions then expose. The arrays have static storage, so
 * callers may keep what they get. Position carries meaning here: some lookups go by index, so
 * reordering entries changes their results.
 */
#include "bsx/catalogue.h"

#include <array>
#include <stdexcept>
#include <string>

namespace qhkj::bsx {

namespace {

// Builds a table's first column, always number "1" and code "c1". Its first and last flags are
// "true", where col() sets all three to "false".
constexpr ColumnDecl key(std::string_view name, std::string_view type, std::string_view length,
                         std::string_view precision = "0") {
    return {"1", name, "c1", type, length, precision, "true", "false", "true"};
}

// Takes the code before the name, but ColumnDecl stores the name first. Both are string views, so
// swapped arguments would still compile.
constexpr ColumnDecl col(std::string_view number, std::string_view code, std::string_view name, std::string_view type,
                         std::string_view length, std::string_view precision = "0") {
    return {number, name, code, type, length, precision, "false", "false", "false"};
}

// key() supplies column 1, so the col() calls start at 2, and number and code must agree: "2" with
// "c2". The array's size follows from the list.
constexpr std::array kProjectTotal{
    key("行次", "string", "10"),
    col("2", "c2", "专业工程编号", "string", "10"),
    col("3", "c3", "专业工程类别", "string", "10"),
    col("4", "c4", "专业工程名称", "string", "60"),
    col("5", "c5", "计算公式", "string", "30"),
    col("6", "c6", "金额", "numeric", "10"),
};

// Tables 2 and 3 share their columns.
constexpr std::array kAmount{
    key("行次", "string", "10"),
    col("2", "c2", "专业工程编号", "string", "10"),
    col("3", "c3", "专业工程类别", "string", "10"),
    col("4", "c4", "专业工程名称", "string", "60"),
    col("5", "c5", "金额", "numeric", "10"),
};

// Columns that give no precision get "0", so the two price columns state "2" themselves.
constexpr std::array kPrice{
    key("序号", "numeric", "5"),
    col("2", "c2", "专业", "string", "20"),
    col("3", "c3", "类别", "string", "4"),
    col("4", "c4", "编号", "string", "4"),
    col("5", "c5", "名称规格", "string", "60"),
    col("6", "c6", "单位", "string", "6"),
    col("7", "c7", "基期单价", "numeric", "10", "2"),
    col("8", "c8", "报价", "numeric", "10", "2"),
};

constexpr std::array kItems{
    key("序号", "numeric", "4"),
    col("2", "c2", "项目编码", "string", "12"),
    col("3", "c3", "标", "string", "2"),
    col("4", "c4", "项目名称", "string", "60"),
    col("5", "c5", "计量单位", "string", "6"),
    col("6", "c6", "工程量", "numeric", "12", "3"),
    col("7", "c7", "单价", "numeric", "13", "4"),
    col("8", "c8", "合价", "numeric", "13", "2"),
};

// Lacks the quantity and unit price of kItems, so the total 合价 is c6 here but c8 there.
constexpr std::array kMeasures{
    key("序号", "numeric", "4"),
    col("2", "c2", "项目编码", "string", "12"),
    col("3", "c3", "标", "string", "2"),
    col("4", "c4", "项目名称", "string", "60"),
    col("5", "c5", "计量单位", "string", "6"),
    col("6", "c6", "合价", "numeric", "13", "2"),
};

// The order matters twice: tableEntry() uses the enumerator's value as the index, and
// headingTables() takes the first four entries. A new table therefore needs its enumerator at the
// same position, and a new heading table a changed count as well.
constexpr std::array<TableEntry, 6> kTables{{
    {TableKind::ProjectTotal, "工程量清单总价汇总表", "TBProjectTotal_", false, kProjectTotal},
    {TableKind::ItemAmount, "分部分项工程项目清单计价合计表", "TBItmAmount_", false, kAmount},
    {TableKind::MeasureAmount, "措施项目清单计价合计表", "TBMeaAmount_", false, kAmount},
    {TableKind::Price, "计价工料机价格表", "TBPrice_", false, kPrice},
    {TableKind::Items, "分部分项工程项目清单计价表", "TBItm", true, kItems},
    {TableKind::Measures, "措施项目清单计价表", "TBMea", true, kMeasures},
}};

constexpr std::array<std::string_view, 6> kHeadingAttributes{
    "运行机器CPUID号", "运行机器网卡地址", "计价软件版本", "计价文件名称", "计价文件大小", "计价文件修改时间",
};

constexpr std::array<std::string_view, 7> kProjectAttributes{
    "工程项目名称", "招标编号", "建设单位", "编制单位", "询标文件类型", "预算基价版本", "计税方法",
};

// The size is written out: one string too many does not compile, but one too few would leave an
// empty view at the end.
constexpr std::array<std::string_view, 15> kSpecialtyAttributes{
    "专业工程编号",
    "专业工程类别名称",
    "专业工程类别简称",
    "专业工程名称",
    "分部分项工程项目清单计价表记录数",
    "分部分项工程项目清单计价表工程量合计",
    "管理费调整系数",
    "公式项目管理费率",
    "规费费率",
    "规费基价调整系数",
    "利润率",
    "材料采管费率",
    "安全文明施工措施费",
    "规费",
    "税金",
};

constexpr std::array<SpecialtyCategory, 13> kCategories{{
    {"建筑工程", "建筑"},
    {"装饰装修工程", "装饰"},
    {"安装工程", "安装"},
    {"市政工程", "市政"},
    {"给水燃气工程", "管网"},
    {"地铁隧道工程", "地铁"},
    {"仿古园林工程", "园林"},
    {"人防工程", "人防"},
    {"房屋修缮工程", "房修"},
    {"电梯维修工程", "梯修"},
    {"市政维修养护", "市修"},
    {"园林绿化养护", "园养"},
    {"环卫作业养护", "环养"},
}};

// Eight names cover the widest tables, kPrice and kItems. A table with a ninth column needs
// another name here, or rowAttribute() throws for it.
constexpr std::array<std::string_view, 8> kRowAttributes{"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"};

} // namespace

std::span<const TableEntry> tableCatalogue() {
    return kTables;
}

const TableEntry& tableEntry(TableKind kind) {
    // The index is not checked, so kind has to be an enumerator with a value from 0 to 5.
    return kTables[static_cast<std::size_t>(kind)];
}

std::span<const TableEntry> headingTables() {
    // The total, the two amount tables and the price table, whose flag in kTables is false; the
    // item and measure tables after them have true.
    return std::span(kTables).first(4);
}

std::span<const std::string_view> headingAttributes() {
    return kHeadingAttributes;
}
std::span<const std::string_view> projectAttributes() {
    return kProjectAttributes;
}
std::span<const std::string_view> specialtyAttributes() {
    return kSpecialtyAttributes;
}
std::span<const SpecialtyCategory> specialtyCategories() {
    return kCategories;
}

std::string_view rowAttribute(std::size_t k) {
    // Columns count from 1: 1 gives "c1", 8 gives "c8", while 0 and 9 throw. Testing for 0 first
    // keeps the unsigned k - 1 from wrapping round.
    if (k < 1 || k > kRowAttributes.size()) throw std::out_of_range("no row attribute for column " + std::to_string(k));
    return kRowAttributes[k - 1];
}

} // namespace qhkj::bsx
