#pragma once

#include "core/services.h"
#include "maintenance/registry_browser.h"

#include <QWidget>

#include <optional>
#include <string>

class QAction;
class QLabel;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qhkj::maintenance::ui {

// The tool's own registry viewer ("注册表管理"): the keys of the registry store as a tree under
// the three roots, loaded one level at a time as the user opens them, and the selected key's
// values as a table. Values can be changed only when the edit switch in the store is on.
class RegistryViewerWindow : public QWidget {
    Q_OBJECT
public:
    explicit RegistryViewerWindow(core::Services services, QWidget* parent = nullptr);

    // Selects the key, opening the tree down to it; false when it does not exist.
    bool selectKey(platform::RegRoot root, const std::string& key);
    // The key whose values the table shows; nullopt while "计算机" or nothing is selected.
    std::optional<std::pair<platform::RegRoot, std::string>> currentKey() const;

public slots:
    // Reads the store anew: the open keys stay open and the selected one stays selected when
    // they still exist; the edit switch is read again.
    void refresh();
    void modifyValue();
    void addStringValue();
    void addIntegerValue();
    void deleteValue();

private:
    void buildTree();
    QTreeWidgetItem* addKeyItem(QTreeWidgetItem* parent, platform::RegRoot root, const std::string& key,
                                const QString& caption);
    void loadChildren(QTreeWidgetItem* item);
    QTreeWidgetItem* childNamed(QTreeWidgetItem* item, const std::string& name);
    void showValues();
    void updateEditing();
    std::optional<RegistryValueRow> currentRow() const;
    void showError(const platform::RegistryError& error);

    core::Services m_services;
    RegistryBrowser m_browser;
    RegistryValueEditor m_editor;
    QTreeWidget* m_tree;
    QTableWidget* m_table;
    QLabel* m_status;
    QAction* m_modify;
    QAction* m_addString;
    QAction* m_addInteger;
    QAction* m_delete;
    std::vector<RegistryValueRow> m_rows;
    bool m_editable = false;
};

} // namespace qhkj::maintenance::ui
