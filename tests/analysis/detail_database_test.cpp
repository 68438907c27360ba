/*
 * Exercises the SQLite working copy that is unpacked from the embedded payloads, together with the
 * connection and queries that use it. A copy has to be prepared before it can be opened, as
 * opening does not create one. A query then takes its SQL text, its parameters, and either execute
 * or open followed by next and value. The fixture tests start on a freshly opened copy, while the
 * standalone ones go through preparing, opening, closing and releasing themselves. The shared
 * statement constants are run against the real template, so a mismatch between the two shows up
 * here.
 */
#include "analysis/detail_database.h"
#include "analysis/detail_statements.h"
#include "platform/this_process.h"
#include "support/analysis_rig.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace qhkj::analysis {
namespace {

namespace fs = std::filesystem;
using test::column;
using test::filesIn;
using test::query;
using test::Rows;

class WorkingCopyTest : public testing::Test {
protected:
    void SetUp() override {
        // Preparation comes first because open fails on a missing file.
        PrepareWorkingCopy(core::embeddedPayloads(), m_dir / std::string(kWorkingCopyName));
        m_con.open(BuildConnectionString(m_dir / std::string(kWorkingCopyName)));
    }

    qhkj::test::TempDir m_dir;
    // Declared after m_dir and therefore destroyed before it, so the connection is gone before the
    // folder object is.
    Connection m_con;
};

std::vector<std::string> columnsOf(Connection& con, const std::string& table) {
    return column(query(con, "select name from pragma_table_info(:q0) order by cid", {table}), 0);
}

TEST_F(WorkingCopyTest, TemplateHasEveryTableWithItsColumnsInOrderAndNoRows) {
    struct Case {
        std::string table;
        std::vector<std::string> columns;
    };
    const std::vector<Case> cases = {
        {"t_qdhz", {"行次", "专业工程编号", "专业工程类别", "专业工程名称", "计算公式", "金额"}},
        {"t_fbfxhj", {"行次", "专业工程编号", "专业工程类别", "专业工程名称", "金额"}},
        {"t_cshj", {"行次", "专业工程编号", "专业工程类别", "专业工程名称", "金额"}},
        {"t_glj", {"序号", "专业", "类别", "编号", "名称规格", "单位", "基期单价", "报价"}},
        {"t_xx1",
         {"id", "专业工程编号", "专业工程类别名称", "专业工程类别简称", "专业工程名称",
          "分部分项工程项目清单计价表记录数", "分部分项工程项目清单计价表工程量合计", "管理费调整系数",
          "公式项目管理费率", "规费费率", "规费基价调整系数", "利润率", "材料采管费率", "安全文明施工措施费", "规费",
          "税金", "xxx"}},
        {"t_xx2", {"id", "序号", "项目编码", "标", "项目名称", "计量单位", "工程量", "单价", "合价", "xxx"}},
        {"t_xx3", {"id", "序号", "项目编码", "标", "项目名称", "计量单位", "合价", "xxx"}},
        {"t_xxname", {"表名称", "xxx", "所属表"}},
        {"rp1", {"xx1", "xx1name"}},
        {"rp2", {"xx2", "xx2name"}},
        {"rp3", {"xx3"}},
        {"rp4", {"xx4"}},
        {"rp5", {"xx5", "xxoutline"}},
        {"rp6", {"xx6"}},
        {"xxreport", {"ID", "rpt"}},
    };
    std::vector<std::string> tables;
    for (const Case& c : cases) {
        tables.push_back(c.table);
        EXPECT_EQ(columnsOf(m_con, c.table), c.columns) << c.table;
        // Every table is empty but xxreport, which holds the ten report layouts.
        EXPECT_EQ(query(m_con, "select count(*) from " + c.table)[0][0], c.table == "xxreport" ? "10" : "0") << c.table;
    }
    // Both lists are sorted bytewise, as std::string and SQLite's default collation agree on that.
    // Comparing them whole also catches a table in the template that the cases above don't list.
    std::sort(tables.begin(), tables.end());
    // Names starting with sqlite_ are reserved for the engine's own tables, such as the one that
    // tracks autoincrement values.
    EXPECT_EQ(column(query(m_con, "select name from sqlite_master where type='table' and name not like 'sqlite_%' "
                                  "order by name"),
                     0),
              tables);
}

TEST_F(WorkingCopyTest, IdsCountUpWithoutBeingGiven) {
    for (int i = 0; i < 2; ++i) {
        Query insert(m_con);
        insert.setSql(sql::kInsertXx3);
        // Seven values for eight columns: id is the one left out, and the engine has to supply it.
        for (int p = 0; p < 7; ++p)
            insert.setParam(p, "v");
        insert.execute();
    }
    EXPECT_EQ(column(query(m_con, "select id from t_xx3 order by id"), 0), (std::vector<std::string>{"1", "2"}));
}

TEST_F(WorkingCopyTest, PositionalParametersBindInOrderAndNullStaysNull) {
    Query q(m_con);
    q.setSql(sql::kInsertRp2);
    // Set in reverse on purpose: the index picks the parameter, not the order of the calls. Index
    // 1 is found again through the name, and index 0 must come back as null rather than as empty
    // text.
    q.setParam(1, "名");
    q.setParam(0, std::nullopt);
    q.execute();
    const Rows rows = query(m_con, sql::kSelectRp2Only, {"名"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], std::nullopt);
}

TEST_F(WorkingCopyTest, NothingOfOneRunReachesTheNext) {
    Query q(m_con);
    q.setSql(sql::kInsertRp1);
    q.setParam(0, "first");
    q.setParam(1, "one");
    q.execute();

    // The same text again: the statement is reused, its parameters are not.
    q.setSql(sql::kInsertRp1);
    q.setParam(0, "second");
    // Parameter 1 still had the value "one" in the previous run. If it carried over, this would
    // insert a row instead of throwing.
    EXPECT_THROW(q.execute(), DatabaseError);
    // After the failure the query stays usable: supplying the missing value is enough, and
    // "second" does not have to be set again.
    q.setParam(1, "two");
    q.execute();
    // Exactly two rows also shows that the failed execute inserted nothing.
    EXPECT_EQ(column(query(m_con, "select xx1name from rp1 order by rowid"), 0),
              (std::vector<std::string>{"one", "two"}));

    // A result that was being read is gone after the next setup.
    q.setSql(sql::kSelectRp1);
    q.open();
    ASSERT_TRUE(q.next());
    q.setSql(sql::kSelectRp1);
    // Setting the SQL alone gives no current row, even though the text is unchanged; open and next
    // are needed again.
    EXPECT_THROW(q.value(0), DatabaseError);
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value("xx1"), "first");
}

TEST_F(WorkingCopyTest, ViewedParametersAreReadWhenTheStatementRuns) {
    // A named variable, not a temporary, because the text has to stay alive until execute has read
    // it.
    const std::string value = "视图";
    Query q(m_con);
    q.setSql(sql::kInsertRp3);
    q.setParamView(0, value);
    q.execute();
    EXPECT_EQ(column(query(m_con, sql::kSelectRp3), 0), std::vector<std::string>{value});
}

TEST_F(WorkingCopyTest, ErrorsCarryTheEnginesMessage) {
    struct Case {
        const char* name;
        std::string sql;
        std::vector<std::string> params;
        std::string message;
    };
    // The first two messages are SQLite's own. The last two concern parameters and must name the
    // one at fault, here :q1 both times.
    const std::vector<Case> cases = {
        {"unknown table", "select * from t_none", {}, "no such table: t_none"},
        {"wrong column count", "insert into rp3 values(:q0,:q1)", {"a", "b"}, "table rp3 has 1 columns but 2 values"},
        {"parameter the statement lacks", "insert into rp3 values(:q0)", {"a", "b"}, "语句中没有参数 :q1"},
        {"parameter without a value", "insert into rp1 values(:q0,:q1)", {"a"}, "参数 :q1 没有值"},
    };
    for (const Case& c : cases) {
        // The whole sequence is inside the try, so the test does not fix whether an error surfaces
        // in setSql, setParam or execute.
        try {
            Query q(m_con);
            q.setSql(c.sql);
            for (std::size_t i = 0; i < c.params.size(); ++i)
                q.setParam(static_cast<int>(i), c.params[i]);
            q.execute();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST_F(WorkingCopyTest, PriceListSortsIntegersByValueThenTheRestInFileOrder) {
    // Inserted in this order; "x7" and the blank ones are not integers.
    const std::vector<std::string> serials = {"10", "x7", "9", "100", "", " 8 ", "1.5", "+2", "010", "-1"};
    Query insert(m_con);
    for (const std::string& serial : serials) {
        // Set again for every row, since this discards the values of the row before.
        insert.setSql(sql::kInsertGlj);
        insert.setParam(0, serial);
        for (int p = 1; p < 8; ++p)
            insert.setParam(p, serial + "#" + std::to_string(p));
        insert.execute();
    }
    insert.setSql(sql::kInsertGlj);
    insert.setParam(0, std::nullopt);
    for (int p = 1; p < 8; ++p)
        insert.setParam(p, "null");
    insert.execute();

    // Compared as numbers, 9 comes before 10, which text order would reverse. "10" and "010" are
    // both 10 and keep their insertion order. After 100 come the values that are not integers,
    // again as inserted: "x7", the empty text, "1.5", and the null serial, which column shows as
    // <NULL>.
    EXPECT_EQ(column(query(m_con, sql::kSelectGlj), 0),
              (std::vector<std::string>{"-1", "+2", " 8 ", "9", "10", "010", "100", "x7", "", "1.5", "<NULL>"}));
    EXPECT_EQ(query(m_con, sql::kSelectGlj)[0].size(), 8u) << "select * keeps the table's columns";
}

TEST_F(WorkingCopyTest, ReportStatementsRunOnTheTemplate) {
    Query q(m_con);
    q.setSql(sql::kInsertXxname);
    q.setParam(0, "TBItm01");
    q.setParam(1, "3");
    q.setParam(2, "分项");
    q.execute();
    // With a single row stored, its index "3" is the maximum; the next query uses that index and
    // the group to get the table name back.
    EXPECT_EQ(query(m_con, sql::kSelectMaxIndex)[0][0], "3");
    EXPECT_EQ(query(m_con, sql::kSelectTableName, {"3", "分项"})[0][0], "TBItm01");
    // Each layout id must match exactly one row, so a missing or doubled layout fails here.
    for (int id : sql::kReportLayoutIds)
        EXPECT_EQ(query(m_con, sql::selectReportLayout(id)).size(), 1u) << id;
}

TEST_F(WorkingCopyTest, BackupCopiesEveryTable) {
    Query q(m_con);
    q.setSql(sql::kInsertRp4);
    q.setParam(0, "表名称：TBMeaAmount_");
    q.execute();
    const fs::path copy = m_dir / "copy.sqlite";
    m_con.backupTo(copy);
    // Read from the copy's own path rather than through m_con, so the row must really have reached
    // the second file.
    EXPECT_EQ(test::queryFile(copy, sql::kSelectRp4)[0][0], "表名称：TBMeaAmount_");
}

TEST(WorkingCopy, PreparationReplacesLeftoversAndReleaseRemovesEverything) {
    qhkj::test::TempDir dir;
    // Every file name that belongs to a working copy is occupied, not just the database itself.
    // Preparation must replace the main file and remove the others, as the listing below shows.
    for (const fs::path& file : workingCopyFiles(dir / "ProjectDetail.kld"))
        qhkj::test::writeFile(file, "left over from a crash");
    qhkj::test::writeFile(dir / "other.txt", "kept");

    PrepareWorkingCopy(core::embeddedPayloads(), dir / "ProjectDetail.kld");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"ProjectDetail.kld", "other.txt"}));

    Connection connection;
    connection.open(BuildConnectionString(dir / "ProjectDetail.kld"));
    // The transaction is deliberately left open, so release has to cope with unfinished work and
    // still close the connection and delete the files.
    connection.begin();
    Query q(connection);
    q.setSql(sql::kDeleteRp1);
    q.execute();
    ReleaseWorkingCopy(&connection, connection.file());
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"other.txt"});
}

// Queries that live on hold no statement of a closed connection: the file is really closed (Windows
// deletes no open file), and using them fails cleanly, also once the connection object is gone.
TEST(WorkingCopy, ClosingTheConnectionEndsItsQueries) {
    qhkj::test::TempDir dir;
    const fs::path copy = dir / "ProjectDetail.kld";
    PrepareWorkingCopy(core::embeddedPayloads(), copy);
    // Held by pointer so that the connection can be destroyed further down while both queries are
    // still alive.
    auto connection = std::make_unique<Connection>();
    connection->open(BuildConnectionString(copy));
    Query insert(*connection);
    insert.setSql(sql::kInsertRp1);
    insert.setParam(0, "a");
    insert.setParam(1, "b");
    insert.execute();
    Query reading(*connection);
    reading.setSql(sql::kSelectRp1);
    reading.open();
    // Stops in the middle of a result, so the query still has a statement in progress when the
    // connection closes.
    ASSERT_TRUE(reading.next());

    connection->close();
    EXPECT_FALSE(reading.isOpen());
    EXPECT_THROW(reading.value(0), DatabaseError);
    EXPECT_THROW(reading.next(), DatabaseError);
    std::error_code ec;
    EXPECT_TRUE(fs::remove(copy, ec)) << ec.message();

    // Reopened on a new copy, the same queries work again.
    PrepareWorkingCopy(core::embeddedPayloads(), copy);
    connection->open(BuildConnectionString(copy));
    reading.setSql(sql::kSelectRp1);
    reading.open();
    // The row inserted earlier went away with the deleted file, so the new copy has nothing to
    // read.
    EXPECT_FALSE(reading.next());

    connection.reset();
    EXPECT_THROW(reading.open(), DatabaseError);
    // With the connection destroyed, setting the text must still not throw; the error appears at
    // the next call that needs the statement.
    insert.setSql(sql::kInsertRp1);
    EXPECT_THROW(insert.setParam(0, "c"), DatabaseError);
}

TEST(WorkingCopy, PreparationMovesTheBarTo50And60) {
    qhkj::test::TempDir dir;
    test::RecordingProgress progress;
    PrepareWorkingCopy(core::embeddedPayloads(), dir / "ProjectDetail.kld", progress);
    // The list is compared whole, so extra events or a different order fail as well.
    EXPECT_EQ(progress.events(), (std::vector<std::string>{"current 50", "current 60"}));
}

// Pure-mode instances share the program folder: each prepares and releases only its own copy.
TEST(WorkingCopy, AnInstanceOfItsOwnLeavesTheOtherCopyAlone) {
    qhkj::test::TempDir dir;
    // The flag chooses between the fixed shared name and one that carries the process id, which
    // keeps simultaneous instances apart.
    const fs::path shared = workingCopyPath(dir.path(), false);
    const fs::path own = workingCopyPath(dir.path(), true);
    EXPECT_EQ(shared, dir / "ProjectDetail.kld");
    EXPECT_EQ(own, dir / ("ProjectDetail-" + std::to_string(platform::currentProcessId()) + ".kld"));
    // Relies on the order of the returned list: index 1 is the .ldb file, which shares the copy's
    // stem and so carries the process id too.
    EXPECT_EQ(workingCopyFiles(own)[1],
              dir / ("ProjectDetail-" + std::to_string(platform::currentProcessId()) + ".ldb"));

    // Another instance's copy with its journal, as a running analysis leaves them.
    const fs::path other = dir / "ProjectDetail-1.kld";
    PrepareWorkingCopy(core::embeddedPayloads(), other);
    qhkj::test::writeFile(other.string() + "-journal", "theirs");
    // Taken before the own copy exists. Equality at the end therefore proves both that the own
    // files are gone and that the other instance's are still there.
    const std::vector<std::string> others = filesIn(dir.path());

    PrepareWorkingCopy(core::embeddedPayloads(), own);
    Connection connection;
    connection.open(BuildConnectionString(own));
    Query q(connection);
    q.setSql(sql::kDeleteRp1);
    q.execute();
    ReleaseWorkingCopy(&connection, connection.file());
    EXPECT_EQ(filesIn(dir.path()), others);
    EXPECT_EQ(qhkj::test::readFile(other.string() + "-journal"), "theirs");
}

TEST(WorkingCopy, OpeningFailsWithTheEnginesMessage) {
    qhkj::test::TempDir dir;
    // The file must have content: SQLite accepts an empty file as an empty database, so only wrong
    // bytes bring out the second message.
    qhkj::test::writeFile(dir / "text.kld", std::string(4096, 'x'));
    struct Case {
        fs::path file;
        std::string message;
    };
    for (const Case& c : {Case{dir / "missing.kld", "无法打开数据库文件：文件或文件夹不存在"},
                          Case{dir / "text.kld", "文件不是数据库"}}) {
        Connection con;
        try {
            con.open(BuildConnectionString(c.file));
            ADD_FAILURE() << c.file << " opened";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // A failed open must not leave the connection half open, whether the file was missing or
        // had the wrong content.
        EXPECT_FALSE(con.isOpen());
    }
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"text.kld"}) << "opening never creates a file";
}

} // namespace
} // namespace qhkj::analysis
