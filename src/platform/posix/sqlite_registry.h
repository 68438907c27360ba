#pragma once

#include "platform/registry.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace qhkj::platform {

// How long an operation of the store waits for another process.
struct StoreWaitLimits {
    std::chrono::milliseconds notifyAfter{500};   // then the wait notifier hears of it
    std::chrono::milliseconds giveUpAfter{60000}; // then the operation fails as busy
};

// Why an operation of the store failed, in Chinese, from SQLite's result code and the system error
// behind it; busyWait is how long a busy store was waited for.
std::string storeFailureReason(int sqliteCode, int systemError, std::chrono::milliseconds busyWait);

// The registry kept in one SQLite file shared by every process of the user.
//
// Nothing is kept open between calls: each outermost operation opens its own connection, runs
// one transaction (BEGIN IMMEDIATE only to write) on a rollback-journal file and closes it again.
// So no lock has to survive a stray close() of the store file elsewhere in the process (which
// drops every POSIX lock on it), and no other process can mistake a live write for a finished
// one. Our processes are also serialised by flock() on "<file>.lock" (shared to read, exclusive
// to write), which belongs to our own descriptor and cannot be dropped that way.
//
// Reads take no write lock: a missing file reads as an empty store and is not created, a
// read-only file can be read. A file whose application id is not ours is refused and never
// altered; a store left in WAL mode by an older version is switched back to a rollback journal
// by the first write that gets it alone.
//
// Beyond the Registry contract: subKeyNames() and valueNames()/valueCount() raise on a
// missing key; subkeys are listed by name, values in the order they were first written;
// deleting a missing value is a no-op. Two objects on the same file in one thread must not
// nest their transactions: the inner one would wait for the outer one until it gives up.
class SqliteRegistry : public Registry {
public:
    explicit SqliteRegistry(std::filesystem::path file);
    ~SqliteRegistry() override;
    SqliteRegistry(const SqliteRegistry&) = delete;
    SqliteRegistry& operator=(const SqliteRegistry&) = delete;

    const std::filesystem::path& file() const { return m_file; }

    void setWaitLimits(StoreWaitLimits limits);
    void setWaitNotifier(WaitNotifier notifier) override;

    // One connection and one write lock for the whole body; registry calls made by body join it,
    // so a read-modify-write is atomic against other processes. A failed call inside body undoes
    // only its own part. May be nested.
    void transaction(const std::function<void()>& body) override;
    // One connection and one read lock for the whole body; a write made by body raises.
    void snapshot(const std::function<void()>& body) override;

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
    class Session;
    struct KeyPath;
    struct StoredValue;
    enum class Access { Read, Write };

    // Runs fn in the current session, or in a session of its own opened for `access`; turns storage
    // failures into RegistryError naming `where`.
    template <class Fn> auto run(Access access, const std::string& where, Fn&& fn);
    Statement query(std::string_view sql);
    void execute(std::string_view sql);

    // Called on each retry while another process holds the store; false: give up.
    bool keepWaiting(int attempt);
    void endWait();
    void notify(bool waiting);

    std::optional<std::int64_t> findKey(const KeyPath& path);
    std::int64_t requireKey(const KeyPath& path);
    std::optional<StoredValue> findValue(const KeyPath& path, const std::string& name);
    void writeValue(const KeyPath& path, const std::string& name, const StoredValue& value);

    std::filesystem::path m_file;
    std::recursive_mutex m_mutex;
    Session* m_session = nullptr;
    StoreWaitLimits m_limits;
    WaitNotifier m_notifier;
    std::chrono::steady_clock::time_point m_waitStart;
    bool m_waitTold = false;
    bool m_inNotifier = false;
};

} // namespace qhkj::platform
