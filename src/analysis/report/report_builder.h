#pragma once

#include "analysis/report/report_engine.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qhkj::analysis {
class Connection;
}

// The report window's "生成报告" as logic: which layouts, in which order, over which datasets.
namespace qhkj::analysis::report {

inline constexpr const char* kReportWindowCaption = "解析报告";
inline constexpr const char* kCaptionReportError = "解析报告生成时出现错误，请检查！";
inline constexpr const char* kItemGroupCaption = "选择解析范围";
inline constexpr const char* kBuildButtonCaption = "生成报告";
inline constexpr const char* kSpecialtyListCaption = "信息5包含的专业工程：";
inline constexpr const char* kNoSpecialtyChosen = "信息5已选中，请至少选择一个专业工程！";

// The six items of the report window's item group (RzCB1), in order.
inline constexpr std::array<std::string_view, 6> kReportItemCaptions = {
    "信息1——询标文件头信息",
    "信息2——工程量清单总价汇总表",
    "信息3——分部分项工程项目清单计价合计表",
    "信息4——措施项目清单计价合计表",
    "信息5——专业工程",
    "信息6——计价工料机价格表",
};

// Which informations go into the report; index 0 is information 1.
struct ReportItems {
    std::array<bool, 6> checked = {true, true, true, true, true, false}; // the item group's initial state
    // The specialties information 5 covers, by index (t_xx1.xxx); nullopt covers every one.
    std::optional<std::set<int>> specialties = std::nullopt;

    static ReportItems none() { return ReportItems{{false, false, false, false, false, false}}; }
    static ReportItems all() { return ReportItems{{true, true, true, true, true, true}}; }
};

// A specialty of the analysed file as the report offers it for choosing.
struct Specialty {
    int index = 0;    // 0-based position in the file, the xxx of its rows; printed as 专业工程<index + 1>
    std::string code; // 专业工程编号 as the file gives it, blanks around it dropped
    std::string name; // 专业工程名称
};

// The specialties of the working copy open on `connection`, in file order.
std::vector<Specialty> listSpecialties(Connection& connection);

// The base-price edition whose value switches the captions of the detail page.
inline constexpr std::string_view kEdition2020 = "2020";

// Builds the report into engine's document from the working copy open on `connection`, as ReportWindow::buildAndPreview
// does between disabling and enabling its controls: layout 0 (replacing earlier pages), then 1, 2, 22, 3, 4, per
// specialty 51–53 with rp5 rewritten per page, then 6, for the checked items. Information 5 covers only
// items.specialties when that is set; the others keep their file numbers in headings and outline. Any failure (a
// missing layout, a rejected statement, a layout without "M7", "M8" or "f8") raises an exception whose what() the
// window shows with the caption kCaptionReportError; the pages built so far are then of no use.
void buildReport(ReportEngine& engine, Connection& connection, const ReportItems& items, std::string_view baseEdition);

// Reads layout `id` as the window does ("select * from xxreport where ID=" + id, second column) and
// loads it into the engine; ReportError when there is no such row.
void loadLayoutFrom(ReportEngine& engine, Connection& connection, int id);

} // namespace qhkj::analysis::report
