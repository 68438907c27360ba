/*
 * A function panel that holds its repair logic by value and its program launcher by pointer, which
 * is why startup_repair.h is included in full while the launcher needs only a forward declaration.
 */
#pragma once

#include "app/rz_panel.h"
#include "app/services.h"
#include "maintenance/startup_repair.h"

namespace qhkj::app {

class ProgramLauncher;

// Function 8: start-up repair of the Windows Installer library.
class Rp8Panel : public FunctionPanel {
    Q_OBJECT
public:
    explicit Rp8Panel(Services services, QWidget* parent = nullptr);

    ProgramLauncher& launcher() const { return *m_rzLMyhelp; }

public slots:
    void RzB_repairClick();
    void RzB_recoverClick();
    void RzB_mhelpClick();
    void RzL_myhelpFinished();

private:
    ProgramLauncher* m_rzLMyhelp;
    maintenance::StartupRepair m_logic;
};

} // namespace qhkj::app
