/*
 * Translates a review finding into the place in the viewer that shows it. reviewTarget() tries the
 * heading, then the listed grids, then a specialty without a table of its own, and answers nullopt
 * when none fits. Specialty numbers arrive 1-based and leave as 0-based tabs, while rows stay
 * 1-based.
 */
#include "analysis/ui/review_target.h"

#include <charconv>
#include <string_view>

namespace qhkj::analysis::ui {

namespace {

// "c6" → 5; -1 for an attribute name.
int cellColumn(const std::optional<std::string>& field) {
    // Everything after the "c" must be a number of at least 1: "c12" gives 11, while "c", "c0",
    // "c3x" and "code" give -1, as does a number too large for int.
    if (!field || field->size() < 2 || (*field)[0] != 'c') return -1;
    int k = 0;
    const char* end = field->data() + field->size();
    const auto [p, ec] = std::from_chars(field->data() + 1, end, k);
    if (ec != std::errc() || p != end || k < 1) return -1;
    return k - 1;
}

} // namespace

std::optional<ReviewTarget> reviewTarget(const review::Finding& finding) {
    ReviewTarget t;
    const std::string_view table = finding.table ? std::string_view(*finding.table) : std::string_view();
    const bool inSpecialty = finding.specialty && *finding.specialty >= 1;
    struct Grid {
        std::string_view table;
        int group;
        const char* grid;
        int detailPage;
    };
    // A detailPage of -1 marks a table that sits directly on its group page and needs no
    // specialty.
    constexpr Grid kGrids[] = {
        {"工程量清单总价汇总表", 2, "DBG_qdhz", -1},     {"分部分项工程项目清单计价合计表", 3, "DBG_fbfxhj", -1},
        {"措施项目清单计价合计表", 4, "DBG_cshj", -1},   {"计价工料机价格表", 6, "DBG_glj", -1},
        {"分部分项工程项目清单计价表", 5, "DBG_xx2", 1}, {"措施项目清单计价表", 5, "DBG_xx3", 2},
    };
    if (table == "Heading") {
        t.group = 1;
        return t;
    }
    for (const Grid& g : kGrids) {
        if (table != g.table) continue;
        t.group = g.group;
        if (g.detailPage >= 0) {
            // A specialty's own tables exist only under their specialty.
            if (!inSpecialty) return std::nullopt;
            t.specialtyTab = *finding.specialty - 1;
            t.detailPage = g.detailPage;
        }
        t.grid = g.grid;
        // Without a valid row the target is the grid as a whole: record and column both stay -1,
        // even if the finding names a field.
        if (finding.row && *finding.row >= 1) {
            t.record = *finding.row;
            t.column = cellColumn(finding.field);
        }
        return t;
    }
    // Reached only by tables not listed above. A specialty alone leads to its details page; with
    // some other table name it gives nothing.
    if (inSpecialty && (table.empty() || table == "专业工程")) {
        t.group = 5;
        t.specialtyTab = *finding.specialty - 1;
        t.detailPage = 0;
        return t;
    }
    return std::nullopt;
}

} // namespace qhkj::analysis::ui
