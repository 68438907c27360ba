#pragma once

#include "platform/prompts.h"
#include "review/comparison.h"

#include <QDialog>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTableWidget;
class QThread;

namespace qhkj::review::ui {

// The comparison itself, as compareFiles: the window runs it on a worker thread.
using CompareFunction =
    std::function<std::optional<ComparisonResult>(const std::vector<std::filesystem::path>&, std::optional<std::size_t>,
                                                  const CompareOptions&, const CompareProgress&)>;
// Reads a file's 询标文件类型 without reading the whole file; nullopt when it cannot.
using TypeReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;
// Opens a file in the analysis viewer, at the row a finding names.
using FileOpener = std::function<void(const std::filesystem::path&, const CompareFinding&)>;

// The comparison window (F_compare): the files to compare with the control among them, band and
// share, a run on a worker thread with a progress bar and 取消, then the result as a matrix of files ×
// files, the list of findings and per bidder the deviations from the control, with export to Excel
// and PDF.
class ComparisonWindow : public QDialog {
    Q_OBJECT
public:
    ComparisonWindow(platform::Prompts& prompts, CompareFunction compare, TypeReader readType,
                     QWidget* parent = nullptr);
    ~ComparisonWindow() override;

    void setFileOpener(FileOpener opener) { m_opener = std::move(opener); }
    // Writes the PDF report of a result; left unset, 导出PDF stays hidden.
    using PdfWriter = std::function<void(const ComparisonResult&, const std::filesystem::path&)>;
    void setPdfWriter(PdfWriter writer);

    // Adds files to the list (a folder adds its .bsx files, in name order); files already listed are
    // skipped. The control is proposed anew while none is chosen.
    void addPaths(const std::vector<std::filesystem::path>& paths);
    const std::vector<std::filesystem::path>& files() const { return m_files; }
    // The control's index into files(), or nullopt for none.
    std::optional<std::size_t> controlIndex() const;
    void setControlIndex(std::optional<std::size_t> index);

    bool isRunning() const { return m_thread != nullptr; }
    const std::optional<ComparisonResult>& result() const { return m_result; }
    QString stateText() const;

    QTableWidget* fileTable() const { return m_fileTable; }
    QTableWidget* matrix() const { return m_matrix; }
    QTableView* findingsView() const { return m_findingsView; }
    QTableView* deviationsView() const { return m_deviationsView; }
    QComboBox* ruleFilter() const { return m_ruleFilter; }
    QComboBox* bidderFilter() const { return m_bidderFilter; }
    QTabWidget* tabs() const { return m_tabs; }
    QProgressBar* progressBar() const { return m_progress; }
    QSpinBox* bandBox() const { return m_band; }
    QSpinBox* shareBox() const { return m_share; }
    // The finding a row of a view shows, after sorting and filtering.
    const CompareFinding* findingAt(const QTableView* view, int row) const;

public slots:
    void addFiles();
    void addFolder();
    void removeSelected();
    void run();
    void cancel();
    void exportExcel();
    void exportPdf();
    // Closing the window (the close box, Esc) stops a run: nobody waits for its result any more.
    void reject() override;

signals:
    // The run has ended: with a result, cancelled or failed.
    void finished();

private:
    void refillFileTable();
    void proposeControl();
    void setBusy(bool busy);
    void showProgress(int done, int total);
    void showResult(std::optional<ComparisonResult> result, const QString& failure);
    void fillMatrix();
    void fillFindings();
    void applyRuleFilter();
    void applyBidderFilter();
    void openFinding(const QTableView* view, const QModelIndex& index);
    std::optional<std::filesystem::path> askExportTarget(const char* title, const char* filter, const char* extension);
    void reportError(const std::exception& e);

    platform::Prompts& m_prompts;
    CompareFunction m_compare;
    TypeReader m_readType;
    FileOpener m_opener;
    PdfWriter m_pdfWriter;
    std::vector<std::filesystem::path> m_files;
    std::vector<QString> m_types;
    bool m_controlChosen = false;
    std::optional<ComparisonResult> m_result;
    QThread* m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;

    QTableWidget* m_fileTable;
    QComboBox* m_control;
    QSpinBox* m_band;
    QSpinBox* m_share;
    QPushButton* m_add;
    QPushButton* m_addFolder;
    QPushButton* m_remove;
    QPushButton* m_run;
    QPushButton* m_cancelButton;
    QPushButton* m_excel;
    QPushButton* m_pdf;
    QProgressBar* m_progress;
    QLabel* m_state;
    QTabWidget* m_tabs;
    QTableWidget* m_matrix;
    QStandardItemModel* m_findings;
    QSortFilterProxyModel* m_findingsProxy;
    QTableView* m_findingsView;
    QComboBox* m_ruleFilter;
    QStandardItemModel* m_deviations;
    QSortFilterProxyModel* m_deviationsProxy;
    QTableView* m_deviationsView;
    QComboBox* m_bidderFilter;
};

} // namespace qhkj::review::ui
