/*
 * Checks that whereText joins the parts of a finding's location that are set, separated by spaces,
 * and leaves out the unset ones with their blanks, so that a finding without a location gives an
 * empty text.
 */
#include "review/finding.h"

#include <gtest/gtest.h>

namespace qhkj::review {
namespace {

TEST(Finding, WhereTextNamesOnlyWhatApplies) {
    struct Case {
        const char* name;
        // Filled by position: the rule comes first and never shows in the expected text.
        Finding finding;
        const char* where;
    };
    const Case cases[] = {
        {"a row of a specialty's table",
         {"K15", 2, "01", "分部分项工程项目清单计价表", 3, "c8", ""},
         "专业工程[2] 01 分部分项工程项目清单计价表 第3行 c8"},
        {"a specialty's attribute",
         {"K05", 1, "02", "专业工程", std::nullopt, "专业工程类别名称", ""},
         "专业工程[1] 02 专业工程类别名称"},
        {"a specialty without a code",
         {"K18", 3, "", "措施项目清单计价合计表", std::nullopt, std::nullopt, ""},
         "专业工程[3] 措施项目清单计价合计表"},
        {"an attribute of Heading",
         {"K02", std::nullopt, "", "Heading", std::nullopt, "询标文件类型", ""},
         "Heading 询标文件类型"},
        {"nowhere", {"K01", std::nullopt, "", std::nullopt, std::nullopt, std::nullopt, ""}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(whereText(c.finding), c.where) << c.name;
}

} // namespace
} // namespace qhkj::review
