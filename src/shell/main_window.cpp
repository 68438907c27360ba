/*
 * Builds the main window and connects its buttons, tray icon and function panels to the parts of
 * the program that do the work. Each function button leads to a show method, and these go through
 * showFunction(), which swaps the visible panel and restyles the bands. Inquiry files arrive by
 * the open button, by a file handed over at start-up or by a row of the comparison window, and all
 * three end in the one AnalysisDriver. Construction runs in a fixed order and ends with startUp(),
 * which may ask for the program to end before main has connected quitRequested(). Leaving goes
 * through closeEvent() or requestTerminate().
 */
#include "shell/main_window.h"
#include "core/titles.h"

#include "analysis/file_association.h"
#include "analysis/text_reading.h"
#include "analysis/ui/analysis_viewer.h"
#include "analysis/ui/viewer_factory.h"
#include "bsx/ui/problem_list_window.h"
#include "core/suite_versions.h"
#include "maintenance/ui/default_printer_window.h"
#include "platform/system_error_text.h"
#include "review/comparison.h"
#include "review/comparison_report.h"
#include "review/comparison_summary.h"
#include "review/ui/comparison_window.h"
#include "shell/common_software_panel.h"
#include "shell/function_panel.h"
#include "shell/function_panels.h"
#include "shell/help_about.h"
#include "shell/inquiry_file_panel.h"
#include "shell/pdf_printer_panel.h"
#include "shell/pricing_file_panels.h"
#include "shell/release_notes_window.h"
#include "shell/system_files_panel.h"
#include "shell/tray_icon.h"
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
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace qhkj::shell {

namespace {

// These measures leave a right-hand column of 859 - 185 - 2 = 672 and, between two bands of 50, a
// centre 568 high. The panels place their widgets by fixed coordinates for that area.
constexpr int kClientWidth = 859;
constexpr int kClientHeight = 668;
constexpr int kBarWidth = 185;
constexpr int kSplitter = 2;
constexpr int kBandHeight = 50;

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// One entry of the function bar: its number, the two texts that also form the top caption, and the
// method its button calls.
struct Function {
    int group;
    const char* caption;
    const char* item;
    void (MainWindow::*show)();
};

// The order here is the order in the bar. Each number is also the index into
// FunctionPanels::byGroup, so a new entry needs a panel there and a number below 13.
constexpr Function kFunctions[] = {
    {1, "功能(1)", "注册系统文件", &MainWindow::showSystemFilesPanel},
    {2, "功能(2)", "查看计价文件版本", &MainWindow::showPricingFilePanel},
    {3, "功能(3)", "提取备份文件", &MainWindow::showBackupRestorePanel},
    {6, "功能(6)", "卸载计价软件", &MainWindow::showUninstallPanel},
    {7, "功能(7)", "下载软件及信息", &MainWindow::showDownloadsPanel},
    {8, "功能(8)", "修复软件启动", &MainWindow::showStartupRepairPanel},
    {9, "功能(9)", "检测本机信息", &MainWindow::showMachineInfoPanel},
    {10, "功能(10)", "获取常用软件", &MainWindow::showCommonSoftwarePanel},
    {11, "功能(11)", "维护PDF虚拟打印机", &MainWindow::showPdfPrinterPanel},
    {12, "功能(12)", "解析电子询标文件", &MainWindow::showInquiryFilePanel},
};

// A number that is not in the table gives the first entry, so the returned reference is valid for
// any input.
const Function& function(int group) {
    for (const auto& f : kFunctions)
        if (f.group == group) return f;
    return kFunctions[0];
}

// The pixmap is stretched to the label, so the picture fills its band whatever its own size.
QLabel* pictureLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setScaledContents(true);
    return label;
}

// Function 12's panel and the abort marker, as the analysis driver sees them.
class MainDriverPanel : public analysis::DriverPanel {
public:
    // Holds references to widgets owned by the main window. The adapter is a member of that
    // window, and members are destroyed before a QWidget deletes its children, so the references
    // stay valid.
    MainDriverPanel(InquiryFilePanel& panel, QLineEdit& abortMarker) : m_panel(panel), m_abortMarker(abortMarker) {}
    void setRunning(bool running) override { m_panel.setRunning(running); }
    analysis::AnalysisProgress& progress() override { return m_panel; }
    std::string abortMarker() const override { return m_abortMarker.text().toStdString(); }
    void setAbortMarker(const std::string& text) override { m_abortMarker.setText(QString::fromStdString(text)); }

private:
    InquiryFilePanel& m_panel;
    QLineEdit& m_abortMarker;
};

// Passes the driver's problem lines on to the list window, so the driver needs to know the
// ProblemPresenter interface and not the window class.
class ProblemListPresenter : public analysis::ProblemPresenter {
public:
    explicit ProblemListPresenter(bsx::ProblemListWindow& window) : m_window(window) {}
    void showProblems(const std::vector<std::string>& lines) override { m_window.showProblems(lines); }

private:
    bsx::ProblemListWindow& m_window;
};

} // namespace

MainWindow::MainWindow(core::Services services, StartupState state, analysis::ViewerFactory& viewers, QWidget* parent)
    : QWidget(parent), m_services(services), m_controller(services, std::move(state)), m_systemFiles(services),
      m_viewers(viewers) {
    setObjectName(QStringLiteral("F_main"));
    // Takes the path of the running executable, which needs the QApplication to exist already.
    m_association = std::make_unique<analysis::FileAssociation>(
        m_services, std::filesystem::path(QCoreApplication::applicationFilePath().toStdString()));
    // A first title; startUp() replaces it with the controller's once the controller has started.
    setWindowTitle(qs(core::kAppTitle));
    setWindowIcon(widgets::pictures::applicationIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(widgets::songti(12));
    // The hint manager: every hint of the program as a balloon, for as long as the window lives.
    new widgets::BalloonHints(this);
    // The order matters: the layout creates the centre widget and the abort marker, the panels are
    // placed in that centre, and the driver set up further down needs both the inquiry panel and
    // the marker.
    buildLayout();
    buildPanels();
    buildTray();
    m_helpLauncher = new widgets::ProgramLauncher(m_services.platform, QStringLiteral("RzL_help"), this);
    connect(m_helpLauncher, &widgets::ProgramLauncher::finished, this, &MainWindow::helpClosed);
    // The lambda reaches the launcher through the window when help is asked for. The launcher's
    // finished signal comes back through helpClosed().
    m_helpAbout = std::make_unique<HelpAbout>(
        m_services, [this](const platform::ShellRequest& r) { return m_helpLauncher->launch(r); });
    m_releaseNotes = new ReleaseNotesWindow(this);
    // m_driver is still empty here. The lambda reads the member when it is called, so the window
    // can be built before the driver, whose presenter in turn needs this window.
    m_problemList = new bsx::ProblemListWindow(
        m_abortMarker, [this] { m_driver->closeDocument(); }, this);
    m_driverPanel = std::make_unique<MainDriverPanel>(*m_panels.inquiryFile, *m_abortMarker);
    m_problemPresenter = std::make_unique<ProblemListPresenter>(*m_problemList);
    // Pure-mode instances run side by side in one program folder; each keeps its own working copy.
    m_driver = std::make_unique<analysis::AnalysisDriver>(
        m_services, *m_driverPanel, *m_problemPresenter, viewers,
        analysis::workingCopyPath(m_services.platform.programDir(), m_controller.startup().pureMode));
    // Both the open button and a handed-over file run through openInquiryFile(), so they share the
    // file name and the auto-open state.
    connect(m_panels.inquiryFile->openButton(), &QPushButton::clicked, this, &MainWindow::openInquiryFile);
    connect(m_panels.inquiryFile->readTextButton(), &QPushButton::clicked, this, &MainWindow::showTextReading);
    connect(m_panels.inquiryFile->standardButton(), &QPushButton::clicked, this, &MainWindow::showStandardBasis);
    connect(m_panels.inquiryFile->compareButton(), &QPushButton::clicked, this, &MainWindow::showComparison);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Notes that another window of this program has taken the focus, which event() needs to judge
    // the next activation. The window is null when the focus leaves the program, and that is not
    // counted.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
        if (w && w != windowHandle()) m_otherWindowWasActive = true;
    });
    // Last, because it fills labels in the panels, sets the busy cursor and creates the batch copy
    // window, all of which need the widgets built above.
    startUp();
}

// Defined here, where the types held by the unique_ptr members are complete, as deleting them
// requires.
MainWindow::~MainWindow() = default;

// Creates the fixed frame around the panels: function bar, splitter, top band, centre, bottom band
// and the hidden abort marker. Siblings created later lie above earlier ones, so each band's
// picture comes before the texts and buttons that must stay visible on it.
void MainWindow::buildLayout() {
    m_groupBar = new widgets::FunctionBar(this);
    m_groupBar->setGeometry(0, 0, kBarWidth, kClientHeight);
    for (const auto& f : kFunctions) {
        // addGroup() returns the button of the new group, which is connected straight to the show
        // method in the table entry.
        QPushButton* item = m_groupBar->addGroup(f.group, QString::fromUtf8(f.caption), QString::fromUtf8(f.item));
        connect(item, &QPushButton::clicked, this, f.show);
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

    m_topBand = new QWidget(full);
    m_topBand->setObjectName(QStringLiteral("P_top"));
    m_topBand->setAutoFillBackground(true);
    m_topBand->setGeometry(0, 0, rightWidth, kBandHeight);
    m_imageTop = pictureLabel(QStringLiteral("Image_top"), m_topBand);
    m_imageTop->setGeometry(m_topBand->rect());
    m_imageTop->setPixmap(widgets::pictures::topBand(m_topBand->size()));
    m_topCaption = new QLabel(m_topBand);
    m_topCaption->setObjectName(QStringLiteral("P_top_caption"));
    m_topCaption->setFont(widgets::heiti(16));
    m_topCaption->setStyleSheet(QStringLiteral("color: %1;").arg(widgets::kPurple.name()));
    m_topCaption->setAlignment(Qt::AlignCenter);
    m_topCaption->setGeometry(0, 0, 460, kBandHeight);
    // Never shown from here: the hidden label holds the version text that showAbout() and
    // showVersion() read.
    m_version = new QLabel(qs(core::kProgramVersion), m_topBand);
    m_version->setObjectName(QStringLiteral("L_updateVer"));
    m_version->hide();

    struct TopButton {
        const char* name;
        const char* hint;
        widgets::pictures::Glyph glyph;
        int x;
    };
    // The positions in this list are the indexes used for the connections below, so moving an
    // entry means moving its connection too.
    const TopButton buttons[] = {
        {"RzB_home", "显示主页", widgets::pictures::Glyph::Home, 462},
        {"RzB_update", "程序升级", widgets::pictures::Glyph::Update, 496},
        {"RzB_email", "联系我们", widgets::pictures::Glyph::Email, 530},
        {"RzB_about", "关于程序", widgets::pictures::Glyph::About, 565},
        {"RzB_note", "更新历史", widgets::pictures::Glyph::Note, 599},
        {"RzB_help", "系统帮助", widgets::pictures::Glyph::Help, 633},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(m_topBand);
        button->setObjectName(QString::fromUtf8(b.name));
        button->setToolTip(QString::fromUtf8(b.hint));
        button->setIcon(widgets::pictures::glyph(b.glyph));
        button->setIconSize(QSize(22, 22));
        // Centred in the band with whole numbers: (50 - 33) / 2 gives 8.
        button->setGeometry(b.x, (kBandHeight - 33) / 2, 30, 33);
        m_topButtons << button;
    }
    connect(m_topButtons[0], &QPushButton::clicked, this, &MainWindow::showHomePage);
    connect(m_topButtons[1], &QPushButton::clicked, this, &MainWindow::openUpdatePage);
    connect(m_topButtons[2], &QPushButton::clicked, this, &MainWindow::openContactPage);
    connect(m_topButtons[3], &QPushButton::clicked, this, &MainWindow::showAbout);
    connect(m_topButtons[4], &QPushButton::clicked, this, &MainWindow::showReleaseNotes);
    connect(m_topButtons[5], &QPushButton::clicked, this, &MainWindow::showHelp);

    m_centre = new QWidget(full);
    m_centre->setObjectName(QStringLiteral("P_center"));
    m_centre->setGeometry(0, kBandHeight, rightWidth, kClientHeight - 2 * kBandHeight);
    m_imageCenter = pictureLabel(QStringLiteral("Image_center"), m_centre);
    m_imageCenter->setGeometry(m_centre->rect());
    m_imageCenter->setPixmap(widgets::pictures::centreBackground(m_centre->size()));

    m_bottomBand = new QWidget(full);
    m_bottomBand->setObjectName(QStringLiteral("P_bottom"));
    m_bottomBand->setAutoFillBackground(true);
    m_bottomBand->setGeometry(0, kClientHeight - kBandHeight, rightWidth, kBandHeight);
    m_imageBottom = pictureLabel(QStringLiteral("Image_bottom"), m_bottomBand);
    m_imageBottom->setGeometry(m_bottomBand->rect());
    m_imageBottom->setPixmap(widgets::pictures::bottomBand(m_bottomBand->size()));
    m_tip =
        new QLabel(QStringLiteral("本软件经过专业测试绝无病毒，请放心使用！请将杀毒软件及防火墙的各种拦截设为允许访问，"
                                  "必要时关闭拦截程序或将本程序添加到信任列表及白名单！"),
                   m_bottomBand);
    m_tip->setObjectName(QStringLiteral("RzL_tip"));
    QFont tipFont = widgets::songti(16, true);
    tipFont.setItalic(true);
    m_tip->setFont(tipFont);
    m_tip->setWordWrap(true);
    m_tip->setGeometry(m_bottomBand->rect().adjusted(6, 2, -6, -2));
    // Recessed text: a light edge below and to the right of the letters.
    auto* recessed = new QGraphicsDropShadowEffect(m_tip);
    // Without blur the shadow is a sharp copy of the letters, shifted by one pixel.
    recessed->setBlurRadius(0);
    recessed->setOffset(1, 1);
    recessed->setColor(Qt::white);
    m_tip->setGraphicsEffect(recessed);
    // Hidden for the home page; showFunction() brings it up together with a panel.
    m_tip->hide();

    // An invisible field used as a shared flag. The tray commands write "abort" into it, the
    // driver reads and sets it through MainDriverPanel, and the problem list window is given it as
    // well.
    m_abortMarker = new QLineEdit(this);
    m_abortMarker->setObjectName(QStringLiteral("e_abort"));
    m_abortMarker->hide();
}

void MainWindow::buildPanels() {
    // The panels are created hidden inside the centre, so buildLayout() must have run.
    m_panels = createFunctionPanels(m_services, m_controller, m_systemFiles, m_centre);
    m_defaultPrinter = new maintenance::ui::DefaultPrinterWindow(m_services, this);
    connect(m_panels.pdfPrinter, &PdfPrinterPanel::defaultPrinterRequested, this,
            &MainWindow::showDefaultPrinterWindow);
}

void MainWindow::buildTray() {
    m_tray = new TrayIcon(this);
    connect(m_tray, &TrayIcon::restoreRequested, this, &MainWindow::restoreFromTray);
    connect(m_tray, &TrayIcon::updateRequested, this, &MainWindow::updateFromTray);
    connect(m_tray, &TrayIcon::versionRequested, this, &MainWindow::showVersion);
    connect(m_tray, &TrayIcon::exitRequested, this, &MainWindow::exitFromTray);
}

void MainWindow::startUp() {
    // When the controller does not start, the rest is skipped: the path labels stay empty, and
    // neither the busy cursor nor the batch copy window is set up.
    if (!m_controller.start()) {
        requestTerminate();
        return;
    }
    for (const auto& v : core::suiteVersions()) {
        if (v.pathLabel.empty()) continue;
        // Searches the whole window by object name, because the labels were made inside the
        // machine information panel. A label that is not found is passed over.
        if (auto* label = findChild<QLabel*>(qs(v.pathLabel)))
            label->setText(QString::fromStdString(m_controller.pathText(v.label)));
    }
    if (const auto& cursor = m_controller.busyCursorFile()) {
        m_busyCursor = widgets::BusyCursor::load(*cursor);
        // The panel gets a plain pointer and m_busyCursor stays the owner, so it must not be
        // replaced while the panel may still use the cursor.
        m_panels.systemFiles->setBusyCursor(m_busyCursor.get());
    }
    setWindowTitle(QString::fromStdString(m_controller.title()));
    // Runs before the first show, so the window opens on the home page.
    showHomePage();
    // The batch copy window and its viewer, created once at start-up.
    m_panels.commonSoftware->createWindows();
}

void MainWindow::checkStopKey() {
    if (!m_controller.mayRun()) requestTerminate();
}

void MainWindow::openHandedOverFile() {
    // An activation can still arrive after the end has been requested; no analysis may begin then.
    if (m_terminate) return;
    // Mostly a quick way out: this runs after each activation that event() lets through, and
    // without a waiting file there is nothing to do.
    const auto file = m_controller.takeHandedOverFile();
    if (!file) return;
    // Shown first, because the progress display of the coming analysis is part of this panel.
    showInquiryFilePanel();
    m_inquiryFileName = QString::fromStdString(file->string());
    openInquiryFile();
}

// Used by the open button and by openHandedOverFile(), which puts the file name in place
// beforehand. The name and the auto-open flag travel in an OpenState that the call may change, so
// the name is copied back afterwards.
void MainWindow::openInquiryFile() {
    analysis::OpenState state{m_inquiryFileName.toStdString(), m_controller.autoOpen()};
    const auto outcome = analysis::openInquiryFile(state, m_services.prompts, *m_driver);
    m_inquiryFileName = QString::fromStdString(state.fileName.string());
    // Cleared after the attempt whatever came of it, so the flag counts for one opening and the
    // next click on the button starts without it.
    m_controller.clearAutoOpen();
    // An empty outcome leaves the result of the previous analysis standing.
    if (outcome) m_lastAnalysis = outcome;
    // The viewer has closed: the handed-over file is not opened again.
    if (outcome == analysis::AnalysisOutcome::ViewerShown) m_controller.blockAutoOpen();
}

void MainWindow::requestTerminate() {
    // The flag is needed besides the signal: during construction nobody is connected yet, so main
    // asks terminateRequested() before it shows the window. openHandedOverFile() checks it too.
    m_terminate = true;
    emit quitRequested();
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        // Only activations handed back by another window of the program count, not the
        // return from another application.
        if (!m_activatedOnce || m_otherWindowWasActive) {
            m_activatedOnce = true;
            m_otherWindowWasActive = false;
            // Put off until the activation has been dealt with, since opening a file pumps events
            // and may show a viewer, which should not happen inside an event handler.
            QTimer::singleShot(0, this, &MainWindow::openHandedOverFile);
        }
    }
    // The base class gets the event in every case; the code above merely looks at it.
    return QWidget::event(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events also come when the window is restored, but the stop key check and the first
    // activation belong to the first one.
    if (!m_shown) {
        m_shown = true;
        // The event loop is not running yet at the first show. main connects quitRequested() as a
        // queued connection, so the quit takes effect once the loop starts.
        checkStopKey();
        // The first showing makes this the active form even where no window manager hands
        // out activation.
        activateWindow();
        // Stands in for an activation that has not come by the next turn of the event loop. It
        // sets the same flags as event(), so a late activation does not trigger a second opening,
        // and if event() was first this does nothing.
        QTimer::singleShot(0, this, [this] {
            if (!m_activatedOnce) {
                m_activatedOnce = true;
                m_otherWindowWasActive = false;
                openHandedOverFile();
            }
        });
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Clears up while the controller and its services are still in full working order.
    m_controller.removeLeftoverFiles();
    event->accept();
    m_tray->hide();
    // Needed because main turns off quitting on the last closed window; without the signal the
    // event loop would go on with nothing on screen.
    emit quitRequested();
}

void MainWindow::hideAllPanels() {
    for (auto* panel : findChildren<PanelFrame*>())
        panel->hide();
}

// The band colours can be seen because buildLayout() turned on autoFillBackground for both bands,
// and because the pictures over them are hidden while a function is shown.
void MainWindow::setBandColours(const QColor& bands, const QColor& buttons) {
    for (QWidget* band : {m_topBand, m_bottomBand}) {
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

// Common path of the function panels. The group must have an entry in byGroup, because the pointer
// is used unchecked; 4 and 5 are null there. For group 1 the caption becomes "功能(1)-注册系统文件".
void MainWindow::showFunction(int group) {
    hideAllPanels();
    FunctionPanel* panel = m_panels.byGroup[static_cast<std::size_t>(group)];
    const Function& f = function(group);
    m_topCaption->setText(QString::fromUtf8(f.caption) + QLatin1Char('-') + QString::fromUtf8(f.item));
    panel->setGeometry(m_centre->rect());
    panel->show();
    // Puts the panel above the centre's background picture, which stays visible behind it.
    panel->raise();
    const QColor face = QApplication::palette().color(QPalette::Button);
    // Bands and buttons share the normal button colour here, while the home page gives the buttons
    // the blue of its pictures.
    setBandColours(face, face);
    m_tip->show();
    m_imageTop->hide();
    m_imageBottom->hide();
}

void MainWindow::showSystemFilesPanel() {
    showFunction(1);
}

// The file dialogs of functions 2 and 3 (OD1, OD_bak) start in the V2025 folders read at start-up.
void MainWindow::showPricingFilePanel() {
    showFunction(2);
    // Results from an earlier visit are put away, so the panel starts afresh each time it is
    // chosen.
    m_panels.pricingFile->hideResults();
}

void MainWindow::showBackupRestorePanel() {
    showFunction(3);
    m_panels.backupRestore->hideResults();
}
void MainWindow::showUninstallPanel() {
    showFunction(6);
}
void MainWindow::showDownloadsPanel() {
    showFunction(7);
}
void MainWindow::showStartupRepairPanel() {
    showFunction(8);
}
void MainWindow::showMachineInfoPanel() {
    showFunction(9);
}
void MainWindow::showCommonSoftwarePanel() {
    showFunction(10);
}
void MainWindow::showPdfPrinterPanel() {
    showFunction(11);
}
void MainWindow::showInquiryFilePanel() {
    showFunction(12);
    // Runs at each showing, including the one for a handed-over file, so the association is looked
    // after whenever the function is used.
    m_association->ensureRegistered();
}

void MainWindow::showDefaultPrinterWindow() {
    // The window is created once in buildPanels() and prepared again for each showing.
    m_defaultPrinter->prepareAndShow();
}

// The home page has no panel of its own: with the panels hidden, the centre picture is what
// remains. The rest undoes what showFunction() changed, namely caption, colours, tip and band
// pictures.
void MainWindow::showHomePage() {
    hideAllPanels();
    m_topCaption->clear();
    setBandColours(QApplication::palette().color(QPalette::Button), widgets::kBandBlue);
    m_tip->hide();
    m_imageTop->show();
    m_imageBottom->show();
    // Back to the bottom of the stack, so the pictures do not cover the caption and buttons.
    m_imageTop->lower();
    m_imageBottom->lower();
}

void MainWindow::restoreFromTray() {
    // Also brings the window back from the minimised state, which show() alone would keep.
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::exitFromTray() {
    // Set before close(), so a running analysis finds the marker when it next looks. Closing by
    // the title bar does not set it.
    m_abortMarker->setText(QStringLiteral("abort"));
    close();
}

// Returns once the help viewer has closed; the window keeps working meanwhile.
void MainWindow::showHelp() {
    m_helpAbout->help();
}

void MainWindow::helpClosed() {
    m_helpAbout->helpClosed();
}

void MainWindow::showAbout() {
    m_helpAbout->about(m_version->text().toStdString());
}

void MainWindow::showVersion() {
    m_helpAbout->showVersion(m_version->text().toStdString());
}

// The program downloads nothing itself: it opens the page and makes way for the new version.
void MainWindow::openUpdatePage() {
    // The page is opened first, because close() runs closeEvent() and with it the end of the
    // program.
    m_helpAbout->openUpdatePage();
    close();
}

void MainWindow::updateFromTray() {
    // As in exitFromTray(), the marker is set ahead of the close that openUpdatePage() ends with.
    m_abortMarker->setText(QStringLiteral("abort"));
    openUpdatePage();
}

void MainWindow::openContactPage() {
    m_helpAbout->openContactPage();
}

void MainWindow::showReleaseNotes() {
    m_releaseNotes->showNotes();
}

// Called by main after construction, because those windows take this one as their parent. Until
// then both are empty and their buttons do nothing. The reader is not owned here and must exist as
// long as its button can be clicked.
void MainWindow::setReadingWindows(analysis::TextReadingView* textReader, std::function<void()> showStandardBasis) {
    m_textReader = textReader;
    m_showStandardBasis = std::move(showStandardBasis);
}

void MainWindow::showTextReading() {
    if (!m_textReader) return;
    // Caught inside the slot, because Qt does not support exceptions passing through its signal
    // and event handling.
    try {
        analysis::showTextReading(m_services.prompts, *m_textReader);
    } catch (const std::exception& e) {
        // The application's error box: a file that cannot be read shows the error's own text.
        m_services.prompts.message(platform::describeError(e), std::string(core::kAppTitle), platform::MsgIcon::Error);
    }
}

void MainWindow::showStandardBasis() {
    if (m_showStandardBasis) m_showStandardBasis();
}

void MainWindow::showComparison() {
    // Built at the first request and kept, so a later click brings back the same window.
    if (!m_comparison) {
        // The comparing and the type lookup are passed in as functions, so the window itself does
        // not decide how files are read.
        m_comparison =
            new review::ui::ComparisonWindow(m_services.prompts, review::compareFiles, review::peekInquiryType, this);
        // Keeps it a window of its own although the main window is its parent.
        m_comparison->setWindowFlag(Qt::Window);
        m_comparison->setPdfWriter(review::exportComparisonPdf);
        // A row of a finding opens its file in the analysis viewer, as the open button would.
        m_comparison->setFileOpener([this](const std::filesystem::path& file, const review::CompareFinding& finding) {
            // The driver handles one analysis at a time, and the pumping of events during a run
            // lets clicks in the comparison window through.
            if (m_driver->isRunning()) return;
            // The program's own viewers go to the row; another factory's viewer just opens the file.
            if (auto* windows = dynamic_cast<analysis::ui::ViewerWindowFactory*>(&m_viewers))
                windows->setNextShown([finding](analysis::ui::AnalysisViewer& viewer) {
                    if (const bsx::Document* document = viewer.document())
                        if (const auto located = review::compareFindingLocation(*document, finding))
                            viewer.showFinding(*located);
                });
            // The progress display sits in this panel, just as for a handed-over file.
            showInquiryFilePanel();
            std::filesystem::path name = file;
            // Goes to the driver directly, so the remembered file name and the auto-open state of
            // openInquiryFile() are left alone.
            m_lastAnalysis = m_driver->analyseFile(name);
            // If the analysis ended without a viewer, the hook set above is still waiting; left in
            // place, it would jump to this finding in the next file opened.
            if (auto* windows = dynamic_cast<analysis::ui::ViewerWindowFactory*>(&m_viewers)) windows->setNextShown({});
        });
    }
    // Not modal, so the comparison stays open beside the main window and the viewer; raising it
    // also serves a window that is already open but covered.
    m_comparison->show();
    m_comparison->raise();
    m_comparison->activateWindow();
}

} // namespace qhkj::shell
