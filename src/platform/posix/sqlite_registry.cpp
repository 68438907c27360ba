#include "platform/posix/sqlite_registry.h"

#include <sqlite3.h>

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace qhkj::platform {

namespace {

// Long enough for another process to finish any registry transaction, short enough not to hang forever.
constexpr int kBusyTimeoutMs = 60000;
constexpr std::int32_t kApplicationId = 0x51484B4A;

constexpr int kTypeString = 0;
constexpr int kTypeInteger = 1;

// A failure of the SQLite layer; turned into RegistryError with the key path by guarded().
class StoreFailure : public std::runtime_error {
public:
    explicit StoreFailure(const std::string& what, int code = SQLITE_ERROR) : std::runtime_error(what), m_code(code) {}
    bool busy() const { return (m_code & 0xff) == SQLITE_BUSY || (m_code & 0xff) == SQLITE_LOCKED; }

private:
    int m_code;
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

} // namespace

struct SqliteRegistry::KeyPath {
    int root;
    std::vector<std::string> parts; // as spelled by the caller
    std::string folded;             // parts folded and joined with '\'
    std::string shown;              // root name and parts, for messages

    KeyPath(RegRoot r, const std::string& key) : root(static_cast<int>(r)), shown(regRootName(r)) {
        std::size_t start = 0;
        while (start <= key.size()) {
            std::size_t end = key.find('\\', start);
            if (end == std::string::npos) end = key.size();
            if (end > start) parts.push_back(key.substr(start, end - start));
            start = end + 1;
        }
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
    Statement& bindNull(int index) {
        check(sqlite3_bind_null(m_stmt, index));
        return *this;
    }

    // True while there is a row to read.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreFailure(sqlite3_errmsg(m_db), rc);
    }

    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        const int size = sqlite3_column_bytes(m_stmt, column);
        return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK) throw StoreFailure(sqlite3_errmsg(m_db), rc);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};

// A write transaction, or a savepoint when one is already open on this connection.
class SqliteRegistry::WriteScope {
public:
    explicit WriteScope(SqliteRegistry& registry) : m_registry(registry) {
        m_registry.execute(m_registry.m_writeDepth == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT qhkj_nested");
        ++m_registry.m_writeDepth;
    }
    ~WriteScope() {
        if (m_done) return;
        --m_registry.m_writeDepth;
        // Rolling back cannot usefully fail; if it did, SQLite has already ended the transaction.
        try {
            if (m_registry.m_writeDepth == 0) {
                m_registry.execute("ROLLBACK");
            } else {
                m_registry.execute("ROLLBACK TO qhkj_nested");
                m_registry.execute("RELEASE qhkj_nested");
            }
        } catch (const StoreFailure&) {
        }
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

    void commit() {
        m_registry.execute(m_registry.m_writeDepth == 1 ? "COMMIT" : "RELEASE qhkj_nested");
        --m_registry.m_writeDepth;
        m_done = true;
    }

private:
    SqliteRegistry& m_registry;
    bool m_done = false;
};

SqliteRegistry::SqliteRegistry(fs::path file) : m_file(std::move(file)) {}

SqliteRegistry::~SqliteRegistry() {
    close();
}

void SqliteRegistry::close() {
    for (auto& [sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    m_statements.clear();
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
    m_writeDepth = 0;
}

void SqliteRegistry::open() {
    const std::string prefix = "无法打开注册表存储 " + m_file.string() + ": ";
    std::error_code ec;
    if (m_file.has_parent_path())
        fs::create_directories(m_file.parent_path(), ec); // a failure shows up as the open error below

    const int rc = sqlite3_open_v2(m_file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string reason = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        close();
        throw RegistryError(prefix + reason);
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);

    // SQLite opens lazily: a directory or a file of another kind fails only on first access.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        try {
            prepareStore();
            return;
        } catch (const StoreFailure& failure) {
            // Processes setting up a new file together can meet in a lock that SQLite will not wait
            // for, as waiting could deadlock; one of them backs off and tries again.
            if (failure.busy() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            close();
            throw RegistryError(prefix + failure.what());
        }
    }
}

void SqliteRegistry::prepareStore() {
    execute("PRAGMA journal_mode=WAL");
    std::int64_t applicationId = 0;
    {
        Statement query(m_db, statement("PRAGMA application_id"));
        if (query.step()) applicationId = query.integer(0);
    }
    if (applicationId != 0 && applicationId != kApplicationId) throw StoreFailure("这不是本程序的注册表文件");

    WriteScope scope(*this);
    const std::string schema = "CREATE TABLE IF NOT EXISTS reg_keys("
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
                               " (2, '', NULL, 'HKEY_CLASSES_ROOT');"
                               "PRAGMA application_id=" +
                               std::to_string(kApplicationId) + ";";
    char* error = nullptr;
    const int schemaRc = sqlite3_exec(m_db, schema.c_str(), nullptr, nullptr, &error);
    if (schemaRc != SQLITE_OK) {
        std::string reason = error ? error : sqlite3_errstr(schemaRc);
        sqlite3_free(error);
        throw StoreFailure(reason, schemaRc);
    }
    scope.commit();
}

sqlite3_stmt* SqliteRegistry::statement(std::string_view sql) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) throw StoreFailure(sqlite3_errmsg(m_db), rc);
    m_statements.emplace(sql, stmt);
    return stmt;
}

void SqliteRegistry::execute(std::string_view sql) {
    Statement stmt(m_db, statement(sql));
    while (stmt.step()) {
    }
}

template <class Fn> auto SqliteRegistry::guarded(const std::string& where, Fn&& fn) {
    std::lock_guard lock(m_mutex);
    if (!m_db) open();
    try {
        return fn();
    } catch (const StoreFailure& failure) {
        throw RegistryError("注册表操作失败 (" + where + "): " + failure.what());
    }
}

void SqliteRegistry::transaction(const std::function<void()>& body) {
    guarded(m_file.string(), [&] {
        WriteScope scope(*this);
        body();
        scope.commit();
    });
}

std::optional<std::int64_t> SqliteRegistry::findKey(const KeyPath& path) {
    Statement query(m_db, statement("SELECT id FROM reg_keys WHERE root = ?1 AND path = ?2"));
    query.bind(1, path.root).bind(2, path.folded);
    if (!query.step()) return std::nullopt;
    return query.integer(0);
}

std::int64_t SqliteRegistry::requireKey(const KeyPath& path) {
    if (auto id = findKey(path)) return *id;
    throw RegistryError("注册表项不存在: " + path.shown);
}

std::optional<SqliteRegistry::StoredValue> SqliteRegistry::findValue(const KeyPath& path, const std::string& name) {
    Statement query(m_db, statement("SELECT v.type, v.data FROM reg_values v JOIN reg_keys k ON v.key_id = k.id"
                                    " WHERE k.root = ?1 AND k.path = ?2 AND v.folded = ?3"));
    query.bind(1, path.root).bind(2, path.folded).bind(3, foldCase(name));
    if (!query.step()) return std::nullopt;
    StoredValue value;
    value.type = static_cast<int>(query.integer(0));
    if (value.type == kTypeInteger)
        value.number = query.integer(1);
    else
        value.text = query.text(1);
    return value;
}

void SqliteRegistry::writeValue(const KeyPath& path, const std::string& name, const StoredValue& value) {
    WriteScope scope(*this);
    const std::int64_t keyId = requireKey(path);
    {
        // Replacing keeps the row, so the value keeps its first spelling and its place in the listing.
        Statement upsert(m_db, statement("INSERT INTO reg_values(key_id, folded, name, type, data)"
                                         " VALUES (?1, ?2, ?3, ?4, ?5)"
                                         " ON CONFLICT(key_id, folded) DO UPDATE"
                                         " SET type = excluded.type, data = excluded.data"));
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
    return guarded(path.shown, [&] { return findKey(path).has_value(); });
}

void SqliteRegistry::createKey(RegRoot root, const std::string& key) {
    const KeyPath path(root, key);
    guarded(path.shown, [&] {
        WriteScope scope(*this);
        std::string folded;
        for (const std::string& part : path.parts) {
            const std::string parent = folded;
            if (!folded.empty()) folded += '\\';
            folded += foldCase(part);
            Statement insert(m_db, statement("INSERT OR IGNORE INTO reg_keys(root, path, parent, name)"
                                             " VALUES (?1, ?2, ?3, ?4)"));
            insert.bind(1, path.root).bind(2, folded).bind(3, parent).bind(4, part);
            insert.step();
        }
        scope.commit();
    });
}

void SqliteRegistry::deleteKey(RegRoot root, const std::string& key) {
    const KeyPath path(root, key);
    if (path.isRoot()) throw RegistryError(std::string("不能删除根键 ") + regRootName(root));
    guarded(path.shown, [&] {
        WriteScope scope(*this);
        // The subtree is the key itself plus every path that starts with "key\"; ']' follows '\' in
        // byte order, so the range stops before siblings such as "keyX" or "key]".
        const std::string below = path.folded + '\\';
        const std::string after = path.folded + ']';
        {
            Statement values(m_db, statement("DELETE FROM reg_values WHERE key_id IN (SELECT id FROM reg_keys"
                                             " WHERE root = ?1 AND (path = ?2 OR (path >= ?3 AND path < ?4)))"));
            values.bind(1, path.root).bind(2, path.folded).bind(3, below).bind(4, after);
            values.step();
        }
        {
            Statement keys(m_db, statement("DELETE FROM reg_keys"
                                           " WHERE root = ?1 AND (path = ?2 OR (path >= ?3 AND path < ?4))"));
            keys.bind(1, path.root).bind(2, path.folded).bind(3, below).bind(4, after);
            keys.step();
        }
        scope.commit();
    });
}

std::vector<std::string> SqliteRegistry::subKeyNames(RegRoot root, const std::string& key) {
    const KeyPath path(root, key);
    return guarded(path.shown, [&] {
        requireKey(path);
        Statement query(m_db, statement("SELECT name FROM reg_keys WHERE root = ?1 AND parent = ?2 ORDER BY path"));
        query.bind(1, path.root).bind(2, path.folded);
        std::vector<std::string> names;
        while (query.step())
            names.push_back(query.text(0));
        return names;
    });
}

std::vector<std::string> SqliteRegistry::valueNames(RegRoot root, const std::string& key) {
    const KeyPath path(root, key);
    return guarded(path.shown, [&] {
        const std::int64_t keyId = requireKey(path);
        Statement query(m_db, statement("SELECT name FROM reg_values WHERE key_id = ?1 ORDER BY id"));
        query.bind(1, keyId);
        std::vector<std::string> names;
        while (query.step())
            names.push_back(query.text(0));
        return names;
    });
}

std::size_t SqliteRegistry::valueCount(RegRoot root, const std::string& key) {
    const KeyPath path(root, key);
    return guarded(path.shown, [&] {
        const std::int64_t keyId = requireKey(path);
        Statement query(m_db, statement("SELECT count(*) FROM reg_values WHERE key_id = ?1"));
        query.bind(1, keyId);
        query.step();
        return static_cast<std::size_t>(query.integer(0));
    });
}

bool SqliteRegistry::valueExists(RegRoot root, const std::string& key, const std::string& name) {
    const KeyPath path(root, key);
    return guarded(path.shown, [&] { return findValue(path, name).has_value(); });
}

std::optional<RegValueType> SqliteRegistry::valueType(RegRoot root, const std::string& key, const std::string& name) {
    const KeyPath path(root, key);
    return guarded(path.shown, [&]() -> std::optional<RegValueType> {
        auto value = findValue(path, name);
        if (!value) return std::nullopt;
        return value->type == kTypeInteger ? RegValueType::Integer : RegValueType::String;
    });
}

std::optional<std::string> SqliteRegistry::readString(RegRoot root, const std::string& key, const std::string& name) {
    const KeyPath path(root, key);
    return guarded(path.shown, [&]() -> std::optional<std::string> {
        auto value = findValue(path, name);
        if (!value) return std::nullopt;
        if (value->type != kTypeString)
            throw RegistryError("注册表值 " + path.shown + " [" + shownName(name) + "] 不是字符串");
        return std::move(value->text);
    });
}

std::optional<std::int64_t> SqliteRegistry::readInteger(RegRoot root, const std::string& key, const std::string& name) {
    const KeyPath path(root, key);
    return guarded(path.shown, [&]() -> std::optional<std::int64_t> {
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
    guarded(path.shown, [&] { writeValue(path, name, StoredValue{kTypeString, value, 0}); });
}

void SqliteRegistry::writeInteger(RegRoot root, const std::string& key, const std::string& name, std::int64_t value) {
    const KeyPath path(root, key);
    guarded(path.shown, [&] { writeValue(path, name, StoredValue{kTypeInteger, {}, value}); });
}

void SqliteRegistry::deleteValue(RegRoot root, const std::string& key, const std::string& name) {
    const KeyPath path(root, key);
    guarded(path.shown, [&] {
        WriteScope scope(*this);
        const std::int64_t keyId = requireKey(path);
        {
            Statement remove(m_db, statement("DELETE FROM reg_values WHERE key_id = ?1 AND folded = ?2"));
            remove.bind(1, keyId).bind(2, foldCase(name));
            remove.step();
        }
        scope.commit();
    });
}

} // namespace qhkj::platform
