#pragma once

#include "maintenance/machine_info.h"
#include "shell/function_panel.h"

#include <QPointer>

#include <string_view>

class QLabel;

namespace qhkj::maintenance::ui {
class RegistryViewerWindow;
}

namespace qhkj::shell {

// Function 9: the installation folders of the suite versions, system information and the
// management consoles.
class MachineInfoPanel : public FunctionPanel {
    Q_OBJECT
public:
    explicit MachineInfoPanel(core::Services services, QWidget* parent = nullptr);

    // The path label of a suite version ("RL_25"); its caption is filled at start-up.
    QLabel* pathLabel(std::string_view name) const;
    // The registry viewer while it is open.
    maintenance::ui::RegistryViewerWindow* registryViewer() const;

public slots:
    // Opens the folder that the path label shows, when it exists.
    void openFolderOf(std::string_view pathLabelName);
    void showSystemInformation();
    // One of the management consoles, by its button's place in the row.
    void startConsole(std::size_t index);
    // The tool's own registry viewer; a second click refreshes the open one.
    void openRegistryViewer();

private:
    core::Services m_services;
    maintenance::MachineInfo m_logic;
    QPointer<maintenance::ui::RegistryViewerWindow> m_registryViewer;
};

} // namespace qhkj::shell
