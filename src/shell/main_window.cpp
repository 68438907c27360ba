#include "shell/main_window.h"
#include "core/titles.h"

#include "analysis/file_association.h"
#include "analysis/text_reading.h"
#include "bsx/ui/problem_list_window.h"
#include "core/suite_versions.h"
#include "maintenance/ui/printer_window.h"
#include "platform/system_error_text.h"
#include "shell/help_about.h"
#include "shell/history_window.h"
#include "shell/maintenance_panels.h"
#include "shell/rp10_panel.h"
#include "shell/rp11_panel.h"
#include "shell/rp12_panel.h"
#include "shell/rp1_panel.h"
#include "shell/rp6_panel.h"
#include "shell/rp7_panel.h"
#include "shell/rp8_panel.h"
#include "shell/rp9_panel.h"
#include "shell/rz_panel.h"
#include "widgets/balloon_hints.h"
#include "widgets/busy_cursor.h"
#include "widgets/cjk_fonts.h"
#include "widgets/function_bar.h"
#include "widgets/pictures.h"
#include "widgets/program_launcher.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace qhkj::shell {

namespace {

constexpr int kClientWidth = 859;
constexpr int kClientHeight = 668;
constexpr int kBarWidth = 185;
constexpr int kSplitter = 2;
constexpr int kBandHeight = 50;

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

struct Function {
    int group;
    const char* caption;
    const char* item;
};

constexpr Function kFunctions[] = {
    {1, "功能(1)", "注册系统文件"},       {2, "功能(2)", "查看计价文件版本"}, {3, "功能(3)", "提取备份文件"},
    {6, "功能(6)", "卸载计价软件"},       {7, "功能(7)", "下载软件及信息"},   {8, "功能(8)", "修复软件启动"},
    {9, "功能(9)", "检测本机信息"},       {10, "功能(10)", "获取常用软件"},   {11, "功能(11)", "维护PDF虚拟打印机"},
    {12, "功能(12)", "解析电子询标文件"},
};

const Function& function(int group) {
    for (const auto& f : kFunctions)
        if (f.group == group) return f;
    return kFunctions[0];
}

QLabel* pictureLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setScaledContents(true);
    return label;
}

// Function 12's panel and the abort marker, as the analysis driver sees them.
class MainDriverPanel : public analysis::DriverPanel {
public:
    MainDriverPanel(Rp12Panel& panel, QLineEdit& abortMarker) : m_panel(panel), m_abortMarker(abortMarker) {}
    void setRunning(bool running) override { m_panel.setRunning(running); }
    analysis::AnalysisProgress& progress() override { return m_panel; }
    std::string abortMarker() const override { return m_abortMarker.text().toStdString(); }
    void setAbortMarker(const std::string& text) override { m_abortMarker.setText(QString::fromStdString(text)); }

private:
    Rp12Panel& m_panel;
    QLineEdit& m_abortMarker;
};

class ProblemListPresenter : public analysis::ProblemPresenter {
public:
    explicit ProblemListPresenter(bsx::ProblemListWindow& window) : m_window(window) {}
    void showProblems(const std::vector<std::string>& lines) override { m_window.showProblems(lines); }

private:
    bsx::ProblemListWindow& m_window;
};

} // namespace

TF_main::TF_main(core::Services services, StartupState state, analysis::ViewerFactory& viewers, QWidget* parent)
    : QWidget(parent), m_services(services), m_controller(services, std::move(state)), m_systemFiles(services) {
    setObjectName(QStringLiteral("F_main"));
    m_association = std::make_unique<analysis::FileAssociation>(
        m_services, std::filesystem::path(QCoreApplication::applicationFilePath().toStdString()));
    setWindowTitle(qs(core::kAppTitle));
    setWindowIcon(widgets::pictures::applicationIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(widgets::songti(12));
    // The hint manager: every hint of the program as a balloon, for as long as the window lives.
    new widgets::BalloonHints(this);
    buildLayout();
    buildPanels();
    buildTray();
    m_rzLHelp = new widgets::ProgramLauncher(m_services.platform, QStringLiteral("RzL_help"), this);
    connect(m_rzLHelp, &widgets::ProgramLauncher::finished, this, &TF_main::RzL_helpFinished);
    m_helpAbout = std::make_unique<HelpAbout>(m_services,
                                              [this](const platform::ShellRequest& r) { return m_rzLHelp->launch(r); });
    m_fHistory = new TF_history(this);
    m_fErr = new bsx::ProblemListWindow(
        m_eAbort, [this] { m_driver->closeDocument(); }, this);
    m_driverPanel = std::make_unique<MainDriverPanel>(*m_rp12, *m_eAbort);
    m_problemPresenter = std::make_unique<ProblemListPresenter>(*m_fErr);
    // Pure-mode instances run side by side in one program folder; each keeps its own working copy.
    m_driver = std::make_unique<analysis::AnalysisDriver>(
        m_services, *m_driverPanel, *m_problemPresenter, viewers,
        analysis::workingCopyPath(m_services.platform.programDir(), m_controller.startup().pureMode));
    connect(m_rp12->openButton(), &QPushButton::clicked, this, &TF_main::Rz_BSX_openClick);
    connect(m_rp12->readTextButton(), &QPushButton::clicked, this, &TF_main::RzB_readtxtClick);
    connect(m_rp12->standardButton(), &QPushButton::clicked, this, &TF_main::RzB_redfileClick);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
        if (w && w != windowHandle()) m_otherWindowWasActive = true;
    });
    FormCreate();
}

TF_main::~TF_main() = default;

void TF_main::buildLayout() {
    m_groupBar = new widgets::FunctionBar(this);
    m_groupBar->setGeometry(0, 0, kBarWidth, kClientHeight);
    for (const auto& f : kFunctions) {
        QPushButton* item = m_groupBar->addGroup(f.group, QString::fromUtf8(f.caption), QString::fromUtf8(f.item));
        const QByteArray slot = "RzGroup" + QByteArray::number(f.group) + "Items0Click";
        connect(item, &QPushButton::clicked, this, [this, slot] { QMetaObject::invokeMethod(this, slot.constData()); });
    }

    auto* splitter = new QFrame(this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setGeometry(kBarWidth, 0, kSplitter, kClientHeight);
    splitter->setFrameStyle(QFrame::VLine | QFrame::Sunken);

    auto* full = new QWidget(this);
    full->setObjectName(QStringLiteral("P_full"));
    const int rightX = kBarWidth + kSplitter;
    const int rightWidth = kClientWidth - rightX;
    full->setGeometry(rightX, 0, rightWidth, kClientHeight);

    m_pTop = new QWidget(full);
    m_pTop->setObjectName(QStringLiteral("P_top"));
    m_pTop->setAutoFillBackground(true);
    m_pTop->setGeometry(0, 0, rightWidth, kBandHeight);
    m_imageTop = pictureLabel(QStringLiteral("Image_top"), m_pTop);
    m_imageTop->setGeometry(m_pTop->rect());
    m_imageTop->setPixmap(widgets::pictures::topBand(m_pTop->size()));
    m_topCaption = new QLabel(m_pTop);
    m_topCaption->setObjectName(QStringLiteral("P_top_caption"));
    m_topCaption->setFont(widgets::heiti(16));
    m_topCaption->setStyleSheet(QStringLiteral("color: %1;").arg(widgets::kPurple.name()));
    m_topCaption->setAlignment(Qt::AlignCenter);
    m_topCaption->setGeometry(0, 0, 460, kBandHeight);
    m_updateVer = new QLabel(qs(core::kProgramVersion), m_pTop);
    m_updateVer->setObjectName(QStringLiteral("L_updateVer"));
    m_updateVer->hide();

    struct TopButton {
        const char* name;
        const char* hint;
        widgets::pictures::Glyph glyph;
        int x;
    };
    const TopButton buttons[] = {
        {"RzB_home", "显示主页", widgets::pictures::Glyph::Home, 462},
        {"RzB_update", "程序升级", widgets::pictures::Glyph::Update, 496},
        {"RzB_email", "联系我们", widgets::pictures::Glyph::Email, 530},
        {"RzB_about", "关于程序", widgets::pictures::Glyph::About, 565},
        {"RzB_note", "更新历史", widgets::pictures::Glyph::Note, 599},
        {"RzB_help", "系统帮助", widgets::pictures::Glyph::Help, 633},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(m_pTop);
        button->setObjectName(QString::fromUtf8(b.name));
        button->setToolTip(QString::fromUtf8(b.hint));
        button->setIcon(widgets::pictures::glyph(b.glyph));
        button->setIconSize(QSize(22, 22));
        button->setGeometry(b.x, (kBandHeight - 33) / 2, 30, 33);
        m_topButtons << button;
    }
    connect(m_topButtons[0], &QPushButton::clicked, this, &TF_main::RzB_homeClick);
    connect(m_topButtons[1], &QPushButton::clicked, this, &TF_main::RzB_updateClick);
    connect(m_topButtons[2], &QPushButton::clicked, this, &TF_main::RzB_emailClick);
    connect(m_topButtons[3], &QPushButton::clicked, this, &TF_main::RzB_aboutClick);
    connect(m_topButtons[4], &QPushButton::clicked, this, &TF_main::RzB_noteClick);
    connect(m_topButtons[5], &QPushButton::clicked, this, &TF_main::RzB_helpClick);

    m_pCenter = new QWidget(full);
    m_pCenter->setObjectName(QStringLiteral("P_center"));
    m_pCenter->setGeometry(0, kBandHeight, rightWidth, kClientHeight - 2 * kBandHeight);
    m_imageCenter = pictureLabel(QStringLiteral("Image_center"), m_pCenter);
    m_imageCenter->setGeometry(m_pCenter->rect());
    m_imageCenter->setPixmap(widgets::pictures::centreBackground(m_pCenter->size()));

    m_pBottom = new QWidget(full);
    m_pBottom->setObjectName(QStringLiteral("P_bottom"));
    m_pBottom->setAutoFillBackground(true);
    m_pBottom->setGeometry(0, kClientHeight - kBandHeight, rightWidth, kBandHeight);
    m_imageBottom = pictureLabel(QStringLiteral("Image_bottom"), m_pBottom);
    m_imageBottom->setGeometry(m_pBottom->rect());
    m_imageBottom->setPixmap(widgets::pictures::bottomBand(m_pBottom->size()));
    m_tip =
        new QLabel(QStringLiteral("本软件经过专业测试绝无病毒，请放心使用！请将杀毒软件及防火墙的各种拦截设为允许访问，"
                                  "必要时关闭拦截程序或将本程序添加到信任列表及白名单！"),
                   m_pBottom);
    m_tip->setObjectName(QStringLiteral("RzL_tip"));
    QFont tipFont = widgets::songti(16, true);
    tipFont.setItalic(true);
    m_tip->setFont(tipFont);
    m_tip->setWordWrap(true);
    m_tip->setGeometry(m_pBottom->rect().adjusted(6, 2, -6, -2));
    // Recessed text: a light edge below and to the right of the letters.
    auto* recessed = new QGraphicsDropShadowEffect(m_tip);
    recessed->setBlurRadius(0);
    recessed->setOffset(1, 1);
    recessed->setColor(Qt::white);
    m_tip->setGraphicsEffect(recessed);
    m_tip->hide();

    m_eAbort = new QLineEdit(this);
    m_eAbort->setObjectName(QStringLiteral("e_abort"));
    m_eAbort->hide();
}

void TF_main::buildPanels() {
    m_rp1 = new Rp1Panel(
        m_systemFiles, [this] { return m_controller.dllSaveDialogDir(); }, m_pCenter);
    auto* rp7 = new Rp7Panel(m_services.platform, m_pCenter);
    m_rp2 = new Rp2Panel(
        m_services, [this] { return m_controller.pricingFileDialogDir(); }, m_pCenter);
    m_rp3 = new Rp3Panel(
        m_services, [this] { return m_controller.backupDialogDir(); }, m_pCenter);
    m_rp6 = new Rp6Panel(m_services, m_pCenter);
    m_rp8 = new Rp8Panel(m_services, m_pCenter);
    m_rp11 = new Rp11Panel(m_services, m_pCenter);
    m_fPrinter = new maintenance::ui::TF_printer(m_services, this);
    connect(m_rp11, &Rp11Panel::defaultPrinterRequested, this, &TF_main::Rzbtn_dprinterClick);
    m_panels << m_rp1 << m_rp2 << m_rp3 << m_rp6 << rp7 << m_rp8 << m_rp11;
    m_panels << new Rp10Panel(m_services, m_pCenter);
    m_rp9 = new Rp9Panel(m_services, m_pCenter);
    m_panels << m_rp9;
    m_rp12 = new Rp12Panel(m_pCenter);
    m_panels << m_rp12;
    for (auto* panel : m_panels) {
        panel->setGeometry(m_pCenter->rect());
        panel->hide();
    }
}

void TF_main::buildTray() {
    m_tray = new QSystemTrayIcon(widgets::pictures::applicationIcon(), this);
    m_tray->setObjectName(QStringLiteral("RzTrayIcon1"));
    m_tray->setToolTip(qs(core::kAppTitle));
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("ICONPM"));
    QAction* n3 = m_trayMenu->addAction(QStringLiteral("窗体还原"));
    n3->setObjectName(QStringLiteral("N3"));
    connect(n3, &QAction::triggered, this, &TF_main::N3Click);
    QAction* n4 = m_trayMenu->addAction(QStringLiteral("程序升级"));
    n4->setObjectName(QStringLiteral("N4"));
    connect(n4, &QAction::triggered, this, &TF_main::N4Click);
    QAction* n5 = m_trayMenu->addAction(QStringLiteral("当前版本"));
    n5->setObjectName(QStringLiteral("N5"));
    connect(n5, &QAction::triggered, this, &TF_main::N5Click);
    QAction* n6 = m_trayMenu->addAction(QStringLiteral("程序退出"));
    n6->setObjectName(QStringLiteral("N6"));
    connect(n6, &QAction::triggered, this, &TF_main::N6Click);
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) N3Click();
    });
    // Desktops without a notification area have nowhere to put it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) m_tray->show();
}

void TF_main::FormCreate() {
    if (!m_controller.formCreate()) {
        requestTerminate();
        return;
    }
    for (const auto& v : core::suiteVersions()) {
        if (v.pathLabel.empty()) continue;
        if (auto* label = findChild<QLabel*>(qs(v.pathLabel)))
            label->setText(QString::fromStdString(m_controller.pathText(v.label)));
    }
    if (const auto& cursor = m_controller.busyCursorFile()) {
        m_busyCursor = widgets::BusyCursor::load(*cursor);
        m_rp1->setBusyCursor(m_busyCursor.get());
    }
    setWindowTitle(QString::fromStdString(m_controller.title()));
    RzB_homeClick();
    // The batch copy window and its viewer, created once at start-up.
    findChild<Rp10Panel*>(QStringLiteral("RP10"))->createWindows();
}

void TF_main::FormShow() {
    if (!m_controller.formShow()) requestTerminate();
}

void TF_main::FormActivate() {
    if (m_terminate) return;
    const auto file = m_controller.formActivate();
    if (!file) return;
    RzGroup12Items0Click();
    m_odBsxFileName = QString::fromStdString(file->string());
    Rz_BSX_openClick();
}

void TF_main::Rz_BSX_openClick() {
    analysis::OpenState state{m_odBsxFileName.toStdString(), m_controller.autoOpen()};
    const auto outcome = analysis::openInquiryFile(state, m_services.prompts, *m_driver);
    m_odBsxFileName = QString::fromStdString(state.fileName.string());
    m_controller.clearAutoOpen();
    if (outcome) m_lastAnalysis = outcome;
    // The viewer has closed: the handed-over file is not opened again.
    if (outcome == analysis::AnalysisOutcome::ViewerShown) m_controller.blockAutoOpen();
}

void TF_main::FormClose() {
    m_controller.formClose();
}

void TF_main::requestTerminate() {
    m_terminate = true;
    emit quitRequested();
}

bool TF_main::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        // Only activations handed back by another window of the program count, not the
        // return from another application.
        if (!m_activatedOnce || m_otherWindowWasActive) {
            m_activatedOnce = true;
            m_otherWindowWasActive = false;
            QTimer::singleShot(0, this, &TF_main::FormActivate);
        }
    }
    return QWidget::event(event);
}

void TF_main::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
        // The first showing makes this the active form even where no window manager hands
        // out activation.
        activateWindow();
        QTimer::singleShot(0, this, [this] {
            if (!m_activatedOnce) {
                m_activatedOnce = true;
                m_otherWindowWasActive = false;
                FormActivate();
            }
        });
    }
}

void TF_main::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    m_tray->hide();
    emit quitRequested();
}

void TF_main::HideAllPanels() {
    for (auto* panel : findChildren<RzPanel*>())
        panel->hide();
}

void TF_main::setBandColours(const QColor& bands, const QColor& buttons) {
    for (QWidget* band : {m_pTop, m_pBottom}) {
        QPalette pal = band->palette();
        pal.setColor(QPalette::Window, bands);
        band->setPalette(pal);
    }
    for (auto* b : m_topButtons) {
        QPalette pal = b->palette();
        pal.setColor(QPalette::Button, buttons);
        b->setPalette(pal);
    }
}

void TF_main::showFunction(int group, FunctionPanel* panel) {
    HideAllPanels();
    const Function& f = function(group);
    m_topCaption->setText(QString::fromUtf8(f.caption) + QLatin1Char('-') + QString::fromUtf8(f.item));
    panel->setGeometry(m_pCenter->rect());
    panel->show();
    panel->raise();
    const QColor face = QApplication::palette().color(QPalette::Button);
    setBandColours(face, face);
    m_tip->show();
    m_imageTop->hide();
    m_imageBottom->hide();
}

void TF_main::RzGroup1Items0Click() {
    showFunction(1, m_rp1);
}

// OD1 and OD_bak start in the V2025 folders that the controller read at start-up.
void TF_main::RzGroup2Items0Click() {
    showFunction(2, m_rp2);
    m_rp2->hideResults();
}

void TF_main::RzGroup3Items0Click() {
    showFunction(3, m_rp3);
    m_rp3->hideResults();
}
void TF_main::RzGroup6Items0Click() {
    showFunction(6, m_rp6);
}
void TF_main::RzGroup7Items0Click() {
    showFunction(7, findChild<FunctionPanel*>(QStringLiteral("RP7")));
}
void TF_main::RzGroup8Items0Click() {
    showFunction(8, m_rp8);
}
void TF_main::RzGroup9Items0Click() {
    showFunction(9, m_rp9);
}
void TF_main::RzGroup10Items0Click() {
    showFunction(10, findChild<FunctionPanel*>(QStringLiteral("RP10")));
}
void TF_main::RzGroup11Items0Click() {
    showFunction(11, m_rp11);
}
void TF_main::RzGroup12Items0Click() {
    showFunction(12, m_rp12);
    m_association->ensureRegistered();
}

void TF_main::Rzbtn_dprinterClick() {
    m_fPrinter->prepareAndShow();
}

void TF_main::RzB_homeClick() {
    HideAllPanels();
    m_topCaption->clear();
    setBandColours(QApplication::palette().color(QPalette::Button), widgets::kBandBlue);
    m_tip->hide();
    m_imageTop->show();
    m_imageBottom->show();
    m_imageTop->lower();
    m_imageBottom->lower();
}

void TF_main::N3Click() {
    showNormal();
    raise();
    activateWindow();
}

void TF_main::N6Click() {
    m_eAbort->setText(QStringLiteral("abort"));
    close();
}

// Returns once the help viewer has closed; the window keeps working meanwhile.
void TF_main::RzB_helpClick() {
    m_helpAbout->help();
}

void TF_main::RzL_helpFinished() {
    m_helpAbout->helpClosed();
}

void TF_main::RzB_aboutClick() {
    m_helpAbout->about(m_updateVer->text().toStdString());
}

void TF_main::N5Click() {
    m_helpAbout->showVersion(m_updateVer->text().toStdString());
}

// The program downloads nothing itself: it opens the page and makes way for the new version.
void TF_main::RzB_updateClick() {
    m_helpAbout->openUpdatePage();
    close();
}

void TF_main::N4Click() {
    m_eAbort->setText(QStringLiteral("abort"));
    RzB_updateClick();
}

void TF_main::RzB_emailClick() {
    m_helpAbout->openContactPage();
}

void TF_main::RzB_noteClick() {
    m_fHistory->showNotes();
}

void TF_main::setReadingWindows(analysis::TextReadingView* textReader, std::function<void()> showStandardBasis) {
    m_textReader = textReader;
    m_showStandardBasis = std::move(showStandardBasis);
}

void TF_main::RzB_readtxtClick() {
    if (!m_textReader) return;
    try {
        analysis::showTextReading(m_services.prompts, *m_textReader);
    } catch (const std::exception& e) {
        // The application's error box: a file that cannot be read shows the error's own text.
        m_services.prompts.message(platform::describeError(e), std::string(core::kAppTitle), platform::MsgIcon::Error);
    }
}

void TF_main::RzB_redfileClick() {
    if (m_showStandardBasis) m_showStandardBasis();
}

} // namespace qhkj::shell
