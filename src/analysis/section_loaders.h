#pragma once

#include "analysis/analysis_view.h"
#include "analysis/detail_database.h"
#include "bsx/document.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qhkj::analysis {

// The six information loaders of one analysis. They read their element by position and name, fill the
// viewer's labels and tabs, insert the element's rows and report rows through the viewer's connection and open the grid
// query of their table. A failed statement raises DatabaseError, a missing child node
// bsx::ChildIndexError; either ends the analysis. The caller owns the transaction.
class SectionLoaders {
public:
    SectionLoaders(AnalysisView& view, AnalysisProgress& progress, Connection& connection);

    // The root element Heading: file information.
    void loadFileInformation(bsx::Node heading);
    // 工程量清单总价汇总表; also sets the base-price edition.
    void loadProjectInformation(bsx::Node table);
    // 分部分项工程项目清单计价合计表
    void loadItemTotals(bsx::Node table);
    // 措施项目清单计价合计表
    void loadMeasureTotals(bsx::Node table);
    // One 专业工程: a new specialty tab; its index is the number of tabs before it.
    void loadSpecialty(bsx::Node specialty);
    // 计价工料机价格表; also moves the overall bar to 85, 90 and 95 %.
    void loadPriceTable(bsx::Node table);

private:
    enum class Absent { EmptyText, Null };

    // The rows of a table element into `insertSql`: cells c1 … c<cells> as :q0 …, then `extra` (when
    // given) as the next parameter. With `overall`, moves Pro_z as loadPriceTable does.
    void rowProcedure(bsx::Node table, std::string_view insertSql, std::size_t cells, Absent absent,
                      const std::string* extra = nullptr, bool overall = false);
    void runReport(std::string_view sql);
    // The two five-cell total tables (loadItemTotals, loadMeasureTotals): name line, rows, report row, grid.
    struct TotalTable {
        std::string_view label, insertRows, deleteReport, insertReport, grid, select;
    };
    void loadTotalTable(bsx::Node table, const TotalTable& parts);
    // One row of a report table: the value, and the item name for rp1 and rp2.
    void insertReport(std::string_view sql, const std::string& value,
                      std::optional<std::string_view> itemName = std::nullopt);

    AnalysisView& m_view;
    AnalysisProgress& m_progress;
    Query m_insert; // ado_insert
    Query m_report; // ado_report
};

// An attribute's value, or empty text when it is absent.
std::string attributeText(bsx::Node node, std::string_view name);

// The label of a table-name line without its "\n\r" pairs, as the report rows take it.
std::string withoutLineBreakPairs(std::string_view text);

} // namespace qhkj::analysis
