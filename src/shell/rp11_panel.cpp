/*
 * Connects six buttons to the maintenance logic of the PDF virtual printer. Five of them end in a
 * call on m_logic, which reaches the launchers and the busy wheel through callbacks given in the
 * constructor. When the first launcher finishes, the logic is told through installerFinished. The
 * sixth button only emits a signal and leaves the default-printer window to the receiver.
 */
#include "shell/rp11_panel.h"

#include "shell/rp12_panel.h"
#include "widgets/cjk_fonts.h"
#include "widgets/program_launcher.h"

#include <QGuiApplication>
#include <QPushButton>

namespace qhkj::shell {

namespace {

bool shiftOfClick() {
    // The modifiers of the event being delivered, not the keyboard's state now.
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

} // namespace

// The callbacks given to m_logic use the two launchers and the wheel. The class declares m_logic
// last, so those three exist before it is built; keep that order.
Rp11Panel::Rp11Panel(core::Services services, QWidget* parent)
    : FunctionPanel(QStringLiteral("RP11"), QStringLiteral("RzL_all11"),
                    QStringLiteral("维护计价软件配套的PDF虚拟打印机。(支持32位及64位系统)"), Qt::black, parent),
      m_rzLPdf(new widgets::ProgramLauncher(services.platform, QStringLiteral("RzLPDF"), this)),
      m_rzLGlyph(new widgets::ProgramLauncher(services.platform, QStringLiteral("RzLGlyph"), this)),
      m_rxGifAnimator1(new BusyWheel(this)),
      m_logic(
          services, [this](const platform::ShellRequest& r) { return m_rzLPdf->launch(r); },
          [this](const platform::ShellRequest& r) { return m_rzLGlyph->launch(r); },
          [this](bool visible) {
              m_rxGifAnimator1->setVisible(visible);
              if (visible)
                  m_rxGifAnimator1->start();
              else
                  m_rxGifAnimator1->stop();
          },
          [this] { return m_rzLPdf->isBusy(); }) {
    // Makes one two-line button owned by the panel. The texts are narrow literals and are decoded
    // as UTF-8.
    auto button = [this](const char* name, const char* line1, const char* line2, QRect geometry, int size) {
        auto* b = new QPushButton(QString::fromUtf8(line1) + QLatin1Char('\n') + QString::fromUtf8(line2), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setFont(widgets::songti(size, true));
        b->setGeometry(geometry);
        return b;
    };
    connect(button("Rzbtn_install", "安装或修复", "虚拟打印机", {60, 110, 200, 70}, 14), &QPushButton::clicked, this,
            &Rp11Panel::Rzbtn_installClick);
    connect(button("Rzbtn_uninstall", "卸载并删除", "虚拟打印机", {380, 110, 200, 70}, 14), &QPushButton::clicked, this,
            &Rp11Panel::Rzbtn_uninstallClick);
    m_rxGifAnimator1->setObjectName(QStringLiteral("RxGIFAnimator1"));
    // Puts the wheel's top edge just under the upper buttons, which end at y 180; the lower ones
    // start at 250.
    m_rxGifAnimator1->move(296, 190);
    // Stays hidden until the logic's visibility callback shows it.
    m_rxGifAnimator1->hide();
    connect(
        button("Rzbtn_dprinter", "切换默认打印机", "(解决“CreateFile错误，此操作失败”问题)", {20, 250, 290, 56}, 11),
        &QPushButton::clicked, this, &Rp11Panel::Rzbtn_dprinterClick);
    connect(button("Rzbtn_graphical", "图形安装程序", "(尝试使用图形安装程序调试虚拟打印机)", {330, 250, 290, 56}, 11),
            &QPushButton::clicked, this, &Rp11Panel::Rzbtn_graphicalClick);
    connect(button("Rzbtn_repair", "修复系统打印环境", "(解决“找不到指定模块”问题)", {20, 320, 290, 56}, 11),
            &QPushButton::clicked, this, &Rp11Panel::Rzbtn_repairClick);
    connect(button("RzBtn_r1003", "净化打印机安装环境", "(解决“无法完成此功能”问题)", {330, 320, 290, 56}, 11),
            &QPushButton::clicked, this, &Rp11Panel::RzBtn_r1003Click);
    // Only m_rzLPdf reports its end to the logic here; m_rzLGlyph has no such connection.
    connect(m_rzLPdf, &widgets::ProgramLauncher::finished, this, &Rp11Panel::RzLPDFFinished);
}

// Shift is read while the click is still being delivered, then passed on as a plain value.
void Rp11Panel::Rzbtn_installClick() {
    installClick(shiftOfClick());
}

void Rp11Panel::Rzbtn_uninstallClick() {
    uninstallClick(shiftOfClick());
}

void Rp11Panel::RzLPDFFinished() {
    m_logic.installerFinished();
}

void Rp11Panel::Rzbtn_repairClick() {
    m_logic.repairEnvironment();
}

void Rp11Panel::RzBtn_r1003Click() {
    m_logic.cleanRegistry();
}

void Rp11Panel::Rzbtn_graphicalClick() {
    m_logic.startGraphical();
}

// Nothing happens unless a receiver is connected to this signal.
void Rp11Panel::Rzbtn_dprinterClick() {
    emit defaultPrinterRequested();
}

} // namespace qhkj::shell
