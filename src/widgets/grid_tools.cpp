/*
 * Adds copying, searching, sorting and a cell mark to a QTableView from outside, without
 * subclassing it. GridTools filters the view's key presses and listens to its header and context
 * menu. Ctrl+F opens the FindBar, whose findRequested signal leads to GridTools::find() and on to
 * findCell(); copying goes through selectionText(). Both walk the columns given by
 * visibleColumns(), so hidden columns are left out and moved ones count where they are shown. The
 * mark is only a row and column pair, which MarkDelegate reads each time it paints a cell.
 */
#include "widgets/grid_tools.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <set>

namespace qhkj::widgets {

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// Walks visual positions and returns logical indexes, the ones the model understands. Empty
// without a model.
std::vector<int> visibleColumns(const QTableView& view) {
    std::vector<int> columns;
    const QHeaderView* header = view.horizontalHeader();
    const int n = view.model() ? view.model()->columnCount() : 0;
    for (int visual = 0; visual < n; ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !view.isColumnHidden(logical)) columns.push_back(logical);
    }
    return columns;
}

QString cellForCopy(QString text) {
    // A tab or line break inside a cell would split it in the spreadsheet it is pasted into.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // The pair goes first; otherwise a Windows line break would leave two blanks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// Draws a red frame round the marked cell over whatever the view paints there.
class MarkDelegate : public QStyledItemDelegate {
public:
    MarkDelegate(const GridTools* tools, QObject* parent) : QStyledItemDelegate(parent), m_tools(tools) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // The unset mark {-1, -1} matches no cell, since valid indexes start at 0.
        if (std::make_pair(index.row(), index.column()) != m_tools->markedCell()) return;
        painter->save();
        painter->setPen(QPen(QColor(220, 0, 0), 2));
        painter->setBrush(Qt::NoBrush);
        // Pulled in by one pixel so the two-pixel pen stays within the cell and neighbours do not
        // paint over it.
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }

private:
    const GridTools* m_tools;
};

} // namespace

QString plainCaption(const QString& title) {
    QString out;
    // isSpace() also covers the full-width blank U+3000 used in Chinese titles.
    for (const QChar c : title)
        if (!c.isSpace() && c != QLatin1Char('|')) out.append(c);
    return out;
}

QString selectionText(const QTableView& view) {
    const QAbstractItemModel* model = view.model();
    if (!model || !view.selectionModel()) return {};
    const QModelIndexList selected = view.selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return {};
    // The sets sort the rows and drop duplicates, as selectedIndexes() promises no order.
    std::set<int> rows;
    std::set<int> columns;
    std::set<std::pair<int, int>> cells;
    for (const QModelIndex& i : selected) {
        if (view.isColumnHidden(i.column())) continue;
        rows.insert(i.row());
        columns.insert(i.column());
        cells.insert({i.row(), i.column()});
    }
    if (cells.empty()) return {};
    // Columns in the order they are shown.
    std::vector<int> order;
    for (int c : visibleColumns(view))
        if (columns.contains(c)) order.push_back(c);

    QStringList lines;
    QStringList captions;
    for (int c : order)
        captions << cellForCopy(plainCaption(model->headerData(c, Qt::Horizontal).toString()));
    lines << captions.join(QLatin1Char('\t'));
    for (int r : rows) {
        QStringList line;
        // Unselected cells inside the block stay as empty fields to keep the columns aligned: with
        // (0,0) and (1,2) selected, the first row is "A", tab, nothing and the second is nothing,
        // tab, "C".
        for (int c : order)
            line << (cells.contains({r, c}) ? cellForCopy(model->index(r, c).data().toString()) : QString());
        lines << line.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

std::optional<QModelIndex> findCell(const QTableView& view, const QString& text, const QModelIndex& from, bool forward,
                                    Qt::CaseSensitivity cs) {
    const QAbstractItemModel* model = view.model();
    if (!model || text.isEmpty()) return std::nullopt;
    const std::vector<int> columns = visibleColumns(view);
    // Cells are numbered row * width + column position in 64 bits, so a large grid does not
    // overflow an int.
    const long long width = static_cast<long long>(columns.size());
    const long long total = width * model->rowCount();
    if (total == 0) return std::nullopt;
    // One place outside the grid, so that without a starting cell the first step lands on cell 0
    // going forward, or on the last cell going back.
    long long start = forward ? -1 : total;
    if (from.isValid()) {
        auto it = std::find(columns.begin(), columns.end(), from.column());
        // A starting cell in a hidden column counts as the first visible one of its row.
        const long long column = it == columns.end() ? 0 : it - columns.begin();
        start = static_cast<long long>(from.row()) * width + column;
    }
    for (long long step = 1; step <= total; ++step) {
        long long p = forward ? start + step : start - step;
        // The added total keeps the remainder positive going back. With 3 columns and 4 rows,
        // stepping back from 0 gives -1, then 11: row 3, column position 2. Step 12 returns to the
        // start, so that cell is looked at last.
        p = ((p % total) + total) % total;
        const QModelIndex index =
            model->index(static_cast<int>(p / width), columns[static_cast<std::size_t>(p % width)]);
        if (index.data().toString().contains(text, cs)) return index;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------

FindBar::FindBar(QWidget* searched) : QWidget(searched), m_searched(searched) {
    setObjectName(QStringLiteral("RzP_find"));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    auto* caption = new QLabel(q("查找:"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("RzE_find"));
    m_edit->setMinimumWidth(180);
    m_next = new QToolButton(this);
    m_next->setObjectName(QStringLiteral("RzB_findNext"));
    m_next->setText(q("下一个"));
    m_previous = new QToolButton(this);
    m_previous->setObjectName(QStringLiteral("RzB_findPrevious"));
    m_previous->setText(q("上一个"));
    m_matchCase = new QCheckBox(q("区分大小写"), this);
    m_matchCase->setObjectName(QStringLiteral("RzCB_matchCase"));
    m_matchCase->setChecked(false);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("RzB_findClose"));
    m_close->setText(QStringLiteral("×"));
    m_close->setAutoRaise(true);
    layout->addWidget(caption);
    layout->addWidget(m_edit);
    layout->addWidget(m_next);
    layout->addWidget(m_previous);
    layout->addWidget(m_matchCase);
    layout->addStretch(1);
    layout->addWidget(m_close);
    connect(m_next, &QToolButton::clicked, this, [this] { request(true); });
    connect(m_previous, &QToolButton::clicked, this, [this] { request(false); });
    connect(m_close, &QToolButton::clicked, this, [this] {
        hide();
        if (m_searched) m_searched->setFocus();
    });
    // The bar is a plain child outside any layout, so it has to watch for resizes to stay at the
    // bottom.
    searched->installEventFilter(this);
    hide();
}

QString FindBar::text() const {
    return m_edit->text();
}

bool FindBar::matchCase() const {
    return m_matchCase->isChecked();
}

// For a widget 300 high and a bar of 28 the bar starts at y = 272.
void FindBar::place() {
    if (!m_searched) return;
    const int h = sizeHint().height();
    setGeometry(0, m_searched->height() - h, m_searched->width(), h);
}

void FindBar::open() {
    // Resizes are ignored while the bar is hidden, so it is placed afresh before it shows.
    place();
    show();
    raise();
    m_edit->setFocus();
    m_edit->selectAll();
}

void FindBar::request(bool forward) {
    // An empty text asks for nothing, so no notFound follows from it.
    if (m_edit->text().isEmpty()) return;
    emit findRequested(m_edit->text(), forward, matchCase());
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_searched && event->type() == QEvent::Resize && isVisible()) place();
    return false;
}

// Receives the keys that the line edit does not use itself. Accepting Enter and Escape keeps them
// from going on to the searched widget, the bar's parent.
void FindBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        request(!(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    case Qt::Key_Escape:
        hide();
        if (m_searched) m_searched->setFocus();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------------------------------------

GridTools::GridTools(QTableView* view) : QObject(view), m_view(view) {
    setObjectName(view->objectName() + QStringLiteral("_tools"));
    m_findBar = new FindBar(view);
    connect(m_findBar, &FindBar::findRequested, this,
            [this](const QString& text, bool forward, bool matchCase) { find(text, forward, matchCase); });

    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, &GridTools::sortByTitle);

    m_menu = new QMenu(view);
    m_menu->setObjectName(QStringLiteral("RzPM_grid"));
    QAction* copy = m_menu->addAction(q("复制"));
    copy->setObjectName(QStringLiteral("RzMI_copy"));
    copy->setShortcut(QKeySequence::Copy);
    QAction* exportAction = m_menu->addAction(q("导出Excel"));
    exportAction->setObjectName(QStringLiteral("RzMI_xlsx"));
    connect(copy, &QAction::triggered, this, [this] { copySelection(); });
    connect(exportAction, &QAction::triggered, this, &GridTools::exportRequested);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_view->viewport()->mapToGlobal(at)); });

    // setItemDelegate() does not take ownership, so the view is made the delegate's parent.
    view->setItemDelegate(new MarkDelegate(this, view));
    view->installEventFilter(this);
    // The mark does not follow its cell when rows move, so it is dropped on a reset or layout
    // change. Only the model set at construction is connected; set it on the view first.
    auto forget = [this] { m_marked = {-1, -1}; };
    if (QAbstractItemModel* model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, forget);
        connect(model, &QAbstractItemModel::layoutChanged, this, forget);
    }
}

bool GridTools::copySelection() {
    const QString text = selectionText(*m_view);
    // The clipboard keeps its content when nothing is selected.
    if (text.isEmpty()) return false;
    QApplication::clipboard()->setText(text);
    return true;
}

bool GridTools::find(const QString& text, bool forward, bool matchCase) {
    const auto found =
        findCell(*m_view, text, m_view->currentIndex(), forward, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (!found) {
        emit notFound(text);
        return false;
    }
    // The match becomes the current cell, from which the next search starts; that is how repeated
    // calls move on.
    m_view->setCurrentIndex(*found);
    m_view->scrollTo(*found);
    return true;
}

void GridTools::sortByTitle(int column) {
    if (!m_view->model() || column < 0) return;
    // Clicks on column 2, 2, 2 and 3 give ascending, descending, ascending and ascending. The
    // start value -1 of m_sortColumn makes the first click ascending.
    m_sortOrder =
        column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    m_view->model()->sort(column, m_sortOrder);
    QHeaderView* header = m_view->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, m_sortOrder);
}

void GridTools::markCell(int row, int column) {
    m_marked = {row, column};
    // The delegate paints the frame, so a repaint is needed to show the new mark and clear the old
    // one.
    m_view->viewport()->update();
}

bool GridTools::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_view || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
        copySelection();
        // Taken even when nothing was copied, so the view's own handler, which copies just the
        // current cell, does not run.
        return true;
    }
    if (key->matches(QKeySequence::Find)) {
        m_findBar->open();
        return true;
    }
    return false;
}

} // namespace qhkj::widgets
