#pragma once

#include "maintenance/batch_copy.h"

#include <QDialog>

class QCheckBox;
class QListWidget;

namespace qhkj::maintenance::ui {

// Shows the batch copy tool's saved lists and option; it has no actions of its own.
class TF_list : public QDialog {
    Q_OBJECT
public:
    explicit TF_list(QWidget* parent = nullptr);

    QListWidget* sources() const { return m_listBox1; }
    QListWidget* targets() const { return m_listBox2; }
    QCheckBox* option() const { return m_cbo1; }

    // The option as the window shows it now (kept when the saved option cannot be read).
    bool shownOption() const;
    void showState(const BatchCopyLists& lists);
    // Centred on the desktop, modal.
    void showModally();

private:
    QListWidget* m_listBox1;
    QListWidget* m_listBox2;
    QCheckBox* m_cbo1;
};

} // namespace qhkj::maintenance::ui
