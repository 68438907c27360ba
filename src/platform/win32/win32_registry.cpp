/*
 * Reads and writes the registry through three bases, which are either the real hives or keys below
 * one private key. Methods turn a root and a key into a hive and a path with base and fullPath,
 * and open keys in the 32-bit view. Inside a transaction each change first puts its undo step into
 * a journal, which is run backwards if the body throws. A named mutex keeps transactions and
 * snapshots of different processes apart; single calls outside them do not take it.
 */
#include "platform/win32/win32_registry.h"

#include "platform/system_error_text.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <cstring>
#include <functional>
#include <system_error>
#include <utility>

namespace qhkj::platform::win32 {

namespace {

// The 32-bit view: the suite we maintain is a 32-bit program and keeps its settings there.
constexpr REGSAM kView = KEY_WOW64_32KEY;

// Owns an open key and closes it once. A default-made one is false and stands for a key that could
// not be opened.
class Key {
public:
    Key() = default;
    explicit Key(HKEY key) : m_key(key) {}
    ~Key() {
        if (m_key) ::RegCloseKey(m_key);
    }
    // The source is left null so that its destructor does not close the key a second time.
    Key(Key&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
    Key& operator=(Key&&) = delete;
    HKEY get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }

private:
    HKEY m_key = nullptr;
};

// For messages only: the unnamed value of a key has an empty name, which would show as nothing.
std::string shownName(const std::string& valueName) {
    return valueName.empty() ? "(默认)" : valueName;
}

std::string joinedPath(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) {
        if (!path.empty()) path += '\\';
        path += part;
    }
    return path;
}

// Changes go through createKey, deleteKey, set and deleteValue, and these are the places that fill
// the journal. A new method that changes the registry must do the same before it acts, or a failed
// transaction will leave its change behind.
class Win32Registry final : public Registry {
public:
    struct Base {
        HKEY hive;
        std::wstring prefix; // below the hive; empty for the hive itself
    };

    Win32Registry(Base machine, Base user, Base classes, bool volatileKeys, std::wstring removeOnExit,
                  std::wstring lockName)
        : m_bases{std::move(machine), std::move(user), std::move(classes)}, m_volatile(volatileKeys),
          m_removeOnExit(std::move(removeOnExit)), m_lockName(std::move(lockName)) {
        // A base below a hive is made first, because require() treats a missing key as an error
        // even for the root itself.
        for (const Base& base : m_bases)
            if (!base.prefix.empty()) createRaw(base.hive, base.prefix);
    }

    // Set for a private registry only, whose whole tree goes with the object.
    ~Win32Registry() override {
        if (!m_removeOnExit.empty()) ::RegDeleteTreeW(HKEY_CURRENT_USER, m_removeOnExit.c_str());
    }

    // The registry has no transactions of its own (the kernel's transacted registry is deprecated):
    // a change holds a named mutex that every other change and snapshot of these programs waits
    // for, and whatever its body did is undone, newest first, when the body throws.
    void transaction(const std::function<void()>& body) override {
        // An inner transaction has no undo of its own. If its body throws and the outer one
        // catches that, the inner changes stay unless the outer one fails too.
        if (m_journal != nullptr) return body(); // inside another: part of it
        // Held until the function is left, so the undo steps also run under the lock.
        const ChangeLock lock(m_lockName, m_waitNotifier);
        std::vector<std::function<void()>> journal;
        m_journal = &journal;
        try {
            body();
        } catch (...) {
            // Cleared before undoing: the steps call the same methods that write the journal, and
            // would otherwise append to the list being walked and invalidate its iterators.
            m_journal = nullptr;
            // Newest first matters: after making a key and writing a value into it, the value must
            // be undone while its key still exists.
            for (auto undo = journal.rbegin(); undo != journal.rend(); ++undo) {
                try {
                    (*undo)();
                } catch (const RegistryError&) {
                    // What can be put back is: the body's own error is the one to report.
                }
            }
            throw;
        }
        // On success the steps are simply dropped with the local journal.
        m_journal = nullptr;
    }

    // Takes the same lock as a transaction but keeps no journal, so writes made in the body are
    // not undone when it throws. A transaction started inside is still possible, since a thread
    // that owns a mutex can take it again.
    void snapshot(const std::function<void()>& body) override {
        if (m_journal != nullptr) return body();
        const ChangeLock lock(m_lockName, m_waitNotifier);
        body();
    }

    void setWaitNotifier(WaitNotifier notifier) override { m_waitNotifier = std::move(notifier); }

    // False for a key that cannot be opened for reading, whatever the reason.
    bool keyExists(RegRoot root, const std::string& key) override {
        return static_cast<bool>(open(root, key, KEY_READ));
    }

    // Makes missing parents too, and succeeds when the key is already there.
    void createKey(RegRoot root, const std::string& key) override {
        const std::wstring path = fullPath(root, key);
        // An empty path is the hive itself, which needs no making.
        if (path.empty()) return;
        if (m_journal != nullptr) {
            // Undone by deleting the first key that did not exist, with what was made below it.
            std::string made;
            // With only Software present, Software\A\B stops at Software\A: deleting that on undo
            // also removes B. When all parts exist, nothing is noted. The step is noted before the
            // key is made, which is harmless if the making fails, as deleteKey accepts a missing
            // key.
            for (const std::string& part : splitKeyPath(key)) {
                made = made.empty() ? part : made + '\\' + part;
                if (keyExists(root, made)) continue;
                m_journal->push_back([this, root, made] { deleteKey(root, made); });
                break;
            }
        }
        const LSTATUS rc = createRaw(base(root).hive, path);
        if (rc != ERROR_SUCCESS) throw failure(rc, "无法建立注册表项 " + shown(root, key));
    }

    void deleteKey(RegRoot root, const std::string& key) override {
        if (splitKeyPath(key).empty()) throw RegistryError(std::string("不能删除根键 ") + regRootName(root));
        // Opened in our view first: RegDeleteTreeW with a path would use the process's own view.
        const Key opened = open(root, key, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE);
        // A missing key is not an error, and undo relies on that.
        if (!opened) return;
        // The capture reads the whole subtree now, while it still exists; the step itself only
        // writes it back.
        if (m_journal != nullptr)
            m_journal->push_back([this, root, key, saved = saveKey(root, key)] { restoreKey(root, key, saved); });
        LSTATUS rc = ::RegDeleteTreeW(opened.get(), nullptr); // what the key holds
        // RegDeleteKeyExW removes only a key without subkeys, so the contents have to go first. It
        // takes the view as an argument, to hit the same key that was opened above.
        if (rc == ERROR_SUCCESS) rc = ::RegDeleteKeyExW(base(root).hive, fullPath(root, key).c_str(), kView, 0);
        // Not found means that the key went in the meantime, which is the state wanted.
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            throw failure(rc, "无法删除注册表项 " + shown(root, key));
    }

    std::vector<std::string> subKeyNames(RegRoot root, const std::string& key) override {
        const Key opened = require(root, key, KEY_READ);
        std::vector<std::string> names;
        std::wstring name(256, L'\0'); // key names are at most 255 characters
        for (DWORD index = 0;; ++index) {
            // The length is the room on the way in and the characters found on the way out, so it
            // is set again for each name.
            DWORD length = static_cast<DWORD>(name.size());
            const LSTATUS rc =
                ::RegEnumKeyExW(opened.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS) throw failure(rc, "无法列出注册表项 " + shown(root, key));
            names.push_back(narrow(std::wstring_view(name.data(), length)));
        }
        return names;
    }

    std::vector<std::string> valueNames(RegRoot root, const std::string& key) override {
        const Key opened = require(root, key, KEY_READ);
        std::vector<std::string> names;
        // 16383 characters and the terminator.
        std::wstring name(16384, L'\0'); // the longest value name the system allows
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            const LSTATUS rc =
                ::RegEnumValueW(opened.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS) throw failure(rc, "无法列出注册表值 " + shown(root, key));
            names.push_back(narrow(std::wstring_view(name.data(), length)));
        }
        return names;
    }

    // Asks the key for its count and reads no names or data. Throws when the key does not exist,
    // like the two listings above.
    std::size_t valueCount(RegRoot root, const std::string& key) override {
        const Key opened = require(root, key, KEY_READ);
        DWORD count = 0;
        const LSTATUS rc = ::RegQueryInfoKeyW(opened.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              &count, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) throw failure(rc, "无法读取注册表项 " + shown(root, key));
        return count;
    }

    // False when the key cannot be opened; a value that is there but cannot be read throws.
    bool valueExists(RegRoot root, const std::string& key, const std::string& name) override {
        return query(root, key, name).has_value();
    }

    // Empty for a missing value and also for one that is neither text nor a number; valueExists
    // tells the two apart.
    std::optional<RegValueType> valueType(RegRoot root, const std::string& key, const std::string& name) override {
        const auto value = query(root, key, name);
        if (!value) return std::nullopt;
        return typeOf(value->type);
    }

    // Empty when the value is missing, an error when it has another type. REG_EXPAND_SZ text comes
    // back as stored, with its variables not replaced.
    std::optional<std::string> readString(RegRoot root, const std::string& key, const std::string& name) override {
        const auto value = query(root, key, name);
        if (!value) return std::nullopt;
        if (typeOf(value->type) != RegValueType::String)
            throw RegistryError("注册表值 " + shown(root, key) + " [" + shownName(name) + "] 不是字符串");
        // The division drops an odd last byte: 7 bytes give 3 characters. The bytes are then
        // copied, as the raw data is no wide string.
        std::wstring text(value->data.size() / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), value->data.data(), text.size() * sizeof(wchar_t));
        // Stored strings usually, but not always, end in a null.
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return narrow(text);
    }

    std::optional<std::int64_t> readInteger(RegRoot root, const std::string& key, const std::string& name) override {
        const auto value = query(root, key, name);
        if (!value) return std::nullopt;
        // The size is checked as well as the type, since the registry stores whatever length a
        // writer gave. Data that is too short ends at the error below.
        if (value->type == REG_DWORD && value->data.size() >= sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, value->data.data(), sizeof number);
            // Read as unsigned: 0xFFFFFFFF gives 4294967295 and not -1, matching the range
            // writeInteger stores this way.
            return static_cast<std::int64_t>(number);
        }
        if (value->type == REG_QWORD && value->data.size() >= sizeof(std::int64_t)) {
            std::int64_t number = 0;
            std::memcpy(&number, value->data.data(), sizeof number);
            return number;
        }
        throw RegistryError("注册表值 " + shown(root, key) + " [" + shownName(name) + "] 不是整数");
    }

    // Stored as REG_SZ whatever the type was before, with the terminator counted in: "ab" takes 6
    // bytes.
    void writeString(RegRoot root, const std::string& key, const std::string& name, const std::string& value) override {
        const std::wstring text = widen(value);
        set(root, key, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }

    void writeInteger(RegRoot root, const std::string& key, const std::string& name, std::int64_t value) override {
        // What fits an unsigned 32-bit number becomes a REG_DWORD; 4294967296 and -1 both become a
        // REG_QWORD. readInteger takes either, so the caller need not know which was chosen.
        if (value >= 0 && value <= 0xFFFFFFFFLL) {
            const DWORD number = static_cast<DWORD>(value);
            set(root, key, name, REG_DWORD, &number, sizeof number);
        } else {
            set(root, key, name, REG_QWORD, &value, sizeof value);
        }
    }

    // The key must exist or this throws, but a missing value is no error.
    void deleteValue(RegRoot root, const std::string& key, const std::string& name) override {
        const Key opened = require(root, key, KEY_SET_VALUE);
        journalValue(root, key, name);
        const LSTATUS rc = ::RegDeleteValueW(opened.get(), widen(name).c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            throw failure(rc, "无法删除注册表值 " + shown(root, key) + " [" + shownName(name) + "]");
    }

private:
    // Type and bytes exactly as stored, so that undo can put back values of types the public
    // methods do not read.
    struct RawValue {
        DWORD type = REG_NONE;
        std::vector<unsigned char> data;
    };
    // A key as it was, for putting it back.
    struct SavedKey {
        // Relative to its parent; it stays empty for the topmost key, whose path the undo step
        // holds.
        std::string name;
        std::vector<std::pair<std::string, RawValue>> values;
        std::vector<SavedKey> children;
    };

    // Holds the named mutex of changes while it lives; tells the wait notifier while it waits.
    class ChangeLock {
    public:
        ChangeLock(const std::wstring& name, const WaitNotifier& notifier)
            : m_mutex(::CreateMutexW(nullptr, FALSE, name.c_str())) {
            if (m_mutex == nullptr) throw failure(static_cast<LSTATUS>(::GetLastError()), "无法锁定注册表");
            bool waited = false;
            // Only a timeout goes round again, every 50 milliseconds, so the notifier hears true
            // repeatedly during a long wait. A mutex abandoned by a process that died ends the
            // loop too, and the lock is then ours.
            while (::WaitForSingleObject(m_mutex, 50) == WAIT_TIMEOUT) {
                waited = true;
                if (notifier) notifier(true);
            }
            // The closing call comes only after a wait that was announced; a lock gained within
            // the first 50 milliseconds stays silent.
            if (waited && notifier) notifier(false);
        }
        // A mutex belongs to the thread that took it, so the lock must end on the thread that made
        // it.
        ~ChangeLock() {
            ::ReleaseMutex(m_mutex);
            ::CloseHandle(m_mutex);
        }
        ChangeLock(const ChangeLock&) = delete;
        ChangeLock& operator=(const ChangeLock&) = delete;

    private:
        HANDLE m_mutex;
    };

    // Inside a transaction: remembers the value as it is, to be put back or removed on undo.
    void journalValue(RegRoot root, const std::string& key, const std::string& name) {
        if (m_journal == nullptr) return;
        // The query runs while the step is being made, before the caller changes anything; if it
        // throws, the change does not happen. The step may hold this, because the journal does not
        // outlive the transaction call.
        m_journal->push_back([this, root, key, name, before = query(root, key, name)] {
            if (before)
                set(root, key, name, before->type, before->data.data(), before->data.size());
            else
                deleteValue(root, key, name);
        });
    }

    // Reads a key with everything below it into memory, one recursion per level. A value that
    // disappears between the listing and the query is left out.
    SavedKey saveKey(RegRoot root, const std::string& key) {
        SavedKey saved;
        for (const std::string& name : valueNames(root, key))
            if (auto value = query(root, key, name)) saved.values.emplace_back(name, std::move(*value));
        for (const std::string& child : subKeyNames(root, key)) {
            saved.children.push_back(saveKey(root, key + '\\' + child));
            // The recursive call knows only the full path, so the short name is filled in here.
            saved.children.back().name = child;
        }
        return saved;
    }

    // The key is made before its values and its children, as both need it. During undo no journal
    // is active, so nothing written here is noted again.
    void restoreKey(RegRoot root, const std::string& key, const SavedKey& saved) {
        createKey(root, key);
        for (const auto& [name, value] : saved.values)
            set(root, key, name, value.type, value.data.data(), value.data.size());
        for (const SavedKey& child : saved.children)
            restoreKey(root, key + '\\' + child.name, child);
    }

    // Empty for stored types outside these two groups, such as binary data.
    static std::optional<RegValueType> typeOf(DWORD type) {
        switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return RegValueType::String;
        case REG_DWORD:
        case REG_QWORD:
            return RegValueType::Integer;
        default:
            return std::nullopt;
        }
    }

    const Base& base(RegRoot root) const {
        switch (root) {
        case RegRoot::LocalMachine:
            return m_bases[0];
        case RegRoot::CurrentUser:
            return m_bases[1];
        case RegRoot::ClassesRoot:
            break;
        }
        return m_bases[2];
    }

    // The path below the hive, with the prefix in front. For a prefix P the key Software\A gives
    // P\Software\A; without a prefix it stays Software\A, and an empty key then gives an empty
    // path, meaning the hive.
    std::wstring fullPath(RegRoot root, const std::string& key) const {
        std::wstring path = base(root).prefix;
        const std::string relative = joinedPath(splitKeyPath(key));
        if (!relative.empty()) {
            if (!path.empty()) path += L'\\';
            path += widen(relative);
        }
        return path;
    }

    // The name for messages, built from the root and without the prefix, so a private registry
    // reports the same names as the real one.
    static std::string shown(RegRoot root, const std::string& key) {
        const std::string relative = joinedPath(splitKeyPath(key));
        return relative.empty() ? std::string(regRootName(root)) : std::string(regRootName(root)) + "\\" + relative;
    }

    // Registry functions return their error code, so it is passed in and not fetched with
    // GetLastError.
    static RegistryError failure(LSTATUS rc, const std::string& context) {
        return RegistryError(context + "：" +
                             errorPhrase(std::error_code(static_cast<int>(rc), std::system_category())));
    }

    // Returns the code and does not throw, which lets the constructor use it too. An existing key
    // counts as success and keeps the kind it was made with.
    LSTATUS createRaw(HKEY hive, const std::wstring& path) const {
        HKEY created = nullptr;
        const LSTATUS rc = ::RegCreateKeyExW(hive, path.c_str(), 0, nullptr,
                                             m_volatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE,
                                             KEY_CREATE_SUB_KEY | kView, nullptr, &created, nullptr);
        if (rc == ERROR_SUCCESS) ::RegCloseKey(created);
        return rc;
    }

    // For callers that can do without the key: a failure gives a false Key. require() is the
    // counterpart for those that cannot, and throws.
    Key open(RegRoot root, const std::string& key, REGSAM access) const {
        const std::wstring path = fullPath(root, key);
        HKEY opened = nullptr;
        if (::RegOpenKeyExW(base(root).hive, path.empty() ? nullptr : path.c_str(), 0, access | kView, &opened) !=
            ERROR_SUCCESS)
            return Key();
        return Key(opened);
    }

    Key require(RegRoot root, const std::string& key, REGSAM access) const {
        const std::wstring path = fullPath(root, key);
        HKEY opened = nullptr;
        const LSTATUS rc =
            ::RegOpenKeyExW(base(root).hive, path.empty() ? nullptr : path.c_str(), 0, access | kView, &opened);
        // A missing key gets a message of its own, apart from one that exists but cannot be
        // opened.
        if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND)
            throw RegistryError("注册表项不存在: " + shown(root, key));
        if (rc != ERROR_SUCCESS) throw failure(rc, "无法打开注册表项 " + shown(root, key));
        return Key(opened);
    }

    // The common reader behind existence, type, text and number, and behind the journal. Empty
    // when the key cannot be opened or the value is missing.
    std::optional<RawValue> query(RegRoot root, const std::string& key, const std::string& name) const {
        const Key opened = open(root, key, KEY_QUERY_VALUE);
        if (!opened) return std::nullopt;
        const std::wstring wideName = widen(name);
        RawValue value;
        // The value may grow between the size query and the read; then ask again.
        for (int attempt = 0; attempt < 8; ++attempt) {
            DWORD size = 0;
            LSTATUS rc = ::RegQueryValueExW(opened.get(), wideName.c_str(), nullptr, &value.type, nullptr, &size);
            if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
            if (rc != ERROR_SUCCESS)
                throw failure(rc, "无法读取注册表值 " + shown(root, key) + " [" + shownName(name) + "]");
            value.data.resize(size);
            rc = ::RegQueryValueExW(opened.get(), wideName.c_str(), nullptr, &value.type,
                                    value.data.empty() ? nullptr : value.data.data(), &size);
            if (rc == ERROR_MORE_DATA) continue;
            if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
            if (rc != ERROR_SUCCESS)
                throw failure(rc, "无法读取注册表值 " + shown(root, key) + " [" + shownName(name) + "]");
            // The value may also have shrunk since the first call, so the data is cut to what was
            // really read.
            value.data.resize(size);
            return value;
        }
        throw RegistryError("无法读取注册表值 " + shown(root, key) + " [" + shownName(name) + "]：它一直在变化");
    }

    void set(RegRoot root, const std::string& key, const std::string& name, DWORD type, const void* data,
             std::size_t size) {
        // Opened before the journal is written, so that a missing key throws without leaving an
        // undo step for a change that never happened. Keys are not made on the way; createKey has
        // to come first.
        const Key opened = require(root, key, KEY_SET_VALUE);
        journalValue(root, key, name);
        const LSTATUS rc = ::RegSetValueExW(opened.get(), widen(name).c_str(), 0, type, static_cast<const BYTE*>(data),
                                            static_cast<DWORD>(size));
        if (rc != ERROR_SUCCESS)
            throw failure(rc, "无法写入注册表值 " + shown(root, key) + " [" + shownName(name) + "]");
    }

    // In the order machine, user, classes, on which base() relies.
    Base m_bases[3];
    bool m_volatile;
    std::wstring m_removeOnExit;
    std::wstring m_lockName;
    WaitNotifier m_waitNotifier;
    // Points at a local of transaction() and doubles as the sign that changes must be noted; null
    // at other times, also while undo runs.
    std::vector<std::function<void()>>* m_journal = nullptr; // while a transaction runs
};

} // namespace

// Without prefixes the constructor makes no keys, and with an empty removal path the destructor
// deletes none. The fixed lock name is shared by the processes of one session.
std::unique_ptr<Registry> makeSystemRegistry() {
    return std::make_unique<Win32Registry>(
        Win32Registry::Base{HKEY_LOCAL_MACHINE, {}}, Win32Registry::Base{HKEY_CURRENT_USER, {}},
        Win32Registry::Base{HKEY_CLASSES_ROOT, {}}, false, std::wstring(), L"Local\\qhkj-registry");
}

// The name becomes part of a mutex name as well as of a key path, so it must not contain a
// backslash.
std::unique_ptr<Registry> makePrivateRegistry(const std::string& parent, const std::string& name) {
    const std::wstring top = widen(joinedPath(splitKeyPath(parent)));
    // For the name x the three bases lie side by side under x below the parent, so removing that
    // single key removes them all and leaves the parent in place.
    const std::wstring own = top + L'\\' + widen(name);
    // The parent stays an ordinary key: a volatile key may only hold volatile ones.
    HKEY parentKey = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, top.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_CREATE_SUB_KEY | kView, nullptr, &parentKey, nullptr) == ERROR_SUCCESS)
        ::RegCloseKey(parentKey);
    // Volatile keys are not written to disk, so what remains when the destructor never runs does
    // not outlast the loaded hive. The lock name carries the registry's own name, so private
    // registries with different names do not wait for each other.
    return std::make_unique<Win32Registry>(Win32Registry::Base{HKEY_CURRENT_USER, own + L"\\HKEY_LOCAL_MACHINE"},
                                           Win32Registry::Base{HKEY_CURRENT_USER, own + L"\\HKEY_CURRENT_USER"},
                                           Win32Registry::Base{HKEY_CURRENT_USER, own + L"\\HKEY_CLASSES_ROOT"}, true,
                                           own, L"Local\\qhkj-registry-" + widen(name));
}

} // namespace qhkj::platform::win32
