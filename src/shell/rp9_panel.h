#pragma once

#include "maintenance/machine_info.h"
#include "shell/rz_panel.h"

#include <QPointer>

#include <string_view>

class QLabel;

namespace qhkj::maintenance::ui {
class RegistryViewerWindow;
}

namespace qhkj::shell {

// Function 9: the installation folders of the suite versions, system information and the
// management consoles.
class Rp9Panel : public FunctionPanel {
    Q_OBJECT
public:
    explicit Rp9Panel(core::Services services, QWidget* parent = nullptr);

    // The path label of a suite version ("RL_25"); its caption is filled at start-up.
    QLabel* pathLabel(std::string_view name) const;
    // The registry viewer while it is open.
    maintenance::ui::RegistryViewerWindow* registryViewer() const;

public slots:
    void Rb_op25Click();
    void Rb_op20Click();
    void Rb_op16Click();
    void Rb_op12Click();
    void Rb_op08Click();
    void Rb_op04Click();
    void RzB_infoClick();
    void RzBitBtn1Click();
    void RzBitBtn2Click();
    void RzBitBtn3Click();
    void RzBitBtn4Click();
    void RzBitBtn5Click();

private:
    void openRow(std::string_view pathLabelName);

    core::Services m_services;
    maintenance::MachineInfo m_logic;
    QPointer<maintenance::ui::RegistryViewerWindow> m_registryViewer;
};

} // namespace qhkj::shell
