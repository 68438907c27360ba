/*
 * Tests the registry viewer window over a store that the fixture fills with a few keys and values.
 * The tests change the store through `reg`, operate the window through its tree, table and
 * actions, and then compare what the widgets show with what the store holds. Subkeys are read when
 * a key is opened, and selecting a key fills the value table. Editing depends on a switch kept in
 * the same store, and prompts are answered from queues that a test fills before it triggers an
 * action. The last test replaces the store file by a folder to see how the window copes when every
 * access fails.
 */
#include "maintenance/ui/registry_viewer_window.h"

#include "support/qt_text.h"
#include "support/test_services.h"

#include <QAction>
#include <QLabel>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace qhkj;
using platform::MsgResult;
using platform::RegRoot;
using test::q;

namespace {

// The viewer over a real store file that holds a few of the tool's keys.
struct RegistryViewerTest : ::testing::Test {
    test::AppMachine m;
    // Refers into `m`, so it has to be declared after it.
    platform::Registry& reg = m.registry();

    void SetUp() override {
        reg.createKey(RegRoot::CurrentUser, "Software\\QHKJ\\Settings");
        reg.createKey(RegRoot::CurrentUser, "Software\\QHKJ\\ToolsCopy");
        // Target is written before ClearFirst on purpose of no order: the table lists values by
        // name, which puts ClearFirst in row 1 and Target in row 2.
        reg.writeString(RegRoot::CurrentUser, "Software\\QHKJ\\ToolsCopy", "Target", "D:\\工具");
        reg.writeInteger(RegRoot::CurrentUser, "Software\\QHKJ\\ToolsCopy", "ClearFirst", 1);
        reg.createKey(RegRoot::LocalMachine, "SOFTWARE\\QHKJ");
    }
    // The switch is an ordinary integer value in the user's part of the store. It persists there,
    // so windows built later in the same test see it too.
    void allowEdits() {
        reg.writeInteger(RegRoot::CurrentUser, maintenance::kViewerSettingsKey, maintenance::kViewerEditableValue, 1);
    }

    // Compares the shown text exactly, including case, and gives null when no direct child
    // matches.
    static QTreeWidgetItem* child(QTreeWidgetItem* item, const char* name) {
        for (int i = 0; i < item->childCount(); ++i)
            if (item->child(i)->text(0) == q(name)) return item->child(i);
        return nullptr;
    }
    static QStringList children(QTreeWidgetItem* item) {
        QStringList names;
        for (int i = 0; i < item->childCount(); ++i)
            names << item->child(i)->text(0);
        return names;
    }
    static QTreeWidget* tree(maintenance::ui::RegistryViewerWindow& w) {
        return w.findChild<QTreeWidget*>(q("RegKeys"));
    }
    static QTableWidget* table(maintenance::ui::RegistryViewerWindow& w) {
        return w.findChild<QTableWidget*>(q("RegValues"));
    }
    // Reads one column from top to bottom: 0 is the value's name, 1 its type, 2 its data as shown.
    static QStringList column(maintenance::ui::RegistryViewerWindow& w, int c) {
        QStringList cells;
        for (int row = 0; row < table(w)->rowCount(); ++row)
            cells << table(w)->item(row, c)->text();
        return cells;
    }
    static QAction* action(maintenance::ui::RegistryViewerWindow& w, const char* name) {
        return w.findChild<QAction*>(q(name));
    }
};

TEST_F(RegistryViewerTest, LoadsSubkeysWhenAKeyIsOpened) {
    maintenance::ui::RegistryViewerWindow w(m.services());
    QTreeWidgetItem* computer = tree(w)->topLevelItem(0);
    ASSERT_NE(computer, nullptr);
    EXPECT_EQ(computer->text(0), q("计算机"));
    EXPECT_EQ(children(computer),
              (QStringList{q("HKEY_CLASSES_ROOT"), q("HKEY_CURRENT_USER"), q("HKEY_LOCAL_MACHINE")}));
    QTreeWidgetItem* user = child(computer, "HKEY_CURRENT_USER");
    EXPECT_EQ(user->childCount(), 0) << "nothing below a root is read before it is opened";
    // The arrow has to be forced, since the item has no children yet and could not be opened
    // otherwise. HKEY_CLASSES_ROOT holds no keys here and gets none.
    EXPECT_EQ(user->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(child(computer, "HKEY_CLASSES_ROOT")->childIndicatorPolicy(),
              QTreeWidgetItem::DontShowIndicatorWhenChildless);

    // Written after the window opened, before the key is opened: it is there when it is.
    reg.createKey(RegRoot::CurrentUser, "Software\\Later");
    // Expanding is what reads the next level, so each level has to be opened before its children
    // can be looked up.
    user->setExpanded(true);
    QTreeWidgetItem* software = child(user, "Software");
    ASSERT_NE(software, nullptr);
    software->setExpanded(true);
    EXPECT_EQ(children(software), (QStringList{q("Later"), q("QHKJ")}));
    QTreeWidgetItem* qhkj = child(software, "QHKJ");
    qhkj->setExpanded(true);
    EXPECT_EQ(children(qhkj), (QStringList{q("Settings"), q("ToolsCopy")}));

    tree(w)->setCurrentItem(child(qhkj, "ToolsCopy"));
    // The default value has a row of its own at the top even when it was never set; the others
    // follow by name.
    EXPECT_EQ(column(w, 0), (QStringList{q("(默认)"), q("ClearFirst"), q("Target")}));
    EXPECT_EQ(column(w, 1), (QStringList{q("REG_SZ"), q("REG_DWORD"), q("REG_SZ")}));
    // Integers are shown in hexadecimal and decimal, so the stored 1 reads 0x00000001 (1).
    EXPECT_EQ(column(w, 2), (QStringList{q("(数值未设置)"), q("0x00000001 (1)"), q("D:\\工具")}));
    EXPECT_EQ(w.findChild<QLabel*>(q("RegPath"))->text(),
              q("计算机\\HKEY_CURRENT_USER\\Software\\QHKJ\\ToolsCopy    （只读）"));
    EXPECT_TRUE(m.prompts.messages().empty());
}

TEST_F(RegistryViewerTest, EditActionsOnlyWhenTheSwitchIsOn) {
    struct Case {
        const char* label;
        bool allowed;
    };
    // Both cases share one store, so the read-only case must come first: once allowEdits has run,
    // nothing switches it off again.
    for (const Case& c : {Case{"read-only", false}, Case{"editable", true}}) {
        if (c.allowed) allowEdits();
        maintenance::ui::RegistryViewerWindow w(m.services());
        // The path is given in lower case although the key was created in mixed case, so the
        // lookup must ignore case.
        ASSERT_TRUE(w.selectKey(RegRoot::CurrentUser, "software\\qhkj\\toolscopy")) << c.label;
        // Row 1 is ClearFirst, a value that exists. With it selected in both cases, the switch is
        // the only difference left for the edit actions.
        table(w)->selectRow(1);
        for (const char* name : {"RegModify", "RegNewString", "RegNewDword", "RegDelete"}) {
            EXPECT_EQ(action(w, name)->isVisible(), c.allowed) << c.label << " " << name;
            EXPECT_EQ(action(w, name)->isEnabled(), c.allowed) << c.label << " " << name;
        }
        EXPECT_TRUE(action(w, "RegRefresh")->isEnabled()) << c.label;
        EXPECT_EQ(w.findChild<QLabel*>(q("RegPath"))->text().endsWith(q("（只读）")), !c.allowed) << c.label;
    }
}

TEST_F(RegistryViewerTest, ChangesValuesThroughConfirmedEdits) {
    allowEdits();
    maintenance::ui::RegistryViewerWindow w(m.services());
    ASSERT_TRUE(w.selectKey(RegRoot::CurrentUser, "Software\\QHKJ\\ToolsCopy"));

    table(w)->selectRow(2); // Target
    // Answers must be queued before the trigger, because the action asks its questions while it
    // runs: first the new text, then the confirmation.
    m.prompts.answerInput("E:\\新工具");
    m.prompts.answerMessage(MsgResult::Yes);
    action(w, "RegModify")->trigger();
    EXPECT_EQ(reg.readString(RegRoot::CurrentUser, "Software\\QHKJ\\ToolsCopy", "Target"), "E:\\新工具");
    EXPECT_EQ(column(w, 2).at(2), q("E:\\新工具"));
    EXPECT_EQ(table(w)->selectionModel()->selectedRows().at(0).row(), 2) << "the edited row stays selected";

    // A new integer takes two inputs, name and number, before the confirmation. The number may be
    // written in hexadecimal: 0x10 is stored as 16.
    m.prompts.answerInput("Limit");
    m.prompts.answerInput("0x10");
    m.prompts.answerMessage(MsgResult::Yes);
    action(w, "RegNewDword")->trigger();
    // Limit sorts between ClearFirst and Target, so it takes row 2 and Target moves down to row 3.
    // ClearFirst keeps row 1, which the deletion below relies on.
    EXPECT_EQ(column(w, 0), (QStringList{q("(默认)"), q("ClearFirst"), q("Limit"), q("Target")}));
    EXPECT_EQ(column(w, 2).at(2), q("0x00000010 (16)"));

    table(w)->selectRow(1); // ClearFirst
    // Deleting asks for a confirmation only, no input.
    m.prompts.answerMessage(MsgResult::Yes);
    action(w, "RegDelete")->trigger();
    EXPECT_FALSE(reg.valueExists(RegRoot::CurrentUser, "Software\\QHKJ\\ToolsCopy", "ClearFirst"));
    EXPECT_EQ(column(w, 0), (QStringList{q("(默认)"), q("Limit"), q("Target")}));
    // An answer left over would mean that one of the three actions asked less than expected.
    EXPECT_TRUE(m.prompts.allAnswered());
}

TEST_F(RegistryViewerTest, RefreshKeepsOpenKeysAndFallsBackToAParentThatIsStillThere) {
    maintenance::ui::RegistryViewerWindow w(m.services());
    // Selected first only to get HKEY_LOCAL_MACHINE opened; the second selection moves on and
    // leaves it open, which the refresh must preserve.
    ASSERT_TRUE(w.selectKey(RegRoot::LocalMachine, "SOFTWARE\\QHKJ"));
    ASSERT_TRUE(w.selectKey(RegRoot::CurrentUser, "Software\\QHKJ\\ToolsCopy"));

    // One new value in the selected key and one new sibling key, so the refresh has to renew both
    // the table and the tree.
    reg.writeString(RegRoot::CurrentUser, "Software\\QHKJ\\ToolsCopy", "Added", "新");
    reg.createKey(RegRoot::CurrentUser, "Software\\QHKJ\\New");
    action(w, "RegRefresh")->trigger();
    EXPECT_EQ(w.currentKey(), std::make_pair(RegRoot::CurrentUser, std::string("Software\\QHKJ\\ToolsCopy")));
    EXPECT_EQ(column(w, 0), (QStringList{q("(默认)"), q("Added"), q("ClearFirst"), q("Target")}));
    // Looked up after the refresh instead of reusing earlier item pointers, which a rebuilt tree
    // would leave dangling.
    QTreeWidgetItem* computer = tree(w)->topLevelItem(0);
    QTreeWidgetItem* machine = child(computer, "HKEY_LOCAL_MACHINE");
    EXPECT_TRUE(machine->isExpanded()) << "an open key stays open";
    QTreeWidgetItem* qhkj = child(child(child(computer, "HKEY_CURRENT_USER"), "Software"), "QHKJ");
    EXPECT_EQ(children(qhkj), (QStringList{q("New"), q("Settings"), q("ToolsCopy")}));

    // Now the selected key itself vanishes. The refresh goes up to QHKJ, which has no values and
    // so shows just the default row, and it does so without a message.
    reg.deleteKey(RegRoot::CurrentUser, "Software\\QHKJ\\ToolsCopy");
    action(w, "RegRefresh")->trigger();
    EXPECT_EQ(w.currentKey(), std::make_pair(RegRoot::CurrentUser, std::string("Software\\QHKJ")));
    EXPECT_EQ(column(w, 0), (QStringList{q("(默认)")}));
    EXPECT_TRUE(m.prompts.messages().empty());
}

} // namespace

namespace {

TEST(RegistryViewerStoreTest, AStoreThatCannotBeOpenedIsSaidOnceAndTheWindowStillOpens) {
    test::AppMachine m;
    // A folder where the store file should be: every operation of the store fails.
    std::filesystem::create_directories(m.settings.registryFile);

    maintenance::ui::RegistryViewerWindow w(m.services());
    // Building the window reports the failure once, not once for each root it would have read.
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    EXPECT_EQ(m.prompts.messages()[0].caption, "注册表读写时错误！");
    EXPECT_EQ(m.prompts.messages()[0].icon, platform::MsgIcon::Error);
    auto* tree = w.findChild<QTreeWidget*>(q("RegKeys"));
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 3);

    // The roots are listed without the store's help; index 1 is HKEY_CURRENT_USER.
    QTreeWidgetItem* user = tree->topLevelItem(0)->child(1);
    user->setExpanded(true);
    EXPECT_EQ(user->childCount(), 0);
    EXPECT_EQ(m.prompts.messages().size(), 2u) << "opening a key says why it shows nothing";
    // With the store failing, the edit switch cannot be read as on, so the window stays read-only.
    for (const char* name : {"RegModify", "RegDelete"})
        EXPECT_FALSE(w.findChild<QAction*>(q(name))->isVisible()) << name;
}

} // namespace
