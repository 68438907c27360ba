#pragma once

#include "core/services.h"
#include "maintenance/uninstall.h"
#include "shell/function_panel.h"

class QPushButton;
class QMenu;

namespace qhkj::widgets {
class ProgramLauncher;
}

namespace qhkj::shell {

// Function 6: regular and forced uninstall of one suite version.
class UninstallPanel : public FunctionPanel {
    Q_OBJECT
public:
    explicit UninstallPanel(core::Services services, QWidget* parent = nullptr);

    widgets::ProgramLauncher& launcher() const { return *m_uninstallerLauncher; }

    // The menu items: the uninstaller of the item's version, or its forced removal.
    void uninstall(std::string_view item);
    void uninstallForced(std::string_view item);

private:
    QMenu* makeMenu(const QString& name, bool forced);

    widgets::ProgramLauncher* m_uninstallerLauncher;
    maintenance::SuiteUninstaller m_logic;
};

} // namespace qhkj::shell
