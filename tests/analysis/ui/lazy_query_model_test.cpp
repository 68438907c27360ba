/*
 * Runs LazyQueryModel against a working-copy database that starts out empty. Each test inserts
 * rows through the fixture's connection, opens a statement on a model built with one grid's
 * columns, and reads cells back by row and column. The fetchedRows() counter makes paging visible:
 * a cell served from a page already held leaves it unchanged, while a page read raises it by that
 * page's rows.
 */
#include "analysis/detail_statements.h"
#include "analysis/ui/lazy_query_model.h"
#include "support/qt_text.h"
#include "viewer_fixture.h"

#include <gtest/gtest.h>

using namespace qhkj;
using analysis::Connection;
using analysis::ui::gridColumns;
using analysis::ui::LazyQueryModel;

namespace {

using qhkj::test::q;

struct LazyQueryModelTest : ::testing::Test {
    test::TempDir dir;
    Connection con;

    LazyQueryModelTest() { con.open(analysis::BuildConnectionString(test::writeEmptyWorkingCopy(dir.path()))); }

    // Finds a column by its field name, so the tests don't depend on the grid's column order. An
    // unknown field gives -1 and so can't pass for column 0.
    int column(const LazyQueryModel& m, const char* field) {
        for (int i = 0; i < m.columnCount(); ++i)
            if (m.columns()[static_cast<std::size_t>(i)].field == field) return i;
        return -1;
    }
};

} // namespace

TEST_F(LazyQueryModelTest, ShowsTheFieldsInTheGridsColumns) {
    test::insertRows(con, "insert into t_qdhz values(:q0,:q1,:q2,:q3,:q4,:q5)",
                     {{"1", "01", "建筑", "综合楼", "A+B", "100.00"}, {"2", "02", "安装", "配电", "C", "20.50"}});
    LazyQueryModel m(con, gridColumns("DBG_qdhz"));
    m.open(std::string(analysis::sql::kSelectQdhz));
    ASSERT_EQ(m.rowCount(), 2);
    ASSERT_EQ(m.columnCount(), 6);
    EXPECT_EQ(m.data(m.index(0, column(m, "专业工程名称"))).toString(), q("综合楼"));
    EXPECT_EQ(m.data(m.index(1, column(m, "金额"))).toString(), q("20.50"));
    // Alignments are compared as whole values, so a missing AlignVCenter fails as well as a wrong
    // horizontal flag.
    EXPECT_EQ(m.data(m.index(1, column(m, "金额")), Qt::TextAlignmentRole).toInt(),
              (Qt::AlignRight | Qt::AlignVCenter).toInt());
    EXPECT_EQ(m.data(m.index(1, column(m, "行次")), Qt::TextAlignmentRole).toInt(),
              (Qt::AlignHCenter | Qt::AlignVCenter).toInt());
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), q("专 业 工 程|编　号"));
    EXPECT_FALSE(m.flags(m.index(0, 0)).testFlag(Qt::ItemIsEditable));

    m.close();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_FALSE(m.isOpen());
}

TEST_F(LazyQueryModelTest, KeepsTheStatementsOrderAndParameters) {
    // The parameter "1" is matched against the last value, xxx, not the first: 挖土方 and 回填 have xxx
    // 1 and are returned, 平整场地 has 0 and is not.
    test::insertRows(con, std::string(analysis::sql::kInsertXx2),
                     {{"1", "010101001", "A", "平整场地", "m2", "10", "2", "20", "0"},
                      {"1", "020101001", std::nullopt, "挖土方", "m3", "5", "3", "15", "1"},
                      {"2", "020101002", "B", "回填", "m3", "4", "2", "8", "1"}});
    LazyQueryModel m(con, gridColumns("DBG_xx2"));
    m.open(std::string(analysis::sql::kSelectXx2Ordered), {"1"});
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.cellText(0, column(m, "项目名称")), q("挖土方"));
    EXPECT_EQ(m.cellText(1, column(m, "项目名称")), q("回填"));
    // Qt treats a null and an empty QString as equal, so either passes here.
    EXPECT_EQ(m.cellText(0, column(m, "标")), QString()); // NULL
    EXPECT_EQ(m.cellText(0, column(m, "xxx")), q("1"));

    // The price list sorts 序号 as integers.
    test::insertRows(con, std::string(analysis::sql::kInsertGlj),
                     {{"10", "", "", "", "十", "", "", ""},
                      {"9", "", "", "", "九", "", "", ""},
                      {"100", "", "", "", "百", "", "", ""}});
    LazyQueryModel glj(con, gridColumns("DBG_glj"));
    glj.open(std::string(analysis::sql::kSelectGlj));
    ASSERT_EQ(glj.rowCount(), 3);
    // Sorted as text the rows would be 10, 100, 9, and this check would fail.
    EXPECT_EQ(glj.cellText(0, column(glj, "序号")), q("9"));
    EXPECT_EQ(glj.cellText(1, column(glj, "序号")), q("10"));
    EXPECT_EQ(glj.cellText(2, column(glj, "名称规格")), q("百"));
}

TEST_F(LazyQueryModelTest, ReadsPagesOnDemandAndKeepsTheRecentOnes) {
    // The extra 10 rows give a short last page. The eviction loop below reaches page kCachedPages,
    // so 40 must not be less than that.
    constexpr int kRows = 40 * LazyQueryModel::kPageRows + 10;
    test::insertPriceList(con, kRows);
    LazyQueryModel m(con, gridColumns("DBG_glj"));
    m.open(std::string(analysis::sql::kSelectGlj));
    ASSERT_EQ(m.rowCount(), kRows);
    // open() gets the row count without reading any rows.
    EXPECT_EQ(m.fetchedRows(), 0u);

    const int number = column(m, "序号");
    EXPECT_EQ(m.cellText(0, number), q("1"));
    EXPECT_EQ(m.fetchedRows(), static_cast<std::uint64_t>(LazyQueryModel::kPageRows));
    EXPECT_EQ(m.cellText(5, column(m, "名称规格")), q("名称6"));
    EXPECT_EQ(m.fetchedRows(), static_cast<std::uint64_t>(LazyQueryModel::kPageRows)); // same page
    EXPECT_EQ(m.cellText(kRows - 1, number), QString::number(kRows));
    EXPECT_EQ(m.fetchedRows(), static_cast<std::uint64_t>(LazyQueryModel::kPageRows + 10)); // short last page

    // Touch more pages than the cache holds: the first page is read again afterwards.
    for (int page = 1; page <= static_cast<int>(LazyQueryModel::kCachedPages); ++page)
        m.cellText(page * LazyQueryModel::kPageRows, number);
    const auto before = m.fetchedRows();
    // Row 1 is on page 0, which the loop pushed out, so exactly one full page is read again.
    EXPECT_EQ(m.cellText(1, number), q("2"));
    EXPECT_EQ(m.fetchedRows(), before + LazyQueryModel::kPageRows);
}

TEST_F(LazyQueryModelTest, PagesAnyOtherStatementByOffset) {
    test::insertPriceList(con, 300);
    LazyQueryModel m(con, gridColumns("DBG_glj"));
    // The statement returns its columns in another order than the grid and leaves out 单位, so cells
    // must be matched by field name. Descending order puts 300 in row 0 and 1 in row 299.
    m.open("select 名称规格, 序号 from t_glj where 专业=:q0 order by cast(序号 as integer) desc", {"土建"});
    ASSERT_EQ(m.rowCount(), 300);
    EXPECT_EQ(m.cellText(0, column(m, "序号")), q("300"));
    EXPECT_EQ(m.cellText(299, column(m, "名称规格")), q("名称1"));
    EXPECT_EQ(m.cellText(0, column(m, "单位")), QString()); // not selected
    // Only the first page and the short last one were read. If a page held 128 rows, that would be
    // 128 + 44 = 172.
    EXPECT_EQ(m.fetchedRows(), static_cast<std::uint64_t>(LazyQueryModel::kPageRows + 300 % LazyQueryModel::kPageRows));
}

TEST_F(LazyQueryModelTest, AStatementTheEngineRejectsLeavesTheGridEmpty) {
    test::insertPriceList(con, 3);
    LazyQueryModel m(con, gridColumns("DBG_glj"));
    m.open(std::string(analysis::sql::kSelectGlj));
    // The first open succeeded, so this also checks that a failing open drops the rows of the
    // statement before it.
    EXPECT_THROW(m.open("select * from t_nothing"), analysis::DatabaseError);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_FALSE(m.isOpen());
}
