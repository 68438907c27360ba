/*
 * Shows registry keys as a tree beside a table of the current key's values. Making an item current
 * runs showValues, which reads the values into m_rows and rebuilds the table; expanding an item
 * runs loadChildren, which reads one level of subkeys the first time. The edit handlers take the
 * current key and row, pass them to m_editor, and call refresh when it returns true. refresh notes
 * what was open and selected, rebuilds the tree through buildTree and then walks back to the noted
 * keys. The item roles, m_rows and m_editable are the state these steps share.
 */
#include "maintenance/ui/registry_viewer_window.h"
#include "core/titles.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qhkj::maintenance::ui {

using platform::RegistryError;
using platform::RegRoot;
using platform::RegValueType;

namespace {

// currentKey tests for a negative number here before casting to RegRoot, so the top item never
// turns into a root.
constexpr int kRootRole = Qt::UserRole;       // the item's root; -1 for "计算机"
constexpr int kKeyRole = Qt::UserRole + 1;    // its key below the root, UTF-8
// Kept apart from childCount(), because a key that was read and has no subkeys must not be read
// again on each expansion.
constexpr int kLoadedRole = Qt::UserRole + 2; // its subkeys are in the tree

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Folds only A to Z, so "SoftWare" and "software" match, while the bytes of non-ASCII UTF-8
// characters stay as they are and such letters still compare by case.
std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

QAction* action(QToolBar* bar, const char* name, const QString& caption) {
    QAction* a = bar->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

// The tree is built last: buildTree ends in showValues and updateEditing, which use the table, the
// status label and the four edit actions, so all of these must exist by then.
RegistryViewerWindow::RegistryViewerWindow(core::Services services, QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services), m_browser(services.platform.registry()),
      m_editor(services.platform.registry(), services.prompts) {
    setObjectName(QStringLiteral("TF_regview"));
    setWindowTitle(QStringLiteral("注册表管理"));
    resize(820, 520);

    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("RegTools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* refreshAction = action(tools, "RegRefresh", QStringLiteral("刷新"));
    refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    connect(refreshAction, &QAction::triggered, this, &RegistryViewerWindow::refresh);
    tools->addSeparator();
    m_modify = action(tools, "RegModify", QStringLiteral("修改…"));
    m_addString = action(tools, "RegNewString", QStringLiteral("新建字符串值"));
    m_addInteger = action(tools, "RegNewDword", QStringLiteral("新建DWORD值"));
    m_delete = action(tools, "RegDelete", QStringLiteral("删除"));
    connect(m_modify, &QAction::triggered, this, &RegistryViewerWindow::modifyValue);
    connect(m_addString, &QAction::triggered, this, &RegistryViewerWindow::addStringValue);
    connect(m_addInteger, &QAction::triggered, this, &RegistryViewerWindow::addIntegerValue);
    connect(m_delete, &QAction::triggered, this, &RegistryViewerWindow::deleteValue);

    // Created without a parent, as are the table and the label; the splitter and the layout take
    // them over below, and Qt then deletes them with the window.
    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("RegKeys"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    // Fires for setExpanded in code as well as for the user's click, so reopening keys in refresh
    // loads their children by the same path.
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { loadChildren(item); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { showValues(); });

    m_table = new QTableWidget(0, 3);
    m_table->setObjectName(QStringLiteral("RegValues"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("数据")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setShowGrid(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 170);
    m_table->setColumnWidth(1, 90);
    // A double-click does not pass through the "修改…" action, so hiding or disabling that action
    // would not stop it; the edit switch is tested here instead.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] {
        if (m_editable) modifyValue();
    });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &RegistryViewerWindow::updateEditing);

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(m_tree);
    split->addWidget(m_table);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    split->setSizes({270, 540});

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("RegPath"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(tools);
    layout->addWidget(split, 1);
    layout->addWidget(m_status);

    buildTree();
}

// Throws away all items and starts again with the top item and its roots, so item pointers held
// from before are invalid afterwards. The edit switch is read here too, which is how refresh picks
// up a change to it.
void RegistryViewerWindow::buildTree() {
    m_tree->clear();
    auto* computer = new QTreeWidgetItem(m_tree, {QStringLiteral("计算机")});
    computer->setData(0, kRootRole, -1);
    // Marked as loaded because its children are added right here; otherwise expanding it would
    // make loadChildren cast -1 to a RegRoot.
    computer->setData(0, kLoadedRole, true);
    for (const RegRoot root : RegistryBrowser::roots())
        addKeyItem(computer, root, std::string(), QString::fromLatin1(platform::regRootName(root)));
    computer->setExpanded(true);
    m_tree->setCurrentItem(computer);
    try {
        m_editable = m_browser.editsAllowed();
    } catch (const RegistryError& e) {
        // When the switch cannot be read the window falls back to read-only.
        m_editable = false;
        showError(e);
    }
    // setCurrentItem may already have shown the values, but with the previous m_editable; this
    // call brings the visibility of the actions into line with the switch just read.
    showValues();
}

QTreeWidgetItem* RegistryViewerWindow::addKeyItem(QTreeWidgetItem* parent, RegRoot root, const std::string& key,
                                                  const QString& caption) {
    auto* item = new QTreeWidgetItem(parent, {caption});
    item->setData(0, kRootRole, static_cast<int>(root));
    item->setData(0, kKeyRole, qs(key));
    item->setData(0, kLoadedRole, false);
    // The arrow only where there is something to open; the subkeys themselves wait until then.
    bool more = true;
    // If the check fails, more stays true and the arrow remains, so the user can still open the
    // key and get the error from loadChildren.
    try {
        more = m_browser.hasSubKeys(root, key);
    } catch (const RegistryError&) {
        // Shown when the key is opened.
    }
    item->setChildIndicatorPolicy(more ? QTreeWidgetItem::ShowIndicator
                                       : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return item;
}

// Reads the subkeys of one key and adds an item for each. Later calls return at once, so both the
// expansion signal and childNamed can call it freely.
void RegistryViewerWindow::loadChildren(QTreeWidgetItem* item) {
    if (item->data(0, kLoadedRole).toBool()) return;
    // Set before reading, so a key that fails to load reports its error once and not on every
    // expansion; only the new items made by buildTree try again.
    item->setData(0, kLoadedRole, true);
    const auto root = static_cast<RegRoot>(item->data(0, kRootRole).toInt());
    const std::string key = item->data(0, kKeyRole).toString().toStdString();
    try {
        for (const std::string& name : m_browser.subKeys(root, key))
            addKeyItem(item, root, RegistryBrowser::childKey(key, name), qs(name));
    } catch (const RegistryError& e) {
        showError(e);
    }
    // From here the real children decide about the arrow: it disappears when the key turned out to
    // be empty or could not be read.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Loads the level first, so a key can be found that the user has never opened. Returns null when
// no child has the name, ignoring ASCII case.
QTreeWidgetItem* RegistryViewerWindow::childNamed(QTreeWidgetItem* item, const std::string& name) {
    loadChildren(item);
    const std::string wanted = lowered(name);
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (lowered(child->text(0).toStdString()) == wanted) return child;
    }
    return nullptr;
}

// Walks down from the root one path part at a time. For "A\B" it finds A and opens the root, finds
// B and opens A, then makes B current without opening B itself. On failure the current item does
// not change, but parents already opened on the way stay open.
bool RegistryViewerWindow::selectKey(RegRoot root, const std::string& key) {
    QTreeWidgetItem* computer = m_tree->topLevelItem(0);
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < computer->childCount(); ++i)
        if (computer->child(i)->data(0, kRootRole).toInt() == static_cast<int>(root)) item = computer->child(i);
    if (!item) return false;
    for (const std::string& part : platform::splitKeyPath(key)) {
        QTreeWidgetItem* child = childNamed(item, part);
        if (!child) return false;
        // Opened only once the next part was found, so a missing child does not open its would-be
        // parent.
        item->setExpanded(true);
        item = child;
    }
    // Making the item current also fills the table through currentItemChanged, so callers can use
    // m_rows right after a successful call.
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
    return true;
}

std::optional<std::pair<RegRoot, std::string>> RegistryViewerWindow::currentKey() const {
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || item->data(0, kRootRole).toInt() < 0) return std::nullopt;
    return std::make_pair(static_cast<RegRoot>(item->data(0, kRootRole).toInt()),
                          item->data(0, kKeyRole).toString().toStdString());
}

// Keeps one rule the rest depends on: table row n shows m_rows[n]. The early returns leave both
// empty.
void RegistryViewerWindow::showValues() {
    // Emptied before the table, since removing rows can change the selection and call
    // updateEditing; currentRow then finds no entry for an old index and returns nullopt.
    m_rows.clear();
    m_table->setRowCount(0);
    const auto key = currentKey();
    if (!key) {
        m_status->setText(QStringLiteral("计算机"));
        updateEditing();
        return;
    }
    const QString readOnly = m_editable ? QString() : QStringLiteral("    （只读）");
    m_status->setText(qs(RegistryBrowser::displayPath(key->first, key->second)) + readOnly);
    try {
        // The tree can be older than the store, so a key deleted since it was loaded gets a note
        // in the status line and an empty table.
        if (!m_browser.keyExists(key->first, key->second)) {
            m_status->setText(qs(RegistryBrowser::displayPath(key->first, key->second)) +
                              QStringLiteral("    （此项已不存在，请刷新）"));
            updateEditing();
            return;
        }
        // If this throws, the assignment does not happen and m_rows stays empty, so the table
        // below gets no rows.
        m_rows = m_browser.values(key->first, key->second);
    } catch (const RegistryError& e) {
        showError(e);
    }
    m_table->setRowCount(static_cast<int>(m_rows.size()));
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
        const RegistryValueRow& value = m_rows[static_cast<std::size_t>(row)];
        const QString cells[] = {qs(value.shownName), qs(value.typeLabel), qs(value.data)};
        for (int column = 0; column < 3; ++column) {
            auto* cell = new QTableWidgetItem(cells[column]);
            cell->setToolTip(cells[column]); // long data and names are cut at the column's edge
            m_table->setItem(row, column, cell);
        }
    }
    updateEditing();
}

// Derives the state of the four actions from m_editable, the current key and the selected row, and
// so must run after each change to any of them.
void RegistryViewerWindow::updateEditing() {
    const bool onKey = currentKey().has_value();
    const auto row = currentRow();
    for (QAction* a : {m_modify, m_addString, m_addInteger, m_delete})
        a->setVisible(m_editable);
    m_addString->setEnabled(m_editable && onKey);
    m_addInteger->setEnabled(m_editable && onKey);
    m_modify->setEnabled(m_editable && row.has_value());
    // A row can stand for a value that is not set; it can be modified but there is nothing to
    // delete.
    m_delete->setEnabled(m_editable && row && row->isSet);
}

// Returns a copy, not a reference, so that refresh and the edit handlers can keep the row while
// m_rows is cleared and filled again.
std::optional<RegistryValueRow> RegistryViewerWindow::currentRow() const {
    const auto selected = m_table->selectionModel()->selectedRows();
    if (selected.isEmpty()) return std::nullopt;
    const auto index = static_cast<std::size_t>(selected.first().row());
    if (index >= m_rows.size()) return std::nullopt;
    return m_rows[index];
}

void RegistryViewerWindow::refresh() {
    // Which keys were open, outermost first, so that opening them again finds their parents.
    std::vector<std::pair<RegRoot, std::string>> open;
    // Works as a queue: taking from the front and adding at the back visits the tree level by
    // level, which gives the outermost-first order.
    std::vector<QTreeWidgetItem*> pending;
    if (QTreeWidgetItem* computer = m_tree->topLevelItem(0)) pending.push_back(computer);
    while (!pending.empty()) {
        QTreeWidgetItem* item = pending.front();
        pending.erase(pending.begin());
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            // A collapsed key is skipped together with everything below it, so open keys inside it
            // are not restored.
            if (!child->isExpanded()) continue;
            open.emplace_back(static_cast<RegRoot>(child->data(0, kRootRole).toInt()),
                              child->data(0, kKeyRole).toString().toStdString());
            pending.push_back(child);
        }
    }
    // Both must be taken before buildTree, which deletes the items and empties m_rows.
    const auto selected = currentKey();
    const auto row = currentRow();

    buildTree();
    for (const auto& [root, key] : open) {
        // selectKey opens only the parents, so the key itself is expanded on the next line. Keys
        // that are gone are skipped. Each call moves the current item, which is why the real
        // selection is restored after this loop.
        if (!selectKey(root, key)) continue;
        m_tree->currentItem()->setExpanded(true);
    }
    if (selected) {
        // The nearest key that is still there.
        std::string key = selected->second;
        // Drops the last part until a key is found: "A\B\C", then "A\B", then "A", then the empty
        // key, which is the root itself.
        while (!selectKey(selected->first, key)) {
            const std::size_t cut = key.rfind('\\');
            key.resize(cut == std::string::npos ? 0 : cut); // a root is always there
        }
    } else {
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    }
    if (row) {
        const std::string name = lowered(row->name);
        // Rows are matched by name because their numbers may have shifted. isSet must agree too,
        // so a value that was deleted is not taken for an unset row of the same name. Without a
        // match no row is selected.
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (lowered(m_rows[i].name) == name && m_rows[i].isSet == row->isSet)
                m_table->selectRow(static_cast<int>(i));
    }
}

// Passes the selected row to the editor and reads the store again only when the editor returns
// true; otherwise the tree and the selection stay untouched.
void RegistryViewerWindow::modifyValue() {
    const auto key = currentKey();
    const auto row = currentRow();
    if (!key || !row) return;
    if (m_editor.modify(key->first, key->second, *row)) refresh();
}

void RegistryViewerWindow::addStringValue() {
    const auto key = currentKey();
    if (key && m_editor.add(key->first, key->second, RegValueType::String)) refresh();
}

void RegistryViewerWindow::addIntegerValue() {
    const auto key = currentKey();
    if (key && m_editor.add(key->first, key->second, RegValueType::Integer)) refresh();
}

void RegistryViewerWindow::deleteValue() {
    const auto key = currentKey();
    const auto row = currentRow();
    if (!key || !row) return;
    if (m_editor.remove(key->first, key->second, *row)) refresh();
}

void RegistryViewerWindow::showError(const RegistryError& error) {
    m_services.prompts.message(error.what(), core::kCaptionRegistryError, platform::MsgIcon::Error);
}

} // namespace qhkj::maintenance::ui
