#pragma once

#include "platform/registry.h"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qhkj::platform {

// The registry kept in one SQLite file shared by every process of the user.
//
// The file is opened on first use, so a store that cannot be opened makes each operation
// raise RegistryError rather than the construction fail. Every change runs in one write
// transaction taken up front (BEGIN IMMEDIATE) on a WAL-mode file, so concurrent processes
// queue up instead of losing writes.
//
// Beyond the Registry contract: subKeyNames() and valueNames()/valueCount() raise on a
// missing key; subkeys are listed by name, values in the order they were first written;
// deleting a missing value is a no-op.
class SqliteRegistry : public Registry {
public:
    explicit SqliteRegistry(std::filesystem::path file);
    ~SqliteRegistry() override;
    SqliteRegistry(const SqliteRegistry&) = delete;
    SqliteRegistry& operator=(const SqliteRegistry&) = delete;

    const std::filesystem::path& file() const { return m_file; }

    // Runs body inside one write transaction; registry calls made by body join it, so a
    // read-modify-write is atomic against other processes. Commits when body returns,
    // rolls back when it throws. May be nested.
    void transaction(const std::function<void()>& body);

    bool keyExists(RegRoot root, const std::string& key) override;
    void createKey(RegRoot root, const std::string& key) override;
    void deleteKey(RegRoot root, const std::string& key) override;
    std::vector<std::string> subKeyNames(RegRoot root, const std::string& key) override;

    std::vector<std::string> valueNames(RegRoot root, const std::string& key) override;
    std::size_t valueCount(RegRoot root, const std::string& key) override;
    bool valueExists(RegRoot root, const std::string& key, const std::string& name) override;
    std::optional<RegValueType> valueType(RegRoot root, const std::string& key, const std::string& name) override;

    std::optional<std::string> readString(RegRoot root, const std::string& key, const std::string& name) override;
    std::optional<std::int64_t> readInteger(RegRoot root, const std::string& key, const std::string& name) override;
    void writeString(RegRoot root, const std::string& key, const std::string& name, const std::string& value) override;
    void writeInteger(RegRoot root, const std::string& key, const std::string& name, std::int64_t value) override;
    void deleteValue(RegRoot root, const std::string& key, const std::string& name) override;

private:
    class Statement;
    class WriteScope;
    struct KeyPath;
    struct StoredValue;

    // Locks, opens the store when needed and turns storage failures into RegistryError naming `where`.
    template <class Fn> auto guarded(const std::string& where, Fn&& fn);
    void open();
    void prepareStore();
    void close();
    sqlite3_stmt* statement(std::string_view sql);
    void execute(std::string_view sql);

    std::optional<std::int64_t> findKey(const KeyPath& path);
    std::int64_t requireKey(const KeyPath& path);
    std::optional<StoredValue> findValue(const KeyPath& path, const std::string& name);
    void writeValue(const KeyPath& path, const std::string& name, const StoredValue& value);

    std::filesystem::path m_file;
    std::recursive_mutex m_mutex;
    sqlite3* m_db = nullptr;
    std::map<std::string_view, sqlite3_stmt*> m_statements;
    int m_writeDepth = 0;
};

} // namespace qhkj::platform
