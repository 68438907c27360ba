/*
 * Declares a panel that joins one program launcher to the start-up repair logic, with slots for
 * three clicks and the launcher's finish.
 */
#pragma once

#include "core/services.h"
#include "maintenance/startup_repair.h"
#include "shell/rz_panel.h"

namespace qhkj::widgets {
class ProgramLauncher;
}

namespace qhkj::shell {

// Function 8: start-up repair of the Windows Installer library.
class Rp8Panel : public FunctionPanel {
    Q_OBJECT
public:
    explicit Rp8Panel(core::Services services, QWidget* parent = nullptr);

    // Dereferences the pointer, so m_rzLMyhelp must be set before this is called.
    widgets::ProgramLauncher& launcher() const { return *m_rzLMyhelp; }

public slots:
    void RzB_repairClick();
    void RzB_recoverClick();
    void RzB_mhelpClick();
    void RzL_myhelpFinished();

private:
    widgets::ProgramLauncher* m_rzLMyhelp;
    maintenance::StartupRepair m_logic;
};

} // namespace qhkj::shell
