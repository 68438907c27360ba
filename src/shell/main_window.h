#pragma once

#include "analysis/analysis_driver.h"
#include "core/services.h"
#include "maintenance/system_files.h"
#include "shell/function_panels.h"
#include "shell/startup.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qhkj::bsx {
class ProblemListWindow;
}

namespace qhkj::review::ui {
class ComparisonWindow;
}

namespace qhkj::analysis {
class FileAssociation;
class TextReadingView;
} // namespace qhkj::analysis

namespace qhkj::widgets {
class BusyCursor;
class FunctionBar;
class ProgramLauncher;
} // namespace qhkj::widgets

namespace qhkj::maintenance::ui {
class DefaultPrinterWindow;
}

namespace qhkj::shell {

class FunctionPanel;
class HelpAbout;
class ReleaseNotesWindow;
class TrayIcon;

// The main window (F_main): function bar on the left, one panel at a time on the right.
// Tests and scripts reach its widgets by their object names (findChild<QPushButton*>("RzB_chk"))
// and drive it through the public slots.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // viewers creates the analysis viewer of each analysis.
    MainWindow(core::Services services, StartupState state, analysis::ViewerFactory& viewers,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up and auto-open state.
    const MainController& controller() const { return m_controller; }
    // Set when the program must end (another instance, the stop key).
    bool terminateRequested() const { return m_terminate; }
    // The file name that the inquiry-file dialog holds.
    const QString& inquiryFileName() const { return m_inquiryFileName; }
    // How the last analysis ended; nullopt before the first one.
    std::optional<analysis::AnalysisOutcome> lastAnalysis() const { return m_lastAnalysis; }

    analysis::AnalysisDriver& analysisDriver() { return *m_driver; }
    // The text reading and standard-basis windows, which the analysis windows supply after this
    // window exists; until then their buttons on the inquiry file panel do nothing.
    void setReadingWindows(analysis::TextReadingView* textReader, std::function<void()> showStandardBasis);

public slots:
    // On activation: analyses the file handed over on the command line, once.
    void openHandedOverFile();
    void hideAllPanels();

    // The function bar's items.
    void showSystemFilesPanel();
    void showPricingFilePanel();
    void showBackupRestorePanel();
    void showUninstallPanel();
    void showDownloadsPanel();
    void showStartupRepairPanel();
    void showMachineInfoPanel();
    void showCommonSoftwarePanel();
    void showPdfPrinterPanel();
    void showInquiryFilePanel();

    // The top band's buttons and the tray menu.
    void showHomePage();
    void restoreFromTray();
    void exitFromTray();
    void showHelp();
    void showAbout();
    void showVersion();
    void openUpdatePage();
    void updateFromTray();
    void openContactPage();
    void showReleaseNotes();
    void openInquiryFile();
    // "文本阅读" and "标准依据" of the inquiry file panel.
    void showTextReading();
    void showStandardBasis();
    // "多文件比对" of the inquiry file panel: the comparison window, created on first use.
    void showComparison();
    // Asked for by the PDF printer panel.
    void showDefaultPrinterWindow();

signals:
    // The program should end: the window closed, or start-up decided to stop.
    void quitRequested();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startUp();
    void checkStopKey();
    void helpClosed();
    void buildLayout();
    void buildPanels();
    void buildTray();
    void showFunction(int group);
    void setBandColours(const QColor& bands, const QColor& buttons);
    void requestTerminate();

    core::Services m_services;
    MainController m_controller;
    maintenance::SystemFileRegistration m_systemFiles;
    std::unique_ptr<widgets::BusyCursor> m_busyCursor;

    widgets::FunctionBar* m_groupBar = nullptr;
    QWidget* m_topBand = nullptr;
    QWidget* m_centre = nullptr;
    QWidget* m_bottomBand = nullptr;
    QLabel* m_topCaption = nullptr;
    QLabel* m_imageTop = nullptr;
    QLabel* m_imageCenter = nullptr;
    QLabel* m_imageBottom = nullptr;
    QLabel* m_tip = nullptr;
    QLabel* m_version = nullptr;
    QLineEdit* m_abortMarker = nullptr;
    QList<QPushButton*> m_topButtons;
    FunctionPanels m_panels;
    TrayIcon* m_tray = nullptr;
    widgets::ProgramLauncher* m_helpLauncher = nullptr;
    std::unique_ptr<HelpAbout> m_helpAbout;
    ReleaseNotesWindow* m_releaseNotes = nullptr;

    bsx::ProblemListWindow* m_problemList = nullptr;
    std::unique_ptr<analysis::FileAssociation> m_association;
    maintenance::ui::DefaultPrinterWindow* m_defaultPrinter = nullptr;
    std::unique_ptr<analysis::DriverPanel> m_driverPanel;
    std::unique_ptr<analysis::ProblemPresenter> m_problemPresenter;
    std::unique_ptr<analysis::AnalysisDriver> m_driver;
    std::optional<analysis::AnalysisOutcome> m_lastAnalysis;
    analysis::TextReadingView* m_textReader = nullptr;
    std::function<void()> m_showStandardBasis;
    review::ui::ComparisonWindow* m_comparison = nullptr;
    analysis::ViewerFactory& m_viewers;

    QString m_inquiryFileName;
    bool m_terminate = false;
    bool m_shown = false;
    bool m_activatedOnce = false;
    bool m_otherWindowWasActive = false;
};

} // namespace qhkj::shell
