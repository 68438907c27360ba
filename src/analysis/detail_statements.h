#pragma once

#include <array>
#include <string>
#include <string_view>

// Every statement run on the detail database, in SQLite's dialect. Parameters are :q0, :q1, … in order.
namespace qhkj::analysis::sql {

// Report tables, emptied by their writer before each fill.
inline constexpr std::string_view kDeleteRp1 = "delete from rp1";
inline constexpr std::string_view kDeleteRp2 = "delete from rp2";
inline constexpr std::string_view kDeleteRp3 = "delete from rp3";
inline constexpr std::string_view kDeleteRp4 = "delete from rp4";
inline constexpr std::string_view kDeleteRp5 = "delete from rp5";
inline constexpr std::string_view kDeleteRp6 = "delete from rp6";
inline constexpr std::string_view kInsertRp1 = "insert into rp1 values(:q0,:q1)";
inline constexpr std::string_view kInsertRp2 = "insert into rp2 values(:q0,:q1)";
inline constexpr std::string_view kInsertRp3 = "insert into rp3 values(:q0)";
inline constexpr std::string_view kInsertRp4 = "insert into rp4 values(:q0)";
inline constexpr std::string_view kInsertRp5 = "insert into rp5 values(:q0,:q1)";
inline constexpr std::string_view kInsertRp6 = "insert into rp6 values(:q0)";

// Data rows, written by the section loaders.
inline constexpr std::string_view kInsertQdhz = "insert into t_qdhz values(:q0,:q1,:q2,:q3,:q4,:q5)";
inline constexpr std::string_view kInsertFbfxhj = "insert into t_fbfxhj values(:q0,:q1,:q2,:q3,:q4)";
inline constexpr std::string_view kInsertCshj = "insert into t_cshj values(:q0,:q1,:q2,:q3,:q4)";
inline constexpr std::string_view kInsertGlj = "insert into t_glj values(:q0,:q1,:q2,:q3,:q4,:q5,:q6,:q7)";
inline constexpr std::string_view kInsertXx1 =
    "insert into t_xx1(专业工程编号,专业工程类别名称,专业工程类别简称,专业工程名称,分部分项工程项目清单计价表记录数,"
    "分部分项工程项目清单计价表工程量合计,管理费调整系数,公式项目管理费率,规费费率,规费基价调整系数,利润率,"
    "材料采管费率,"
    "安全文明施工措施费,规费,税金,xxx) "
    "values(:q0,:q1,:q2,:q3,:q4,:q5,:q6,:q7,:q8,:q9,:q10,:q11,:q12,:q13,:q14,:q15)";
inline constexpr std::string_view kInsertXxname = "insert into t_xxname(表名称,xxx,所属表) values(:q0,:q1,:q2)";
inline constexpr std::string_view kInsertXx2 =
    "insert into t_xx2(序号,项目编码,标,项目名称,计量单位,工程量,单价,合价,xxx) "
    "values(:q0,:q1,:q2,:q3,:q4,:q5,:q6,:q7,:q8)";
inline constexpr std::string_view kInsertXx3 =
    "insert into t_xx3(序号,项目编码,标,项目名称,计量单位,合价,xxx) values(:q0,:q1,:q2,:q3,:q4,:q5,:q6)";

// Grids of the viewer and datasets of the report.
inline constexpr std::string_view kSelectQdhz = "select * from t_qdhz";
inline constexpr std::string_view kSelectFbfxhj = "select * from t_fbfxhj";
inline constexpr std::string_view kSelectCshj = "select * from t_cshj";
// The price list by 序号 read as an integer: integers ascending by value, then every 序号 that is not an
// integer (blank, NULL, "12a", "1.5") in file order. Ties keep file order.
inline constexpr std::string_view kSelectGlj =
    "select * from t_glj order by "
    "case when (trim(序号) glob '[0-9]*' and not trim(序号) glob '*[^0-9]*') "
    "or (trim(序号) glob '[+-][0-9]*' and not substr(trim(序号),2) glob '*[^0-9]*') then 0 else 1 end, "
    "case when (trim(序号) glob '[0-9]*' and not trim(序号) glob '*[^0-9]*') "
    "or (trim(序号) glob '[+-][0-9]*' and not substr(trim(序号),2) glob '*[^0-9]*') "
    "then cast(trim(序号) as integer) end, "
    "rowid";

// The viewer's specialty detail (q0 the specialty index, q1 分项 or 措施).
inline constexpr std::string_view kSelectXx1Ordered = "select * from t_xx1 where xxx=:q0 order by ID";
inline constexpr std::string_view kSelectXx2Ordered = "select * from t_xx2 where xxx=:q0 order by id";
inline constexpr std::string_view kSelectXx3Ordered = "select * from t_xx3 where xxx=:q0 order by id";
inline constexpr std::string_view kSelectXxname = "select * from t_xxname where xxx=:q0 and 所属表=:q1";

// The report.
inline constexpr std::string_view kSelectRp1 = "select * from rp1";
inline constexpr std::string_view kSelectRp2 = "select * from rp2";
inline constexpr std::string_view kSelectRp3 = "select * from rp3";
inline constexpr std::string_view kSelectRp4 = "select * from rp4";
inline constexpr std::string_view kSelectRp5 = "select * from rp5";
inline constexpr std::string_view kSelectRp6 = "select * from rp6";
inline constexpr std::string_view kSelectRp2Except = "select * from rp2 where xx2name<>:q0";
inline constexpr std::string_view kSelectRp2Only = "select * from rp2 where xx2name=:q0";
inline constexpr std::string_view kSelectXx1 = "select * from t_xx1 where xxx=:q0";
inline constexpr std::string_view kSelectXx2 = "select * from t_xx2 where xxx=:q0";
inline constexpr std::string_view kSelectXx3 = "select * from t_xx3 where xxx=:q0";
inline constexpr std::string_view kSelectSpecialties =
    "select xxx, 专业工程编号, 专业工程名称 from t_xx1 order by cast(xxx as integer), ID";
inline constexpr std::string_view kSelectMaxIndex = "select max(cast(xxx as integer)) from t_xxname";
inline constexpr std::string_view kSelectTableName = "select 表名称 from t_xxname where xxx=:q0 and 所属表=:q1";

// The ten report layouts kept in xxreport.
inline constexpr std::array<int, 10> kReportLayoutIds = {0, 1, 2, 22, 3, 4, 51, 52, 53, 6};
// "select * from xxreport where ID=" followed by the layout's number.
inline std::string selectReportLayout(int id) {
    return "select * from xxreport where ID=" + std::to_string(id);
}

} // namespace qhkj::analysis::sql
