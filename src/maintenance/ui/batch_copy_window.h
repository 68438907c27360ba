#pragma once

#include "maintenance/batch_copy.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace qhkj::maintenance::ui {

class SavedListsWindow;

// The batch copy window: created once at start-up (which loads the saved state) and shown
// modally from the entrance of function 10; it keeps its lists between showings.
class BatchCopyWindow : public QDialog {
    Q_OBJECT
public:
    // savedLists shows the saved state (RzBitBtn13); it may be null.
    BatchCopyWindow(core::Services services, SavedListsWindow* savedLists, QWidget* parent = nullptr);

    QListWidget* sources() const { return m_sources; }
    QListWidget* targets() const { return m_targets; }
    QCheckBox* clearFirst() const { return m_clearFirst; }
    QLabel* busyLabel() const { return m_copyingNotice; }
    BatchCopy& logic() { return m_logic; }
    // The lists and option as the window holds them now.
    BatchCopyLists lists() const;

    // Centred on the desktop, modal.
    void showModally();

public slots:
    void addSourceFiles();
    void addSourceFolder();
    void removeSelectedSources();
    void clearSources();
    void exportSources();
    void importSources();
    void addTargetFolder();
    void removeSelectedTargets();
    void clearTargets();
    void exportTargets();
    void importTargets();
    void ejectUsbDrives();
    void saveLists();
    void showSavedLists();
    void startCopy();

private:
    void loadSavedLists();
    void buildLayout();
    void addFolder(QListWidget* list, const char* title, bool source);
    void exportList(QListWidget* list, const char* filter);
    void importList(QListWidget* list, const char* filter, const char* title);

    core::Services m_services;
    SavedListsWindow* m_savedLists;
    BatchCopy m_logic;
    QListWidget* m_sources = nullptr;
    QListWidget* m_targets = nullptr;
    QCheckBox* m_clearFirst = nullptr;
    QLabel* m_copyingNotice = nullptr;
};

} // namespace qhkj::maintenance::ui
