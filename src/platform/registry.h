#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qhkj::platform {

enum class RegRoot { LocalMachine, CurrentUser, ClassesRoot };

// Display name of a root, as the system spells it ("HKEY_LOCAL_MACHINE").
const char* regRootName(RegRoot root);

// The parts of a backslash-separated key path; empty parts (leading, trailing, doubled separators) are dropped.
std::vector<std::string> splitKeyPath(const std::string& key);

// Raised by every registry operation that fails; what() is a readable message
// that callers show as the text of their error box.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RegValueType { String, Integer };

// A hierarchical store of keys and typed values.
//
// Key paths are backslash-separated ("\SOFTWARE\Microsoft\Windows"); a leading or trailing
// backslash and doubled separators are ignored. Key and value names compare without regard
// to case; the spelling used when a key or value was first written is kept. The empty value
// name is the key's default value. Root keys always exist.
class Registry {
public:
    virtual ~Registry() = default;

    // Runs body as one change: the calls it makes are committed together when it returns, and none
    // of them when it throws; nobody else sees a part of it. The default just runs body.
    virtual void transaction(const std::function<void()>& body) { body(); }
    // Runs body against one state of the store: the reads it makes see nothing that others change
    // meanwhile. body must not change the store. The default just runs body.
    virtual void snapshot(const std::function<void()>& body) { body(); }

    // A store shared with other programs may have to wait for them. The notifier hears `true` once
    // an operation has waited a moment and again every few milliseconds while it waits (so a window
    // can keep painting), and `false` when the wait is over. Registry calls made from the notifier
    // fail. The default store never waits.
    using WaitNotifier = std::function<void(bool waiting)>;
    virtual void setWaitNotifier(WaitNotifier /*notifier*/) {}

    virtual bool keyExists(RegRoot root, const std::string& key) = 0;
    // Creates the key and any missing parents; no-op when it exists.
    virtual void createKey(RegRoot root, const std::string& key) = 0;
    // Deletes the key with all its subkeys and values; no-op when it does not exist.
    // A root key cannot be deleted (RegistryError).
    virtual void deleteKey(RegRoot root, const std::string& key) = 0;
    virtual std::vector<std::string> subKeyNames(RegRoot root, const std::string& key) = 0;

    // Value access on a key that does not exist raises RegistryError, except the
    // read functions, which answer "no value".
    virtual std::vector<std::string> valueNames(RegRoot root, const std::string& key) = 0;
    virtual std::size_t valueCount(RegRoot root, const std::string& key) = 0;
    virtual bool valueExists(RegRoot root, const std::string& key, const std::string& name) = 0;
    virtual std::optional<RegValueType> valueType(RegRoot root, const std::string& key, const std::string& name) = 0;

    // Reading a value of the other type raises RegistryError; a missing value is nullopt.
    virtual std::optional<std::string> readString(RegRoot root, const std::string& key, const std::string& name) = 0;
    virtual std::optional<std::int64_t> readInteger(RegRoot root, const std::string& key, const std::string& name) = 0;
    // Writing replaces the value whatever its previous type; the key must exist.
    virtual void writeString(RegRoot root, const std::string& key, const std::string& name,
                             const std::string& value) = 0;
    virtual void writeInteger(RegRoot root, const std::string& key, const std::string& name, std::int64_t value) = 0;
    virtual void deleteValue(RegRoot root, const std::string& key, const std::string& name) = 0;
};

} // namespace qhkj::platform
