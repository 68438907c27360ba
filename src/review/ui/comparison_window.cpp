/*
 * Lets the user gather inquiry files, compare them in a worker thread and look through the outcome
 * as a matrix, a list of findings and a list of deviations from the control price. run() copies
 * the inputs into the worker, whose progress and result come back as queued calls to
 * showProgress() and showResult() in the window's own thread. m_files and m_types are parallel
 * lists, and the control combo's row is the file's index plus one. m_result is the source of the
 * tables, the double-click lookup and the exports; it is empty from the start of a run until that
 * run succeeds.
 */
#include "review/ui/comparison_window.h"

#include "core/titles.h"
#include "platform/system_error_text.h"
#include "review/comparison_export.h"
#include "review/comparison_summary.h"
#include "widgets/cjk_fonts.h"
#include "widgets/grid_tools.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>
#include <system_error>

namespace qhkj::review::ui {

namespace {

namespace fs = std::filesystem;

constexpr int kFindingRole = Qt::UserRole + 1; // index of the finding in the result
// proposeControl() looks for exactly this text among the types that the type reader returned.
constexpr const char* kControlType = "招标控制价";
constexpr const char* kBsxFilter = "询标文件(*.bsx)|*.bsx|所有文件(*.*)|*.*";

// Colours of the matrix: a shared fingerprint, copied prices, a file against itself.
const QColor kFingerprintColour{239, 138, 128};
const QColor kPricesColour{255, 206, 120};
const QColor kSelfColour{225, 225, 225};

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString fileName(const fs::path& path) {
    return QString::fromStdString(path.filename().string());
}

bool isBsx(const fs::path& path) {
    std::string extension = path.extension().string();
    // Lower-casing lets ".BSX" match as well. The lambda takes unsigned char because tolower() is
    // undefined for negative values, which bytes of a plain char can be.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == ".bsx";
}

QStandardItem* textItem(const std::optional<std::string>& text) {
    // A missing value and an empty one look the same in the grid. The item belongs to nobody until
    // a model takes it over with its row.
    auto* item = new QStandardItem(text ? qs(*text) : QString());
    item->setEditable(false);
    return item;
}

// A number column sorts as numbers, a cell without one before all; the text stays as written.
QStandardItem* numberItem(const std::optional<std::string>& text) {
    auto* item = textItem(text);
    double value = std::numeric_limits<double>::lowest();
    if (text) {
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
        // Text that is a number only at its start, such as "12abc", has already written 12 into
        // value, so the lowest value is put back.
        if (ec != std::errc() || end != text->data() + text->size()) value = std::numeric_limits<double>::lowest();
    }
    // The key goes into the user role, beside the shown text; setSortKeys() leaves items alone
    // that already have one.
    item->setData(value, Qt::UserRole);
    return item;
}

std::optional<std::string> intText(const std::optional<int>& value) {
    if (!value) return std::nullopt;
    return std::to_string(*value);
}

QTableView* makeGrid(const QString& name, QAbstractItemModel* model, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    new widgets::GridTools(view); // sorting by a title click, copying, finding
    return view;
}

QSortFilterProxyModel* makeProxy(QStandardItemModel* model, QObject* parent) {
    auto* proxy = new QSortFilterProxyModel(parent);
    proxy->setSourceModel(model);
    // Sorting uses the user role, while filtering stays on the displayed text, Qt's default. The
    // two filter functions rely on that difference.
    proxy->setSortRole(Qt::UserRole);
    return proxy;
}

// Items sort by their number where they have one, else by their text.
void setSortKeys(QStandardItemModel* model) {
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            QStandardItem* item = model->item(r, c);
            // Fills the gap for text items, which come without a key. The rows must be complete by
            // then, since item() gives null for a cell that was not set.
            if (!item->data(Qt::UserRole).isValid()) item->setData(item->text(), Qt::UserRole);
        }
}

} // namespace

ComparisonWindow::ComparisonWindow(platform::Prompts& prompts, CompareFunction compare, TypeReader readType,
                                   QWidget* parent)
    : QDialog(parent), m_prompts(prompts), m_compare(std::move(compare)), m_readType(std::move(readType)) {
    setObjectName(QStringLiteral("F_compare"));
    setWindowTitle(QStringLiteral("多文件比对"));
    setFont(widgets::songti(13));
    resize(1100, 720);

    m_fileTable = new QTableWidget(0, 4, this);
    m_fileTable->setObjectName(QStringLiteral("RzG_compare_files"));
    m_fileTable->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("文件"), QStringLiteral("询标文件类型"), QStringLiteral("位置")});
    m_fileTable->verticalHeader()->hide();
    m_fileTable->horizontalHeader()->setStretchLastSection(true);
    m_fileTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fileTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fileTable->setMaximumHeight(170);

    const auto button = [this](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        return b;
    };
    m_add = button("添加文件", "RzB_compare_add");
    m_addFolder = button("添加文件夹", "RzB_compare_folder");
    m_remove = button("移除", "RzB_compare_remove");
    m_run = button("开始比对", "RzB_compare_run");
    m_cancelButton = button("取消", "RzB_compare_cancel");
    m_excel = button("导出Excel", "RzB_compare_excel");
    m_pdf = button("导出PDF", "RzB_compare_pdf");
    // Stays hidden until setPdfWriter() supplies a writer.
    m_pdf->hide();

    m_control = new QComboBox(this);
    m_control->setObjectName(QStringLiteral("RzC_compare_control"));
    m_control->setMinimumWidth(260);
    const auto spin = [this](const char* name, int value) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::fromUtf8(name));
        box->setRange(0, 100);
        box->setValue(value);
        box->setSuffix(QStringLiteral(" %"));
        return box;
    };
    m_band = spin("RzE_compare_band", 15);
    // Widens the 0 to 100 that spin() sets: a price can deviate by more than 100 %, while a share
    // of equal prices cannot exceed it.
    m_band->setRange(0, 1000);
    m_share = spin("RzE_compare_share", 80);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("RzP_compare_progress"));
    // A range of 0 to 0 would make Qt show a moving busy bar, so the idle bar gets one step.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_state = new QLabel(QStringLiteral("请添加要比对的询标文件。"), this);
    m_state->setObjectName(QStringLiteral("RzL_compare_state"));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("RzT_compare_results"));
    m_matrix = new QTableWidget(this);
    m_matrix->setObjectName(QStringLiteral("RzG_compare_matrix"));
    m_matrix->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_matrix->setWordWrap(true);
    m_tabs->addTab(m_matrix, QStringLiteral("雷同矩阵"));

    m_findings = new QStandardItemModel(this);
    m_findingsProxy = makeProxy(m_findings, this);
    auto* findingsPage = new QWidget(this);
    m_ruleFilter = new QComboBox(findingsPage);
    m_ruleFilter->setObjectName(QStringLiteral("RzC_compare_rule"));
    m_findingsView = makeGrid(QStringLiteral("RzG_compare_findings"), m_findingsProxy, findingsPage);
    auto* findingsBar = new QHBoxLayout;
    findingsBar->addWidget(new QLabel(QStringLiteral("规则："), findingsPage));
    findingsBar->addWidget(m_ruleFilter);
    findingsBar->addStretch();
    auto* findingsLayout = new QVBoxLayout(findingsPage);
    findingsLayout->addLayout(findingsBar);
    findingsLayout->addWidget(m_findingsView);
    m_tabs->addTab(findingsPage, QStringLiteral("全部发现"));

    m_deviations = new QStandardItemModel(this);
    m_deviationsProxy = makeProxy(m_deviations, this);
    auto* deviationsPage = new QWidget(this);
    m_bidderFilter = new QComboBox(deviationsPage);
    m_bidderFilter->setObjectName(QStringLiteral("RzC_compare_bidder"));
    m_bidderFilter->setMinimumWidth(260);
    m_deviationsView = makeGrid(QStringLiteral("RzG_compare_deviations"), m_deviationsProxy, deviationsPage);
    auto* deviationsBar = new QHBoxLayout;
    deviationsBar->addWidget(new QLabel(QStringLiteral("投标文件："), deviationsPage));
    deviationsBar->addWidget(m_bidderFilter);
    deviationsBar->addWidget(new QLabel(QStringLiteral("双击一行在解析窗口中查看该行"), deviationsPage));
    deviationsBar->addStretch();
    auto* deviationsLayout = new QVBoxLayout(deviationsPage);
    deviationsLayout->addLayout(deviationsBar);
    deviationsLayout->addWidget(m_deviationsView);
    m_tabs->addTab(deviationsPage, QStringLiteral("偏离控制价"));

    auto* fileButtons = new QVBoxLayout;
    fileButtons->addWidget(m_add);
    fileButtons->addWidget(m_addFolder);
    fileButtons->addWidget(m_remove);
    fileButtons->addStretch();
    auto* filesRow = new QHBoxLayout;
    filesRow->addWidget(m_fileTable, 1);
    filesRow->addLayout(fileButtons);

    auto* settings = new QHBoxLayout;
    settings->addWidget(new QLabel(QStringLiteral("控制价文件："), this));
    settings->addWidget(m_control);
    settings->addSpacing(16);
    settings->addWidget(new QLabel(QStringLiteral("单价偏离超过"), this));
    settings->addWidget(m_band);
    settings->addSpacing(16);
    settings->addWidget(new QLabel(QStringLiteral("价格雷同比例不低于"), this));
    settings->addWidget(m_share);
    settings->addStretch();

    auto* runRow = new QHBoxLayout;
    runRow->addWidget(m_run);
    runRow->addWidget(m_cancelButton);
    runRow->addWidget(m_progress, 1);
    runRow->addWidget(m_excel);
    runRow->addWidget(m_pdf);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filesRow);
    layout->addLayout(settings);
    layout->addLayout(runRow);
    layout->addWidget(m_state);
    layout->addWidget(m_tabs, 1);

    connect(m_add, &QPushButton::clicked, this, &ComparisonWindow::addFiles);
    connect(m_addFolder, &QPushButton::clicked, this, &ComparisonWindow::addFolder);
    connect(m_remove, &QPushButton::clicked, this, &ComparisonWindow::removeSelected);
    connect(m_run, &QPushButton::clicked, this, &ComparisonWindow::run);
    connect(m_cancelButton, &QPushButton::clicked, this, &ComparisonWindow::cancel);
    connect(m_excel, &QPushButton::clicked, this, &ComparisonWindow::exportExcel);
    connect(m_pdf, &QPushButton::clicked, this, &ComparisonWindow::exportPdf);
    // activated is sent for a choice by the user and not for setCurrentIndex(), so a proposal from
    // proposeControl() does not count as a choice.
    connect(m_control, &QComboBox::activated, this, [this] { m_controlChosen = true; });
    // Unlike activated, currentIndexChanged also fires for changes made by code, which is why
    // fillFindings() blocks it while refilling the combos.
    connect(m_ruleFilter, &QComboBox::currentIndexChanged, this, &ComparisonWindow::applyRuleFilter);
    connect(m_bidderFilter, &QComboBox::currentIndexChanged, this, &ComparisonWindow::applyBidderFilter);
    connect(m_findingsView, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openFinding(m_findingsView, index); });
    connect(m_deviationsView, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openFinding(m_deviationsView, index); });
    // Puts the "（无）" entry into the control combo, so later calls find a valid current item.
    refillFileTable();
    setBusy(false);
}

ComparisonWindow::~ComparisonWindow() {
    // The worker reads the files this window named; it is stopped before the window goes.
    if (m_thread) {
        // The flag must be set before waiting, or the wait would last for the whole comparison.
        // The worker sees it at its next progress report.
        m_cancel->store(true);
        m_thread->wait();
        // Deleting a QThread that still runs aborts the program, so this has to follow wait().
        delete m_thread;
    }
}

void ComparisonWindow::setPdfWriter(PdfWriter writer) {
    // An empty writer is allowed and hides the button again.
    m_pdfWriter = std::move(writer);
    m_pdf->setVisible(static_cast<bool>(m_pdfWriter));
}

// Takes files and folders mixed. A folder contributes the .bsx files directly inside it, without
// its subfolders; a path that is not a folder is taken whatever its extension, since it was named
// expressly.
void ComparisonWindow::addPaths(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        std::vector<fs::path> found;
        std::error_code ec;
        // With the error_code form a path that cannot be examined does not throw; it counts as a
        // file and is added to the list.
        if (fs::is_directory(path, ec)) {
            for (const auto& entry : fs::directory_iterator(path, ec))
                if (entry.is_regular_file(ec) && isBsx(entry.path())) found.push_back(entry.path());
            // The order of a directory listing is unspecified; sorting gives the files the same
            // numbers each time.
            std::ranges::sort(found);
        } else {
            found.push_back(path);
        }
        for (fs::path& file : found) {
            // A path already in the list is skipped, so adding the same folder twice leaves the
            // list as it was.
            if (std::ranges::find(m_files, file) != m_files.end()) continue;
            const std::optional<std::string> type = m_readType ? m_readType(file) : std::nullopt;
            // Both lists grow together and keep their indexes in step. Without a reader, or
            // without an answer from it, the type is an empty text. The path is moved away below,
            // so the type has to be read first.
            m_types.push_back(type ? qs(*type) : QString());
            m_files.push_back(std::move(file));
        }
    }
    refillFileTable();
}

std::optional<std::size_t> ComparisonWindow::controlIndex() const {
    // The combo's data is the file's index, or -1 for "（无）". While the combo has no items yet the
    // data is invalid, which also means no control.
    const QVariant data = m_control->currentData();
    if (!data.isValid() || data.toInt() < 0) return std::nullopt;
    return static_cast<std::size_t>(data.toInt());
}

void ComparisonWindow::setControlIndex(std::optional<std::size_t> index) {
    // Row 0 is "（无）", so file index 2 sits in row 3.
    m_control->setCurrentIndex(index ? static_cast<int>(*index) + 1 : 0);
    // Counts as a deliberate choice, even for no control, and stops further proposals.
    m_controlChosen = true;
}

void ComparisonWindow::refillFileTable() {
    // Has to be read before the combo is cleared further down, or the selection would be lost.
    const std::optional<std::size_t> control = controlIndex();
    m_fileTable->setRowCount(static_cast<int>(m_files.size()));
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const int row = static_cast<int>(i);
        const auto set = [this, row](int column, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            item->setToolTip(text);
            m_fileTable->setItem(row, column, item);
        };
        set(0, QString::number(i + 1));
        set(1, fileName(m_files[i]));
        set(2, m_types[i]);
        set(3, QString::fromStdString(m_files[i].parent_path().string()));
    }
    m_fileTable->resizeColumnsToContents();
    m_control->blockSignals(true);
    m_control->clear();
    m_control->addItem(QStringLiteral("（无）"), -1);
    for (std::size_t i = 0; i < m_files.size(); ++i)
        m_control->addItem(QStringLiteral("%1 %2").arg(i + 1).arg(fileName(m_files[i])), static_cast<int>(i));
    // The earlier selection is restored by index. A caller that shifts the indexes must first move
    // the selection, as removeSelected() does.
    m_control->setCurrentIndex(control && *control < m_files.size() ? static_cast<int>(*control) + 1 : 0);
    m_control->blockSignals(false);
    // Until the user or setControlIndex() has chosen, the proposal is made anew after each change
    // of the list.
    if (!m_controlChosen) proposeControl();
    // During a run the state line belongs to the progress messages.
    if (!isRunning())
        m_state->setText(m_files.empty() ? QStringLiteral("请添加要比对的询标文件。")
                                         : QStringLiteral("已选择 %1 个文件。").arg(m_files.size()));
}

void ComparisonWindow::proposeControl() {
    // The first file of that type wins; without one the selection goes to row 0, no control.
    const auto it = std::ranges::find(m_types, QString::fromUtf8(kControlType));
    m_control->setCurrentIndex(it == m_types.end() ? 0 : static_cast<int>(it - m_types.begin()) + 1);
}

void ComparisonWindow::addFiles() {
    platform::FileDialogOptions options;
    options.title = "选择要比对的询标文件";
    options.filter = kBsxFilter;
    options.defaultExt = "bsx";
    addPaths(m_prompts.openFiles(options));
}

void ComparisonWindow::addFolder() {
    platform::FileDialogOptions options;
    options.title = "选择询标文件所在的文件夹";
    if (const auto folder = m_prompts.chooseFolder(options)) addPaths({*folder});
}

void ComparisonWindow::removeSelected() {
    // An ordered set, so that the loop below can walk the rows from the highest down.
    std::set<int> rows;
    for (const QModelIndex& index : m_fileTable->selectionModel()->selectedRows())
        rows.insert(index.row());
    const std::optional<std::size_t> control = controlIndex();
    int kept = control ? static_cast<int>(*control) : -1; // the control's row once the others are gone
    // Erasing from the end keeps the remaining row numbers valid. With the control at 3 and rows 1
    // and 4 removed, row 4 leaves it at 3 and row 1 then shifts it to 2; removing row 3 itself
    // would give -1.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (kept == *it)
            kept = -1;
        else if (kept > *it)
            --kept;
        m_files.erase(m_files.begin() + *it);
        m_types.erase(m_types.begin() + *it);
    }
    // The combo still holds its old entries, where row kept + 1 carries the index kept. Selecting
    // it lets refillFileTable() read the new index and carry it over; -1 selects "（无）".
    m_control->setCurrentIndex(kept + 1);
    refillFileTable();
}

// Locks the inputs during a run and leaves cancelling open. The export buttons also need a result,
// so they stay disabled after a failed or cancelled run.
void ComparisonWindow::setBusy(bool busy) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_add, m_addFolder, m_remove, m_run, m_control, m_band, m_share, m_fileTable})
        w->setEnabled(!busy);
    m_cancelButton->setEnabled(busy);
    m_excel->setEnabled(!busy && m_result.has_value());
    m_pdf->setEnabled(!busy && m_result.has_value());
}

void ComparisonWindow::run() {
    if (isRunning()) return;
    // A comparison needs a pair, so fewer than two files stop here, before the earlier result is
    // dropped.
    if (m_files.size() < 2) {
        m_prompts.message("请至少选择两个询标文件。", core::kCaptionHint, platform::MsgIcon::Information);
        return;
    }
    CompareOptions options;
    options.bandPercent = Decimal::fromInteger(m_band->value());
    options.sameSharePercent = Decimal::fromInteger(m_share->value());
    const std::optional<std::size_t> control = controlIndex();
    // Each run gets a flag of its own, shared with its worker, so it starts unset whatever
    // happened to the run before.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_progress->setRange(0, static_cast<int>(m_files.size()));
    m_progress->setValue(0);
    m_state->setText(QStringLiteral("正在比对……"));
    // The tables keep showing the earlier rows until showResult() refills them; without a result a
    // double click on them does nothing.
    m_result.reset();
    setBusy(true);

    // The worker only reads its copies; it hands progress and the result back as queued calls,
    // which Qt drops if the window is gone by then.
    m_thread = QThread::create([this, compare = m_compare, files = m_files, control, options, cancel = m_cancel] {
        // Shared between the worker and the queued call, so the result outlives the thread's
        // function and can be moved out in the window's thread.
        auto result = std::make_shared<std::optional<ComparisonResult>>();
        QString failure;
        try {
            *result = compare(files, control, options, [this, cancel](int done, int total) {
                // This callback runs in the worker, where widgets must not be touched; the queued
                // call carries the numbers over to the window's thread.
                QMetaObject::invokeMethod(
                    this, [this, done, total] { showProgress(done, total); }, Qt::QueuedConnection);
                // False asks the comparison to stop, so a cancellation takes effect at the next
                // report and not at once.
                return !cancel->load();
            });
        } catch (const std::exception& e) {
            // An exception leaving the thread's function would end the program, so its description
            // travels to the window as text.
            failure = QString::fromStdString(platform::describeError(e));
        }
        // Queued after the worker's progress calls, so it is delivered after them. It is sent for
        // success, cancellation and a caught failure alike, which is what brings the window out of
        // its busy state.
        QMetaObject::invokeMethod(
            this, [this, result, failure] { showResult(std::move(*result), failure); }, Qt::QueuedConnection);
    });
    m_thread->start();
}

// Only asks for the stop and returns at once; showResult() later does the tidying up. The button
// is disabled because a second click would add nothing.
void ComparisonWindow::cancel() {
    if (!isRunning()) return;
    m_cancel->store(true);
    m_cancelButton->setEnabled(false);
    m_state->setText(QStringLiteral("正在取消……"));
}

// Qt also calls this for Esc and for the window's close button. The dialog just hides without
// waiting for the worker, and showResult() still arrives as long as the window exists.
void ComparisonWindow::reject() {
    cancel();
    QDialog::reject();
}

void ComparisonWindow::showProgress(int done, int total) {
    // Progress calls queued before a cancellation can still arrive afterwards and would overwrite
    // "正在取消……".
    if (!isRunning() || m_cancel->load()) return;
    // At least one step, because a total of 0 would turn the bar into Qt's moving busy bar.
    m_progress->setRange(0, std::max(1, total));
    m_progress->setValue(std::clamp(done, 0, total));
    m_state->setText(QStringLiteral("正在比对：已读取 %1/%2 个文件").arg(done).arg(total));
}

void ComparisonWindow::showResult(std::optional<ComparisonResult> result, const QString& failure) {
    // The worker queues this call as its last action and may still be on its way out. The wait is
    // therefore short, but needed before the thread is deleted.
    m_thread->wait();
    delete m_thread;
    // Keeps the destructor from waiting for and deleting the same thread again.
    m_thread = nullptr;
    // A cancellation wins even where the comparison finished before noticing it: the result is
    // then dropped. A failure is reported first, cancelled or not.
    const bool cancelled = m_cancel->load();
    if (!failure.isEmpty()) {
        m_state->setText(QStringLiteral("比对失败：%1").arg(failure));
    } else if (!result || cancelled) {
        m_state->setText(QStringLiteral("比对已取消。"));
    } else {
        m_result = std::move(result);
        // Files with an error are in the result but were not compared. With 5 files and 1 error
        // the text names 4 compared and 1 that could not be.
        std::size_t used = 0;
        for (const ComparedFile& file : m_result->files)
            if (!file.error) ++used;
        QString text =
            QStringLiteral("比对完成：比对了 %1 个文件，发现 %2 处。").arg(used).arg(m_result->findings.size());
        if (used < m_result->files.size())
            text += QStringLiteral(" %1 个文件无法比对，见矩阵中灰色的行。").arg(m_result->files.size() - used);
        m_state->setText(text);
        m_progress->setValue(m_progress->maximum());
    }
    // Also called without a result, which empties the tables so that they do not show an earlier
    // run.
    fillMatrix();
    fillFindings();
    setBusy(false);
    // Sent last, when the tables and buttons are up to date, and for failed and cancelled runs as
    // well.
    emit finished();
}

// Draws a square table with one row and one column per file, so a pair appears twice, mirrored at
// the diagonal. Rows and columns follow the order of the result's files, while the labels and
// pairSummary() use the files' own numbers.
void ComparisonWindow::fillMatrix() {
    m_matrix->clear();
    if (!m_result) {
        m_matrix->setRowCount(0);
        m_matrix->setColumnCount(0);
        return;
    }
    const auto& files = m_result->files;
    const int n = static_cast<int>(files.size());
    m_matrix->setRowCount(n);
    m_matrix->setColumnCount(n);
    QStringList rowTitles;
    QStringList columnTitles;
    for (const ComparedFile& file : files) {
        const QString role = file.role == FileRole::Control ? QStringLiteral("（控制价）") : QString();
        rowTitles << QStringLiteral("%1 %2%3").arg(file.number).arg(fileName(file.path), role);
        columnTitles << QString::number(file.number);
    }
    // clear() has removed the header items; these labels create them again, and the tooltips below
    // need them to exist.
    m_matrix->setVerticalHeaderLabels(rowTitles);
    m_matrix->setHorizontalHeaderLabels(columnTitles);
    for (int r = 0; r < n; ++r) {
        m_matrix->verticalHeaderItem(r)->setToolTip(QString::fromStdString(files[r].path.string()));
        for (int c = 0; c < n; ++c) {
            auto* item = new QTableWidgetItem;
            // The diagonal and the whole row and column of a file with an error are grey. The
            // reason is given once, on the diagonal.
            if (r == c || files[r].error || files[c].error) {
                item->setBackground(kSelfColour);
                if (r == c && files[r].error) {
                    item->setText(QStringLiteral("无法比对"));
                    item->setToolTip(qs(*files[r].error));
                }
            } else {
                const PairSummary summary = pairSummary(*m_result, files[r].number, files[c].number);
                item->setText(qs(summary.text));
                item->setToolTip(qs(summary.details));
                // Other strengths keep the normal background, so just the two colours stand out.
                if (summary.strength == 2) item->setBackground(kFingerprintColour);
                if (summary.strength == 1) item->setBackground(kPricesColour);
            }
            m_matrix->setItem(r, c, item);
        }
    }
    m_matrix->horizontalHeader()->setDefaultSectionSize(130);
    m_matrix->resizeRowsToContents();
}

// Rebuilds both lists and their filter combos from the result. A finding goes into the general
// list, and also into the deviations when its rule has strength 0 and it names a file. Without a
// result the headers and the entries for no filter remain.
void ComparisonWindow::fillFindings() {
    m_findings->clear();
    m_deviations->clear();
    m_findings->setHorizontalHeaderLabels({QStringLiteral("规则"), QStringLiteral("名称"), QStringLiteral("文件"),
                                           QStringLiteral("专业工程"), QStringLiteral("项目编码"),
                                           QStringLiteral("序次"), QStringLiteral("投标值"), QStringLiteral("控制值"),
                                           QStringLiteral("偏离(%)"), QStringLiteral("说明")});
    m_deviations->setHorizontalHeaderLabels({QStringLiteral("投标文件"), QStringLiteral("规则"), QStringLiteral("名称"),
                                             QStringLiteral("专业工程"), QStringLiteral("项目编码"),
                                             QStringLiteral("序次"), QStringLiteral("投标值"), QStringLiteral("控制值"),
                                             QStringLiteral("偏离(%)"), QStringLiteral("说明")});
    std::vector<std::string> rules;
    std::set<int> bidders;
    if (m_result) {
        for (std::size_t i = 0; i < m_result->findings.size(); ++i) {
            const CompareFinding& f = m_result->findings[i];
            // Keeps the rules in the order of their first appearance, which becomes the order in
            // the combo.
            if (std::ranges::find(rules, f.rule) == rules.end()) rules.push_back(f.rule);
            // Both lists end with where the finding points and what it says.
            const auto rowOf = [&](QList<QStandardItem*> row) {
                // New items are made for each call, because an item can belong to one model only
                // and the two lists need separate ones.
                row << textItem(f.specialty) << textItem(f.code) << numberItem(intText(f.occurrence))
                    << textItem(f.bidder) << textItem(f.control) << numberItem(f.deviation) << textItem(f.message);
                // The index sits in column 0, where findingAt() reads it, so a row still leads to
                // its finding after sorting or filtering.
                row.front()->setData(static_cast<int>(i), kFindingRole);
                row.back()->setToolTip(qs(f.message));
                return row;
            };
            m_findings->appendRow(
                rowOf({textItem(f.rule), textItem(compareRuleTitle(f.rule)), textItem(findingFilesText(f))}));
            if (compareRuleStrength(f.rule) != 0 || f.files.empty()) continue;
            // The first file of a deviation is the bidder's; openFinding() relies on the same
            // order.
            bidders.insert(f.files.front());
            // As a number item, bidder 10 sorts after 9. Its text is the bare number, which
            // applyBidderFilter() matches.
            m_deviations->appendRow(rowOf(
                {numberItem(std::to_string(f.files.front())), textItem(f.rule), textItem(compareRuleTitle(f.rule))}));
        }
    }
    // Must follow the filling of the rows and precede any sorting, which would find no key on the
    // text items.
    setSortKeys(m_findings);
    setSortKeys(m_deviations);
    // Clearing and adding change the current index, and each change would run the filter against a
    // half-filled combo. The filters are applied once at the end instead.
    m_ruleFilter->blockSignals(true);
    m_ruleFilter->clear();
    m_ruleFilter->addItem(QStringLiteral("全部规则"), QString());
    for (const std::string& rule : rules)
        m_ruleFilter->addItem(QStringLiteral("%1 %2").arg(qs(rule), qs(compareRuleTitle(rule))), qs(rule));
    m_ruleFilter->blockSignals(false);
    m_bidderFilter->blockSignals(true);
    m_bidderFilter->clear();
    // The data 0 stands for no filter.
    m_bidderFilter->addItem(QStringLiteral("全部投标文件"), 0);
    if (m_result)
        for (const ComparedFile& file : m_result->files)
            if (bidders.contains(file.number))
                m_bidderFilter->addItem(QStringLiteral("%1 %2").arg(file.number).arg(fileName(file.path)), file.number);
    m_bidderFilter->blockSignals(false);
    // The blocked signals did not start the filters, and the proxies may still hold the pattern of
    // the run before.
    applyRuleFilter();
    applyBidderFilter();
    m_findingsView->resizeColumnsToContents();
    m_deviationsView->resizeColumnsToContents();
}

void ComparisonWindow::applyRuleFilter() {
    // The data holds the bare rule, while the entry's text also has its title. It is empty for
    // "全部规则", and an empty pattern lets all rows through.
    const QString rule = m_ruleFilter->currentData().toString();
    m_findingsProxy->setFilterKeyColumn(0);
    m_findingsProxy->setFilterRegularExpression(
        rule.isEmpty() ? QRegularExpression()
                       : QRegularExpression(QStringLiteral("^%1$").arg(QRegularExpression::escape(rule))));
}

void ComparisonWindow::applyBidderFilter() {
    const int bidder = m_bidderFilter->currentData().toInt();
    m_deviationsProxy->setFilterKeyColumn(0);
    // The anchors demand the whole cell: bidder 1 matches "1" but not "10" or "21".
    m_deviationsProxy->setFilterRegularExpression(bidder <= 0 ? QRegularExpression()
                                                              : QRegularExpression(QStringLiteral("^%1$").arg(bidder)));
}

// Takes a row as the view shows it and goes through the view's model, the proxy, so sorting and
// filtering are already accounted for. The pointer leads into m_result and is valid until the
// result is replaced or dropped by a new run.
const CompareFinding* ComparisonWindow::findingAt(const QTableView* view, int row) const {
    if (!m_result || !view->model()) return nullptr;
    const QModelIndex index = view->model()->index(row, 0);
    if (!index.isValid()) return nullptr;
    const QVariant data = index.data(kFindingRole);
    if (!data.isValid()) return nullptr;
    const auto i = static_cast<std::size_t>(data.toInt());
    // Guards against an index beyond the list; a negative one becomes a huge number in the
    // conversion and fails here too.
    return i < m_result->findings.size() ? &m_result->findings[i] : nullptr;
}

void ComparisonWindow::openFinding(const QTableView* view, const QModelIndex& index) {
    const CompareFinding* finding = findingAt(view, index.row());
    // Only a deviation points at one row of one file: the bidder's.
    if (!finding || !m_opener || compareRuleStrength(finding->rule) != 0 || finding->files.empty()) return;
    // Looked up by the file's number, which is not assumed to be its position in the list.
    const auto file = std::ranges::find(m_result->files, finding->files.front(), &ComparedFile::number);
    if (file == m_result->files.end()) return;
    // U2 names a row the bidder left out: it is found in the control's file.
    if (finding->rule == "U2" && finding->files.size() > 1) {
        // With files {3, 1}, file 3 is the bidder and file 1 the control, so file 1 is opened. If
        // the control is not in the list, the bidder's file is opened after all.
        const auto control = std::ranges::find(m_result->files, finding->files[1], &ComparedFile::number);
        if (control != m_result->files.end()) {
            m_opener(control->path, *finding);
            return;
        }
    }
    m_opener(file->path, *finding);
}

// Asks for the target and writes nothing itself; an empty answer makes the export functions return
// without a message.
std::optional<fs::path> ComparisonWindow::askExportTarget(const char* title, const char* filter,
                                                          const char* extension) {
    platform::FileDialogOptions options;
    options.title = title;
    options.filter = filter;
    options.defaultExt = extension;
    options.fileName = "多文件比对结果";
    options.overwritePrompt = true;
    return m_prompts.saveFile(options);
}

void ComparisonWindow::reportError(const std::exception& e) {
    m_prompts.message(platform::describeError(e), std::string(core::kAppTitle), platform::MsgIcon::Error);
}

// Exports the whole result, whatever the filters and the sorting currently show.
void ComparisonWindow::exportExcel() {
    if (!m_result) return;
    const auto target = askExportTarget("导出Excel", "Excel文件(*.xlsx)|*.xlsx", "xlsx");
    if (!target) return;
    try {
        exportComparison(*m_result, *target);
        // Set after the export has returned; on a failure the state line keeps its text and the
        // message box tells the reason.
        m_state->setText(QStringLiteral("已导出：%1").arg(QString::fromStdString(target->string())));
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void ComparisonWindow::exportPdf() {
    // Needs a writer besides the result, so without one the call has no effect.
    if (!m_result || !m_pdfWriter) return;
    const auto target = askExportTarget("导出PDF", "PDF文件(*.pdf)|*.pdf", "pdf");
    if (!target) return;
    try {
        m_pdfWriter(*m_result, *target);
        m_state->setText(QStringLiteral("已导出：%1").arg(QString::fromStdString(target->string())));
    } catch (const std::exception& e) {
        reportError(e);
    }
}

QString ComparisonWindow::stateText() const {
    // Read from the label itself, so it is the text the user sees at that moment.
    return m_state->text();
}

} // namespace qhkj::review::ui
