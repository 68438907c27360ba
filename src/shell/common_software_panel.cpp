/*
 * Shows a fixed grid of common software whose cells open on a click, and a button that leads to
 * the batch copy window once a code has been typed in. The grid's texts, cell styles and click
 * actions come from the maintenance functions; the code here lays out, paints and forwards.
 * Painting runs from the delegate to drawCell, which takes its font and text area from the static
 * helpers. The batch copy window does not exist until createWindows has run, and until then a
 * matching code opens nothing.
 */
#include "shell/common_software_panel.h"
#include "core/titles.h"

#include "maintenance/batch_copy.h"
#include "maintenance/software_list.h"
#include "maintenance/ui/batch_copy_window.h"
#include "maintenance/ui/saved_lists_window.h"
#include "widgets/cjk_fonts.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>
#include <QToolButton>

namespace qhkj::shell {

namespace {

// Colours of the grid, as the classic Windows scheme has them.
const QColor kFrame{127, 157, 185};            // 12164479 in the system's BGR notation
const QColor kGridLines{128, 128, 128};        // inactive caption
const QColor kHeaderBackground{212, 208, 200}; // inactive caption text
const QColor kHeaderText{80, 195, 0};          // 50000 in the system's BGR notation

// In pixels, one for each grid column. They add up to 656, which fits the grid's width of 665 less
// its 2-pixel borders; with the scroll bars off, a wider column would push the last one out of
// reach.
constexpr int kColumnWidths[maintenance::kSoftwareGridColumns] = {125, 185, 57, 289};
constexpr int kRowHeight = 30;

// Replaces the standard painting completely: the base paint is not called, so the selection
// colours and the header row's frame appear only because drawCell draws them.
class SoftwareGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        CommonSoftwarePanel::drawCell(painter, option, index);
    }
};

// Two sheets, one copied onto the other.
QIcon copyPicture() {
    // The size equals the button's icon size, so the picture is shown unscaled; every coordinate
    // below is in this 40 by 40 space.
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    auto sheet = [&p](QRectF r, const QColor& fill) {
        p.setPen(QPen(QColor(90, 90, 90), 1.2));
        p.setBrush(fill);
        p.drawRoundedRect(r, 2, 2);
        p.setPen(QPen(QColor(150, 150, 150), 1));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(r.left() + 4, r.top() + 7 + i * 5), QPointF(r.right() - 4, r.top() + 7 + i * 5));
    };
    sheet(QRectF(4, 3, 20, 26), QColor(255, 250, 225));
    // Drawn second so that its fill covers the corner of the first sheet where the two overlap.
    sheet(QRectF(16, 11, 20, 26), QColor(225, 240, 255));
    p.setPen(QPen(widgets::kTeal, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // An arrow pointing right: the shaft, then two barbs that meet it at its tip (14, 34).
    p.drawLine(QPointF(8, 34), QPointF(14, 34));
    p.drawLine(QPointF(11, 31), QPointF(14, 34));
    p.drawLine(QPointF(11, 37), QPointF(14, 34));
    return QIcon(pm);
}

} // namespace

CommonSoftwarePanel::CommonSoftwarePanel(core::Services services, QWidget* parent)
    : FunctionPanel(QStringLiteral("RP10"), QStringLiteral("RzL_all10"), QStringLiteral("列举常用软件，以便下载使用。"),
                    Qt::gray, parent),
      m_services(services),
      m_grid(new QTableWidget(maintenance::kSoftwareGridRows, maintenance::kSoftwareGridColumns, this)),
      m_batchCopyButton(new QToolButton(this)) {
    m_grid->setObjectName(QStringLiteral("Rzsd1"));
    m_grid->setFont(widgets::songti(12));
    m_grid->setCursor(Qt::PointingHandCursor);
    m_grid->setGeometry(3, 100, 665, 191);
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setMinimumSectionSize(10);
    for (int c = 0; c < maintenance::kSoftwareGridColumns; ++c)
        m_grid->setColumnWidth(c, kColumnWidths[c]);
    for (int r = 0; r < maintenance::kSoftwareGridRows; ++r)
        m_grid->setRowHeight(r, kRowHeight);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cell's text is handed on when it is clicked, so the user must not be able to change it.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setShowGrid(true);
    // The names go in as hex text: the frame colour 127, 157, 185 becomes #7f9db9.
    m_grid->setStyleSheet(QStringLiteral("QTableWidget { border: 2px groove %1; gridline-color: %2; }")
                              .arg(kFrame.name(), kGridLines.name()));
    // The view does not take ownership of a delegate; the grid as its parent deletes it.
    m_grid->setItemDelegate(new SoftwareGridDelegate(m_grid));
    // The signal gives row then column, while the slot takes column then row, hence the swap.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int column) { openSoftwareCell(column, row); });

    m_batchCopyButton->setObjectName(QStringLiteral("RzShapeButton1"));
    m_batchCopyButton->setText(QStringLiteral("批量复制"));
    m_batchCopyButton->setFont(widgets::songti(12, true));
    m_batchCopyButton->setIcon(copyPicture());
    m_batchCopyButton->setIconSize(QSize(40, 40));
    m_batchCopyButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Bevels and border in the window colour: it blends into the panel.
    m_batchCopyButton->setAutoRaise(true);
    m_batchCopyButton->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid palette(window); }"));
    m_batchCopyButton->setGeometry(596, 470, 57, 80);
    connect(m_batchCopyButton, &QToolButton::clicked, this, &CommonSoftwarePanel::openBatchCopy);

    fillSoftwareGrid();
}

// The panel must already sit inside the main window, because window() is asked here for the owner
// of both windows. The viewer is created first, as the batch copy window receives it. A second
// call changes nothing.
void CommonSoftwarePanel::createWindows() {
    if (m_batchCopy) return;
    QWidget* owner = window();
    m_savedLists = new maintenance::ui::SavedListsWindow(owner);
    m_batchCopy = new maintenance::ui::BatchCopyWindow(m_services, m_savedLists, owner);
}

// May be called again to refresh the texts: setItem takes ownership of the new item and deletes
// the one it replaces.
void CommonSoftwarePanel::fillSoftwareGrid() {
    const maintenance::SoftwareGridTexts texts = maintenance::softwareGridTexts(m_services.platform);
    for (int r = 0; r < maintenance::kSoftwareGridRows; ++r) {
        for (int c = 0; c < maintenance::kSoftwareGridColumns; ++c) {
            auto* item = new QTableWidgetItem(
                QString::fromStdString(texts[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
            // The header row is fixed: it cannot be selected.
            item->setFlags(r == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_grid->setItem(r, c, item);
        }
    }
    // Row 0 cannot be selected, so the selection starts at the first cell below it, and a refill
    // puts it back there.
    m_grid->setCurrentCell(1, 0);
}

void CommonSoftwarePanel::openSoftwareCell(int column, int row) {
    // A cell without an item counts as empty text.
    const QTableWidgetItem* item = m_grid->item(row, column);
    maintenance::openSoftwareCell(m_services.platform, row, column, item ? item->text().toStdString() : std::string());
}

// Later rules override earlier ones. For the background: selection, then the header row, then
// plainBackground. For the text: selection, then plainBackground, then link, then header. So a
// selected link cell without plainBackground keeps the highlight behind it but has blue text.
void CommonSoftwarePanel::drawCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
    const maintenance::SoftwareCellStyle style = maintenance::softwareCellStyle(index.row(), index.column());
    const QPalette& palette = option.palette;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    QColor brush = selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base);
    QColor pen = selected ? palette.color(QPalette::HighlightedText) : QColor(Qt::black);
    if (index.row() == 0) brush = kHeaderBackground;
    if (style.plainBackground) {
        brush = palette.color(QPalette::Base);
        pen = Qt::black;
    }
    painter->save();
    painter->fillRect(option.rect, brush);
    if (style.link) pen = Qt::blue;
    if (style.header) {
        pen = kHeaderText;
        // The fixed row's lines.
        painter->setPen(kFrame);
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height; without
        // the -1 its right and bottom lines would fall outside the cell.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    // The fonts at hand are wider than the one the columns were laid out for: a long text is drawn
    // a little narrower, and one that still does not fit ends in an ellipsis, never cut off.
    const QRect room = cellTextRect(option.rect);
    const QString text = index.data().toString();
    // The same font must serve for fitting, eliding and drawing, or the measured width would not
    // match the drawn one.
    const QFont font = fittedFont(cellFont(option.font, index.row(), index.column()), text, room.width());
    painter->setFont(font);
    painter->setPen(pen);
    const Qt::Alignment alignment = Qt::AlignVCenter | (style.centred ? Qt::AlignHCenter : Qt::AlignLeft);
    painter->drawText(room, static_cast<int>(alignment) | Qt::TextSingleLine,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, room.width()));
    painter->restore();
}

QFont CommonSoftwarePanel::fittedFont(QFont font, const QString& text, int width) {
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    if (advance <= width || advance <= 0) return font;
    // Widths do not scale exactly with the stretch, so the first that fits is looked for from above.
    for (int stretch = 99; stretch >= kMinStretch; --stretch) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(text) <= width) break;
    }
    return font;
}

// Both attributes are set outright, so bold or underline in the grid's font does not carry over. A
// header cell is not underlined even if its style is also a link, in line with drawCell, where the
// header colour wins over the link colour.
QFont CommonSoftwarePanel::cellFont(const QFont& gridFont, int row, int column) {
    const maintenance::SoftwareCellStyle style = maintenance::softwareCellStyle(row, column);
    QFont font = gridFont;
    font.setUnderline(style.link && !style.header);
    font.setBold(style.header);
    return font;
}

// Two pixels are kept free on the left and on the right: a cell 100 wide leaves 96 for the text.
QRect CommonSoftwarePanel::cellTextRect(const QRect& cell) {
    return cell.adjusted(2, 0, -2, 0);
}

void CommonSoftwarePanel::openBatchCopy() {
    // A plain input box: its pre-filled decoy is meant to be seen. What is typed is only compared,
    // never kept or written anywhere.
    const auto text = m_services.prompts.inputText(core::kCaptionHint, maintenance::kAccessPrompt,
                                                   maintenance::kAccessPromptInitial, false);
    // A prompt that returns no text and a code that does not match end the same way, without a
    // message.
    if (!text || !maintenance::accessCodeMatches(m_services.platform, *text)) return;
    if (m_batchCopy) m_batchCopy->showModally();
}

} // namespace qhkj::shell
