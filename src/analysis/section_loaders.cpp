/*
 * Turns elements of a parsed document into viewer labels, database rows and report rows. A loader
 * reads attributes into labels first, then hands a table element to rowProcedure, which inserts
 * its rows through m_insert. Report rows go through m_report and take their values back from the
 * view's labels, so the labels must be set before them. The total, price and project tables open
 * their grid last, once their rows are in. Specialties instead add a tab and store its index with
 * their rows, which ties these to the tab.
 */
#include "analysis/section_loaders.h"

#include "analysis/detail_statements.h"
#include "bsx/catalogue.h"

#include <array>
#include <optional>

namespace qhkj::analysis {

namespace {

using bsx::Node;

constexpr std::string_view kTableNameCaption = "表名称：";
// loadItemTotals, loadMeasureTotals and loadPriceTable start their table-name label with a line feed and a carriage
// return, in that order.
constexpr std::string_view kLineBreakPair = "\n\r";

// Pairs an attribute of the element with the view label that receives its value.
struct LabelSource {
    std::string_view attribute;
    std::string_view label;
};

// Heading's file information, in the order the labels are filled.
constexpr std::array<LabelSource, 6> kFileLabels = {{
    {"运行机器CPUID号", "RzL_CPU"},
    {"运行机器网卡地址", "RzL_NetCard"},
    {"计价软件版本", "RzL_SoftVer"},
    {"计价文件名称", "RzL_CostFilename"},
    {"计价文件大小", "RzL_CostFilesize"},
    {"计价文件修改时间", "RzL_CostFileLastmodi"},
}};

// Pairs a view label with the item name stored beside its value in rp1 or rp2.
struct ReportItem {
    std::string_view label;
    std::string_view itemName;
};

// RzL_Ver and RzL_encoding have no entry in kFileLabels, so their rows take whatever the view
// already holds under those labels.
constexpr std::array<ReportItem, 8> kRp1Items = {{
    {"RzL_Ver", "XML文件版本"},
    {"RzL_encoding", "XML文件编码"},
    {"RzL_CPU", "运行机器CPU ID号"},
    {"RzL_NetCard", "运行机器网卡地址"},
    {"RzL_SoftVer", "计价软件版本"},
    {"RzL_CostFilename", "计价文件名称"},
    {"RzL_CostFilesize", "计价文件大小(字节)"},
    {"RzL_CostFileLastmodi", "计价文件修改时间"},
}};

// Named once because loadProjectInformation uses it twice: for the label and for the view's base
// edition.
constexpr std::string_view kBaseEditionAttribute = "预算基价版本";

constexpr std::array<LabelSource, 7> kProjectLabels = {{
    {"工程项目名称", "RzL_ProjName"},
    {"招标编号", "RzL_InviteNum"},
    {"建设单位", "RzL_ConstructUnit"},
    {"编制单位", "RzL_EditUnit"},
    {"询标文件类型", "RzL_TenderClass"},
    {kBaseEditionAttribute, "RzL_QuotaVer"},
    {"计税方法", "RzL_TaxMethod"},
}};

constexpr std::array<ReportItem, 8> kRp2Items = {{
    {"RzL_TableName_qdhz", "表名"},
    {"RzL_ProjName", "工程项目名称"},
    {"RzL_InviteNum", "招标编号"},
    {"RzL_ConstructUnit", "建设单位"},
    {"RzL_EditUnit", "编制单位"},
    {"RzL_TenderClass", "询标文件类型"},
    {"RzL_QuotaVer", "预算基价版本"},
    {"RzL_TaxMethod", "计税方法"},
}};

// The most cells a table row has (计价工料机价格表, 分部分项工程项目清单计价表).
constexpr std::size_t kMaxCells = 8;

// Compared with the element's whole name in loadSpecialty, so the spelling must match the document
// exactly.
constexpr std::string_view kItemsTable = "分部分项工程项目清单计价表";
constexpr std::string_view kMeasuresTable = "措施项目清单计价表";

// "表名称：" and the attribute, after `prefix`; empty when the table has no 表名称.
std::string tableNameLabel(Node table, std::string_view prefix) {
    const std::optional<std::string_view> name = table.attribute(bsx::kTableNameAttribute);
    // An absent name drops the prefix and caption too, while a present but empty one still gives
    // the caption.
    if (!name) return {};
    std::string label(prefix);
    label += kTableNameCaption;
    label += *name;
    return label;
}

// The tab caption writes an absent attribute as "*".
std::string_view captionPart(Node specialty, std::string_view attribute) {
    // Only a missing attribute becomes the star; one that is present but empty stays empty.
    return specialty.attribute(attribute).value_or("*");
}

} // namespace

std::string attributeText(Node node, std::string_view name) {
    return std::string(node.attribute(name).value_or(""));
}

// Copies the stretches between pairs in a single pass. A lone line feed, or a carriage return
// followed by a line feed, stays. The result is not scanned again: for \n\n\r\r the middle pair
// goes and the outer two characters, now adjacent, remain.
std::string withoutLineBreakPairs(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t found = text.find(kLineBreakPair, pos);
        const std::size_t end = found == std::string_view::npos ? text.size() : found;
        result.append(text.substr(pos, end - pos));
        pos = found == std::string_view::npos ? text.size() : found + kLineBreakPair.size();
    }
    return result;
}

SectionLoaders::SectionLoaders(AnalysisView& view, AnalysisProgress& progress, Connection& connection)
    : m_view(view), m_progress(progress), m_insert(connection), m_report(connection) {}

void SectionLoaders::runReport(std::string_view sql) {
    m_report.setSql(sql);
    m_report.execute();
}

// The value is bound as a view, so it must live until execute returns; a temporary passed by the
// caller does, as it lasts to the end of the full call expression.
void SectionLoaders::insertReport(std::string_view sql, const std::string& value,
                                  std::optional<std::string_view> itemName) {
    m_report.setSql(sql);
    m_report.setParamView(0, value);
    if (itemName) m_report.setParamView(1, *itemName);
    m_report.execute();
}

// Reads the rows from the table's second child. `cells` may not exceed kMaxCells, the size of the
// name and value arrays. Parameters count from 0, so `extra` lands right after the cells: with 8
// cells it is parameter 8, with 6 cells parameter 6.
void SectionLoaders::rowProcedure(Node table, std::string_view insertSql, std::size_t cells, Absent absent,
                                  const std::string* extra, bool overall) {
    const Node data = table.child(1);
    // A second child of another name means no rows and no progress change, not an error; the
    // caller carries on with its report row and grid.
    if (data.name() != bsx::kDataElement) return;
    const std::span<const Node> children = data.children();
    const std::size_t count = children.size();
    m_progress.setCurrentParts(static_cast<long long>(count));

    // Bar marks of loadPriceTable, each passed once.
    const std::size_t quarter = count / 4;
    // Integer division sets the marks: 10 children give 2, 5 and 6, and as a mark is passed only
    // when i is greater, the bar moves at i = 3, 6 and 7.
    const std::array<std::size_t, 3> marks = {quarter, count / 2, quarter * 3};
    constexpr std::array<int, 3> kMarkPercents = {85, 90, 95};
    std::array<bool, 3> passed = {false, false, false};

    std::array<std::string_view, kMaxCells> names;
    for (std::size_t k = 1; k <= cells; ++k)
        names[k - 1] = bsx::rowAttribute(k);
    std::array<std::optional<std::string_view>, kMaxCells> values;

    for (std::size_t i = 0; i < count; ++i) {
        const Node child = children[i];
        if (child.name() == bsx::kRowElement) {
            m_progress.pump();
            m_insert.setSql(insertSql);
            child.attributes(std::span(names).first(cells), std::span(values).first(cells));
            for (std::size_t k = 0; k < cells; ++k) {
                // With Absent::Null the missing cell stays an empty optional and is bound as such,
                // which keeps it distinct from a cell holding empty text.
                if (!values[k] && absent == Absent::EmptyText) values[k] = std::string_view();
                // The document outlives the statement run: bind its text in place.
                m_insert.setParamView(static_cast<int>(k), values[k]);
            }
            if (extra != nullptr) m_insert.setParamView(static_cast<int>(cells), *extra);
            m_insert.execute();
        }
        // Steps for children that are not rows as well, because the bar's part count was set from
        // all children.
        m_progress.stepCurrent();
        if (overall)
            for (std::size_t m = 0; m < marks.size(); ++m)
                if (!passed[m] && i > marks[m]) {
                    passed[m] = true;
                    m_progress.setOverallPercent(kMarkPercents[m]);
                }
    }
}

void SectionLoaders::loadFileInformation(Node heading) {
    m_progress.setCurrentPercent(16);
    int percent = 16;
    for (const LabelSource& source : kFileLabels) {
        m_view.setLabel(source.label, attributeText(heading, source.attribute));
        // 32, 48, 64, 80 and 96 % after the first five.
        if (percent < 96) {
            percent += 16;
            m_progress.setCurrentPercent(percent);
        }
    }
    // The delete comes before the inserts, so that the new rows do not join those of an earlier
    // run.
    runReport(sql::kDeleteRp1);
    for (const ReportItem& item : kRp1Items)
        insertReport(sql::kInsertRp1, m_view.label(item.label), item.itemName);
}

void SectionLoaders::loadProjectInformation(Node table) {
    m_view.setLabel("RzL_TableName_qdhz", tableNameLabel(table, {}));
    for (const LabelSource& source : kProjectLabels)
        m_view.setLabel(source.label, attributeText(table, source.attribute));
    // A missing attribute empties the label above but leaves the view's base edition as it was.
    if (const auto edition = table.attribute(kBaseEditionAttribute)) m_view.setBaseEdition(std::string(*edition));

    runReport(sql::kDeleteRp2);
    for (const ReportItem& item : kRp2Items)
        insertReport(sql::kInsertRp2, m_view.label(item.label), item.itemName);

    rowProcedure(table, sql::kInsertQdhz, 6, Absent::EmptyText);
    m_view.openGrid("ado_qdhz", std::string(sql::kSelectQdhz));
}

// Shared path of the two total tables, which differ only in label, statements and grid. The label
// keeps its leading line break pair for the view; only the report row gets the text without it.
void SectionLoaders::loadTotalTable(Node table, const TotalTable& parts) {
    m_view.setLabel(parts.label, tableNameLabel(table, kLineBreakPair));
    rowProcedure(table, parts.insertRows, 5, Absent::EmptyText);
    runReport(parts.deleteReport);
    insertReport(parts.insertReport, withoutLineBreakPairs(m_view.label(parts.label)));
    m_view.openGrid(parts.grid, std::string(parts.select));
}

void SectionLoaders::loadItemTotals(Node table) {
    loadTotalTable(table, {"RzL_TableName_fbfxhj", sql::kInsertFbfxhj, sql::kDeleteRp3, sql::kInsertRp3, "ado_fbfxhj",
                           sql::kSelectFbfxhj});
}

void SectionLoaders::loadMeasureTotals(Node table) {
    loadTotalTable(table, {"RzL_TableName_cshj", sql::kInsertCshj, sql::kDeleteRp4, sql::kInsertRp4, "ado_cshj",
                           sql::kSelectCshj});
}

void SectionLoaders::loadSpecialty(Node specialty) {
    // Must be read before addSpecialtyTab, which adds to the tabs being counted. The first
    // specialty gets index 0, while its caption shows 1.
    const int k = m_view.specialtyTabCount();
    const std::string index = std::to_string(k);

    // For the third tab, with number A, short class B and name C, the caption is " 专业工程:3 ", then
    // "编号:A", then "B-C", separated by \r\n.
    std::string caption = " 专业工程:" + std::to_string(k + 1) + " " + "\r\n" + "编号:";
    caption += captionPart(specialty, "专业工程编号");
    caption += "\r\n";
    caption += captionPart(specialty, "专业工程类别简称");
    caption += "-";
    caption += captionPart(specialty, "专业工程名称");
    m_view.addSpecialtyTab(caption);

    m_insert.setSql(sql::kInsertXx1);
    // q0 … q14 in the catalogue's order of the specialty's attributes, then the index.
    const auto attributes = bsx::specialtyAttributes();
    for (std::size_t i = 0; i < attributes.size(); ++i)
        m_insert.setParamView(static_cast<int>(i), specialty.attribute(attributes[i]).value_or(""));
    m_insert.setParamView(static_cast<int>(attributes.size()), index);
    m_insert.execute();

    // Both children are taken before either is looked at: one missing ends the analysis.
    const Node items = specialty.child(0);
    const Node measures = specialty.child(1);

    // Stores the table's name with the tab index and an owner word that tells the two tables
    // apart. It shares m_insert with rowProcedure, so it has to execute before the rows set their
    // own statement.
    const auto tableName = [&](Node table, std::string_view owner) {
        const std::optional<std::string_view> name = table.attribute(bsx::kTableNameAttribute);
        if (!name) return;
        m_insert.setSql(sql::kInsertXxname);
        m_insert.setParamView(0, *name);
        m_insert.setParamView(1, index);
        m_insert.setParamView(2, owner);
        m_insert.execute();
    };
    // A first child of another name is skipped without an error; the tab and the specialty's own
    // row are already in place by then.
    if (items.name() == kItemsTable) {
        tableName(items, "分项");
        rowProcedure(items, sql::kInsertXx2, 8, Absent::Null, &index);
    }
    if (measures.name() == kMeasuresTable) {
        tableName(measures, "措施");
        rowProcedure(measures, sql::kInsertXx3, 6, Absent::Null, &index);
    }
}

void SectionLoaders::loadPriceTable(Node table) {
    constexpr std::string_view kLabel = "RzL_TableName_glj";
    m_view.setLabel(kLabel, tableNameLabel(table, kLineBreakPair));
    // The null `extra` is spelled out only to reach the last argument, which turns on the overall
    // bar marks.
    rowProcedure(table, sql::kInsertGlj, 8, Absent::EmptyText, nullptr, true);
    runReport(sql::kDeleteRp6);
    insertReport(sql::kInsertRp6, withoutLineBreakPairs(m_view.label(kLabel)));
    m_view.openGrid("ado_glj", std::string(sql::kSelectGlj));
}

} // namespace qhkj::analysis
