/*
 * Tests the registry viewer on a machine with its own registry store: RegistryBrowser lists keys
 * and values and parses numbers, and RegistryValueEditor changes values after asking. The editor's
 * dialogs are replaced by prompts whose answers are queued before the call and whose texts are
 * recorded for checking afterwards. Editing depends on a switch in the registry itself, so tests
 * that edit must set it first. Cases that share a machine delete the Software\QHKJ branch before
 * they start, since the store keeps what earlier cases wrote.
 */
#include "maintenance/registry_browser.h"

#include "support/test_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace qhkj;
using maintenance::RegistryBrowser;
using maintenance::RegistryValueEditor;
using maintenance::RegistryValueRow;
using platform::MsgIcon;
using platform::MsgResult;
using platform::RegRoot;
using platform::RegValueType;

namespace {

// Lies below Software\QHKJ, so deleting that branch between cases removes the test values as well.
constexpr const char* kKey = "Software\\QHKJ\\Test";

// A machine of its own with a real registry store file.
struct RegistryBrowserTest : ::testing::Test {
    test::AppMachine m;
    // Must stay below m: members are initialised in the order they are declared, and this
    // reference is taken from m.
    platform::Registry& reg = m.registry();

    // Switching off writes 0 and does not remove the value, so a read-only case runs with the
    // switch present.
    void allowEdits(bool on) {
        reg.createKey(RegRoot::CurrentUser, maintenance::kViewerSettingsKey);
        reg.writeInteger(RegRoot::CurrentUser, maintenance::kViewerSettingsKey, maintenance::kViewerEditableValue,
                         on ? 1 : 0);
    }
    // "S:text", "I:number", or "-" when the value does not exist.
    std::string state(const std::string& name) {
        const auto type = reg.valueType(RegRoot::CurrentUser, kKey, name);
        if (!type) return "-";
        // The type was found just above, so the value exists and the optional can be dereferenced.
        if (*type == RegValueType::String) return "S:" + *reg.readString(RegRoot::CurrentUser, kKey, name);
        return "I:" + std::to_string(*reg.readInteger(RegRoot::CurrentUser, kKey, name));
    }
    // Reads the values afresh on each call, so the row shows the store as it is now. An unknown
    // name marks the test as failed but still returns an empty row, because ADD_FAILURE does not
    // stop the test. The name "" finds the default value, which has a row even when it is not set.
    RegistryValueRow row(const std::string& name) {
        for (const RegistryValueRow& r : RegistryBrowser(reg).values(RegRoot::CurrentUser, kKey))
            if (r.name == name) return r;
        ADD_FAILURE() << "no row " << name;
        return {};
    }
};

TEST_F(RegistryBrowserTest, ListsSubkeysOneLevelAtATimeSortedWithoutCase) {
    // Creating the deepest key also creates its parents, so Alpha and Deep appear without calls of
    // their own.
    for (const char* key : {"Software\\zeta", "Software\\Alpha\\Deep\\Deeper", "Software\\beta", "Software\\工具"})
        reg.createKey(RegRoot::CurrentUser, key);
    RegistryBrowser browser(reg);

    EXPECT_EQ(browser.subKeys(RegRoot::CurrentUser, "Software"),
              (std::vector<std::string>{"Alpha", "beta", "zeta", "工具"}));
    // Key names are found without regard to case, and the list holds the direct children only:
    // Deep, but not Deeper.
    EXPECT_EQ(browser.subKeys(RegRoot::CurrentUser, "SOFTWARE\\alpha"), (std::vector<std::string>{"Deep"}));
    struct Case {
        RegRoot root;
        const char* key;
        bool hasSubKeys;
    };
    // An empty key stands for the root itself.
    const Case cases[] = {
        {RegRoot::CurrentUser, "", true},
        {RegRoot::CurrentUser, "Software\\Alpha", true},
        {RegRoot::CurrentUser, "Software\\Alpha\\Deep\\Deeper", false},
        {RegRoot::CurrentUser, "Software\\beta", false},
        {RegRoot::ClassesRoot, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(browser.hasSubKeys(c.root, c.key), c.hasSubKeys) << c.key;
    // A root exists even when the test has created nothing below it.
    EXPECT_TRUE(browser.keyExists(RegRoot::LocalMachine, ""));
    EXPECT_FALSE(browser.keyExists(RegRoot::CurrentUser, "Software\\gone"));
}

TEST_F(RegistryBrowserTest, NamesRootsAndPathsAsTheSystemsEditor) {
    std::vector<std::string> roots;
    for (const RegRoot root : RegistryBrowser::roots())
        roots.push_back(platform::regRootName(root));
    EXPECT_EQ(roots, (std::vector<std::string>{"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"}));
    EXPECT_EQ(RegistryBrowser::displayPath(RegRoot::CurrentUser, "Software\\QHKJ"),
              "计算机\\HKEY_CURRENT_USER\\Software\\QHKJ");
    EXPECT_EQ(RegistryBrowser::displayPath(RegRoot::LocalMachine, ""), "计算机\\HKEY_LOCAL_MACHINE");
    // The backslash is added only between two names, so a child of the root has none in front.
    EXPECT_EQ(RegistryBrowser::childKey("", "Software"), "Software");
    EXPECT_EQ(RegistryBrowser::childKey("Software", "QHKJ"), "Software\\QHKJ");
}

TEST_F(RegistryBrowserTest, ValuesAreRowsWithTheDefaultFirst) {
    reg.createKey(RegRoot::CurrentUser, kKey);
    reg.writeString(RegRoot::CurrentUser, kKey, "beta", "二");
    reg.writeInteger(RegRoot::CurrentUser, kKey, "Alpha", 31);
    // The label follows the size of the number: 4294967295 is the largest that fits in 32 bits and
    // stays REG_DWORD, while one more becomes REG_QWORD. Negative numbers also need 64 bits, so -1
    // is shown with sixteen f digits.
    reg.writeInteger(RegRoot::CurrentUser, kKey, "max", std::numeric_limits<std::uint32_t>::max());
    reg.writeInteger(RegRoot::CurrentUser, kKey, "Big", 4294967296LL);
    reg.writeInteger(RegRoot::CurrentUser, kKey, "minus", -1);
    // An empty string is still a set value. Its data is blank, unlike the unset default, which
    // shows a text saying so.
    reg.writeString(RegRoot::CurrentUser, kKey, "Empty", "");
    RegistryBrowser browser(reg);

    struct Row {
        std::string shown, type, data;
        bool isSet;
    };
    // Asks the browser again on each call; the second comparison relies on this to see the default
    // value written in between.
    auto rows = [&] {
        std::vector<Row> out;
        for (const RegistryValueRow& r : browser.values(RegRoot::CurrentUser, kKey))
            out.push_back({r.shownName, r.typeLabel, r.data, r.isSet});
        return out;
    };
    // Row has no comparison operator, so the fields are compared one by one, after the sizes so
    // that no index runs past the end.
    auto same = [](const std::vector<Row>& a, const std::vector<Row>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].shown != b[i].shown || a[i].type != b[i].type || a[i].data != b[i].data ||
                a[i].isSet != b[i].isSet)
                return false;
        return true;
    };
    // Sorted without case, so "beta" comes before "Big"; by plain bytes the capital letter would
    // come first.
    const std::vector<Row> named = {
        {"Alpha", "REG_DWORD", "0x0000001f (31)", true},
        {"beta", "REG_SZ", "二", true},
        {"Big", "REG_QWORD", "0x0000000100000000 (4294967296)", true},
        {"Empty", "REG_SZ", "", true},
        {"max", "REG_DWORD", "0xffffffff (4294967295)", true},
        {"minus", "REG_QWORD", "0xffffffffffffffff (-1)", true},
    };
    std::vector<Row> unsetDefault = {{"(默认)", "REG_SZ", "(数值未设置)", false}};
    unsetDefault.insert(unsetDefault.end(), named.begin(), named.end());
    EXPECT_TRUE(same(rows(), unsetDefault));

    // The empty name addresses the default value. Its row changes from unset to set and keeps the
    // first place, and no second row appears among the named ones.
    reg.writeInteger(RegRoot::CurrentUser, kKey, "", 7);
    std::vector<Row> setDefault = {{"(默认)", "REG_DWORD", "0x00000007 (7)", true}};
    setDefault.insert(setDefault.end(), named.begin(), named.end());
    EXPECT_TRUE(same(rows(), setDefault));
}

TEST(RegistryIntegerTest, ReadsDecimalAndHexadecimal) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // Hexadecimal text is taken as a pattern of 64 bits, so sixteen f digits give -1, while a
    // seventeenth digit is too many. Decimal text has to fit the signed range: 9223372036854775807
    // is accepted and the next number is not. Spaces around the number are ignored, but a prefix
    // or sign without digits is no number, nor is one followed by other characters.
    const Case cases[] = {
        {"31", 31},
        {" 0x1F ", 31},
        {"0X00000020", 32},
        {"0xffffffffffffffff", -1},
        {"-5", -5},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"0x10000000000000000", std::nullopt},
        {"0x", std::nullopt},
        {"0xg", std::nullopt},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"一", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegistryBrowser::parseInteger(c.text), c.value) << c.text;
}

TEST_F(RegistryBrowserTest, EditsNeedTheSwitchSetToOne) {
    struct Case {
        const char* label;
        std::function<void()> set;
        bool allowed;
    };
    const auto settings = maintenance::kViewerSettingsKey;
    const auto value = maintenance::kViewerEditableValue;
    // Only 1 allows edits, as a number or as text; 2 does not count as on. The last case shows
    // that the switch is read from the current user and not from the whole machine.
    const Case cases[] = {
        {"no switch", [] {}, false},
        {"1", [&] { reg.writeInteger(RegRoot::CurrentUser, settings, value, 1); }, true},
        {"0", [&] { reg.writeInteger(RegRoot::CurrentUser, settings, value, 0); }, false},
        {"2", [&] { reg.writeInteger(RegRoot::CurrentUser, settings, value, 2); }, false},
        {"text 1", [&] { reg.writeString(RegRoot::CurrentUser, settings, value, "1"); }, true},
        {"text yes", [&] { reg.writeString(RegRoot::CurrentUser, settings, value, "yes"); }, false},
        {"under another root",
         [&] {
             reg.createKey(RegRoot::LocalMachine, settings);
             reg.writeInteger(RegRoot::LocalMachine, settings, value, 1);
         },
         false},
    };
    for (const Case& c : cases) {
        // Both roots are cleared, as a switch left by the case before would decide this one. The
        // settings key is then created again, so "no switch" means a key without the value.
        reg.deleteKey(RegRoot::CurrentUser, "Software\\QHKJ");
        reg.deleteKey(RegRoot::LocalMachine, "Software\\QHKJ");
        reg.createKey(RegRoot::CurrentUser, settings);
        c.set();
        EXPECT_EQ(RegistryBrowser(reg).editsAllowed(), c.allowed) << c.label;
    }
}

// Each edit: the answers given, what the value then holds, and the captions of the messages shown.
TEST_F(RegistryBrowserTest, EditsAskConfirmAndWriteOnlyWhatWasConfirmed) {
    enum class Edit { Modify, AddString, AddInteger, Remove };
    struct Case {
        const char* label;
        bool editable;
        const char* failWrite; // a key whose values the store refuses to write
        Edit edit;
        std::string value; // the row edited, or the value that an add should create
        // In the order the dialogs appear: an add asks for the name first and then for the data.
        // nullopt stands for a cancelled dialog.
        std::vector<std::optional<std::string>> inputs;
        std::vector<MsgResult> answers; // of questions; a plain message box needs none
        bool changed;
        std::string after; // state(value) afterwards
        std::vector<std::string> captions;
    };
    // A refusal shows one plain message and asks nothing, so its list of answers is empty. Its
    // caption is the same as that of a question, so the captions alone do not tell the two apart.
    // A new name that is taken, even in another case, or empty ends the add before any data is
    // asked for. When the store refuses, the user has already said yes, so the error message comes
    // second and the old value stays.
    const Case cases[] = {
        {"read-only", false, "", Edit::Modify, "Text", {}, {}, false, "S:旧", {"提示"}},
        {"read-only delete", false, "", Edit::Remove, "Text", {}, {}, false, "S:旧", {"提示"}},
        {"string confirmed", true, "", Edit::Modify, "Text", {"新文字"}, {MsgResult::Yes}, true, "S:新文字", {"提示"}},
        {"string declined", true, "", Edit::Modify, "Text", {"新文字"}, {MsgResult::No}, false, "S:旧", {"提示"}},
        {"input cancelled", true, "", Edit::Modify, "Text", {std::nullopt}, {}, false, "S:旧", {}},
        {"number in hexadecimal", true, "", Edit::Modify, "Number", {"0x20"}, {MsgResult::Yes}, true, "I:32", {"提示"}},
        {"not a number", true, "", Edit::Modify, "Number", {"三十"}, {}, false, "I:5", {"提示"}},
        {"default value never set", true, "", Edit::Modify, "", {"默认"}, {MsgResult::Yes}, true, "S:默认", {"提示"}},
        {"store refuses",
         true,
         kKey,
         Edit::Modify,
         "Text",
         {"x"},
         {MsgResult::Yes},
         false,
         "S:旧",
         {"提示", "注册表读写时错误！"}},
        {"new string", true, "", Edit::AddString, "新值", {"新值", "内容"}, {MsgResult::Yes}, true, "S:内容", {"提示"}},
        {"new number", true, "", Edit::AddInteger, "Count", {"Count", "12"}, {MsgResult::Yes}, true, "I:12", {"提示"}},
        {"new value declined",
         true,
         "",
         Edit::AddString,
         "新值",
         {"新值", "内容"},
         {MsgResult::No},
         false,
         "-",
         {"提示"}},
        {"name taken in another case", true, "", Edit::AddString, "Text", {"TEXT"}, {}, false, "S:旧", {"提示"}},
        {"empty name", true, "", Edit::AddInteger, "", {""}, {}, false, "-", {"提示"}},
        {"delete confirmed", true, "", Edit::Remove, "Text", {}, {MsgResult::Yes}, true, "-", {"提示"}},
        {"delete declined", true, "", Edit::Remove, "Text", {}, {MsgResult::No}, false, "S:旧", {"提示"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The captions are compared as a whole list, so messages of the case before must be gone.
        m.prompts.clear();
        reg.deleteKey(RegRoot::CurrentUser, "Software\\QHKJ");
        reg.createKey(RegRoot::CurrentUser, kKey);
        reg.writeString(RegRoot::CurrentUser, kKey, "Text", "旧");
        reg.writeInteger(RegRoot::CurrentUser, kKey, "Number", 5);
        allowEdits(c.editable);
        const bool onRow = c.edit == Edit::Modify || c.edit == Edit::Remove;
        // An add has no row to start from, and looking one up for a value that does not exist yet
        // would fail the test.
        const RegistryValueRow edited = onRow ? row(c.value) : RegistryValueRow{};
        // Answers are queued before the editor is used, because its dialogs ask for them during
        // the call.
        for (const auto& input : c.inputs)
            m.prompts.answerInput(input);
        for (const MsgResult answer : c.answers)
            m.prompts.answerMessage(answer);

        platform::Registry* store = &reg;
        // The fault is set after the values above are written, so it meets the editor's write and
        // not the preparation. This case hands the editor the platform's registry, fetched once
        // the fault is in place.
        if (*c.failWrite) {
            m.platform->registryFaults().failWrite = c.failWrite;
            store = &m.platform->registry();
        }
        RegistryValueEditor editor(*store, m.prompts);
        bool changed = false;
        switch (c.edit) {
        case Edit::Modify:
            changed = editor.modify(RegRoot::CurrentUser, kKey, edited);
            break;
        case Edit::AddString:
            changed = editor.add(RegRoot::CurrentUser, kKey, RegValueType::String);
            break;
        case Edit::AddInteger:
            changed = editor.add(RegRoot::CurrentUser, kKey, RegValueType::Integer);
            break;
        case Edit::Remove:
            changed = editor.remove(RegRoot::CurrentUser, kKey, edited);
            break;
        }
        // Lifted before the next case, which has to write its starting values under the same key.
        m.platform->registryFaults().failWrite.clear();

        EXPECT_EQ(changed, c.changed);
        // For the refused name "TEXT" this looks at the existing "Text", which must be untouched;
        // for the empty name it looks at the default value, which must not have been created.
        EXPECT_EQ(state(c.value), c.after);
        std::vector<std::string> captions;
        for (const auto& message : m.prompts.messages())
            captions.push_back(message.caption);
        EXPECT_EQ(captions, c.captions);
        EXPECT_TRUE(m.prompts.allAnswered());
    }
}

TEST_F(RegistryBrowserTest, ConfirmationsNameTheValueAndTheNewData) {
    reg.createKey(RegRoot::CurrentUser, kKey);
    reg.writeInteger(RegRoot::CurrentUser, kKey, "Number", 31);
    allowEdits(true);
    m.prompts.answerInput("0x20");
    // The first yes answers the change and the second the deletion.
    m.prompts.answerMessage(MsgResult::Yes);
    m.prompts.answerMessage(MsgResult::Yes);

    RegistryValueEditor editor(reg, m.prompts);
    ASSERT_TRUE(editor.modify(RegRoot::CurrentUser, kKey, row("Number")));
    // The row is fetched again, as the one used for the change still holds the old data.
    ASSERT_TRUE(editor.remove(RegRoot::CurrentUser, kKey, row("Number")));

    ASSERT_EQ(m.prompts.inputs().size(), 1u);
    // The dialog starts with the hexadecimal form alone, without the decimal number in brackets
    // that the list shows.
    EXPECT_EQ(m.prompts.inputs()[0].initial, "0x0000001f");
    EXPECT_EQ(m.prompts.inputs()[0].caption, "编辑REG_DWORD值");
    ASSERT_EQ(m.prompts.messages().size(), 2u);
    // The question repeats the input as it was typed, not the number 32 it stands for.
    EXPECT_EQ(m.prompts.messages()[0].text, "确实要将数值“Number”的数据改为“0x20”吗？");
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Question);
    EXPECT_EQ(m.prompts.messages()[1].text, "确实要永久删除数值“Number”吗？");
    EXPECT_EQ(m.prompts.messages()[1].icon, MsgIcon::Warning);
}

} // namespace
