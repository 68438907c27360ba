#pragma once

#include "platform/prompts.h"
#include "platform/registry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qhkj::maintenance {

// Where the viewer's edit switch lives: 1 allows editing values, anything else shows them only.
inline constexpr const char* kViewerSettingsKey = "Software\\QHKJ\\Settings";
inline constexpr const char* kViewerEditableValue = "RegistryViewerEditable";

inline constexpr const char* kDefaultValueName = "(默认)";
inline constexpr const char* kValueNotSet = "(数值未设置)";

// One line of a key's value table.
struct RegistryValueRow {
    std::string name;      // as stored; empty for the key's default value
    std::string shownName; // "(默认)" for the default value
    bool isSet = true;     // false only for a default value that was never written
    platform::RegValueType type = platform::RegValueType::String;
    std::string typeLabel; // "REG_SZ", "REG_DWORD" or "REG_QWORD"
    std::string data;      // as the table shows it
};

// What the registry viewer shows of a registry store: keys one level at a time (so a tree loads
// a key's subkeys only when it is opened) and a key's values as table rows. Reads pass the
// store's RegistryError on to the caller.
class RegistryBrowser {
public:
    explicit RegistryBrowser(platform::Registry& registry);

    // The three roots, in the order the system's own editor lists them.
    static std::span<const platform::RegRoot> roots();
    // A subkey's path below its parent ("" for a root).
    static std::string childKey(const std::string& parent, const std::string& name);
    // "计算机\HKEY_CURRENT_USER\Software\QHKJ", as the status line shows the selected key.
    static std::string displayPath(platform::RegRoot root, const std::string& key);
    // "REG_SZ" for strings, "REG_DWORD" for integers that fit 32 unsigned bits, else "REG_QWORD".
    static std::string typeLabel(platform::RegValueType type, std::int64_t integer = 0);
    // An integer as the table shows it: "0x0000001f (31)".
    static std::string integerText(std::int64_t value);
    // Reads "31", "-5" or "0x1F" (at most 16 hex digits, taken as 64 unsigned bits); nullopt for
    // anything else.
    static std::optional<std::int64_t> parseInteger(const std::string& text);

    bool keyExists(platform::RegRoot root, const std::string& key);
    // Names of the subkeys, sorted without regard to case.
    std::vector<std::string> subKeys(platform::RegRoot root, const std::string& key);
    bool hasSubKeys(platform::RegRoot root, const std::string& key);
    // The default value first (shown even when not set, as "(数值未设置)"), then the named values
    // sorted without regard to case.
    std::vector<RegistryValueRow> values(platform::RegRoot root, const std::string& key);

    // True when the edit switch is 1 (an integer, or the text "1").
    bool editsAllowed();

private:
    platform::Registry& m_registry;
};

// Edits of values in the viewer, each asked for and confirmed through the prompt service. Every
// edit does nothing unless the edit switch is on; errors of the store are shown, never thrown.
class RegistryValueEditor {
public:
    RegistryValueEditor(platform::Registry& registry, platform::Prompts& prompts);

    // Asks for new data of the value (a string, or a number for integers) and writes it after a
    // confirmation. True when the store was changed.
    bool modify(platform::RegRoot root, const std::string& key, const RegistryValueRow& row);
    // Asks for a name that the key does not hold yet and the data, then writes the new value after
    // a confirmation. True when the store was changed.
    bool add(platform::RegRoot root, const std::string& key, platform::RegValueType type);
    // Deletes the value after a confirmation. True when the store was changed.
    bool remove(platform::RegRoot root, const std::string& key, const RegistryValueRow& row);

private:
    bool allowed();
    // Asks for data of the type; nullopt when cancelled or not a number (then said so).
    std::optional<std::string> askData(platform::RegValueType type, const std::string& caption, const std::string& name,
                                       const std::string& initial);
    bool confirm(const std::string& text, platform::MsgIcon icon);
    bool write(platform::RegRoot root, const std::string& key, const std::string& name, platform::RegValueType type,
               const std::string& data);
    void showError(const std::string& text);

    platform::Registry& m_registry;
    platform::Prompts& m_prompts;
};

} // namespace qhkj::maintenance
