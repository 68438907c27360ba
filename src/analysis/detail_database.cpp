/*
 * Writes a fresh copy of a database template from the program's payloads to disk, runs SQL on it
 * through SQLite, and deletes it with its side files. The usual order is PrepareWorkingCopy,
 * BuildConnectionString, Connection::open, work through Query objects, then ReleaseWorkingCopy.
 * Connection and Query point at each other: a query enters itself in the connection's list,
 * guarded by a mutex, so that closing can finalize its statement and destruction can clear its
 * back pointer. Queries compile lazily, at the first parameter or run, and compile again after a
 * reopen. SQLite failures are turned into DatabaseError by engineMessage.
 */
#include "analysis/detail_database.h"

#include "platform/atomic_file.h"
#include "platform/native_path.h"
#include "platform/system_error_text.h"
#include "platform/this_process.h"

#include <sqlite3.h>

#include <charconv>
#include <system_error>

namespace qhkj::analysis {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemplateName = "ProjectDetail";
constexpr std::string_view kTemplateType = "kld";
// What the original connections allowed a command before giving up.
constexpr int kBusyTimeoutMs = 15000;

// The engine's English text for SQL faults; the failures a user can do something about in Chinese,
// with the system's own reason when the engine kept one.
std::string engineMessage(sqlite3* db, int rc) {
    // The low byte of a result code is its primary code and the higher bits only refine it: 778, a
    // failed write, is 10 + 3 * 256, so the mask gives 10, which is SQLITE_IOERR.
    const int primary = rc & 0xFF;
    const int systemErrno = db != nullptr ? sqlite3_system_errno(db) : 0;
    const auto withReason = [&](const char* what) {
        return systemErrno != 0 ? std::string(what) + "：" + platform::errorPhrase(systemErrno) : std::string(what);
    };
    switch (primary) {
    case SQLITE_FULL:
        return "数据库写入失败：磁盘空间不足";
    case SQLITE_IOERR:
        return withReason("数据库读写时出错");
    case SQLITE_CANTOPEN:
        return withReason("无法打开数据库文件");
    case SQLITE_READONLY:
        return withReason("数据库文件是只读的");
    case SQLITE_PERM:
        return "没有访问数据库文件的权限";
    case SQLITE_CORRUPT:
        return "数据库文件已损坏（可能是写入时磁盘空间不足）";
    case SQLITE_NOTADB:
        return "文件不是数据库";
    case SQLITE_NOMEM:
        return "内存不足";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "数据库正被其他程序占用";
    default:
        // The handle's text names details such as the missing table; without a handle only the
        // general text for the code is left.
        return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    }
}

std::string engineMessage(sqlite3* db) {
    // Reads the code the handle kept from its latest call, so this must run before any other
    // SQLite call on that handle.
    return engineMessage(db, db != nullptr ? sqlite3_errcode(db) : SQLITE_MISUSE);
}

void run(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The engine allocated this text, so it is freed here before the throw; engineMessage
        // takes its wording from the handle instead. After success the pointer is null and there
        // is nothing to free.
        sqlite3_free(message);
        throw DatabaseError(engineMessage(db, rc));
    }
}

void removeQuietly(const fs::path& file) {
    // The error_code overload reports a missing or locked file through ec instead of throwing, so
    // one stubborn file does not stop the deletion of the rest.
    std::error_code ec;
    fs::remove(file, ec);
}

// ":q12" -> 12; -1 for any other name.
int positionalIndex(const char* name) {
    // The tests run left to right and stop at the terminator, so a name shorter than three
    // characters is never read past its end.
    if (name == nullptr || name[0] != ':' || name[1] != 'q' || name[2] == 0) return -1;
    const std::string_view digits(name + 2);
    int value = -1;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole rest must be digits: ":q1x" parses as 1 but stops at the x and gives -1. ":q-5"
    // does come back as -5, which prepare() rejects like any negative index.
    if (ec != std::errc() || end != digits.data() + digits.size()) return -1;
    return value;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Working copy

fs::path workingCopyPath(const fs::path& programDir, bool ownCopy) {
    if (!ownCopy) return programDir / std::string(kWorkingCopyName);
    return programDir / (std::string(kTemplateName) + "-" + std::to_string(platform::currentProcessId()) + "." +
                         std::string(kTemplateType));
}

std::vector<fs::path> workingCopyFiles(const fs::path& workingCopy) {
    const std::string copy = workingCopy.string();
    fs::path lock = workingCopy;
    // The lock file swaps the extension while the engine's files append to the full name:
    // "ProjectDetail-77.kld" gives "ProjectDetail-77.ldb" but "ProjectDetail-77.kld-journal".
    lock.replace_extension(fs::path(kLockFileName).extension());
    return {workingCopy, lock, copy + "-journal", copy + "-wal", copy + "-shm"};
}

namespace {

void deleteWorkingCopyFiles(const fs::path& workingCopy) {
    for (const fs::path& file : workingCopyFiles(workingCopy))
        removeQuietly(file);
}

void writeWorkingCopy(const core::PayloadStore& payloads, const fs::path& workingCopy) {
    const auto bytes = payloads.find(kTemplateName, kTemplateType);
    if (!bytes) throw DatabaseError("程序中缺少明细数据库模板");
    // Checked: a copy cut short by a full disk would only fail later as a "damaged" database.
    platform::writeFileAtomically(workingCopy,
                                  std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

} // namespace

void PrepareWorkingCopy(const core::PayloadStore& payloads, const fs::path& workingCopy) {
    // Leftovers go first because SQLite ties a journal or WAL to a database by name alone; one
    // from an earlier run could be replayed into the new copy and damage it.
    deleteWorkingCopyFiles(workingCopy);
    writeWorkingCopy(payloads, workingCopy);
}

void PrepareWorkingCopy(const core::PayloadStore& payloads, const fs::path& workingCopy, AnalysisProgress& progress) {
    deleteWorkingCopyFiles(workingCopy);
    progress.setCurrentPercent(50);
    writeWorkingCopy(payloads, workingCopy);
    progress.setCurrentPercent(60);
}

ConnectionString BuildConnectionString(const fs::path& workingCopy) {
    // No CREATE: a working copy that is missing must fail to open, not come up empty.
    return {workingCopy, SQLITE_OPEN_READWRITE};
}

void ReleaseWorkingCopy(Connection* connection, const fs::path& workingCopy) {
    const fs::path copy = workingCopy; // may be the connection's own file(), which close() keeps
    if (connection != nullptr) connection->close();
    // An empty path, as file() returns before a first open(), would otherwise expand to names such
    // as "-journal" in the current directory.
    if (!copy.empty()) deleteWorkingCopyFiles(copy);
}

// ---------------------------------------------------------------------------------------------------
// Connection

Connection::~Connection() {
    close();
    const std::lock_guard lock(m_queriesMutex);
    // A query may outlive its connection. With the pointer cleared, its destructor skips the list
    // and mutex that are about to vanish, and later use reports that the connection is not open.
    for (Query* query : m_queries)
        query->m_connection = nullptr;
}

void Connection::open(const ConnectionString& cs) {
    // Queries stay in the list across a reopen and keep their SQL, but their parameters are gone
    // and must be set again.
    close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(platform::pathForLibrary(cs.file).c_str(), &db, cs.openFlags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = engineMessage(db, rc);
        // SQLite usually hands back a handle even when opening fails, and it must be closed. The
        // message is taken first because it is read from that handle.
        sqlite3_close_v2(db);
        throw DatabaseError(message);
    }
    m_db = db;
    m_file = cs.file;
    sqlite3_extended_result_codes(m_db, 0);
    // A statement that meets another process's lock retries for up to 15 seconds before it fails
    // as busy.
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    try {
        // Reading the schema is what tells a database from any other file.
        run(m_db, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY;"
                  "SELECT count(*) FROM sqlite_master;");
    } catch (...) {
        // The handle is already in m_db here, so close() frees it and isOpen() is false once the
        // exception leaves.
        close();
        throw;
    }
}

void Connection::close() noexcept {
    if (m_db == nullptr) return;
    // Autocommit is off only inside a transaction, so work that was not committed is dropped here.
    if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // An unfinalized statement would keep the connection, and its file, open after close.
    {
        // The mutex is not recursive, so release() and what it calls must not lock it.
        const std::lock_guard lock(m_queriesMutex);
        for (Query* query : m_queries)
            query->release();
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

namespace {

sqlite3* requireOpen(sqlite3* db) {
    if (db == nullptr) throw DatabaseError("数据库连接未打开");
    return db;
}

} // namespace

void Connection::begin() {
    run(requireOpen(m_db), "BEGIN");
}
void Connection::commit() {
    // If COMMIT fails because the database is busy, the transaction stays open and the caller can
    // try again or call rollback().
    run(requireOpen(m_db), "COMMIT");
}

void Connection::rollback() noexcept {
    // SQLite ends a transaction by itself after some errors, a full disk for example. The
    // autocommit test sees that and avoids a ROLLBACK with nothing to undo.
    if (m_db != nullptr && !sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Connection::inTransaction() const {
    return m_db != nullptr && !sqlite3_get_autocommit(m_db);
}

void Connection::backupTo(const fs::path& file) {
    requireOpen(m_db);
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(platform::pathForLibrary(file).c_str(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = engineMessage(target, rc);
        sqlite3_close_v2(target);
        throw DatabaseError(message);
    }
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", m_db, "main");
    if (backup == nullptr) {
        // Errors of a backup are recorded on the destination handle, so the message is read from
        // target and not from m_db, and before target is closed.
        const std::string message = engineMessage(target);
        sqlite3_close_v2(target);
        throw DatabaseError(message);
    }
    sqlite3_backup_step(backup, -1);
    rc = sqlite3_backup_finish(backup);
    const std::string message = rc == SQLITE_OK ? std::string() : engineMessage(target, rc);
    const int closeRc = sqlite3_close_v2(target);
    if (rc != SQLITE_OK) throw DatabaseError(message);
    if (closeRc != SQLITE_OK) throw DatabaseError(engineMessage(nullptr, closeRc));
}

// ---------------------------------------------------------------------------------------------------
// Query

Query::Query(Connection& connection) : m_connection(&connection) {
    const std::lock_guard lock(connection.m_queriesMutex);
    // The list holds this object's address until its destructor removes it, which is why a Query
    // can be neither copied nor moved.
    connection.m_queries.push_back(this);
}

Query::~Query() {
    finalize();
    if (m_connection == nullptr) return;
    const std::lock_guard lock(m_connection->m_queriesMutex);
    std::erase(m_connection->m_queries, this);
}

// Called by Connection::close() with the list locked. The SQL text stays, so the query can be
// prepared again on the next handle.
void Query::release() noexcept {
    m_state = State::Idle;
    m_hasRow = false;
    finalize();
}

void Query::finalize() noexcept {
    if (m_stmt != nullptr) sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_preparedOn = nullptr;
    // Both tables describe one compiled statement and mean nothing for the next, so they go with
    // it.
    m_slots.clear();
    m_set.clear();
}

void Query::setSql(std::string_view sql) {
    close();
    // Repeated inserts take this path and skip compiling for each row.
    if (m_stmt != nullptr && sql == m_sql && m_preparedOn == db()) {
        // The same text again: keep the compiled statement, drop everything of the last run.
        sqlite3_clear_bindings(m_stmt);
        // A reset alone keeps old values bound. Clearing the bindings and these marks makes
        // checkParams() demand every parameter anew.
        m_set.assign(m_set.size(), false);
        return;
    }
    finalize();
    // Nothing is compiled yet; a mistake in the SQL first shows in setParam(), execute() or
    // open().
    m_sql.assign(sql);
}

void Query::fail() const {
    sqlite3* handle = db();
    throw DatabaseError(handle != nullptr ? engineMessage(handle) : "数据库连接未打开");
}

void Query::prepare() {
    sqlite3* db = requireOpen(this->db());
    // Runs before every bind and every run, and costs nothing while the statement still belongs to
    // the current handle.
    if (m_stmt != nullptr && m_preparedOn == db) return;
    finalize();
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db, m_sql.data(), static_cast<int>(m_sql.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt,
                           &tail) != SQLITE_OK) {
        m_stmt = nullptr;
        fail();
    }
    // Text made only of blanks or comments compiles without an error but yields no statement.
    if (m_stmt == nullptr) throw DatabaseError("语句为空：" + m_sql);
    m_preparedOn = db;
    const int count = sqlite3_bind_parameter_count(m_stmt);
    // SQLite numbers parameters from 1 in order of first appearance, and a repeated name shares
    // its number. For "values(:q2,:q0)" number 1 is :q2 and number 2 is :q0, so m_slots becomes
    // {2, 0, 1}; the 0 marks :q1 as absent.
    for (int number = 1; number <= count; ++number) {
        const int index = positionalIndex(sqlite3_bind_parameter_name(m_stmt, number));
        if (index < 0) {
            const char* name = sqlite3_bind_parameter_name(m_stmt, number);
            finalize();
            throw DatabaseError(std::string("参数名不符合 :q0, :q1, … 的形式：") + (name ? name : "?"));
        }
        if (static_cast<std::size_t>(index) >= m_slots.size()) m_slots.resize(static_cast<std::size_t>(index) + 1, 0);
        m_slots[static_cast<std::size_t>(index)] = number;
    }
    m_set.assign(m_slots.size(), false);
}

void Query::bind(int index, std::optional<std::string_view> value, bool copy) {
    // SQLite refuses to bind while a statement is under way, so it is reset first. The other
    // parameters keep their values, and a rerun may change just one of them.
    if (m_state != State::Idle) {
        // Parameters belong to the next run.
        sqlite3_reset(m_stmt);
        m_state = State::Idle;
        m_hasRow = false;
    }
    prepare();
    if (index < 0 || static_cast<std::size_t>(index) >= m_slots.size() || m_slots[static_cast<std::size_t>(index)] == 0)
        throw DatabaseError("语句中没有参数 :q" + std::to_string(index) + "：" + m_sql);
    const int number = m_slots[static_cast<std::size_t>(index)];
    int rc = SQLITE_OK;
    if (!value)
        rc = sqlite3_bind_null(m_stmt, number);
    else
        // A null pointer would bind NULL; an empty view is empty text.
        rc = sqlite3_bind_text(m_stmt, number, value->data() != nullptr ? value->data() : "",
                               static_cast<int>(value->size()), copy ? SQLITE_TRANSIENT : SQLITE_STATIC);
    if (rc != SQLITE_OK) fail();
    m_set[static_cast<std::size_t>(index)] = true;
}

void Query::setParam(int index, std::optional<std::string_view> value) {
    bind(index, value, true);
}
void Query::setParamView(int index, std::optional<std::string_view> value) {
    bind(index, value, false);
}

void Query::checkParams() const {
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i] != 0 && !m_set[i]) throw DatabaseError("参数 :q" + std::to_string(i) + " 没有值：" + m_sql);
}

void Query::execute() {
    close();
    prepare();
    checkParams();
    int rc = SQLITE_ROW;
    // Any rows the statement produces are stepped over and dropped.
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE) {
        // The message goes with the failed step; reset would replace it.
        const std::string message = engineMessage(db());
        sqlite3_reset(m_stmt);
        throw DatabaseError(message);
    }
    // Bindings survive the reset, so calling execute() again repeats the run with the same values.
    sqlite3_reset(m_stmt);
    m_state = State::Executed;
}

void Query::open() {
    close();
    prepare();
    checkParams();
    // No step is taken yet, so errors met while running, such as a lock, come out of next().
    m_state = State::Open;
}

bool Query::next() {
    if (m_state != State::Open) throw DatabaseError("查询未打开：" + m_sql);
    // SQLite starts a finished statement over when it is stepped again, and the state stays Open
    // after the last row, so a reading loop must stop at the first false.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_hasRow = true;
        return true;
    }
    m_hasRow = false;
    if (rc != SQLITE_DONE) {
        const std::string message = engineMessage(db());
        sqlite3_reset(m_stmt);
        m_state = State::Idle;
        throw DatabaseError(message);
    }
    return false;
}

int Query::columnCount() const {
    // Needs a compiled statement but no row, so column names can be read even when the result is
    // empty.
    return m_stmt != nullptr ? sqlite3_column_count(m_stmt) : 0;
}

std::string Query::columnName(int column) const {
    const char* name = m_stmt != nullptr ? sqlite3_column_name(m_stmt, column) : nullptr;
    return name != nullptr ? name : "";
}

int Query::columnIndex(std::string_view name) const {
    const int count = columnCount();
    // Names are compared byte for byte, case included, and the first of several equal names wins.
    for (int column = 0; column < count; ++column)
        if (const char* n = sqlite3_column_name(m_stmt, column); n != nullptr && name == n) return column;
    return -1;
}

std::optional<std::string> Query::value(int column) const {
    // SQLite leaves column reads undefined without a current row, which is the case before the
    // first next() and after the last.
    if (!m_hasRow) throw DatabaseError("没有当前记录：" + m_sql);
    if (column < 0 || column >= columnCount()) throw DatabaseError("没有第" + std::to_string(column) + "列：" + m_sql);
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }
    default: {
        // Numbers are converted to text here, an integer 12 to "12". The length is asked for
        // afterwards because it counts the bytes of the converted form.
        const unsigned char* text = sqlite3_column_text(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    }
    }
}

std::optional<std::string> Query::value(std::string_view columnName) const {
    const int column = columnIndex(columnName);
    if (column < 0) throw DatabaseError("没有名为" + std::string(columnName) + "的列：" + m_sql);
    return value(column);
}

void Query::close() noexcept {
    // Resetting ends a half-read result and its read lock, while the compiled statement and its
    // bindings stay for another run.
    if (m_stmt != nullptr && m_state != State::Idle && m_preparedOn == db()) sqlite3_reset(m_stmt);
    m_state = State::Idle;
    m_hasRow = false;
}

} // namespace qhkj::analysis
