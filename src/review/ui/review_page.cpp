/*
 * Shows the outcome of a file check as a three-column table with a rule filter and a status line.
 * Structure problems and findings arrive separately through their setters; each setter keeps its
 * own list and calls refill, which rebuilds the rows and the filter choices from both. The table
 * view reads through a sort/filter proxy, so a view row must be mapped back to the model before it
 * is used as an index into the entries. A double click takes that path and emits the finding
 * behind the row, if it has one.
 */
#include "review/ui/review_page.h"

#include "widgets/cjk_fonts.h"
#include "widgets/grid_tools.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <set>

namespace qhkj::review::ui {

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// Indexed by column, so the order must match the cases in data, and the length must match the 3 in
// columnCount and headerData.
constexpr const char* kCaptions[3] = {"规则", "位置", "说明"};

} // namespace

QString structureRule() {
    return q("结构");
}

// The reset brackets the swap so that the proxy and view drop their old indexes. Pointers obtained
// earlier from entryAt no longer hold after this call.
void ReviewModel::setEntries(std::vector<ReviewEntry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int ReviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int ReviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant ReviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ReviewEntry& e = m_entries[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return e.rule;
        case 1:
            return e.where;
        default:
            return e.message;
        }
    }
    // The grid does not wrap words, so a long message can be cut off in its cell; the tooltip
    // gives it in full.
    if (role == Qt::ToolTipRole && index.column() == 2) return e.message;
    if (role == Qt::TextAlignmentRole && index.column() == 0) return Qt::Alignment(Qt::AlignCenter).toInt();
    return {};
}

QVariant ReviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= 3) return {};
    if (role == Qt::DisplayRole) return q(kCaptions[section]);
    return {};
}

ReviewPage::ReviewPage(QWidget* parent) : QWidget(parent) {
    setFont(widgets::songti(12));
    m_model = new ReviewModel(this);
    m_model->setObjectName(QStringLiteral("ado_review"));
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    // Filtering looks at the rule column alone, which is what applyFilter's pattern is written
    // for.
    m_proxy->setFilterKeyColumn(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 4, 2, 2);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* filterCaption = new QLabel(q("规则:"), this);
    m_ruleFilter = new QComboBox(this);
    m_ruleFilter->setObjectName(QStringLiteral("RzCB_rule"));
    m_ruleFilter->setMinimumWidth(110);
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("RzL_reviewState"));
    m_state->setStyleSheet(QStringLiteral("color: #000080;"));
    top->addSpacing(4);
    top->addWidget(filterCaption);
    top->addWidget(m_ruleFilter);
    top->addSpacing(16);
    top->addWidget(m_state, 1);
    layout->addLayout(top);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBG_review"));
    m_grid->setModel(m_proxy);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->verticalHeader()->setFixedWidth(12);
    m_grid->setColumnWidth(0, 56);
    m_grid->setColumnWidth(1, 340);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    layout->addWidget(m_grid, 1);
    m_tools = new widgets::GridTools(m_grid);

    connect(m_ruleFilter, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const ReviewEntry* e = entryAt(index.row());
        if (e && e->finding) emit findingActivated(*e->finding);
    });
    // Even with no data this is needed: it puts the "全部" entry into the filter box.
    refill();
}

void ReviewPage::setStructureProblems(std::vector<std::string> problems) {
    m_problems = std::move(problems);
    refill();
}

// Changes only the status; rows from an earlier check stay in the grid until new findings are set.
void ReviewPage::setChecking() {
    m_finished = false;
    m_state->setText(q("正在复核询标文件的内容……"));
}

void ReviewPage::setFindings(std::vector<Finding> findings) {
    m_findings = std::move(findings);
    m_finished = true;
    refill();
    QString text = m_findings.empty() ? q("复核完毕，未发现问题。")
                                      : q("复核完毕，发现%1条问题。").arg(static_cast<qulonglong>(m_findings.size()));
    // The problem count is taken at this moment, so structure problems have to be set before the
    // findings to appear in the text.
    if (!m_problems.empty()) text += q("结构检查另有%1个问题。").arg(static_cast<qulonglong>(m_problems.size()));
    m_state->setText(text);
}

void ReviewPage::setCheckFailed(const QString& message) {
    m_finished = false;
    m_state->setText(q("复核未能完成：") + message);
}

QString ReviewPage::stateText() const {
    return m_state->text();
}

// Takes a row as the view shows it, after sorting and filtering. A row out of range gives an
// invalid index and so nullptr. The pointer refers into the model's own list and lasts only until
// the next refill.
const ReviewEntry* ReviewPage::entryAt(int row) const {
    const QModelIndex source = m_proxy->mapToSource(m_proxy->index(row, 0));
    if (!source.isValid()) return nullptr;
    return &m_model->entries()[static_cast<std::size_t>(source.row())];
}

void ReviewPage::refill() {
    std::vector<ReviewEntry> entries;
    // Structure problems come first and carry no finding, so double-clicking one emits nothing.
    for (const std::string& p : m_problems)
        entries.push_back({structureRule(), QString(), QString::fromStdString(p), std::nullopt});
    // The set removes duplicates and sorts: findings with rules B, A, B give the choices A, B.
    std::set<QString> rules;
    for (const Finding& f : m_findings) {
        entries.push_back({QString::fromStdString(f.rule), QString::fromStdString(whereText(f)),
                           QString::fromStdString(f.message), f});
        rules.insert(QString::fromStdString(f.rule));
    }
    m_model->setEntries(std::move(entries));

    // The filter offers the rules that have rows; the chosen one stays chosen where it still can.
    const QString chosen = m_ruleFilter->currentData().toString();
    // Without the blocker, clearing and refilling the box would run applyFilter on half-built
    // choices and lose the selection. Since the signal is held back, applyFilter is called
    // explicitly at the end.
    const QSignalBlocker block(m_ruleFilter);
    m_ruleFilter->clear();
    m_ruleFilter->addItem(q("全部"), QString());
    if (!m_problems.empty()) m_ruleFilter->addItem(structureRule(), structureRule());
    for (const QString& r : rules)
        m_ruleFilter->addItem(r, r);
    const int again = m_ruleFilter->findData(chosen);
    // If the chosen rule no longer has rows, findData returns -1 and the filter falls back to
    // index 0, showing everything.
    m_ruleFilter->setCurrentIndex(again < 0 ? 0 : again);
    applyFilter();
}

void ReviewPage::applyFilter() {
    const QString rule = m_ruleFilter->currentData().toString();
    // An empty pattern matches every row. Otherwise the rule is escaped and anchored to match
    // literally and whole: choosing "R1" does not also show "R10", and a dot in "1.2" matches only
    // a dot.
    m_proxy->setFilterRegularExpression(
        rule.isEmpty() ? QRegularExpression()
                       : QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(rule))));
}

} // namespace qhkj::review::ui
