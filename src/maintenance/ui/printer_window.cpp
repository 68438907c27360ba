/*
 * Lets the user change the default printer with one click, by way of an installer, or by choosing
 * from a list. m_logic makes the decisions, while this dialog supplies the printer names' display
 * and the launcher that runs the installer. prepare() must succeed before the window is shown,
 * which prepareAndShow() takes care of. The click handlers pass straight on to the logic, and so
 * does the launcher's finished signal.
 */
#include "maintenance/ui/printer_window.h"

#include "widgets/cjk_fonts.h"
#include "widgets/program_launcher.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>

namespace qhkj::maintenance::ui {

// The combo box is created as a child of m_gbP3, so that member must be declared ahead of m_cbP1.
// The two callbacks capture this and look up the launcher only when called, which ties them to the
// lifetime of the dialog.
TF_printer::TF_printer(core::Services services, QWidget* parent)
    : QDialog(parent), m_gbP1(new QGroupBox(this)), m_gbP2(new QGroupBox(this)), m_gbP3(new QGroupBox(this)),
      m_cbP1(new QComboBox(m_gbP3)),
      m_rzLPrinterAcro(new widgets::ProgramLauncher(services.platform, QStringLiteral("RzL_printer_acro"), this)),
      m_logic(
          services, [this](const platform::ShellRequest& r) { return m_rzLPrinterAcro->launch(r); },
          [this] { return m_rzLPrinterAcro->isBusy(); }) {
    setObjectName(QStringLiteral("F_printer"));
    setWindowTitle(QStringLiteral("切换默认打印机"));
    // Fixed single border, the system menu with only the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(346, 440);
    setModal(true);

    // The parent passed in is the group box, so the geometry counts from the group's corner: x =
    // 67 with a width of 180 leaves 67 on the right of a 314 wide group.
    auto button = [](const char* name, const char* caption, QWidget* parent, QRect geometry) {
        auto* b = new QPushButton(QString::fromUtf8(caption), parent);
        b->setObjectName(QString::fromUtf8(name));
        b->setFont(widgets::songti(16, true));
        b->setGeometry(geometry);
        return b;
    };
    m_gbP1->setObjectName(QStringLiteral("GB_P1"));
    m_gbP1->setGeometry(16, 12, 314, 112);
    connect(button("Btn_onekey", "一键处理", m_gbP1, {67, 31, 180, 50}), &QPushButton::clicked, this,
            &TF_printer::Btn_onekeyClick);

    m_gbP2->setObjectName(QStringLiteral("GB_P2"));
    m_gbP2->setGeometry(16, 136, 314, 112);
    connect(button("Btn_backup_Acro", "备选方案", m_gbP2, {67, 31, 180, 50}), &QPushButton::clicked, this,
            &TF_printer::Btn_backup_AcroClick);

    m_gbP3->setObjectName(QStringLiteral("GB_P3"));
    m_gbP3->setGeometry(16, 260, 314, 166);
    m_cbP1->setObjectName(QStringLiteral("CB_P1"));
    m_cbP1->setEditable(false); // pick only
    m_cbP1->setFont(widgets::songti(14));
    m_cbP1->setGeometry(20, 24, 274, 30);
    connect(button("Btn_manual", "手动选择", m_gbP3, {67, 86, 180, 50}), &QPushButton::clicked, this,
            &TF_printer::Btn_manualClick);

    connect(m_rzLPrinterAcro, &widgets::ProgramLauncher::finished, this, &TF_printer::RzL_printer_acroFinished);
}

// No choice from the logic means false, and the widgets stay untouched.
bool TF_printer::prepare() {
    const auto choice = m_logic.prepare();
    if (!choice) return false;
    // The first group depends on the choice, while the other two are shown each time.
    m_gbP1->setVisible(choice->showOneKey);
    m_gbP2->show();
    m_gbP3->show();
    m_cbP1->clear();
    for (const std::string& printer : choice->printers)
        m_cbP1->addItem(QString::fromStdString(printer));
    // Preselects the first printer, so the manual button has a name to pass on without any
    // picking.
    m_cbP1->setCurrentIndex(0);
    return true;
}

void TF_printer::prepareAndShow() {
    if (!prepare()) return;
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    // Blocks until the dialog is closed; the object remains and can be prepared again.
    exec();
}

void TF_printer::Btn_onekeyClick() {
    m_logic.oneKey();
}

void TF_printer::Btn_manualClick() {
    // The name and its index come from the same combo box state, so they describe the same entry.
    m_logic.manual(m_cbP1->currentText().toStdString(), m_cbP1->currentIndex());
}

void TF_printer::Btn_backup_AcroClick() {
    m_logic.installAcroPdf();
}

void TF_printer::RzL_printer_acroFinished() {
    m_logic.acroFinished();
}

} // namespace qhkj::maintenance::ui
