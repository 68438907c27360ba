#pragma once

#include "analysis/analysis_driver.h"
#include "core/services.h"
#include "maintenance/system_files.h"
#include "shell/startup.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSystemTrayIcon;
class QMenu;
class QAction;

namespace qhkj::bsx {
class ProblemListWindow;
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
class TF_printer;
}

namespace qhkj::shell {

class FunctionPanel;
class HelpAbout;
class TF_history;
class Rp1Panel;
class Rp12Panel;
class Rp2Panel;
class Rp3Panel;
class Rp6Panel;
class Rp8Panel;
class Rp9Panel;
class Rp11Panel;
class RzPanel;

// The main window: function bar on the left, one panel at a time on the right.
class TF_main : public QWidget {
    Q_OBJECT
public:
    // viewers creates the analysis viewer of each analysis.
    TF_main(core::Services services, StartupState state, analysis::ViewerFactory& viewers, QWidget* parent = nullptr);
    ~TF_main() override;

    MainController& controller() { return m_controller; }
    // Set when the program must end (another instance, the stop key).
    bool terminateRequested() const { return m_terminate; }
    // The file name that the inquiry-file dialog holds.
    const QString& inquiryFileName() const { return m_odBsxFileName; }
    QLineEdit* abortMarker() const { return m_eAbort; }

    bsx::ProblemListWindow* problemList() const { return m_fErr; }
    analysis::AnalysisDriver& analysisDriver() { return *m_driver; }
    Rp12Panel* analysisPanel() const { return m_rp12; }
    TF_history* historyWindow() const { return m_fHistory; }
    widgets::ProgramLauncher* helpLauncher() const { return m_rzLHelp; }
    maintenance::ui::TF_printer* printerWindow() const { return m_fPrinter; }
    // The text reading and standard-basis windows, which the analysis windows supply after this
    // window exists; until then their buttons on panel 12 do nothing.
    void setReadingWindows(analysis::TextReadingView* textReader, std::function<void()> showStandardBasis);
    // How the last analysis ended; nullopt before the first one.
    std::optional<analysis::AnalysisOutcome> lastAnalysis() const { return m_lastAnalysis; }

public slots:
    void FormActivate();
    void HideAllPanels();

    void RzGroup1Items0Click();
    void RzGroup2Items0Click();
    void RzGroup3Items0Click();
    void RzGroup6Items0Click();
    void RzGroup7Items0Click();
    void RzGroup8Items0Click();
    void RzGroup9Items0Click();
    void RzGroup10Items0Click();
    void RzGroup11Items0Click();
    void RzGroup12Items0Click();
    void RzB_homeClick();
    void N3Click();
    void N6Click();
    // The top band's right-hand buttons and the tray's update and version items.
    void RzB_helpClick();
    void RzL_helpFinished();
    void RzB_aboutClick();
    void N5Click();
    void RzB_updateClick();
    void N4Click();
    void RzB_emailClick();
    void RzB_noteClick();
    void Rz_BSX_openClick();
    // "文本阅读" and "标准依据" of function 12.
    void RzB_readtxtClick();
    void RzB_redfileClick();
    // Rzbtn_dprinter of function 11: the default printer window.
    void Rzbtn_dprinterClick();

signals:
    // The program should end: the window closed, or start-up decided to stop.
    void quitRequested();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void buildLayout();
    void buildPanels();
    void buildTray();
    void showFunction(int group, FunctionPanel* panel);
    void setBandColours(const QColor& bands, const QColor& buttons);
    void requestTerminate();

    core::Services m_services;
    MainController m_controller;
    maintenance::SystemFileRegistration m_systemFiles;
    std::unique_ptr<widgets::BusyCursor> m_busyCursor;

    widgets::FunctionBar* m_groupBar = nullptr;
    QWidget* m_pTop = nullptr;
    QWidget* m_pCenter = nullptr;
    QWidget* m_pBottom = nullptr;
    QLabel* m_topCaption = nullptr;
    QLabel* m_imageTop = nullptr;
    QLabel* m_imageCenter = nullptr;
    QLabel* m_imageBottom = nullptr;
    QLabel* m_tip = nullptr;
    QLabel* m_updateVer = nullptr;
    QLineEdit* m_eAbort = nullptr;
    QList<QPushButton*> m_topButtons;
    QList<FunctionPanel*> m_panels; // RP1 … RP12 by group number order
    Rp1Panel* m_rp1 = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    widgets::ProgramLauncher* m_rzLHelp = nullptr;
    std::unique_ptr<HelpAbout> m_helpAbout;
    TF_history* m_fHistory = nullptr;

    bsx::ProblemListWindow* m_fErr = nullptr;
    Rp12Panel* m_rp12 = nullptr;
    Rp2Panel* m_rp2 = nullptr;
    Rp3Panel* m_rp3 = nullptr;
    Rp6Panel* m_rp6 = nullptr;
    Rp8Panel* m_rp8 = nullptr;
    Rp9Panel* m_rp9 = nullptr;
    std::unique_ptr<analysis::FileAssociation> m_association;
    Rp11Panel* m_rp11 = nullptr;
    maintenance::ui::TF_printer* m_fPrinter = nullptr;
    std::unique_ptr<analysis::DriverPanel> m_driverPanel;
    std::unique_ptr<analysis::ProblemPresenter> m_problemPresenter;
    std::unique_ptr<analysis::AnalysisDriver> m_driver;
    std::optional<analysis::AnalysisOutcome> m_lastAnalysis;
    analysis::TextReadingView* m_textReader = nullptr;
    std::function<void()> m_showStandardBasis;

    QString m_odBsxFileName;
    bool m_terminate = false;
    bool m_shown = false;
    bool m_activatedOnce = false;
    bool m_otherWindowWasActive = false;
};

} // namespace qhkj::shell
