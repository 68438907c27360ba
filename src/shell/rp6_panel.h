/*
 * Declares a panel whose sixteen slots without arguments, eight regular and eight forced, each
 * stand for one menu entry.
 */
#pragma once

#include "core/services.h"
#include "maintenance/uninstall.h"
#include "shell/rz_panel.h"

class QPushButton;
class QMenu;

namespace qhkj::widgets {
class ProgramLauncher;
}

namespace qhkj::shell {

// Function 6: regular and forced uninstall of one suite version.
class Rp6Panel : public FunctionPanel {
    Q_OBJECT
public:
    explicit Rp6Panel(core::Services services, QWidget* parent = nullptr);

    widgets::ProgramLauncher& launcher() const { return *m_rzL4; }

public slots:
    void M_25Click();
    void M_20Click();
    void M_16Click();
    void M_12Click();
    void M_08Click();
    void M_04Click();
    void M_00jzClick();
    void M_00azClick();
    void Mf_25Click();
    void Mf_20Click();
    void Mf_16Click();
    void Mf_12Click();
    void Mf_08Click();
    void Mf_04Click();
    void Mf_00jzClick();
    void Mf_00azClick();

private:
    // The flag selects the slot table, the icon and the item names; the panel owns the returned
    // menu.
    QMenu* makeMenu(const QString& name, bool forced);
    void regular(const char* item);
    void forced(const char* item);

    // Declared before m_logic, whose launch callback uses it.
    widgets::ProgramLauncher* m_rzL4;
    maintenance::SuiteUninstaller m_logic;
};

} // namespace qhkj::shell
