/*
 * Declares the page that joins the installer repair logic to buttons and to a launcher for its
 * help program.
 */
#pragma once

#include "core/services.h"
#include "maintenance/startup_repair.h"
#include "shell/function_panel.h"

namespace qhkj::widgets {
class ProgramLauncher;
}

namespace qhkj::shell {

// Function 8: start-up repair of the Windows Installer library.
class StartupRepairPanel : public FunctionPanel {
    Q_OBJECT
public:
    explicit StartupRepairPanel(core::Services services, QWidget* parent = nullptr);

    widgets::ProgramLauncher& launcher() const { return *m_helpLauncher; }

public slots:
    void repairStartup();
    void undoStartupRepair();
    void showManualRepairHelp();
    void manualRepairHelpClosed();

private:
    // Must stay declared before m_logic, since members are initialised in declaration order and
    // the logic's callback launches through it.
    widgets::ProgramLauncher* m_helpLauncher;
    maintenance::StartupRepair m_logic;
};

} // namespace qhkj::shell
