/*
 * Assembles the report by running SQL on the working copy and feeding the rows to the report
 * engine. Sections follow one order: fill the datasets, load a layout stored in the database,
 * prepare its pages. Datasets and the current layout are state of the engine, so a step moved or
 * left out would prepare pages from what an earlier step left there. Failures travel to the caller
 * as exceptions, and pages already prepared are not taken back here.
 */
#include "analysis/report/report_builder.h"

#include "analysis/detail_database.h"
#include "analysis/detail_statements.h"

#include <string>

namespace qhkj::analysis::report {

namespace {

// The query behind a report dataset, opened and read into the engine under the dataset's name.
void openDataset(ReportEngine& engine, Connection& connection, const std::string& name, std::string_view sql,
                 const std::vector<std::string>& params = {}) {
    Query query(connection);
    query.setSql(sql);
    // Parameters are numbered from 0, in the order of the vector.
    for (std::size_t i = 0; i < params.size(); ++i)
        query.setParam(static_cast<int>(i), params[i]);
    query.open();
    engine.setDataset(name, Dataset::fromQuery(query));
}

void execute(Connection& connection, std::string_view sql, const std::vector<std::string>& params = {}) {
    Query query(connection);
    query.setSql(sql);
    for (std::size_t i = 0; i < params.size(); ++i)
        query.setParam(static_cast<int>(i), params[i]);
    query.execute();
}

// The first column of the first row; nullopt for no row or NULL.
std::optional<std::string> scalar(Connection& connection, std::string_view sql,
                                  const std::vector<std::string>& params = {}) {
    Query query(connection);
    query.setSql(sql);
    for (std::size_t i = 0; i < params.size(); ++i)
        query.setParam(static_cast<int>(i), params[i]);
    query.open();
    if (!query.next()) return std::nullopt;
    return query.value(0);
}

// Deletes before inserting, so the previous page's heading does not stay beside the new one.
// Callers open frxDBDataset5 again afterwards to pass the new row to the engine.
void rewriteRp5(Connection& connection, const std::string& heading, const std::string& outline) {
    execute(connection, sql::kDeleteRp5);
    execute(connection, sql::kInsertRp5, {heading, outline});
}

// Looks in the layout loaded last, so call it after loadLayoutFrom. A missing object raises an
// error instead of yielding a null pointer.
TextObject& memo(ReportEngine& engine, std::string_view name) {
    TextObject* object = engine.layout().findObject(name);
    if (!object)
        throw ReportError("报表模板" + std::to_string(engine.layout().id) + "中没有对象“" + std::string(name) + "”");
    return *object;
}

int maxSpecialtyIndex(Connection& connection) {
    const auto value = scalar(connection, sql::kSelectMaxIndex);
    // No row, NULL and an empty value all give 0, so the loop in buildReport still runs once, for
    // index 0.
    if (!value || value->empty()) return 0;
    try {
        return std::stoi(*value);
    } catch (const std::exception&) {
        throw ReportError("专业工程序号无法转换为整数：" + *value);
    }
}

// One bill of a specialty: only when it has rows, under "专业工程N——<kind>：<table name>".
void specialtyBill(ReportEngine& engine, Connection& connection, int index, const std::string& dataset,
                   std::string_view select, std::string_view table, std::string_view kind, int layout) {
    const std::string i = std::to_string(index);
    openDataset(engine, connection, dataset, select, {i});
    // The dataset has to be loaded before its rows can be counted; an empty bill leaves it set but
    // prepares no page.
    if (engine.dataset(dataset)->rowCount() == 0) return;
    // Without a table name the heading simply ends after `kind`. For index 0 and the item bill
    // that is "专业工程1——项目清单表：".
    const std::string tableName = scalar(connection, sql::kSelectTableName, {i, std::string(table)}).value_or("");
    rewriteRp5(connection, "专业工程" + std::to_string(index + 1) + "——" + std::string(kind) + tableName, "");
    openDataset(engine, connection, "frxDBDataset5", sql::kSelectRp5);
    loadLayoutFrom(engine, connection, layout);
    engine.prepare(true);
}

} // namespace

void loadLayoutFrom(ReportEngine& engine, Connection& connection, int id) {
    Query query(connection);
    query.setSql(sql::selectReportLayout(id));
    query.open();
    // The column count is checked too, because the layout is taken from the second column;
    // value(1) below relies on it.
    if (!query.next() || query.columnCount() < 2) throw ReportError("找不到报表模板" + std::to_string(id));
    // A row whose layout is NULL gets its own message, apart from that of a missing row.
    const std::optional<std::string> bytes = query.value(1);
    if (!bytes) throw ReportError("报表模板" + std::to_string(id) + "为空");
    engine.loadLayout(*bytes);
}

std::vector<Specialty> listSpecialties(Connection& connection) {
    const auto trimmed = [](std::string text) {
        const auto first = text.find_first_not_of(" \t");
        if (first == std::string::npos) return std::string();
        // The third term is a length, not an end: "  A1 " has its first character at 2 and its
        // last at 3, which gives 3 - 2 + 1 = 2 characters.
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    };
    Query query(connection);
    query.setSql(sql::kSelectSpecialties);
    query.open();
    std::vector<Specialty> specialties;
    while (query.next()) {
        // NULL becomes an empty string, which std::stoi rejects, so a row without an index ends in
        // the ReportError below.
        const std::string index = query.value(0).value_or("");
        Specialty specialty;
        try {
            specialty.index = std::stoi(index);
        } catch (const std::exception&) {
            throw ReportError("专业工程序号无法转换为整数：" + index);
        }
        specialty.code = trimmed(query.value(1).value_or(""));
        specialty.name = query.value(2).value_or("");
        specialties.push_back(std::move(specialty));
    }
    return specialties;
}

void buildReport(ReportEngine& engine, Connection& connection, const ReportItems& items, std::string_view baseEdition) {
    const auto& checked = items.checked;

    // Prepared with false, which starts the document afresh; the later sections pass true and
    // append to it.
    loadLayoutFrom(engine, connection, 0);
    engine.prepare(false);

    if (checked[0]) {
        openDataset(engine, connection, "frxDBDataset1", sql::kSelectRp1);
        loadLayoutFrom(engine, connection, 1);
        engine.prepare(true);
    }
    if (checked[1]) {
        openDataset(engine, connection, "frxDBDataset2", sql::kSelectRp2Except, {"表名"});
        loadLayoutFrom(engine, connection, 2);
        engine.prepare(true);
        // Fills frxDBDataset2 a second time, with the rows for layout 22, so layout 2 must have
        // been prepared by now.
        openDataset(engine, connection, "frxDBDataset2", sql::kSelectRp2Only, {"表名"});
        openDataset(engine, connection, "frxDBDataset22", sql::kSelectQdhz);
        loadLayoutFrom(engine, connection, 22);
        engine.prepare(true);
    }
    if (checked[2]) {
        openDataset(engine, connection, "frxDBDataset3", sql::kSelectRp3);
        openDataset(engine, connection, "frxDBDataset32", sql::kSelectFbfxhj);
        loadLayoutFrom(engine, connection, 3);
        engine.prepare(true);
    }
    if (checked[3]) {
        openDataset(engine, connection, "frxDBDataset4", sql::kSelectRp4);
        openDataset(engine, connection, "frxDBDataset42", sql::kSelectCshj);
        loadLayoutFrom(engine, connection, 4);
        engine.prepare(true);
    }
    if (checked[4]) {
        // Any other edition, an empty one included, takes the captions of the else branch.
        const bool edition2020 = baseEdition == kEdition2020;
        const int last = maxSpecialtyIndex(connection);
        // `last` is an index, not a count, hence <=: a highest index of 2 gives three rounds,
        // printed as 1, 2 and 3.
        for (int index = 0; index <= last; ++index) {
            // Skipping does not renumber: with only index 2 chosen, the heading reads 专业工程3.
            if (items.specialties && !items.specialties->contains(index)) continue;
            const std::string n = std::to_string(index + 1);
            rewriteRp5(connection, "专业工程" + n + "——" + "工程详情", "信息5 —— 专业工程 (" + n + ")");
            openDataset(engine, connection, "frxDBDataset5", sql::kSelectRp5);
            openDataset(engine, connection, "frxDBDataset51", sql::kSelectXx1, {std::to_string(index)});
            loadLayoutFrom(engine, connection, 51);
            // The captions are changed between loading and preparing. Layout 51 is loaded again in
            // each round, so the edits start from the stored texts.
            TextObject& m7 = memo(engine, "M7");
            TextObject& m8 = memo(engine, "M8");
            TextObject& f8 = memo(engine, "f8");
            m7.text = edition2020 ? " 企业管理费费率" : " 管理费调整系数";
            if (edition2020) {
                m8.text = " ";
                f8.text = " ";
            } else {
                // f8 is left alone here and keeps the text it has in the layout.
                m8.text = " 公式项目管理费率";
            }
            engine.prepare(true);

            // The bills come after the detail page because they rewrite the rp5 row and load
            // layouts of their own. They pass an empty outline text, unlike the detail page.
            specialtyBill(engine, connection, index, "frxDBDataset52", sql::kSelectXx2, "分项", "项目清单表：", 52);
            specialtyBill(engine, connection, index, "frxDBDataset53", sql::kSelectXx3, "措施", "措施清单表：", 53);
        }
    }
    if (checked[5]) {
        openDataset(engine, connection, "frxDBDataset6", sql::kSelectRp6);
        openDataset(engine, connection, "frxDBDataset62", sql::kSelectGlj);
        loadLayoutFrom(engine, connection, 6);
        engine.prepare(true);
    }
}

} // namespace qhkj::analysis::report
