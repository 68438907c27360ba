/*
 * Feeds small handwritten documents to the section loaders and checks what reaches the view's
 * labels and grids, the report and data tables, and the progress recorder. A test builds its XML
 * text from the helpers below, the fixture writes it to a file and opens it, and the resulting
 * node goes to one loader. The results are then read back through the same connection the loaders
 * were given. Much of the checking concerns input that is incomplete or out of place: absent
 * attributes, children in the wrong order, and tables with too few children.
 */
#include "analysis/section_loaders.h"

#include "analysis/detail_statements.h"
#include "support/analysis_rig.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qhkj::analysis {
namespace {

namespace fs = std::filesystem;
using test::column;
using test::query;
using test::Rows;

// <row c1="…" …/> with the given cells; nullopt leaves the attribute out.
std::string row(const std::vector<std::optional<std::string>>& cells) {
    // The position in the vector gives the attribute number, so {"1", nullopt, "b"} becomes <row
    // c1="1" c3="b"/>. An empty string still writes its attribute, as c2="", which is a different
    // case from leaving it out. Values are not escaped, so they must not contain quotes,
    // ampersands or angle brackets.
    std::string text = "<row";
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i]) text += " c" + std::to_string(i + 1) + "=\"" + *cells[i] + "\"";
    return text + "/>";
}

// A table element with a schema (never read by the loaders) and its data children.
std::string table(const std::string& name, const std::string& attributes, const std::string& data) {
    // The data element has to be the second child, because the loaders pick it by position and not
    // by searching for its name.
    return "<" + name + " " + attributes + "><schema/><data>" + data + "</data></" + name + ">";
}

// Gives each test its own folder, database and loaders. The declaration order matters: m_loaders
// is built from the view, the recorder and the connection, so these must come before it.
// Destruction runs in reverse, so the documents and the connection go before the folder that holds
// their files.
class LoaderTest : public testing::Test {
protected:
    void SetUp() override {
        // The database file must be written before the connection opens it by the same path.
        PrepareWorkingCopy(core::embeddedPayloads(), m_dir / std::string(kWorkingCopyName));
        m_con.open(BuildConnectionString(m_dir / std::string(kWorkingCopyName)));
    }

    // The root of a document that holds `body`; the document stays open for the test.
    bsx::Node loadRoot(const std::string& body, const std::string& rootAttributes = "") {
        // The number of documents already open goes into the name, so a second load writes
        // doc1.bsx and leaves doc0.bsx, which is still open, untouched.
        const fs::path file = m_dir / ("doc" + std::to_string(m_documents.size()) + ".bsx");
        qhkj::test::writeFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Heading " + rootAttributes + ">" +
                                        body + "</Heading>");
        // Each document sits behind a unique_ptr, so growing the vector moves only the pointers
        // and never a document whose nodes are in use.
        m_documents.push_back(std::make_unique<bsx::Document>(bsx::Document::open(file)));
        return m_documents.back()->documentElement();
    }
    // The first element of such a document, or its root when `body` is empty.
    bsx::Node load(const std::string& body, const std::string& rootAttributes = "") {
        const bsx::Node root = loadRoot(body, rootAttributes);
        // A comment counts as a child too, so the body must begin with the element the test wants
        // to load.
        return body.empty() ? root : root.child(0);
    }

    Rows rows(std::string_view sql, const std::vector<std::string>& params = {}) { return query(m_con, sql, params); }

    qhkj::test::TempDir m_dir;
    Connection m_con;
    HeadlessView m_view;
    test::RecordingProgress m_progress;
    // Built while m_con is still closed. SetUp opens the connection afterwards, so no loader may
    // be called before that.
    SectionLoaders m_loaders{m_view, m_progress, m_con};
    std::vector<std::unique_ptr<bsx::Document>> m_documents;
};

TEST_F(LoaderTest, Info1FillsTheLabelsAndTheEightReportRows) {
    // Version and encoding are not among the heading's attributes. They are set as labels first
    // and expected back as the first two report rows.
    m_view.setLabel("RzL_Ver", "1.0");
    m_view.setLabel("RzL_encoding", "UTF-8");
    // No 运行机器网卡地址.
    const bsx::Node heading = load("", "运行机器CPUID号=\"CPU1\" 计价软件版本=\"V2020\" 计价文件名称=\"a.bsy\" "
                                       "计价文件大小=\"0010\" 计价文件修改时间=\"2024-03-18 16:42:07\"");
    m_loaders.loadFileInformation(heading);
    m_loaders.loadFileInformation(heading); // report rows are replaced, not added

    EXPECT_EQ(m_view.label("RzL_CPU"), "CPU1");
    EXPECT_EQ(m_view.label("RzL_NetCard"), "");
    // The leading zeros survive because the size is handled as text, not as a number.
    EXPECT_EQ(m_view.label("RzL_CostFilesize"), "0010");
    const Rows rp1 = rows("select * from rp1 order by rowid");
    // The absent network card still has its row, with an empty value, so the values stay aligned
    // with the eight captions checked next.
    EXPECT_EQ(column(rp1, 0),
              (std::vector<std::string>{"1.0", "UTF-8", "CPU1", "", "V2020", "a.bsy", "0010", "2024-03-18 16:42:07"}));
    EXPECT_EQ(column(rp1, 1),
              (std::vector<std::string>{"XML文件版本", "XML文件编码", "运行机器CPU ID号", "运行机器网卡地址",
                                        "计价软件版本", "计价文件名称", "计价文件大小(字节)", "计价文件修改时间"}));
    const std::vector<std::string> bar = {"current 16", "current 32", "current 48",
                                          "current 64", "current 80", "current 96"};
    // The recorder is not cleared between the two loads, so only the first six events are
    // compared.
    EXPECT_EQ(std::vector<std::string>(m_progress.events().begin(), m_progress.events().begin() + 6), bar);
}

TEST_F(LoaderTest, Info2ProjectLabelsReportRowsAndRows) {
    // No 表名称 and no 招标编号; the second row lacks c5.
    m_loaders.loadProjectInformation(load(
        table("工程量清单总价汇总表",
              "工程项目名称=\"工程A\" 建设单位=\"甲\" 编制单位=\"乙\" 询标文件类型=\"招标控制价\" "
              "预算基价版本=\"2020\" 计税方法=\"一般计税方法\"",
              row({"1", "01", "建筑", "楼", "(1)+(2)", "1.50"}) + row({"2", "02", "安装", "电", std::nullopt, "7"}))));

    // Without the attribute the label is empty altogether. The "表名称：" prefix appears only when
    // there is a name to show, as the second load below demonstrates.
    EXPECT_EQ(m_view.label("RzL_TableName_qdhz"), "");
    EXPECT_EQ(m_view.label("RzL_ProjName"), "工程A");
    EXPECT_EQ(m_view.label("RzL_InviteNum"), "");
    EXPECT_EQ(m_view.label("RzL_QuotaVer"), "2020");
    EXPECT_EQ(m_view.baseEdition(), "2020");
    const Rows rp2 = rows("select * from rp2 order by rowid");
    EXPECT_EQ(column(rp2, 0),
              (std::vector<std::string>{"", "工程A", "", "甲", "乙", "招标控制价", "2020", "一般计税方法"}));
    EXPECT_EQ(column(rp2, 1), (std::vector<std::string>{"表名", "工程项目名称", "招标编号", "建设单位", "编制单位",
                                                        "询标文件类型", "预算基价版本", "计税方法"}));
    // The missing c5 of the second row arrives as an empty string, not as null. The specialty item
    // table behaves differently, see t_xx2 further down.
    EXPECT_EQ(rows("select * from t_qdhz order by rowid"),
              (Rows{{"1", "01", "建筑", "楼", "(1)+(2)", "1.50"}, {"2", "02", "安装", "电", "", "7"}}));
    // What the view receives for a grid is the select statement, not the rows.
    EXPECT_EQ(m_view.grids().at("ado_qdhz"), sql::kSelectQdhz);

    // A second summary table: labels overwritten, report rows replaced, rows added.
    m_loaders.loadProjectInformation(load(table("工程量清单总价汇总表", "表名称=\"TBProjectTotal_\"", row({"3"}))));
    EXPECT_EQ(m_view.label("RzL_TableName_qdhz"), "表名称：TBProjectTotal_");
    EXPECT_EQ(m_view.label("RzL_ProjName"), "");
    EXPECT_EQ(m_view.baseEdition(), "2020") << "kept when the attribute is absent";
    EXPECT_EQ(rows("select count(*) from rp2")[0][0], "8");
    EXPECT_EQ(rows(sql::kSelectRp2Only, {"表名"})[0][0], "表名称：TBProjectTotal_");
    // Two rows from the first table and one from the second. Loading does not clear the data
    // table, unlike the report table.
    EXPECT_EQ(rows("select count(*) from t_qdhz")[0][0], "3");
}

TEST_F(LoaderTest, TableNameLinesOfInfo3And4And6) {
    // One line per loader: the element it reads, the label, report table and grid it fills, and
    // the data table with its number of columns. The loader is held as a member function pointer,
    // so the same checks run for all three.
    struct Case {
        const char* element;
        void (SectionLoaders::*loader)(bsx::Node);
        const char* label;
        const char* report;
        const char* grid;
        std::string_view gridSql;
        const char* dataTable;
        std::size_t cells;
    };
    const Case cases[] = {
        {"分部分项工程项目清单计价合计表", &SectionLoaders::loadItemTotals, "RzL_TableName_fbfxhj", "rp3", "ado_fbfxhj",
         sql::kSelectFbfxhj, "t_fbfxhj", 5},
        {"措施项目清单计价合计表", &SectionLoaders::loadMeasureTotals, "RzL_TableName_cshj", "rp4", "ado_cshj",
         sql::kSelectCshj, "t_cshj", 5},
        {"计价工料机价格表", &SectionLoaders::loadPriceTable, "RzL_TableName_glj", "rp6", "ado_glj", sql::kSelectGlj,
         "t_glj", 8},
    };
    for (const Case& c : cases) {
        const std::vector<std::optional<std::string>> cells(c.cells, std::optional<std::string>("x"));
        (m_loaders.*c.loader)(load(table(c.element, "表名称=\"TB_\"", row(cells))));
        // The label carries a leading "\n\r" that the report row must not have.
        EXPECT_EQ(m_view.label(c.label), "\n\r表名称：TB_") << c.element;
        EXPECT_EQ(rows(std::string("select * from ") + c.report), (Rows{{"表名称：TB_"}})) << c.element;
        EXPECT_EQ(m_view.grids().at(c.grid), c.gridSql) << c.element;
        EXPECT_EQ(rows(std::string("select count(*) from ") + c.dataTable)[0][0], "1") << c.element;

        (m_loaders.*c.loader)(load(table(c.element, "", "")));
        // With no name the label loses the line break as well as the prefix, and the report table
        // keeps a single empty row in place of the earlier one.
        EXPECT_EQ(m_view.label(c.label), "") << c.element;
        EXPECT_EQ(rows(std::string("select * from ") + c.report), (Rows{{""}})) << c.element;
    }
    // Only the order "\n\r" is removed. Both such pairs go, while the final "\r\n" is the other
    // way round and stays.
    EXPECT_EQ(withoutLineBreakPairs("\n\r表\n\r名\r\n"), "表名\r\n");
}

TEST_F(LoaderTest, NonRowChildrenCountOnTheBarButInsertNothing) {
    m_loaders.loadPriceTable(
        load(table("计价工料机价格表", "表名称=\"TBPrice_\"",
                   "<!-- 备注 -->" + row({"1", "a", "b", "c", "d", "e", "f", "g"}) + "<item c1=\"9\"/>" +
                       row({"2", std::nullopt, "b", "c", "d", "e", "f", "g"}))));
    // Of the four children (comment, row, item, row) only the two row elements are stored. The
    // missing c2 of the second one becomes an empty string.
    EXPECT_EQ(rows("select 序号, 专业 from t_glj order by rowid"), (Rows{{"1", "a"}, {"2", ""}}));
    const auto& events = m_progress.events();
    // The bar is sized by all four children, so the skipped ones must step as well or it would
    // stop short of its end.
    EXPECT_EQ(events.front(), "parts 4");
    EXPECT_EQ(std::count(events.begin(), events.end(), "step"), 4);
    EXPECT_EQ(m_progress.pumps(), 2) << "once per data row";
}

TEST_F(LoaderTest, TableWhoseSecondChildIsNotDataKeepsItsOtherWork) {
    // The children are swapped here, so the second one is the schema. The data element is not
    // looked for elsewhere, and its row is not stored.
    m_loaders.loadItemTotals(load("<分部分项工程项目清单计价合计表 表名称=\"TBItmAmount_\"><data>" +
                                  row({"1", "2", "3", "4", "5"}) +
                                  "</data><schema/></分部分项工程项目清单计价合计表>"));
    EXPECT_EQ(rows("select count(*) from t_fbfxhj")[0][0], "0");
    EXPECT_EQ(rows(sql::kSelectRp3), (Rows{{"表名称：TBItmAmount_"}}));
    EXPECT_EQ(m_view.grids().count("ado_fbfxhj"), 1u);
}

TEST_F(LoaderTest, TableWithOneChildIsAnError) {
    // The second child is requested even when there is only one, and the error passes through the
    // loader to the caller.
    EXPECT_THROW(m_loaders.loadMeasureTotals(load("<措施项目清单计价合计表><schema/></措施项目清单计价合计表>")),
                 bsx::ChildIndexError);
}

TEST_F(LoaderTest, Info6MovesTheOverallBarAt85And90And95) {
    std::string data;
    for (int i = 1; i <= 8; ++i)
        data += row({std::to_string(i), "建筑", "人工", "0001", "综合工日", "工日", "135.00", "151.32"});
    m_loaders.loadPriceTable(load(table("计价工料机价格表", "表名称=\"TBPrice_\"", data)));
    // Children 0…7: past 8 div 4 = 2 at child 3, past 4 at child 5, past 6 at child 7.
    EXPECT_EQ(test::overallAtStep(m_progress.events()), (std::vector<std::pair<int, int>>{{4, 85}, {6, 90}, {8, 95}}));
}

// The loader takes the first two children by position: the item table is expected first, the
// measure table second.
std::string specialty(const std::string& attributes, const std::string& children) {
    return "<专业工程 " + attributes + ">" + children + "</专业工程>";
}

constexpr const char* kSpecialtyAttributes =
    "专业工程编号=\"01\" 专业工程类别名称=\"建筑工程\" 专业工程类别简称=\"建筑\" 专业工程名称=\"教学楼\" "
    "分部分项工程项目清单计价表记录数=\"2\" 分部分项工程项目清单计价表工程量合计=\"3.5\" 管理费调整系数=\"100%\" "
    "公式项目管理费率=\"5.2%\" 规费费率=\"8.01%\" 规费基价调整系数=\"100%\" 利润率=\"7%\" 材料采管费率=\"2%\" "
    "安全文明施工措施费=\"已计取\" 规费=\"已计取\" 税金=\"已计取\"";

TEST_F(LoaderTest, TwoSpecialtiesGetIndexes0And1WithTheirBills) {
    const std::string first = specialty(
        kSpecialtyAttributes,
        table("分部分项工程项目清单计价表", "表名称=\"TBItm01\"",
              row({"1", "010101002001", std::nullopt, "挖一般土方", "m3", "1.5", "24.39", "36.59"}) +
                  row({"2", "010103001002", "暂", "回填方", "m3", "2", "19.4", "38.8"})) +
            table("措施项目清单计价表", "表名称=\"TBMea01\"", row({"1", "011701001001", "", "综合脚手架", "m2", "9"})));
    // No 专业工程类别简称, no 利润率; its item table has no 表名称.
    const std::string second =
        specialty("专业工程编号=\"02\" 专业工程名称=\"电气\"",
                  table("分部分项工程项目清单计价表", "", row({"1", "030411001001", "", "配管", "m", "5", "1", "5"})) +
                      table("措施项目清单计价表", "表名称=\"TBMea02\"", ""));
    const bsx::Node root = loadRoot(first + second);
    m_loaders.loadSpecialty(root.child(0));
    m_loaders.loadSpecialty(root.child(1));

    // Tabs number the specialties from 1, while the stored index starts at 0. A missing short name
    // shows as "*" on the tab but is stored as an empty string.
    EXPECT_EQ(m_view.tabs(), (std::vector<std::string>{" 专业工程:1 \r\n编号:01\r\n建筑-教学楼",
                                                       " 专业工程:2 \r\n编号:02\r\n*-电气"}));
    const Rows xx1 = rows("select 专业工程编号, 专业工程类别简称, 利润率, 税金, xxx from t_xx1 order by id");
    EXPECT_EQ(xx1, (Rows{{"01", "建筑", "7%", "已计取", "0"}, {"02", "", "", "", "1"}}));
    // The row is the id, the fifteen attributes in the order given above, and the index last.
    EXPECT_EQ(rows("select * from t_xx1 where xxx='0'")[0],
              (test::Row{"1", "01", "建筑工程", "建筑", "教学楼", "2", "3.5", "100%", "5.2%", "8.01%", "100%", "7%",
                         "2%", "已计取", "已计取", "已计取", "0"}));
    // In this table an absent c3 stays null, while a c3 that is present but empty is stored as an
    // empty string.
    EXPECT_EQ(rows("select 序号, 标, 合价, xxx from t_xx2 order by id"),
              (Rows{{"1", std::nullopt, "36.59", "0"}, {"2", "暂", "38.8", "0"}, {"1", "", "5", "1"}}));
    EXPECT_EQ(rows("select 项目名称, xxx from t_xx3 order by id"), (Rows{{"综合脚手架", "0"}}));
    // Four tables were loaded but there are three names: the second item table has no 表名称 and so
    // adds no row. An empty measure table still records its name.
    EXPECT_EQ(rows("select * from t_xxname order by rowid"),
              (Rows{{"TBItm01", "0", "分项"}, {"TBMea01", "0", "措施"}, {"TBMea02", "1", "措施"}}));
    // The viewer's statements find each specialty's rows by its index.
    EXPECT_EQ(rows(sql::kSelectXx2Ordered, {"1"}).size(), 1u);
    EXPECT_EQ(rows(sql::kSelectXxname, {"1", "分项"}).size(), 0u);
}

TEST_F(LoaderTest, SpecialtyChildWithAnotherNameIsSkipped) {
    // The measure table stands first: the first child is skipped, the second is not a measure table either.
    const bsx::Node swapped = load(specialty(
        kSpecialtyAttributes, table("措施项目清单计价表", "表名称=\"TBMea01\"", row({"1", "2", "3", "4", "5", "6"})) +
                                  table("分部分项工程项目清单计价表", "表名称=\"TBItm01\"", row({"1"}))));
    m_loaders.loadSpecialty(swapped);
    EXPECT_EQ(rows("select count(*) from t_xx2")[0][0], "0");
    EXPECT_EQ(rows("select count(*) from t_xx3")[0][0], "0");
    EXPECT_EQ(rows("select count(*) from t_xxname")[0][0], "0");
    // The specialty itself is stored and uses up index 0 although both its tables were skipped,
    // which is why the next one gets index 1.
    EXPECT_EQ(rows("select xxx from t_xx1")[0][0], "0");

    // A comment before the measure table: the first child is skipped, the second is loaded.
    m_loaders.loadSpecialty(load(
        specialty(kSpecialtyAttributes, "<!-- x -->" + table("措施项目清单计价表", "表名称=\"TBMea01\"", row({"7"})))));
    EXPECT_EQ(rows("select 序号, xxx from t_xx3"), (Rows{{"7", "1"}}));
}

TEST_F(LoaderTest, SpecialtyWithOneChildIsAnError) {
    EXPECT_THROW(m_loaders.loadSpecialty(load(specialty(
                     kSpecialtyAttributes, table("分部分项工程项目清单计价表", "表名称=\"TBItm01\"", row({"1"}))))),
                 bsx::ChildIndexError);
    EXPECT_EQ(rows("select count(*) from t_xx2")[0][0], "0") << "both children are taken before either is read";
}

} // namespace
} // namespace qhkj::analysis
