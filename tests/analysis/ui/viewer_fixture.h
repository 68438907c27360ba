#pragma once

#include "analysis/detail_database.h"
#include "support/temp_dir.h"

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qhkj::test {

// Writes an empty detail database with the template's tables to programDir/ProjectDetail.kld.
inline std::filesystem::path writeEmptyWorkingCopy(const std::filesystem::path& programDir) {
    const auto file = programDir / std::string(analysis::kWorkingCopyName);
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, readFile(QHKJ_DETAIL_SQL).c_str(), nullptr, nullptr, &message);
    const std::string error = message ? message : "";
    sqlite3_free(message);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) throw analysis::DatabaseError(error);
    return file;
}

using Row = std::vector<std::optional<std::string>>;

// Runs one statement per row, all in one transaction.
inline void insertRows(analysis::Connection& con, const std::string& sql, const std::vector<Row>& rows) {
    analysis::Query q(con);
    con.begin();
    for (const Row& row : rows) {
        q.setSql(sql);
        for (std::size_t i = 0; i < row.size(); ++i)
            q.setParam(static_cast<int>(i), row[i] ? std::optional<std::string_view>(*row[i]) : std::nullopt);
        q.execute();
    }
    con.commit();
}

// n price-list rows whose 序号 run from n down to 1, so that the integer order reverses them.
inline void insertPriceList(analysis::Connection& con, int n) {
    analysis::Query q(con);
    con.begin();
    for (int i = 0; i < n; ++i) {
        const std::string number = std::to_string(n - i);
        q.setSql("insert into t_glj values(:q0,:q1,:q2,:q3,:q4,:q5,:q6,:q7)");
        q.setParam(0, number);
        q.setParam(1, "土建");
        q.setParam(2, "材料");
        q.setParam(3, "C" + number);
        q.setParam(4, "名称" + number);
        q.setParam(5, "t");
        q.setParam(6, "1.00");
        q.setParam(7, "2.00");
        q.execute();
    }
    con.commit();
}

} // namespace qhkj::test
