/*
 * Builds the page for the PDF virtual printer and passes its clicks on to m_logic. The callbacks
 * given to m_logic in the constructor let it start programs through two launchers, switch the busy
 * wheel and ask whether the first launcher is busy. When that launcher finishes, its signal
 * returns to m_logic through pdfInstallerFinished. The default-printer button bypasses m_logic and
 * just emits a signal for the panel's owner.
 */
#include "shell/pdf_printer_panel.h"

#include "shell/inquiry_file_panel.h"
#include "widgets/cjk_fonts.h"
#include "widgets/program_launcher.h"

#include <QGuiApplication>
#include <QPushButton>

namespace qhkj::shell {

namespace {

bool shiftHeld() {
    // The modifiers of the event being delivered, not the keyboard's state now.
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

} // namespace

// The launchers and the wheel are declared before m_logic, so they exist before its callbacks can
// run. They are children of this widget, deleted by the QWidget destructor after m_logic is
// already gone, so the callbacks never outlive them.
PdfPrinterPanel::PdfPrinterPanel(core::Services services, QWidget* parent)
    : FunctionPanel(QStringLiteral("RP11"), QStringLiteral("RzL_all11"),
                    QStringLiteral("维护计价软件配套的PDF虚拟打印机。(支持32位及64位系统)"), Qt::black, parent),
      m_pdfLauncher(new widgets::ProgramLauncher(services.platform, QStringLiteral("RzLPDF"), this)),
      m_glyphLauncher(new widgets::ProgramLauncher(services.platform, QStringLiteral("RzLGlyph"), this)),
      m_busyWheel(new BusyWheel(this)),
      m_logic(
          services, [this](const platform::ShellRequest& r) { return m_pdfLauncher->launch(r); },
          [this](const platform::ShellRequest& r) { return m_glyphLauncher->launch(r); },
          [this](bool visible) {
              m_busyWheel->setVisible(visible);
              if (visible)
                  m_busyWheel->start();
              else
                  m_busyWheel->stop();
          },
          [this] { return m_pdfLauncher->isBusy(); }) {
    // The positions are fixed panel coordinates, not a layout, so a longer caption does not move
    // its neighbours.
    auto button = [this](const char* name, const char* line1, const char* line2, QRect geometry, int size) {
        auto* b = new QPushButton(QString::fromUtf8(line1) + QLatin1Char('\n') + QString::fromUtf8(line2), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setFont(widgets::songti(size, true));
        b->setGeometry(geometry);
        return b;
    };
    connect(button("Rzbtn_install", "安装或修复", "虚拟打印机", {60, 110, 200, 70}, 14), &QPushButton::clicked, this,
            &PdfPrinterPanel::installPrinter);
    connect(button("Rzbtn_uninstall", "卸载并删除", "虚拟打印机", {380, 110, 200, 70}, 14), &QPushButton::clicked, this,
            &PdfPrinterPanel::uninstallPrinter);
    m_busyWheel->setObjectName(QStringLiteral("RxGIFAnimator1"));
    m_busyWheel->move(296, 190);
    m_busyWheel->hide();
    connect(
        button("Rzbtn_dprinter", "切换默认打印机", "(解决“CreateFile错误，此操作失败”问题)", {20, 250, 290, 56}, 11),
        &QPushButton::clicked, this, &PdfPrinterPanel::requestDefaultPrinterWindow);
    connect(button("Rzbtn_graphical", "图形安装程序", "(尝试使用图形安装程序调试虚拟打印机)", {330, 250, 290, 56}, 11),
            &QPushButton::clicked, this, &PdfPrinterPanel::runGraphicalInstaller);
    connect(button("Rzbtn_repair", "修复系统打印环境", "(解决“找不到指定模块”问题)", {20, 320, 290, 56}, 11),
            &QPushButton::clicked, this, &PdfPrinterPanel::repairPrintEnvironment);
    connect(button("RzBtn_r1003", "净化打印机安装环境", "(解决“无法完成此功能”问题)", {330, 320, 290, 56}, 11),
            &QPushButton::clicked, this, &PdfPrinterPanel::cleanPrinterInstallEnvironment);
    // Just the first launcher's end is connected here, matching the busy callback, which asks the
    // same launcher.
    connect(m_pdfLauncher, &widgets::ProgramLauncher::finished, this, &PdfPrinterPanel::pdfInstallerFinished);
}

// A slot without parameters is needed because clicked carries a checked flag. Connected straight
// to install(bool), that flag would arrive as the Shift state, and it is false for buttons that
// are not checkable.
void PdfPrinterPanel::installPrinter() {
    install(shiftHeld());
}

void PdfPrinterPanel::uninstallPrinter() {
    uninstall(shiftHeld());
}

void PdfPrinterPanel::pdfInstallerFinished() {
    m_logic.installerFinished();
}

void PdfPrinterPanel::repairPrintEnvironment() {
    m_logic.repairEnvironment();
}

void PdfPrinterPanel::cleanPrinterInstallEnvironment() {
    m_logic.cleanRegistry();
}

void PdfPrinterPanel::runGraphicalInstaller() {
    m_logic.startGraphical();
}

void PdfPrinterPanel::requestDefaultPrinterWindow() {
    emit defaultPrinterRequested();
}

} // namespace qhkj::shell
