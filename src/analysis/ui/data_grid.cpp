/*
 * Paints and lays out a read-only table over a LazyQueryModel. The grid installs its own
 * horizontal and vertical headers, gives them the model, and takes column widths and hidden flags
 * from the model's column list. A model reset, which an open, a close or a re-sort brings about,
 * applies those settings again and puts the cursor back on the first row. The title header reads
 * its texts through the model's headerData and works out its bands anew while painting, so it has
 * no state to keep in step; the row header asks its parent view for the current row.
 */
#include "analysis/ui/data_grid.h"

#include "analysis/ui/grid_columns.h"
#include "analysis/ui/lazy_query_model.h"
#include "widgets/cjk_fonts.h"
#include "widgets/grid_tools.h"

#include <QPainter>
#include <QPolygon>

namespace qhkj::analysis::ui {

namespace {

constexpr int kRowHeight = 20;
constexpr int kIndicatorWidth = 12;

} // namespace

// The fixed height of 30 gives each half of a two-level title 15 pixels.
TwoLevelHeader::TwoLevelHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setFixedHeight(kGridTitleHeight);
}

// The hint repeats the fixed height, so that a layout asking for it reserves the same room that
// painting uses.
QSize TwoLevelHeader::sizeHint() const {
    return {QHeaderView::sizeHint().width(), kGridTitleHeight};
}

// Gives the raw title, bar included, or an empty string while no model is set.
QString TwoLevelHeader::title(int logicalIndex) const {
    return model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
}

QString TwoLevelHeader::upperText(int logicalIndex) const {
    return QString::fromStdString(splitTitle(title(logicalIndex).toStdString()).upper);
}

QString TwoLevelHeader::lowerText(int logicalIndex) const {
    return QString::fromStdString(splitTitle(title(logicalIndex).toStdString()).lower);
}

// Finds the band among positions in the visible order, then translates its ends back through
// `logical`. With the DBG_qdhz columns in their own order, sections 1 to 3 share an upper part, so
// asking for 2 gives {1, 3}, while asking for 0 gives {-1, -1}.
std::pair<int, int> TwoLevelHeader::bandOf(int logicalIndex) const {
    // Bands follow the visible order of the sections.
    std::vector<std::string> titles;
    std::vector<int> logical;
    for (int v = 0; v < count(); ++v) {
        const int l = this->logicalIndex(v);
        // A hidden section neither interrupts a band nor belongs to one, so asking for it gives
        // {-1, -1}.
        if (isSectionHidden(l)) continue;
        titles.push_back(title(l).toStdString());
        logical.push_back(l);
    }
    for (const auto& band : titleBands(titles)) {
        for (int i = band.first; i <= band.last; ++i)
            if (logical[static_cast<std::size_t>(i)] == logicalIndex)
                return {logical[static_cast<std::size_t>(band.first)], logical[static_cast<std::size_t>(band.last)]};
    }
    return {-1, -1};
}

// Draws border lines on the right and bottom edges only, so that neighbouring cells share one line
// instead of doubling it. The text keeps 2 pixels clear on either side.
void TwoLevelHeader::paintCell(QPainter* painter, const QRect& cell, const QString& text) const {
    painter->fillRect(cell, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Dark));
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine, text);
}

void TwoLevelHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    // The clip keeps a band, which can be wider than this section, from painting over its
    // neighbours; the restore at the end lifts it again.
    painter->setClipRect(rect);
    painter->setFont(font());
    const TitleParts parts = splitTitle(title(logicalIndex).toStdString());
    if (!parts.twoLevel) {
        paintCell(painter, rect, QString::fromStdString(parts.lower));
    } else {
        const int half = rect.height() / 2;
        // The band is painted whole by each of its sections, clipped to the section.
        const auto [first, last] = bandOf(logicalIndex);
        QRect band(rect.left(), rect.top(), rect.width(), half);
        if (first >= 0) {
            // Positions in the viewport follow scrolling and moved sections. The left end can be
            // negative when the band starts out of view, and the text still stays centred over the
            // whole band, so the slices painted by the sections fit together.
            const int left = sectionViewportPosition(first);
            const int right = sectionViewportPosition(last) + sectionSize(last);
            band = QRect(left, rect.top(), right - left, half);
        }
        paintCell(painter, band, QString::fromStdString(parts.upper));
        paintCell(painter, QRect(rect.left(), rect.top() + half, rect.width(), rect.height() - half),
                  QString::fromStdString(parts.lower));
    }
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
        // A small triangle at the right of the lower title: up ascending, down descending.
        const int x = rect.right() - 8;
        // With a header 30 high starting at 0, bottom is 29 and y is 29 - 7 = 22, the middle of
        // the lower half.
        const int y = rect.bottom() - rect.height() / 4;
        const bool up = sortIndicatorOrder() == Qt::AscendingOrder;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        painter->drawPolygon(up ? QPolygon({QPoint(x - 3, y + 2), QPoint(x + 3, y + 2), QPoint(x, y - 2)})
                                : QPolygon({QPoint(x - 3, y - 2), QPoint(x + 3, y - 2), QPoint(x, y + 2)}));
    }
    painter->restore();
}

RowIndicator::RowIndicator(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionsClickable(false);
    setHighlightSections(false);
    // Rows cannot be resized and share one height, so laying them out needs no cell text and
    // therefore no page from the database.
    setSectionResizeMode(QHeaderView::Fixed);
    setDefaultSectionSize(kRowHeight);
    setMinimumSectionSize(kRowHeight);
    setFixedWidth(kIndicatorWidth);
}

QSize RowIndicator::sizeHint() const {
    return {kIndicatorWidth, QHeaderView::sizeHint().height()};
}

void RowIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Dark));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    // The header is created with the grid as its parent, which is how it reaches the current
    // index; under any other parent it draws no arrow.
    const auto* view = qobject_cast<const QAbstractItemView*>(parentWidget());
    if (view && view->currentIndex().isValid() && view->currentIndex().row() == logicalIndex) {
        const QPoint c = rect.center();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::WindowText));
        painter->drawPolygon(
            QPolygon({QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)}));
    }
    painter->restore();
}

// The model must not be null: its columns are read here at once. It is kept as a plain pointer and
// must stay alive as long as the grid uses it.
DataGrid::DataGrid(const QString& name, LazyQueryModel* model, QWidget* parent)
    : QTableView(parent), m_model(model), m_titles(new TwoLevelHeader(this)) {
    setObjectName(name);
    setFont(widgets::songti(12));
    setHorizontalHeader(m_titles);
    setVerticalHeader(new RowIndicator(this));
    // Setting the model creates the header sections and the selection model, so applyColumns() and
    // the connection to selectionModel() have to come after it.
    setModel(model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows at once, so that they can be copied together.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    applyColumns();
    // Connected after setModel(), so the view's own reset handling runs first and does not wipe
    // out the current index set here. Widths dragged by the user return to the configured ones on
    // each reset, re-sorting included.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        // The first row becomes the current one, as a grid over an opened query shows it.
        if (m_model->rowCount() > 0) setCurrentIndex(m_model->index(0, 0));
    });
    // The arrow is painted from the current index, so the header must be repainted when the row
    // changes, or the arrow would stay at the old row.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, verticalHeader()->viewport(),
            qOverload<>(&QWidget::update));
    m_tools = new widgets::GridTools(this);
}

// Column i of the list is logical section i of the header; hidden columns keep their place in that
// numbering.
void DataGrid::applyColumns() {
    const auto& columns = m_model->columns();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const auto& c = columns[static_cast<std::size_t>(i)];
        setColumnWidth(i, c.width);
        setColumnHidden(i, c.hidden);
    }
}

} // namespace qhkj::analysis::ui
