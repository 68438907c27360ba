#pragma once

#include "maintenance/batch_copy.h"

#include <QDialog>

class QCheckBox;
class QListWidget;

namespace qhkj::maintenance::ui {

// Shows the batch copy tool's saved lists and option; it has no actions of its own.
class SavedListsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SavedListsWindow(QWidget* parent = nullptr);

    QListWidget* sources() const { return m_sources; }
    QListWidget* targets() const { return m_targets; }
    QCheckBox* option() const { return m_option; }

    // The option as the window shows it now (kept when the saved option cannot be read).
    bool shownOption() const;
    void showState(const BatchCopyLists& lists);
    // Centred on the desktop, modal.
    void showModally();

private:
    QListWidget* m_sources;
    QListWidget* m_targets;
    QCheckBox* m_option;
};

} // namespace qhkj::maintenance::ui
