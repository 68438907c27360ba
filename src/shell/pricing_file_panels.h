#pragma once

#include "core/services.h"
#include "shell/function_panel.h"
#include "widgets/click_label.h"

#include <QLabel>

#include <filesystem>
#include <functional>

class QLineEdit;
class QPushButton;

namespace qhkj::shell {

// Asks the shell to show the file selected in the file manager, when it exists.
void revealFile(platform::Platform& platform, const std::filesystem::path& file);

// Function 2: identifying a pricing file by its header line.
class PricingFilePanel : public FunctionPanel {
    Q_OBJECT
public:
    // dialogDir gives OD1's start folder (empty: the dialog's own).
    PricingFilePanel(core::Services services, std::function<std::filesystem::path()> dialogDir,
                     QWidget* parent = nullptr);
    // Hides the six result controls (the panel was shown anew).
    void hideResults();

public slots:
    void checkPricingFile();
    void revealCheckedFile();
    void openInNotepad();

private:
    core::Services m_services;
    std::function<std::filesystem::path()> m_dialogDir;
    widgets::ClickLabel* m_url;
    QLabel* m_verdict;
    QLabel* m_versionResult;
    QLabel* m_kindResult;
    QLabel* m_firstLine;
    QPushButton* m_notepad;
    QLineEdit* m_checkedFile;
};

// Function 3: restoring a pricing file from one of the suite's backups.
class BackupRestorePanel : public FunctionPanel {
    Q_OBJECT
public:
    BackupRestorePanel(core::Services services, std::function<std::filesystem::path()> dialogDir,
                       QWidget* parent = nullptr);
    void hideResults();

public slots:
    void restoreBackup();
    void revealRestoredFile();

private:
    core::Services m_services;
    std::function<std::filesystem::path()> m_dialogDir;
    QLabel* m_ok;
    widgets::ClickLabel* m_url;
};

} // namespace qhkj::shell
