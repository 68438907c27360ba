/*
 * Builds a page with three buttons, each of which hands its click through a slot to the repair
 * logic. The logic starts no program itself: it calls back into a lambda that uses the panel's
 * launcher. When that launcher reports its program finished, the panel tells the logic, which
 * closes the circle that the manual help button opened.
 */
#include "shell/startup_repair_panel.h"

#include "widgets/cjk_fonts.h"
#include "widgets/program_launcher.h"

#include <QGroupBox>
#include <QPushButton>

namespace qhkj::shell {

// The lambda reads m_helpLauncher only when it is called, but the launcher must exist before
// m_logic can use it; the declaration order in the class ensures that.
StartupRepairPanel::StartupRepairPanel(core::Services services, QWidget* parent)
    : FunctionPanel(
          QStringLiteral("RP8"), QStringLiteral("RzL_all8"),
          QStringLiteral("如果计价软件启动时，与Office、AutoCAD等软件发生不必要的关联，可单击相应按钮尝试修复（"
                         "必要时需重新启动操作系统）。"),
          Qt::black, parent),
      m_helpLauncher(new widgets::ProgramLauncher(services.platform, QStringLiteral("RzL_myhelp"), this)),
      m_logic(services, [this](const platform::ShellRequest& r) { return m_helpLauncher->launch(r); }) {
    auto* group = new QGroupBox(QStringLiteral("修复Windows Installer错误"), this);
    group->setObjectName(QStringLiteral("RzGB_installer"));
    group->setFont(widgets::songti(12, true));
    group->setGeometry(40, 120, 400, 170);

    // Positions are relative to the group box, because the group is the button's parent.
    auto button = [group](const char* name, const char* caption, int x, int y) {
        auto* b = new QPushButton(QString::fromUtf8(caption), group);
        b->setObjectName(QString::fromUtf8(name));
        b->setFont(widgets::songti(12, true));
        b->setGeometry(x, y, 140, 40);
        return b;
    };
    connect(button("RzB_repair", "尝试修复", 40, 40), &QPushButton::clicked, this, &StartupRepairPanel::repairStartup);
    connect(button("RzB_recover", "尝试还原", 220, 40), &QPushButton::clicked, this,
            &StartupRepairPanel::undoStartupRepair);
    connect(button("RzB_mhelp", "手动修复", 130, 105), &QPushButton::clicked, this,
            &StartupRepairPanel::showManualRepairHelp);
    connect(m_helpLauncher, &widgets::ProgramLauncher::finished, this, &StartupRepairPanel::manualRepairHelpClosed);
}

void StartupRepairPanel::repairStartup() {
    m_logic.repair();
}

void StartupRepairPanel::undoStartupRepair() {
    m_logic.restore();
}

void StartupRepairPanel::showManualRepairHelp() {
    m_logic.manualRepair();
}

void StartupRepairPanel::manualRepairHelpClosed() {
    m_logic.helpClosed();
}

} // namespace qhkj::shell
