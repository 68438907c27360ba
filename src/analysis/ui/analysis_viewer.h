#pragma once

#include "analysis/analysis_view.h"
#include "analysis/detail_database.h"
#include "core/services.h"
#include "review/finding.h"

#include <QByteArray>
#include <QDialog>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QsciScintilla;
class QStyleOptionViewItem;

namespace qhkj::bsx {
class Document;
}

namespace qhkj::widgets {
class FindBar;
class FunctionBar;
} // namespace qhkj::widgets

namespace qhkj::review::ui {
class ReviewPage;
}

namespace qhkj::analysis::ui {

class CaptionLabel;
class DataGrid;
class KeyIndicator;
class LazyQueryModel;
class SideTabs;
class SliderSwitch;

// What the viewer calls out to; every hook may be left empty.
struct ViewerOptions {
    // "解析报告": shows the analysis report window modally (it opens its own connection).
    std::function<void()> showReport;
    // "标准依据": shows the standard-basis window modally.
    std::function<void()> showStandardBasis;
    // Called when the viewer closes: sets the inquiry-file association's auto-open block flag.
    std::function<void()> blockAutoOpen;
    // Where the keyboard lights are read for the lock-key indicators.
    std::filesystem::path ledRoot = "/sys/class/leds";
    // The content check the 复核 page runs on a worker thread; left empty, review::checkContent.
    std::function<std::vector<review::Finding>(const bsx::Document&)> contentCheck;
};

// The analysis viewer (form F_openBSX): the result of one analysis. The driver creates it, opens connection()
// on the working copy, lets the loaders fill it through AnalysisView, then shows it modally; closing
// it releases the working copy.
class AnalysisViewer : public QDialog, public AnalysisView {
    Q_OBJECT
public:
    explicit AnalysisViewer(core::Services services, ViewerOptions options = {}, QWidget* parent = nullptr);
    ~AnalysisViewer() override;

    Connection& connection() { return m_connection; }
    // Shows the window modally; returns when it has been closed.
    void showModal();
    // Closes the grids' queries and the connection and deletes the working copy; later calls do nothing.
    void release();
    bool released() const { return m_released; }

    // AnalysisView. setLabel throws std::invalid_argument for a name the window does not have,
    // openGrid for a query that feeds no grid.
    void setLabel(std::string_view name, const std::string& text) override;
    std::string label(std::string_view name) const override;
    int specialtyTabCount() const override;
    void addSpecialtyTab(const std::string& caption) override;
    void openGrid(std::string_view query, const std::string& sql) override;
    void appendTextLine(std::string_view line) override;
    void reserveText(std::size_t bytes) override;
    void setBaseEdition(const std::string& edition) override;
    std::string baseEdition() const override;

    // The model behind a grid ("DBG_glj"); null for another name.
    LazyQueryModel* gridModel(std::string_view gridName) const;
    // Moves the buffered text lines into the text page.
    void flushText();
    // The specialty tab captions as the loader wrote them.
    const std::vector<std::string>& specialtyCaptions() const { return m_specialtyCaptions; }

    // The analysed document and the structure problems the user continued past. The status bar says
    // when there were problems; the 复核 page lists them and, once the window shows, the content
    // check's findings, checked on a worker thread that keeps the document alive while it runs.
    void setReview(std::shared_ptr<const bsx::Document> document, std::vector<std::string> structureProblems);
    review::ui::ReviewPage* reviewPage() const { return m_reviewPage; }
    // The analysed document as setReview gave it; null before.
    const bsx::Document* document() const { return m_document.get(); }
    // Whether the content check has delivered its findings.
    bool reviewFinished() const;
    // The find bar of the text page.
    widgets::FindBar* textFindBar() const { return m_textFindBar; }

public slots:
    void showFirstPages();
    void releaseOnClose();
    void showFileInformation();
    void showProjectInformation();
    void showItemTotals();
    void showMeasureTotals();
    void showSpecialties();
    void showPriceTable();
    void showCurrentSpecialty();
    void setTextMode(bool on);
    void showFileInFolder();
    void openStandardBasis();
    void openReport();
    void showReview();
    // "导出Excel": every table of the document as a workbook, with the findings once checked.
    void exportExcel();
    // Shows the table page a finding points at, its row selected and its cell marked.
    void showFinding(const qhkj::review::Finding& finding);
    // Ctrl+F: the find bar of the text page or of the grid that has the focus or is in view.
    void openFind();

public:
    // Paints one cell of `RzSD1`.
    void paintDetailCell(QPainter* painter, const QStyleOptionViewItem& option, int column, const QString& text,
                         bool current) const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void buildTop();
    void buildAnalysisPages(QWidget* page);
    void buildFileInformationPage(QWidget* page);
    void buildProjectInformationPage(QWidget* page);
    QWidget* buildGridPage(const char* titleName, const char* gridName);
    void buildSpecialtyPage(QWidget* page);
    void buildDetailPanel();
    void buildTextPage(QWidget* page);
    void buildStatusBar();
    void selectGroup(int number);
    void loadSpecialty(int index);
    void blinkTick();
    void guarded(const std::function<void()>& handler);
    CaptionLabel* makeLabel(const char* name, QWidget* parent, const QRect& geometry, bool wrap = false);
    DataGrid* makeGrid(const char* gridName, QWidget* parent);
    void startCheck();
    void checkDone(std::vector<review::Finding> findings, const std::string& error);
    void findInText(const QString& text, bool forward, bool matchCase);
    void reportNotFound(const QString& text);

    core::Services m_services;
    ViewerOptions m_options;
    Connection m_connection;
    bool m_released = false;
    bool m_firstPagesShown = false;
    std::string m_baseEdition;

    std::map<std::string, CaptionLabel*, std::less<>> m_labels;
    std::map<std::string, DataGrid*, std::less<>> m_grids;
    std::vector<CaptionLabel*> m_blinkingLabels;
    std::vector<std::string> m_specialtyCaptions;

    QToolButton* m_standardBasisButton = nullptr;
    QToolButton* m_reportButton = nullptr;
    QToolButton* m_excelButton = nullptr;
    CaptionLabel* m_fileLabel = nullptr;
    CaptionLabel* m_structureNote = nullptr;
    review::ui::ReviewPage* m_reviewPage = nullptr;
    widgets::FindBar* m_textFindBar = nullptr;
    std::shared_ptr<const bsx::Document> m_document;
    // Shared with the check's worker thread, which posts its findings only while the window lives.
    struct CheckChannel;
    std::shared_ptr<CheckChannel> m_checkChannel;
    bool m_checkStarted = false;
    SliderSwitch* m_modeSwitch = nullptr;
    QStackedWidget* m_modePages = nullptr;
    widgets::FunctionBar* m_groupBar = nullptr;
    QStackedWidget* m_informationPages = nullptr;
    QTabWidget* m_specialtyTabs = nullptr;
    QWidget* m_detailPanel = nullptr;
    SideTabs* m_specialtyDetailPages = nullptr;
    QTableWidget* m_detailGrid = nullptr;
    CaptionLabel* m_itemCountPanel = nullptr;
    CaptionLabel* m_itemQuantityPanel = nullptr;
    QsciScintilla* m_textEditor = nullptr;
    KeyIndicator* m_numLock = nullptr;
    KeyIndicator* m_capsLock = nullptr;
    KeyIndicator* m_insert = nullptr;
    CaptionLabel* m_clock = nullptr;
    QTimer* m_blink = nullptr;
    int m_blinkTicks = 0;

    std::string m_textBuffer;
    long long m_textLines = 0;
};

} // namespace qhkj::analysis::ui
