/*
 * Checks the plain functions that turn stored values, query names, column titles and review
 * findings into what the viewer shows, without creating a window or opening a database. The usual
 * pattern is a table of inputs with expected results, run through one function in a loop. The
 * title test feeds real captions from gridColumns into titleBands, so a change to those captions
 * can break it as well. Only the keyboard light test touches the disk, in a temporary directory
 * that stands in for the LED tree. The tests share no state and can run in any order.
 */
#include "analysis/ui/grid_columns.h"
#include "analysis/ui/project_detail_text.h"
#include "analysis/ui/review_target.h"
#include "analysis/ui/status_text.h"
#include "support/temp_dir.h"
#include "widgets/grid_tools.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

using namespace qhkj;
using namespace qhkj::analysis::ui;

namespace {

std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

} // namespace

// The literals are UTF-8, where each of these Chinese characters takes three bytes, so substr(0,
// 13 * 3) keeps 13 whole characters. The limit counts GBK bytes instead, two per Chinese character
// and one per ASCII character. "A" plus 13 characters makes 27 bytes; a cut at 26 would split the
// last character, so 12 remain and the text holds 25 bytes before the dots. The cut comes before
// the trimming: a leading blank uses up one byte and then disappears.
TEST(ShortenSpecialtyName, KeepsTheFirst26GbkBytes) {
    const std::string thirty = "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉";
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"", ""},
        {thirty.substr(0, 13 * 3), thirty.substr(0, 13 * 3)},                     // 13 characters: whole
        {thirty, thirty.substr(0, 13 * 3) + "..."},                               // 30: first 13 and "..."
        {thirty.substr(0, 14 * 3), thirty.substr(0, 13 * 3) + "..."},             // one too many
        {"A" + thirty.substr(0, 13 * 3), "A" + thirty.substr(0, 12 * 3) + "..."}, // 25 bytes: no half character
        {"AB" + thirty.substr(0, 12 * 3), "AB" + thirty.substr(0, 12 * 3)},       // exactly 26 bytes
        {repeat("x", 26), repeat("x", 26)},
        {repeat("x", 27), repeat("x", 26) + "..."},
        {"  综合楼  ", "综合楼"},                                     // blanks trimmed
        {" " + thirty, thirty.substr(0, 12 * 3) + "..."},             // the blank counts, then goes
        {"1号楼土建工程(地上部分)ABC", "1号楼土建工程(地上部分)ABC"}, // 26 bytes mixed
        {"1号楼土建工程(地上部分)ABCD", "1号楼土建工程(地上部分)ABC..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortenSpecialtyName(c.name), c.shown) << c.name;
}

// The seven dates cover Monday to Sunday once each, and the small values show that month, day,
// hour, minute and second are padded to two digits.
TEST(StatusClock, WritesTheDateWithTheChineseWeekday) {
    struct Case {
        QDateTime time;
        const char* text;
    };
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 4), QTime(9, 5, 7)), "2024年03月04日 星期一 09:05:07"},
        {QDateTime(QDate(2024, 3, 5), QTime(14, 0, 0)), "2024年03月05日 星期二 14:00:00"},
        {QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), "2025年12月31日 星期三 23:59:59"},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0, 1)), "2026年01月01日 星期四 00:00:01"},
        {QDateTime(QDate(2026, 1, 2), QTime(12, 30, 0)), "2026年01月02日 星期五 12:30:00"},
        {QDateTime(QDate(2026, 1, 3), QTime(13, 1, 2)), "2026年01月03日 星期六 13:01:02"},
        {QDateTime(QDate(2026, 1, 4), QTime(8, 0, 0)), "2026年01月04日 星期日 08:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusClockText(c.time), QString::fromUtf8(c.text));
    // Qt numbers weekdays from 1 for Monday to 7 for Sunday and returns 0 for an invalid date, so
    // 0 must give an empty text and not index a name.
    EXPECT_TRUE(chineseWeekday(0).isEmpty());
}

// A pair counts as one break in either order, "\r\n" or "\n\r", and a lone "\r" becomes "\n" too.
// Replacing each character on its own would turn a pair into two line breaks.
TEST(DisplayText, TurnsTheSystemsLineBreaksIntoQts) {
    EXPECT_EQ(displayText(QStringLiteral("\r\n信息1 — 询标文件头信息")), QStringLiteral("\n信息1 — 询标文件头信息"));
    EXPECT_EQ(displayText(QStringLiteral("\n\r表名称：x")), QStringLiteral("\n表名称：x"));
    EXPECT_EQ(displayText(QStringLiteral("甲\r乙")), QStringLiteral("甲\n乙"));
}

// A matching suffix is not enough: ado_xx1 and ado_report feed no grid and give an empty name, and
// so does a name that is already a grid's.
TEST(GridColumns, QueriesFeedTheGridOfTheSameSuffix) {
    const std::map<std::string, std::string> cases = {
        {"ado_qdhz", "DBG_qdhz"}, {"ado_fbfxhj", "DBG_fbfxhj"}, {"ado_cshj", "DBG_cshj"},
        {"ado_glj", "DBG_glj"},   {"ado_xx2", "DBG_xx2"},       {"ado_xx3", "DBG_xx3"},
        {"ado_xx1", ""},          {"ado_report", ""},           {"DBG_glj", ""},
    };
    for (const auto& [query, grid] : cases)
        EXPECT_EQ(gridForQuery(query), grid) << query;
}

// A band holds the zero-based first and last column, both inclusive. In the mixed list, A covers
// columns 0 to 1 and the first B only column 2; "x" has no upper part and gets no band, so the B
// in column 4 starts a new one.
TEST(TitleBands, AdjacentTitlesWithTheSameUpperPartShareOneBand) {
    std::vector<std::string> qdhz;
    for (const auto& c : gridColumns("DBG_qdhz"))
        qdhz.push_back(c.title);
    const auto bands = titleBands(qdhz);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].first, 1);
    EXPECT_EQ(bands[0].last, 3);
    EXPECT_EQ(bands[0].upper, "专 业 工 程");

    // Different upper parts, and the same upper part interrupted, make separate bands.
    const auto mixed = titleBands({"A|1", "A|2", "B|1", "x", "B|2"});
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(std::make_pair(mixed[0].first, mixed[0].last), std::make_pair(0, 1));
    EXPECT_EQ(std::make_pair(mixed[1].first, mixed[1].last), std::make_pair(2, 2));
    EXPECT_EQ(std::make_pair(mixed[2].first, mixed[2].last), std::make_pair(4, 4));

    // The split is at the bar, and the spreading blanks, ASCII or full-width, stay in both parts.
    const TitleParts parts = splitTitle("专 业 工 程|名　　称");
    EXPECT_TRUE(parts.twoLevel);
    EXPECT_EQ(parts.upper, "专 业 工 程");
    EXPECT_EQ(parts.lower, "名　　称");
    EXPECT_FALSE(splitTitle("金 额").twoLevel);
}

// Each of the eight grid rows holds a label, its value, a second label and its value. Rows 4 and 5
// have an empty first label because the long captions for the record count and the quantity total
// come separately, as itemCountPanel and itemQuantityPanel.
TEST(DetailGridTexts, LabelsFollowTheBaseEdition) {
    const std::map<std::string, std::string, std::less<>> row = {
        {"专业工程编号", "001"},
        {"专业工程类别名称", "建筑工程"},
        {"专业工程类别简称", "建筑"},
        {"专业工程名称", "综合楼"},
        {"分部分项工程项目清单计价表记录数", "12"},
        {"分部分项工程项目清单计价表工程量合计", "345.6"},
        {"管理费调整系数", "1.05"},
        {"公式项目管理费率", "7.5"},
        {"规费费率", "3.2"},
        {"规费基价调整系数", "1"},
        {"利润率", "6"},
        {"材料采管费率", "2"},
        {"安全文明施工措施费", "1234"},
        {"规费", "567"},
        {"税金", "890"},
    };
    // A missing field is reported as nullopt, not as an empty string. The transparent comparator
    // std::less<> lets find take the string_view without building a string.
    const FieldLookup field = [&](std::string_view name) -> std::optional<std::string> {
        auto it = row.find(name);
        return it == row.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    using Grid = std::array<std::array<std::string, 4>, 8>;
    const Grid e2016 = {{
        {" 专业工程编号", "001", " 规费费率", "3.2"},
        {" 专业工程类别名称", "建筑工程", " 规费基价调整系数", "1"},
        {" 专业工程类别简称", "建筑", " 利润率", "6"},
        {" 专业工程名称", "综合楼", " 材料采管费率", "2"},
        {"", "12", " 安全文明施工措施费", "1234"},
        {"", "345.6", " 规　费", "567"},
        {" 管理费调整系数", "1.05", " 税　金", "890"},
        {" 公式项目管理费率", "7.5", "", ""},
    }};
    // The 2020 edition differs in the last two rows only: row 6 gets another label over the same
    // value 1.05, and row 7 shows single blanks, so the 7.5 present in the row must not appear. An
    // empty edition falls back to the 2016 texts.
    Grid e2020 = e2016;
    e2020[6][0] = " 企业管理费费率";
    e2020[7][0] = " ";
    e2020[7][1] = " ";
    struct Case {
        const char* edition;
        const Grid* cells;
    };
    for (const Case& c : {Case{"2016", &e2016}, Case{"2020", &e2020}, Case{"", &e2016}}) {
        const DetailGridTexts t = detailGridTexts(field, c.edition);
        EXPECT_EQ(t.cells, *c.cells) << c.edition;
        EXPECT_EQ(t.itemCountPanel, " 分部分项工程项目清单\r\n 计价表记录数");
        EXPECT_EQ(t.itemQuantityPanel, " 分部分项工程项目清单\r\n 计价表工程量合计");
    }
    // No row: labels only.
    const DetailGridTexts empty = detailGridTexts([](std::string_view) { return std::nullopt; }, "2016");
    EXPECT_EQ(empty.cells[0][0], " 专业工程编号");
    EXPECT_EQ(empty.cells[0][1], "");
    EXPECT_EQ(empty.cells[3][1], "");
}

// A light that cannot be found is nullopt, which is distinct from false for a light that is off.
// Both an empty directory and a missing one must give nullopt without throwing.
TEST(LockLights, ReadsTheKeyboardLightsOfSysfs) {
    test::TempDir leds;
    EXPECT_FALSE(readLockLights(leds.path()).numLock.has_value());
    EXPECT_FALSE(readLockLights(leds / "missing").capsLock.has_value());

    auto light = [&](const std::string& name, const std::string& brightness) {
        std::filesystem::create_directories(leds / name);
        test::writeFile(leds / name / "brightness", brightness + "\n");
    };
    // The lit scrolllock and phy0-led entries are decoys: numLock has to stay false although they
    // read 1.
    light("input3::numlock", "0");
    light("input3::capslock", "1");
    light("input3::scrolllock", "1");
    light("phy0-led", "1");
    LockLights l = readLockLights(leds.path());
    EXPECT_EQ(l.numLock, std::optional<bool>(false));
    EXPECT_EQ(l.capsLock, std::optional<bool>(true));

    // Any keyboard with the light on counts.
    light("input7::numlock", "1");
    EXPECT_EQ(readLockLights(leds.path()).numLock, std::optional<bool>(true));
}

// The specialty number and the "cN" field count from 1 while tabs and columns count from 0:
// specialty 3 with c8 gives tab 2 and column 7. The row number passes unchanged, 12 staying 12,
// and -1 means that no tab, page, row or column is addressed. The summary tables ignore a
// specialty, as K18 shows. A per-specialty table without a specialty (K10), or an unknown table,
// has no target.
TEST(ReviewTarget, AFindingLeadsToItsGroupTabGridRowAndColumn) {
    using review::Finding;
    struct Case {
        Finding finding;
        std::optional<ReviewTarget> target;
    };
    const Case cases[] = {
        {{"K01", std::nullopt, "", "Heading", std::nullopt, "招标编号", ""}, ReviewTarget{.group = 1}},
        {{"K02", std::nullopt, "", "工程量清单总价汇总表", std::nullopt, "询标文件类型", ""},
         ReviewTarget{2, -1, -1, "DBG_qdhz"}},
        {{"K16", std::nullopt, "", "分部分项工程项目清单计价合计表", 4, "c5", ""},
         ReviewTarget{3, -1, -1, "DBG_fbfxhj", 4, 4}},
        {{"K18", 2, "02", "措施项目清单计价合计表", std::nullopt, std::nullopt, ""},
         ReviewTarget{4, -1, -1, "DBG_cshj"}},
        {{"K12", std::nullopt, "", "计价工料机价格表", 7, "c10", ""}, ReviewTarget{6, -1, -1, "DBG_glj", 7, 9}},
        {{"K15", 3, "03", "分部分项工程项目清单计价表", 12, "c8", ""}, ReviewTarget{5, 2, 1, "DBG_xx2", 12, 7}},
        {{"K19", 1, "01", "措施项目清单计价表", 2, "c1", ""}, ReviewTarget{5, 0, 2, "DBG_xx3", 2, 0}},
        {{"K07", 2, "02", "专业工程", std::nullopt, "利润率", ""},
         ReviewTarget{.group = 5, .specialtyTab = 1, .detailPage = 0}},
        // A row whose field is no cell: the row without a column.
        {{"K14", 1, "01", "分部分项工程项目清单计价表", 5, "表名称", ""}, ReviewTarget{5, 0, 1, "DBG_xx2", 5, -1}},
        {{"K10", std::nullopt, "", "分部分项工程项目清单计价表", 1, "c1", ""}, std::nullopt},
        {{"K01", std::nullopt, "", "未知表", std::nullopt, std::nullopt, ""}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reviewTarget(c.finding), c.target) << c.finding.rule << " " << c.finding.table.value_or("");
}

// The bar between the levels is removed and both parts are joined, and ASCII as well as full-width
// blanks go.
TEST(GridCaptions, CopiedCaptionsDropTheLevelsAndTheSpreadingBlanks) {
    const std::pair<const char*, const char*> cases[] = {
        {"专 业 工 程|编　号", "专业工程编号"},
        {"金  额", "金额"},
        {"规则", "规则"},
        {"", ""},
    };
    for (const auto& [title, caption] : cases)
        EXPECT_EQ(widgets::plainCaption(QString::fromUtf8(title)), QString::fromUtf8(caption)) << title;
}
