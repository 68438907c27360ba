#pragma once

#include "analysis/analysis_view.h"
#include "core/payload_store.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qhkj::analysis {

// The working copy of the detail database and the files the engine keeps beside it. Instances in
// pure mode run side by side and each keeps a copy of its own (see workingCopyPath).
inline constexpr std::string_view kWorkingCopyName = "ProjectDetail.kld";
inline constexpr std::string_view kLockFileName = "ProjectDetail.ldb";

// Raised by every database operation that fails; what() is the engine's message, in Chinese for
// the failures of the disk or the file (full, read-only, cannot open, damaged, I/O).
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where and how a connection opens the working copy.
struct ConnectionString {
    std::filesystem::path file;
    int openFlags = 0;
};

// The working copy in programDir: "ProjectDetail.kld", or with ownCopy (pure mode, where several
// instances share the folder) "ProjectDetail-<process id>.kld".
std::filesystem::path workingCopyPath(const std::filesystem::path& programDir, bool ownCopy);

// Deletes any leftover working copy `workingCopy` (and the engine's files beside it), then writes the
// template there. A template that cannot be written raises SystemError with the reason.
void PrepareWorkingCopy(const core::PayloadStore& payloads, const std::filesystem::path& workingCopy);
// The same, moving the current-stage bar to 50 % once the leftovers are gone and to 60 % once written.
void PrepareWorkingCopy(const core::PayloadStore& payloads, const std::filesystem::path& workingCopy,
                        AnalysisProgress& progress);
ConnectionString BuildConnectionString(const std::filesystem::path& workingCopy);

class Connection;
class Query;
// Closes `connection` (when given) and deletes the working copy and the engine's files; failures are ignored.
void ReleaseWorkingCopy(Connection* connection, const std::filesystem::path& workingCopy);

// Every file that belongs to the working copy (copy, lock, journal, WAL, shared memory).
std::vector<std::filesystem::path> workingCopyFiles(const std::filesystem::path& workingCopy);

// One connection to the working copy.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the file; DatabaseError when it is missing or not a database. The working copy is thrown
    // away after the analysis, so the connection keeps its journal in memory and never syncs.
    void open(const ConnectionString& cs);
    void close() noexcept;
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }
    // The file of the last open(), kept after close().
    const std::filesystem::path& file() const { return m_file; }

    void begin();
    void commit();
    void rollback() noexcept;
    bool inTransaction() const;

    // Writes a copy of the whole database to file, replacing any database there.
    void backupTo(const std::filesystem::path& file);

private:
    friend class Query;

    sqlite3* m_db = nullptr;
    std::filesystem::path m_file;
    // The queries made on this connection: close() takes their statements first, so that the file is
    // closed for real and can be deleted (Windows deletes no file that is still open).
    std::mutex m_queriesMutex;
    std::vector<Query*> m_queries;
};

// A statement with positional parameters :q0, :q1, … . Set up afresh before each run:
// setSql() closes any open result and forgets every parameter.
class Query {
public:
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setSql(std::string_view sql);
    const std::string& sql() const { return m_sql; }
    // Parameter :q<index>; nullopt binds NULL. The text is copied. DatabaseError when the statement
    // has no such parameter or the text is not a valid statement.
    void setParam(int index, std::optional<std::string_view> value);
    // The same without copying: the text must stay valid and unchanged until the statement has run.
    void setParamView(int index, std::optional<std::string_view> value);
    // Runs a statement without result rows. Every parameter of the statement must have been set.
    void execute();
    // Runs a query; rows are then read with next().
    void open();
    bool next();
    bool isOpen() const { return m_state == State::Open; }
    int columnCount() const;
    std::string columnName(int column) const;
    // The column's position in the result, -1 when there is none of that name.
    int columnIndex(std::string_view name) const;
    // Of the current row; nullopt for NULL. A BLOB comes back byte for byte.
    std::optional<std::string> value(int column) const;
    std::optional<std::string> value(std::string_view columnName) const;
    void close() noexcept;

private:
    enum class State { Idle, Open, Executed };

    void prepare();
    void bind(int index, std::optional<std::string_view> value, bool copy);
    void checkParams() const;
    void finalize() noexcept;
    // The connection closes: the statement goes, and so does an open result.
    void release() noexcept;
    sqlite3* db() const { return m_connection != nullptr ? m_connection->handle() : nullptr; }
    [[noreturn]] void fail() const;

    friend class Connection;
    Connection* m_connection; // null once the connection itself is gone
    std::string m_sql;
    sqlite3_stmt* m_stmt = nullptr;
    sqlite3* m_preparedOn = nullptr; // the handle it was prepared on: a reopened connection has another
    std::vector<int> m_slots;        // :q<i> -> SQLite's parameter number
    std::vector<bool> m_set;         // parameters set since setSql()
    State m_state = State::Idle;
    bool m_hasRow = false;
};

} // namespace qhkj::analysis
