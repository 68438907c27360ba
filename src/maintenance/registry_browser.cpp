/*
 * Turns the contents of a registry store into sorted key names and table rows, and carries out
 * edits of single values through prompts. The browser half only reads and lets the store's errors
 * through; the editor half catches them and shows them. An edit first checks the switch in the
 * store, then asks for input, then asks for a yes, and only then writes or deletes, so stopping at
 * any earlier step leaves the store as it was. The rows link the halves: the editor takes a row's
 * stored name, type and shown data as its starting point.
 */
#include "maintenance/registry_browser.h"
#include "core/titles.h"

#include "core/services.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

namespace qhkj::maintenance {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using platform::RegistryError;
using platform::RegRoot;
using platform::RegValueType;

namespace {

// Static storage, so the span that roots() hands out stays valid for the whole run.
constexpr RegRoot kRoots[] = {RegRoot::ClassesRoot, RegRoot::CurrentUser, RegRoot::LocalMachine};

constexpr const char* kReadOnlyNote = "注册表管理当前为只读。要修改数值，请将 HKEY_CURRENT_USER\\Software\\QHKJ\\"
                                      "Settings 下的数值 RegistryViewerEditable 设为 1。";

// Changes only the bytes A to Z and does not depend on the locale; the bytes of Chinese characters
// pass through as they are.
std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

// Being stable, the sort leaves names that differ only in case in the order the store gave them.
void sortWithoutCase(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return lowered(a) < lowered(b); });
}

std::string quoted(const std::string& text) {
    return "“" + text + "”";
}

std::string shownName(const std::string& name) {
    return name.empty() ? std::string(kDefaultValueName) : name;
}

} // namespace

// Keeps a reference, so the registry has to outlive the browser.
RegistryBrowser::RegistryBrowser(platform::Registry& registry) : m_registry(registry) {}

std::span<const RegRoot> RegistryBrowser::roots() {
    return kRoots;
}

std::string RegistryBrowser::childKey(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "\\" + name;
}

std::string RegistryBrowser::displayPath(RegRoot root, const std::string& key) {
    std::string path = std::string("计算机\\") + platform::regRootName(root);
    if (!key.empty()) path += "\\" + key;
    return path;
}

// The label follows the value, not a stored width: 4294967295 is "REG_DWORD", while 4294967296 and
// -1 are "REG_QWORD". The integer is ignored for strings.
std::string RegistryBrowser::typeLabel(RegValueType type, std::int64_t integer) {
    if (type == RegValueType::String) return "REG_SZ";
    return integer >= 0 && integer <= std::numeric_limits<std::uint32_t>::max() ? "REG_DWORD" : "REG_QWORD";
}

// Eight hex digits for values that fit 32 unsigned bits, else sixteen, in step with typeLabel. A
// negative number shows its two's complement, so -1 reads "0xffffffffffffffff (-1)". The longest
// result is 41 characters, well within the buffer. RegistryValueEditor::modify cuts this text at
// its first blank, so the hexadecimal part must stay in front and hold no blank.
std::string RegistryBrowser::integerText(std::int64_t value) {
    char text[64];
    if (value >= 0 && value <= std::numeric_limits<std::uint32_t>::max())
        std::snprintf(text, sizeof text, "0x%08" PRIx64 " (%" PRId64 ")", static_cast<std::uint64_t>(value), value);
    else
        std::snprintf(text, sizeof text, "0x%016" PRIx64 " (%" PRId64 ")", static_cast<std::uint64_t>(value), value);
    return text;
}

// Blanks and tabs are trimmed at both ends only; one inside the number makes it invalid, and so
// does a leading plus sign.
std::optional<std::int64_t> RegistryBrowser::parseInteger(const std::string& input) {
    std::string text = input;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.erase(text.begin());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    // A bare "0x" is too short for this branch and fails below, where 'x' is no decimal digit.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string digits = text.substr(2);
        // Sixteen hex digits fill exactly 64 bits, so the loop below cannot overflow. Leading
        // zeros count towards the limit.
        if (digits.size() > 16) return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : digits) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(digit);
        }
        // The bits are taken over as they are, so "0xffffffffffffffff" gives -1 and the
        // hexadecimal part from integerText reads back as the same value.
        return static_cast<std::int64_t>(value);
    }
    const bool negative = !text.empty() && text.front() == '-';
    const std::string digits = negative ? text.substr(1) : text;
    // Nineteen digits reach at most 9999999999999999999, which still fits 64 unsigned bits, so the
    // sum cannot wrap before it is compared with the limit.
    if (digits.empty() || digits.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative side reaches one further than the positive. That one value,
        // -9223372036854775808, is returned directly because its magnitude does not fit the signed
        // type and could not be negated there.
        if (value > limit + 1) return std::nullopt;
        return value == limit + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
    }
    if (value > limit) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// An empty key means the root itself, which counts as present without asking the store.
bool RegistryBrowser::keyExists(RegRoot root, const std::string& key) {
    return key.empty() || m_registry.keyExists(root, key);
}

std::vector<std::string> RegistryBrowser::subKeys(RegRoot root, const std::string& key) {
    std::vector<std::string> names = m_registry.subKeyNames(root, key);
    sortWithoutCase(names);
    return names;
}

bool RegistryBrowser::hasSubKeys(RegRoot root, const std::string& key) {
    return !m_registry.subKeyNames(root, key).empty();
}

std::vector<RegistryValueRow> RegistryBrowser::values(RegRoot root, const std::string& key) {
    std::vector<std::string> names = m_registry.valueNames(root, key);
    sortWithoutCase(names);
    std::vector<RegistryValueRow> rows;
    const bool hasDefault = std::find(names.begin(), names.end(), std::string()) != names.end();
    // The store lists no default value that was never written, so a row is made up for it. Its
    // name stays empty and isSet is false, by which the editor tells it from a stored one.
    if (!hasDefault) {
        RegistryValueRow unset;
        unset.shownName = kDefaultValueName;
        unset.isSet = false;
        unset.typeLabel = typeLabel(RegValueType::String);
        unset.data = kValueNotSet;
        rows.push_back(unset);
    }
    for (const std::string& name : names) {
        const auto type = m_registry.valueType(root, key, name);
        if (!type) continue; // deleted meanwhile by another instance
        RegistryValueRow row;
        row.name = name;
        row.shownName = shownName(name);
        row.type = *type;
        if (*type == RegValueType::String) {
            row.typeLabel = typeLabel(*type);
            // Type and data are read in separate calls; if the second finds nothing, the row shows
            // an empty string, or 0 for an integer.
            row.data = m_registry.readString(root, key, name).value_or(std::string());
        } else {
            const std::int64_t value = m_registry.readInteger(root, key, name).value_or(0);
            row.typeLabel = typeLabel(*type, value);
            row.data = integerText(value);
        }
        // The default value leads, as in the system's own editor.
        if (name.empty())
            rows.insert(rows.begin(), row);
        else
            rows.push_back(row);
    }
    return rows;
}

// Reads the store on each call, so a change of the switch takes effect at the next edit. A missing
// value means no, and text must be exactly "1": "01" does not count.
bool RegistryBrowser::editsAllowed() {
    const RegRoot root = RegRoot::CurrentUser;
    const auto type = m_registry.valueType(root, kViewerSettingsKey, kViewerEditableValue);
    if (!type) return false;
    if (*type == RegValueType::Integer)
        return m_registry.readInteger(root, kViewerSettingsKey, kViewerEditableValue) == 1;
    return m_registry.readString(root, kViewerSettingsKey, kViewerEditableValue) == "1";
}

RegistryValueEditor::RegistryValueEditor(platform::Registry& registry, platform::Prompts& prompts)
    : m_registry(registry), m_prompts(prompts) {}

// The gate each edit passes first. A refusal is explained to the user, and a switch that cannot be
// read counts as off.
bool RegistryValueEditor::allowed() {
    try {
        if (RegistryBrowser(m_registry).editsAllowed()) return true;
        m_prompts.message(kReadOnlyNote, core::kCaptionHint, MsgIcon::Information);
    } catch (const RegistryError& e) {
        showError(e.what());
    }
    return false;
}

// Returns the text as typed, even for integers; write parses it again. Invalid input ends the edit
// instead of asking a second time.
std::optional<std::string> RegistryValueEditor::askData(RegValueType type, const std::string& caption,
                                                        const std::string& name, const std::string& initial) {
    const std::string prompt = "数值名称：" + shownName(name) + "\n数值数据" +
                               (type == RegValueType::Integer ? "（十进制数，或以 0x 开头的十六进制数）" : "") + "：";
    const auto data = m_prompts.inputText(caption, prompt, initial, false);
    if (!data) return std::nullopt;
    if (type == RegValueType::Integer && !RegistryBrowser::parseInteger(*data)) {
        m_prompts.message(quoted(*data) + "不是有效的数值，请输入十进制数或以 0x 开头的十六进制数。", core::kCaptionHint,
                          MsgIcon::Warning);
        return std::nullopt;
    }
    return data;
}

bool RegistryValueEditor::confirm(const std::string& text, MsgIcon icon) {
    return m_prompts.message(text, core::kCaptionHint, icon, MsgButtons::YesNo) == MsgResult::Yes;
}

// Integer data must already have passed parseInteger, as it does in askData, because the result is
// dereferenced without a check.
bool RegistryValueEditor::write(RegRoot root, const std::string& key, const std::string& name, RegValueType type,
                                const std::string& data) {
    try {
        if (type == RegValueType::String)
            m_registry.writeString(root, key, name, data);
        else
            m_registry.writeInteger(root, key, name, *RegistryBrowser::parseInteger(data));
        return true;
    } catch (const RegistryError& e) {
        showError(e.what());
        return false;
    }
}

void RegistryValueEditor::showError(const std::string& text) {
    m_prompts.message(text, core::kCaptionRegistryError, MsgIcon::Error);
}

bool RegistryValueEditor::modify(RegRoot root, const std::string& key, const RegistryValueRow& row) {
    if (!allowed()) return false;
    // A default value that was never set starts as a string, as in the system's own editor.
    const RegValueType type = row.isSet ? row.type : RegValueType::String;
    std::string initial;
    // The data of an unset row is only the "(数值未设置)" notice and must not be offered as a string to
    // edit. For an integer, "0x0000001f (31)" is cut to "0x0000001f", which parses back to 31.
    if (row.isSet) {
        if (type == RegValueType::String)
            initial = row.data;
        else
            initial = row.data.substr(0, row.data.find(' ')); // the hexadecimal part
    }
    const auto data =
        askData(type, type == RegValueType::String ? "编辑字符串" : "编辑" + row.typeLabel + "值", row.name, initial);
    if (!data) return false;
    if (!confirm("确实要将数值" + quoted(row.shownName) + "的数据改为" + quoted(*data) + "吗？", MsgIcon::Question))
        return false;
    // Writes under the stored name; the shown one would turn the default value into a value called
    // "(默认)".
    return write(root, key, row.name, type, *data);
}

bool RegistryValueEditor::add(RegRoot root, const std::string& key, RegValueType type) {
    if (!allowed()) return false;
    const std::string caption = type == RegValueType::String ? "新建字符串值" : "新建DWORD值";
    const auto name = m_prompts.inputText(caption, "数值名称：", std::string(), false);
    if (!name) return false;
    // An empty name would address the key's default value, which is set through modify instead.
    if (name->empty()) {
        m_prompts.message("数值名称不能为空。", core::kCaptionHint, MsgIcon::Warning);
        return false;
    }
    try {
        // Checked before the data is asked for, so the user does not type data for a name that is
        // already taken.
        if (m_registry.valueExists(root, key, *name)) {
            m_prompts.message("该项下已有名为" + quoted(*name) + "的数值，请换一个名称。", core::kCaptionHint,
                              MsgIcon::Warning);
            return false;
        }
    } catch (const RegistryError& e) {
        showError(e.what());
        return false;
    }
    const auto data = askData(type, caption, *name, type == RegValueType::String ? "" : "0");
    if (!data) return false;
    if (!confirm("确实要在" + quoted(RegistryBrowser::displayPath(root, key)) + "下新建数值" + quoted(*name) + "吗？",
                 MsgIcon::Question))
        return false;
    return write(root, key, *name, type, *data);
}

bool RegistryValueEditor::remove(RegRoot root, const std::string& key, const RegistryValueRow& row) {
    // Comes before the gate, so an unset default value is passed over without any message.
    if (!row.isSet) return false; // nothing stored to delete
    if (!allowed()) return false;
    if (!confirm("确实要永久删除数值" + quoted(row.shownName) + "吗？", MsgIcon::Warning)) return false;
    try {
        m_registry.deleteValue(root, key, row.name);
        return true;
    } catch (const RegistryError& e) {
        showError(e.what());
        return false;
    }
}

} // namespace qhkj::maintenance
