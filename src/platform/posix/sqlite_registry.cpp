#include "platform/posix/sqlite_registry.h"

#include "platform/system_error_text.h"

#include <sqlite3.h>

#include <cerrno>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qhkj::platform {

namespace {

constexpr std::int32_t kApplicationId = 0x51484B4A;
constexpr auto kRetryStep = std::chrono::milliseconds(20);

constexpr int kTypeString = 0;
constexpr int kTypeInteger = 1;

const char* const kSchema = "CREATE TABLE IF NOT EXISTS reg_keys("
                            " id INTEGER PRIMARY KEY,"
                            " root INTEGER NOT NULL,"
                            " path TEXT NOT NULL," // folded, '' for the root key
                            " parent TEXT,"        // folded path of the parent, NULL for the root key
                            " name TEXT NOT NULL," // spelling of the last part when first created
                            " UNIQUE(root, path));"
                            "CREATE INDEX IF NOT EXISTS reg_keys_parent ON reg_keys(root, parent);"
                            "CREATE TABLE IF NOT EXISTS reg_values("
                            " id INTEGER PRIMARY KEY," // grows with each new value: listing order
                            " key_id INTEGER NOT NULL,"
                            " folded TEXT NOT NULL,"
                            " name TEXT NOT NULL,"
                            " type INTEGER NOT NULL,"
                            " data,"
                            " UNIQUE(key_id, folded));"
                            "INSERT OR IGNORE INTO reg_keys(root, path, parent, name) VALUES"
                            " (0, '', NULL, 'HKEY_LOCAL_MACHINE'),"
                            " (1, '', NULL, 'HKEY_CURRENT_USER'),"
                            " (2, '', NULL, 'HKEY_CLASSES_ROOT');";

// A failure of the SQLite layer, with SQLite's code and the system error behind it; turned into
// a Chinese RegistryError by run().
class StoreFailure : public std::exception {
public:
    StoreFailure(int code, int systemError) : m_code(code), m_systemError(systemError) {}
    static StoreFailure of(sqlite3* db, int code) { return StoreFailure(code, db ? sqlite3_system_errno(db) : 0); }
    const char* what() const noexcept override { return "registry store failure"; }
    int code() const { return m_code; }
    int systemError() const { return m_systemError; }

private:
    int m_code;
    int m_systemError;
};

// The store belongs to another program; nothing may touch it.
class ForeignStore : public std::exception {
public:
    const char* what() const noexcept override { return "foreign registry store"; }
};

std::string foldCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string shownName(const std::string& valueName) {
    return valueName.empty() ? "(默认)" : valueName;
}

// An flock() on the side file "<store>.lock". The lock belongs to this descriptor's open file
// description, so no close() of another descriptor can drop it; and, opened close-on-exec, no
// started program keeps it.
class SideLock {
public:
    SideLock() = default;
    ~SideLock() {
        if (m_fd >= 0) ::close(m_fd); // releases the lock
    }
    SideLock(const SideLock&) = delete;
    SideLock& operator=(const SideLock&) = delete;

    // Where the lock file cannot be opened (a folder we may not write to) there is no side lock;
    // SQLite's own locks still keep the file sound, and a write fails there anyway.
    void acquire(const fs::path& lockFile, bool exclusive, const std::function<bool(int)>& keepWaiting) {
        m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (m_fd < 0) m_fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd < 0) return;
        const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        for (int attempt = 0;;) {
            if (::flock(m_fd, operation) == 0) return;
            if (errno == EINTR) continue;
            // A file system without flock: SQLite's own locks are all there is.
            if (errno != EWOULDBLOCK) return;
            if (!keepWaiting(attempt++)) throw StoreFailure(SQLITE_BUSY, 0);
        }
    }

private:
    int m_fd = -1;
};

} // namespace

// SQLite speaks English; the user reads why in Chinese.
std::string storeFailureReason(int sqliteCode, int systemError, std::chrono::milliseconds busyWait) {
    switch (sqliteCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "注册表存储正被其他程序占用，等待 " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(busyWait).count()) +
               " 秒后仍未释放，请关闭占用它的程序后重试";
    case SQLITE_READONLY:
        return "注册表存储是只读的，不能写入";
    case SQLITE_FULL:
        return errorPhrase(ENOSPC);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return "文件已损坏，或不是注册表存储文件";
    case SQLITE_IOERR:
        return "读写注册表存储时出错：" + errorPhrase(systemError ? systemError : EIO);
    case SQLITE_CANTOPEN:
        return systemError ? "无法打开文件：" + errorPhrase(systemError) : std::string("无法打开文件");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return errorPhrase(EACCES);
    case SQLITE_NOMEM:
        return errorPhrase(ENOMEM);
    case SQLITE_TOOBIG:
        return "数据太大";
    case SQLITE_NOLFS:
        return errorPhrase(EFBIG);
    case SQLITE_PROTOCOL:
        return "注册表存储的文件锁出错";
    default:
        return "数据库错误（代码 " + std::to_string(sqliteCode) + "）";
    }
}

struct SqliteRegistry::KeyPath {
    int root;
    std::vector<std::string> parts; // as spelled by the caller
    std::string folded;             // parts folded and joined with '\'
    std::string shown;              // root name and parts, for messages

    KeyPath(RegRoot r, const std::string& key)
        : root(static_cast<int>(r)), parts(splitKeyPath(key)), shown(regRootName(r)) {
        for (const std::string& part : parts) {
            if (!folded.empty()) folded += '\\';
            folded += foldCase(part);
            shown += '\\';
            shown += part;
        }
    }

    bool isRoot() const { return parts.empty(); }
};

struct SqliteRegistry::StoredValue {
    int type = kTypeString;
    std::string text;
    std::int64_t number = 0;
};

// One use of a cached prepared statement; resets it when done so it can be used again.
class SqliteRegistry::Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    ~Statement() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value) {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, const std::string& value) {
        check(sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
        return *this;
    }

    // True while there is a row to read.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreFailure::of(m_db, rc);
    }

    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        const int size = sqlite3_column_bytes(m_stmt, column);
        return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK) throw StoreFailure::of(m_db, rc);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};

// One connection for one outermost operation: the side lock, the open file and its transaction.
class SqliteRegistry::Session {
public:
    // Opens the store for `access`; raises StoreFailure or ForeignStore.
    Session(SqliteRegistry& registry, Access access) : m_registry(registry), m_writable(access == Access::Write) {
        try {
            open();
        } catch (...) {
            close();
            throw;
        }
    }
    ~Session() {
        if (m_inTransaction) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        close();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool writable() const { return m_writable; }
    sqlite3* db() const { return m_db; }

    // BEGIN IMMEDIATE to write, so that a writer queues up for the lock instead of failing later
    // in a lock upgrade; a deferred BEGIN to read.
    void begin() {
        exec(m_writable ? "BEGIN IMMEDIATE" : "BEGIN");
        m_inTransaction = true;
        if (m_writable && m_needsSchema) {
            // Checked again under the write lock: another process may have set it up meanwhile.
            if (!checkOwner()) exec(kSchema + std::string("PRAGMA application_id=") + std::to_string(kApplicationId));
        }
    }

    void commit() {
        if (!m_inTransaction) return;
        exec("COMMIT");
        m_inTransaction = false;
    }

    sqlite3_stmt* statement(std::string_view sql) {
        auto found = m_statements.find(sql);
        if (found != m_statements.end()) return found->second;
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                          &stmt, nullptr);
        if (rc != SQLITE_OK) throw StoreFailure::of(m_db, rc);
        m_statements.emplace(sql, stmt);
        return stmt;
    }

    void exec(const std::string& sql) {
        const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw StoreFailure::of(m_db, rc);
    }

private:
    static int onBusy(void* registry, int attempt) {
        return static_cast<SqliteRegistry*>(registry)->keepWaiting(attempt) ? 1 : 0;
    }

    void open() {
        const fs::path& file = m_registry.m_file;
        if (!m_writable) {
            // Reading a store that does not exist yet creates nothing.
            struct stat info {};
            if (::stat(file.c_str(), &info) != 0 && errno == ENOENT) return openEmpty();
        } else if (file.has_parent_path()) {
            std::error_code ec;
            fs::create_directories(file.parent_path(), ec); // a failure shows up as the open error below
        }

        m_lock.acquire(file.string() + ".lock", m_writable,
                       [this](int attempt) { return m_registry.keepWaiting(attempt); });

        int flags = SQLITE_OPEN_READONLY;
        if (m_writable)
            flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        else if (::access(file.c_str(), W_OK) == 0)
            flags = SQLITE_OPEN_READWRITE; // may have to roll back a journal left by a crashed writer
        const int rc = sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) throw StoreFailure::of(m_db, rc);
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_handler(m_db, onBusy, &m_registry);

        // SQLite opens lazily: a folder or a file of another kind fails only here.
        m_needsSchema = !checkOwner();
        if (m_needsSchema && !m_writable) {
            close();
            return openEmpty();
        }
        if (m_writable) leaveWalMode();
    }

    // True when the store is ours, false when it is still empty; raises ForeignStore otherwise.
    bool checkOwner() {
        const std::int64_t id = single("PRAGMA application_id");
        if (id == kApplicationId) return true;
        if (id == 0 && single("SELECT count(*) FROM sqlite_master") == 0) return false;
        throw ForeignStore();
    }

    // An older version kept the store in WAL mode, whose shared-memory index another instance
    // deletes once it believes it is the last one. Needs the file alone: with an older instance
    // still holding it, the store stays in WAL mode until a later write.
    void leaveWalMode() {
        {
            Statement mode(m_db, statement("PRAGMA journal_mode"));
            if (!mode.step() || mode.text(0) != "wal") return;
        }
        sqlite3_busy_handler(m_db, nullptr, nullptr);
        sqlite3_exec(m_db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_busy_handler(m_db, onBusy, &m_registry);
    }

    // A store with nothing in it yet, as an in-memory database.
    void openEmpty() {
        close();
        const int rc = sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) throw StoreFailure::of(m_db, rc);
        exec(kSchema);
        m_needsSchema = false;
    }

    std::int64_t single(std::string_view sql) {
        Statement query(m_db, statement(sql));
        return query.step() ? query.integer(0) : 0;
    }

    void close() {
        for (auto& [sql, stmt] : m_statements)
            sqlite3_finalize(stmt);
        m_statements.clear();
        if (m_db) sqlite3_close(m_db);
        m_db = nullptr;
    }

    SqliteRegistry& m_registry;
    SideLock m_lock; // released after the connection has been closed
    bool m_writable;
    sqlite3* m_db = nullptr;
    std::map<std::string_view, sqlite3_stmt*> m_statements;
    bool m_inTransaction = false;
    bool m_needsSchema = false;
};

// A savepoint inside the session's transaction, so that a failed call undoes only its own part.
class SqliteRegistry::WriteScope {
public:
    explicit WriteScope(SqliteRegistry& registry) : m_registry(registry) { m_registry.execute("SAVEPOINT qhkj_write"); }
    ~WriteScope() {
        if (m_done) return;
        // Rolling back cannot usefully fail; if it did, the session's transaction ends with it.
        try {
            m_registry.execute("ROLLBACK TO qhkj_write");
            m_registry.execute("RELEASE qhkj_write");
        } catch (const StoreFailure&) {
        }
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

    void commit() {
        m_registry.execute("RELEASE qhkj_write");
        m_done = true;
    }

private:
    SqliteRegistry& m_registry;
    bool m_done = false;
};

SqliteRegistry::SqliteRegistry(fs::path file) : m_file(std::move(file)) {}

SqliteRegistry::~SqliteRegistry() = default;

void SqliteRegistry::setWaitLimits(StoreWaitLimits limits) {
    std::lock_guard lock(m_mutex);
    m_limits = limits;
}

void SqliteRegistry::setWaitNotifier(WaitNotifier notifier) {
    std::lock_guard lock(m_mutex);
    m_notifier = std::move(notifier);
}

bool SqliteRegistry::keepWaiting(int attempt) {
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) m_waitStart = now;
    const auto waited = now - m_waitStart;
    if (waited >= m_limits.giveUpAfter) return false;
    if (waited >= m_limits.notifyAfter) {
        m_waitTold = true;
        notify(true);
    }
    std::this_thread::sleep_for(kRetryStep);
    return true;
}

void SqliteRegistry::endWait() {
    if (!m_waitTold) return;
    m_waitTold = false;
    notify(false);
}

void SqliteRegistry::notify(bool waiting) {
    if (!m_notifier) return;
    m_inNotifier = true;
    // It is called from inside SQLite, which an exception must not cross.
    try {
        m_notifier(waiting);
    } catch (...) {
    }
    m_inNotifier = false;
}

template <class Fn> auto SqliteRegistry::run(Access access, const std::string& where, Fn&& fn) {
    std::lock_guard lock(m_mutex);
    if (m_inNotifier) throw RegistryError("注册表操作失败（" + where + "）：注册表存储正在等待其他程序释放");

    const auto reason = [&](const StoreFailure& failure) {
        return storeFailureReason(failure.code(), failure.systemError(), m_limits.giveUpAfter);
    };
    const auto failed = [&](const StoreFailure& failure) {
        return RegistryError("注册表操作失败（" + where + "）：" + reason(failure));
    };
    const auto foreign = [&] {
        return RegistryError("无法打开注册表存储 " + m_file.string() +
                             "：这个文件属于其他程序，不是本程序的注册表存储，未作任何改动");
    };
    if (m_session) {
        if (access == Access::Write && !m_session->writable())
            throw RegistryError("注册表操作失败（" + where + "）：只读的读取过程中不能写入");
        try {
            return fn();
        } catch (const StoreFailure& failure) {
            throw failed(failure);
        }
    }

    struct WaitEnd {
        SqliteRegistry& registry;
        ~WaitEnd() { registry.endWait(); }
    } waitEnd{*this};
    std::optional<Session> session;
    try {
        session.emplace(*this, access);
    } catch (const StoreFailure& failure) {
        if ((failure.code() & 0xff) == SQLITE_BUSY) throw failed(failure);
        throw RegistryError("无法打开注册表存储 " + m_file.string() + "：" + reason(failure));
    } catch (const ForeignStore&) {
        throw foreign();
    }
    struct Current {
        SqliteRegistry& registry;
        ~Current() { registry.m_session = nullptr; }
    } current{*this};
    m_session = &*session;
    try {
        session->begin();
    } catch (const StoreFailure& failure) {
        throw failed(failure);
    } catch (const ForeignStore&) {
        throw foreign(); // made so by another program since the store was opened
    }

    if constexpr (std::is_void_v<decltype(fn())>) {
        try {
            fn();
            session->commit();
        } catch (const StoreFailure& failure) {
            throw failed(failure);
        }
    } else {
        try {
            auto result = fn();
            session->commit();
            return result;
        } catch (const StoreFailure& failure) {
            throw failed(failure);
        }
    }
}

SqliteRegistry::Statement SqliteRegistry::query(std::string_view sql) {
    return Statement(m_session->db(), m_session->statement(sql));
}

void SqliteRegistry::execute(std::string_view sql) {
    Statement stmt = query(sql);
    while (stmt.step()) {
    }
}

void SqliteRegistry::transaction(const std::function<void()>& body) {
    run(Access::Write, m_file.string(), [&] {
        WriteScope scope(*this);
        body();
        scope.commit();
    });
}

void SqliteRegistry::snapshot(const std::function<void()>& body) {
    run(Access::Read, m_file.string(), [&] { body(); });
}

std::optional<std::int64_t> SqliteRegistry::findKey(const KeyPath& path) {
    Statement select = query("SELECT id FROM reg_keys WHERE root = ?1 AND path = ?2");
    select.bind(1, path.root).bind(2, path.folded);
    if (!select.step()) return std::nullopt;
    return select.integer(0);
}

std::int64_t SqliteRegistry::requireKey(const KeyPath& path) {
    if (auto id = findKey(path)) return *id;
    throw RegistryError("注册表项不存在: " + path.shown);
}

std::optional<SqliteRegistry::StoredValue> SqliteRegistry::findValue(const KeyPath& path, const std::string& name) {
    Statement select = query("SELECT v.type, v.data FROM reg_values v JOIN reg_keys k ON v.key_id = k.id"
                             " WHERE k.root = ?1 AND k.path = ?2 AND v.folded = ?3");
    select.bind(1, path.root).bind(2, path.folded).bind(3, foldCase(name));
    if (!select.step()) return std::nullopt;
    StoredValue value;
    value.type = static_cast<int>(select.integer(0));
    if (value.type == kTypeInteger)
        value.number = select.integer(1);
    else
        value.text = select.text(1);
    return value;
}

void SqliteRegistry::writeValue(const KeyPath& path, const std::string& name, const StoredValue& value) {
    WriteScope scope(*this);
    const std::int64_t keyId = requireKey(path);
    {
        // Replacing keeps the row, so the value keeps its first spelling and its place in the listing.
        Statement upsert = query("INSERT INTO reg_values(key_id, folded, name, type, data)"
                                 " VALUES (?1, ?2, ?3, ?4, ?5)"
                                 " ON CONFLICT(key_id, folded) DO UPDATE"
                                 " SET type = excluded.type, data = excluded.data");
        upsert.bind(1, keyId).bind(2, foldCase(name)).bind(3, name).bind(4, value.type);
        if (value.type == kTypeInteger)
            upsert.bind(5, value.number);
        else
            upsert.bind(5, value.text);
        upsert.step();
    }
    scope.commit();
}

bool SqliteRegistry::keyExists(RegRoot root, const std::string& key) {
    const KeyPath path(root, key);
    return run(Access::Read, path.shown, [&] { return findKey(path).has_value(); });
}

void SqliteRegistry::createKey(RegRoot root, const std::string& key) {
    const KeyPath path(root, key);
    // Mostly the key is there already, which needs no write lock.
    if (run(Access::Read, path.shown, [&] { return findKey(path).has_value(); })) return;
    run(Access::Write, path.shown, [&] {
        WriteScope scope(*this);
        std::string folded;
        for (const std::string& part : path.parts) {
            const std::string parent = folded;
            if (!folded.empty()) folded += '\\';
            folded += foldCase(part);
            Statement insert = query("INSERT OR IGNORE INTO reg_keys(root, path, parent, name)"
                                     " VALUES (?1, ?2, ?3, ?4)");
            insert.bind(1, path.root).bind(2, folded).bind(3, parent).bind(4, part);
            insert.step();
        }
        scope.commit();
    });
}

void SqliteRegistry::deleteKey(RegRoot root, const std::string& key) {
    const KeyPath path(root, key);
    if (path.isRoot()) throw RegistryError(std::string("不能删除根键 ") + regRootName(root));
    run(Access::Write, path.shown, [&] {
        WriteScope scope(*this);
        // The subtree is the key itself plus every path that starts with "key\"; ']' follows '\' in
        // byte order, so the range stops before siblings such as "keyX" or "key]".
        const std::string below = path.folded + '\\';
        const std::string after = path.folded + ']';
        {
            Statement values = query("DELETE FROM reg_values WHERE key_id IN (SELECT id FROM reg_keys"
                                     " WHERE root = ?1 AND (path = ?2 OR (path >= ?3 AND path < ?4)))");
            values.bind(1, path.root).bind(2, path.folded).bind(3, below).bind(4, after);
            values.step();
        }
        {
            Statement keys = query("DELETE FROM reg_keys"
                                   " WHERE root = ?1 AND (path = ?2 OR (path >= ?3 AND path < ?4))");
            keys.bind(1, path.root).bind(2, path.folded).bind(3, below).bind(4, after);
            keys.step();
        }
        scope.commit();
    });
}

std::vector<std::string> SqliteRegistry::subKeyNames(RegRoot root, const std::string& key) {
    const KeyPath path(root, key);
    return run(Access::Read, path.shown, [&] {
        requireKey(path);
        Statement select = query("SELECT name FROM reg_keys WHERE root = ?1 AND parent = ?2 ORDER BY path");
        select.bind(1, path.root).bind(2, path.folded);
        std::vector<std::string> names;
        while (select.step())
            names.push_back(select.text(0));
        return names;
    });
}

std::vector<std::string> SqliteRegistry::valueNames(RegRoot root, const std::string& key) {
    const KeyPath path(root, key);
    return run(Access::Read, path.shown, [&] {
        const std::int64_t keyId = requireKey(path);
        Statement select = query("SELECT name FROM reg_values WHERE key_id = ?1 ORDER BY id");
        select.bind(1, keyId);
        std::vector<std::string> names;
        while (select.step())
            names.push_back(select.text(0));
        return names;
    });
}

std::size_t SqliteRegistry::valueCount(RegRoot root, const std::string& key) {
    const KeyPath path(root, key);
    return run(Access::Read, path.shown, [&] {
        const std::int64_t keyId = requireKey(path);
        Statement select = query("SELECT count(*) FROM reg_values WHERE key_id = ?1");
        select.bind(1, keyId);
        select.step();
        return static_cast<std::size_t>(select.integer(0));
    });
}

bool SqliteRegistry::valueExists(RegRoot root, const std::string& key, const std::string& name) {
    const KeyPath path(root, key);
    return run(Access::Read, path.shown, [&] { return findValue(path, name).has_value(); });
}

std::optional<RegValueType> SqliteRegistry::valueType(RegRoot root, const std::string& key, const std::string& name) {
    const KeyPath path(root, key);
    return run(Access::Read, path.shown, [&]() -> std::optional<RegValueType> {
        auto value = findValue(path, name);
        if (!value) return std::nullopt;
        return value->type == kTypeInteger ? RegValueType::Integer : RegValueType::String;
    });
}

std::optional<std::string> SqliteRegistry::readString(RegRoot root, const std::string& key, const std::string& name) {
    const KeyPath path(root, key);
    return run(Access::Read, path.shown, [&]() -> std::optional<std::string> {
        auto value = findValue(path, name);
        if (!value) return std::nullopt;
        if (value->type != kTypeString)
            throw RegistryError("注册表值 " + path.shown + " [" + shownName(name) + "] 不是字符串");
        return std::move(value->text);
    });
}

std::optional<std::int64_t> SqliteRegistry::readInteger(RegRoot root, const std::string& key, const std::string& name) {
    const KeyPath path(root, key);
    return run(Access::Read, path.shown, [&]() -> std::optional<std::int64_t> {
        auto value = findValue(path, name);
        if (!value) return std::nullopt;
        if (value->type != kTypeInteger)
            throw RegistryError("注册表值 " + path.shown + " [" + shownName(name) + "] 不是整数");
        return value->number;
    });
}

void SqliteRegistry::writeString(RegRoot root, const std::string& key, const std::string& name,
                                 const std::string& value) {
    const KeyPath path(root, key);
    run(Access::Write, path.shown, [&] { writeValue(path, name, StoredValue{kTypeString, value, 0}); });
}

void SqliteRegistry::writeInteger(RegRoot root, const std::string& key, const std::string& name, std::int64_t value) {
    const KeyPath path(root, key);
    run(Access::Write, path.shown, [&] { writeValue(path, name, StoredValue{kTypeInteger, {}, value}); });
}

void SqliteRegistry::deleteValue(RegRoot root, const std::string& key, const std::string& name) {
    const KeyPath path(root, key);
    run(Access::Write, path.shown, [&] {
        WriteScope scope(*this);
        const std::int64_t keyId = requireKey(path);
        {
            Statement remove = query("DELETE FROM reg_values WHERE key_id = ?1 AND folded = ?2");
            remove.bind(1, keyId).bind(2, foldCase(name));
            remove.step();
        }
        scope.commit();
    });
}

} // namespace qhkj::platform
