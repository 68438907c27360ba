/*
 * Offers three ways to change the default printer: in one step, through an installer, or by
 * picking from a list. prepare() asks the logic for the current printers and fills the window, and
 * prepareAndShow() opens it only if that succeeded. The slots merely forward to m_logic, which
 * starts the installer through the launcher given to it as callbacks. When the launcher signals
 * its end, the signal comes back through acrobatInstallerFinished to the same logic object.
 */
#include "maintenance/ui/default_printer_window.h"

#include "widgets/cjk_fonts.h"
#include "widgets/program_launcher.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>

namespace qhkj::maintenance::ui {

// Members are initialised in the order of their declaration, so m_manualGroup has to be declared
// before m_printers, its child. The callbacks read m_acrobatLauncher through this, so it is
// declared before m_logic and exists before the logic could call them.
DefaultPrinterWindow::DefaultPrinterWindow(core::Services services, QWidget* parent)
    : QDialog(parent), m_oneStepGroup(new QGroupBox(this)), m_acrobatGroup(new QGroupBox(this)),
      m_manualGroup(new QGroupBox(this)), m_printers(new QComboBox(m_manualGroup)),
      m_acrobatLauncher(new widgets::ProgramLauncher(services.platform, QStringLiteral("RzL_printer_acro"), this)),
      m_logic(
          services, [this](const platform::ShellRequest& r) { return m_acrobatLauncher->launch(r); },
          [this] { return m_acrobatLauncher->isBusy(); }) {
    setObjectName(QStringLiteral("F_printer"));
    setWindowTitle(QStringLiteral("切换默认打印机"));
    // Fixed single border, the system menu with only the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(346, 440);
    setModal(true);

    auto button = [](const char* name, const char* caption, QWidget* parent, QRect geometry) {
        auto* b = new QPushButton(QString::fromUtf8(caption), parent);
        b->setObjectName(QString::fromUtf8(name));
        b->setFont(widgets::songti(16, true));
        b->setGeometry(geometry);
        return b;
    };
    m_oneStepGroup->setObjectName(QStringLiteral("GB_P1"));
    m_oneStepGroup->setGeometry(16, 12, 314, 112);
    connect(button("Btn_onekey", "一键处理", m_oneStepGroup, {67, 31, 180, 50}), &QPushButton::clicked, this,
            &DefaultPrinterWindow::switchInOneStep);

    m_acrobatGroup->setObjectName(QStringLiteral("GB_P2"));
    m_acrobatGroup->setGeometry(16, 136, 314, 112);
    connect(button("Btn_backup_Acro", "备选方案", m_acrobatGroup, {67, 31, 180, 50}), &QPushButton::clicked, this,
            &DefaultPrinterWindow::installAcrobatPrinter);

    m_manualGroup->setObjectName(QStringLiteral("GB_P3"));
    m_manualGroup->setGeometry(16, 260, 314, 166);
    m_printers->setObjectName(QStringLiteral("CB_P1"));
    m_printers->setEditable(false); // pick only
    m_printers->setFont(widgets::songti(14));
    m_printers->setGeometry(20, 24, 274, 30);
    connect(button("Btn_manual", "手动选择", m_manualGroup, {67, 86, 180, 50}), &QPushButton::clicked, this,
            &DefaultPrinterWindow::switchToChosenPrinter);

    // Closes the loop: launches go out through the callback, and their end is reported back here.
    connect(m_acrobatLauncher, &widgets::ProgramLauncher::finished, this,
            &DefaultPrinterWindow::acrobatInstallerFinished);
}

// Returns before touching any widget when the logic gives no choice, so the window keeps its
// earlier content.
bool DefaultPrinterWindow::prepare() {
    const auto choice = m_logic.prepare();
    if (!choice) return false;
    // Set on every call, because the window is reused and a group hidden last time would otherwise
    // stay hidden.
    m_oneStepGroup->setVisible(choice->showOneKey);
    m_acrobatGroup->show();
    m_manualGroup->show();
    // Without this, each new showing would append the printers again.
    m_printers->clear();
    for (const std::string& printer : choice->printers)
        m_printers->addItem(QString::fromStdString(printer));
    m_printers->setCurrentIndex(0);
    return true;
}

void DefaultPrinterWindow::prepareAndShow() {
    if (!prepare()) return;
    // The fixed size makes this correct before the first showing: half of 346 x 440 is (172, 219),
    // subtracted from the centre of the available area.
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    exec();
}

void DefaultPrinterWindow::switchInOneStep() {
    m_logic.switchInOneStep();
}

void DefaultPrinterWindow::switchToChosenPrinter() {
    // Passes both name and position; the index is -1 if nothing is selected.
    m_logic.manual(m_printers->currentText().toStdString(), m_printers->currentIndex());
}

void DefaultPrinterWindow::installAcrobatPrinter() {
    m_logic.installAcrobatPrinter();
}

void DefaultPrinterWindow::acrobatInstallerFinished() {
    m_logic.acrobatInstallerFinished();
}

} // namespace qhkj::maintenance::ui
