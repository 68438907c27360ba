/*
 * Shows a paged report in a modal dialog and prints it or exports it as PDF. The page view stacks
 * the pages in one column of content pixels, moves them by the scroll bars and renders a page
 * image when painting first needs it. Navigation, outline and search all end in scrollToPage(),
 * which pins the chosen page as the current one until the user scrolls; changes of page come back
 * through currentPageChanged to the page number box. Printing renders its own images on the
 * calling thread, while the PDF export runs on a worker thread that shares a few atomics with the
 * dialog.
 */
#include "analysis/ui/report_preview.h"
#include "core/titles.h"

#include "analysis/report/report_engine.h"
#include "platform/system_error_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <thread>

namespace qhkj::analysis::ui {

namespace {

namespace fs = std::filesystem;

constexpr int kGap = 10;             // pixels around and between pages
constexpr double kScreenDpi = 96;    // 100 % zoom
constexpr double kMaxPrintDpi = 300; // a page image above this only costs memory
// The unit matches the cost computed in pageImage(). An A4 page at 100 % is about 794 × 1123
// pixels of 4 bytes, some 3483 KB, so about 28 such pages fit.
constexpr int kCacheKilobytes = 96 * 1024;
constexpr int kExportTickMs = 100; // how often the export progress bar catches up
constexpr int kOutlineWidth = 170;
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 5.0;

constexpr const char* kPdfFilter = "Adobe PDF 文件(*.pdf)|*.pdf";

struct ZoomChoice {
    const char* text;
    double zoom; // 0: fit the page width, -1: fit the whole page
};
constexpr std::array<ZoomChoice, 8> kZoomChoices = {{
    {"25%", 0.25},
    {"50%", 0.5},
    {"75%", 0.75},
    {"100%", 1.0},
    {"150%", 1.5},
    {"200%", 2.0},
    {"页宽", 0},
    {"整页", -1},
}};
// Index of "100%" in the table above; it has to follow when entries are added or moved before it.
constexpr int kZoom100 = 3;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Renders one page at the given resolution, straight into the memory of the image. The row stride
// is passed along because QImage may pad its rows.
QImage renderImage(const report::ReportDocument& document, int page, double dpi) {
    const auto [width, height] = report::pageSizePixels(document, page, dpi);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    report::renderPageInto(document, page, dpi, image.bits(), width, height, static_cast<int>(image.bytesPerLine()));
    return image;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Page view

ReportPageView::ReportPageView(const report::ReportDocument& document, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document), m_cache(kCacheKilobytes) {
    setObjectName(QStringLiteral("pageView"));
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    // Lays the pages out at once, so that page rectangles exist before the first resize event
    // arrives.
    layoutPages();
}

double ReportPageView::pixelsPerMm() const {
    // Logical pixels: 96 / 25.4 is about 3.78 per millimetre at 100 %. The device pixel ratio
    // enters only in pageImage().
    return kScreenDpi * m_zoom / 25.4;
}

// Computes the page rectangles in content coordinates and fits the scroll bars to them. It has to
// run again whenever the zoom or the viewport size changes. Two A4 pages at 100 % are 1123 pixels
// high each, so their tops lie at 10 and 1143 and the content is 2276 high.
void ReportPageView::layoutPages() {
    const double ppm = pixelsPerMm();
    m_pageRects.clear();
    int y = kGap;
    int widest = 0;
    for (int p = 0; p < m_document.pageCount(); ++p) {
        const report::PageShape page = m_document.pageShape(p);
        const QSize size(static_cast<int>(std::lround(page.widthMm * ppm)),
                         static_cast<int>(std::lround(page.heightMm * ppm)));
        m_pageRects.emplace_back(QPoint(0, y), size);
        y += size.height() + kGap;
        widest = std::max(widest, size.width());
    }
    m_contentSize = QSize(widest + 2 * kGap, y);
    // Pages narrower than the widest are centred on it.
    for (QRect& r : m_pageRects)
        r.moveLeft((m_contentSize.width() - r.width()) / 2);

    const QSize view = viewport()->size();
    // A shorter range can clip the scroll value, which calls scrollContentsBy() from inside this
    // method and so can clear the pinned page.
    verticalScrollBar()->setRange(0, std::max(0, m_contentSize.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setRange(0, std::max(0, m_contentSize.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
}

// Translates a page from content to viewport coordinates. The index must be valid, as at() throws
// otherwise.
QRect ReportPageView::pageRect(int page) const {
    QRect r = m_pageRects.at(static_cast<std::size_t>(page));
    // A view wider than the pages shows them centred.
    const int spare = viewport()->width() - m_contentSize.width();
    // With a viewport of 1000 pixels and content of 814, the spare 186 shifts the pages right by
    // 93; without spare room the scroll bar decides.
    r.translate((spare > 0 ? spare / 2 : -horizontalScrollBar()->value()), -verticalScrollBar()->value());
    return r;
}

QRectF ReportPageView::mmToView(int page, const report::RectMm& rect) const {
    const double ppm = pixelsPerMm();
    const QRect origin = pageRect(page);
    return {origin.left() + rect.x * ppm, origin.top() + rect.y * ppm, rect.width * ppm, rect.height * ppm};
}

void ReportPageView::setZoom(double zoom) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Returning early keeps the cached images when the zoom does not really change, for instance
    // at either limit.
    if (std::abs(zoom - m_zoom) < 1e-9) return;
    // Keep the same spot of the current page at the top of the view.
    const int page = currentPage();
    double yMm = 0;
    // Must be measured before m_zoom changes, since both the page tops and pixelsPerMm() still
    // belong to the old zoom.
    if (page >= 0)
        yMm = (verticalScrollBar()->value() - m_pageRects[static_cast<std::size_t>(page)].top()) / pixelsPerMm();
    m_zoom = zoom;
    // The cache is keyed by page number alone, so images of the old zoom would otherwise be drawn
    // at the new one.
    m_cache.clear();
    layoutPages();
    // The offset is negative when the page starts below the top of the view; it then counts as the
    // start of the page.
    if (page >= 0) scrollToPage(page, std::max(0.0, yMm));
    viewport()->update();
}

// Fits the first page, leaving a gap on both sides. For A4, 793.7 pixels wide at 100 %, a viewport
// of 1020 gives 1000 / 793.7, about 1.26. The upper limit is left to setZoom().
double ReportPageView::pageWidthZoom() const {
    if (m_document.empty()) return 1.0;
    const double width = m_document.pageShape(0).widthMm * kScreenDpi / 25.4;
    return std::max(kMinZoom, (viewport()->width() - 2 * kGap) / width);
}

double ReportPageView::wholePageZoom() const {
    if (m_document.empty()) return 1.0;
    const report::PageShape first = m_document.pageShape(0);
    const double byHeight = (viewport()->height() - 2 * kGap) / (first.heightMm * kScreenDpi / 25.4);
    // The smaller factor wins, so the page fits in both directions.
    return std::max(kMinZoom, std::min(pageWidthZoom(), byHeight));
}

void ReportPageView::scrollToPage(int page, double yMm) {
    if (page < 0 || page >= static_cast<int>(m_pageRects.size())) return;
    const int y =
        m_pageRects[static_cast<std::size_t>(page)].top() + static_cast<int>(std::lround(yMm * pixelsPerMm()));
    // setValue() calls scrollContentsBy() before it returns; the flag tells it that this scroll is
    // not the user's and must not clear the pin.
    m_scrollingToPage = true;
    // The start of a page is shown with the gap above it, a spot inside the page exactly at the
    // top edge.
    verticalScrollBar()->setValue(y - (yMm > 0 ? 0 : kGap));
    m_scrollingToPage = false;
    // Near the end of the report the scroll bar may stop before the page reaches the top. Without
    // the pin currentPage() could then answer an earlier page, and "next page" would stay stuck
    // there.
    m_pinnedPage = page;
    // Needed even after setValue(), which does not call back when the scroll bar already stands at
    // the value.
    notifyCurrentPage();
    viewport()->update();
}

int ReportPageView::currentPage() const {
    // -1 stands for a report without pages; callers test for it.
    if (m_pageRects.empty()) return -1;
    if (m_pinnedPage >= 0 && m_pinnedPage < static_cast<int>(m_pageRects.size())) return m_pinnedPage;
    // The last page whose top has passed the upper quarter of the view.
    const int mark = verticalScrollBar()->value() + viewport()->height() / 4;
    // Works because the tops ascend. With tops at 10 and 1143 and a view 800 high, the mark lies
    // 200 below the scroll value, so the second page becomes current at a scroll value of 943.
    auto it = std::upper_bound(m_pageRects.begin(), m_pageRects.end(), mark,
                               [](int y, const QRect& r) { return y < r.top(); });
    return std::max(0, static_cast<int>(it - m_pageRects.begin()) - 1);
}

// Answers the first and last page that reach into the view, both inclusive, or {-1, -1} when none
// does. With page tops at 10 and 1143, a view 800 high scrolled to 500 spans 500 to 1300 and gives
// {0, 1}.
std::pair<int, int> ReportPageView::visiblePages() const {
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    auto first = std::upper_bound(m_pageRects.begin(), m_pageRects.end(), top,
                                  [](int y, const QRect& r) { return y < r.bottom(); });
    auto last = std::lower_bound(m_pageRects.begin(), m_pageRects.end(), bottom,
                                 [](const QRect& r, int y) { return r.top() < y; });
    if (first >= last) return {-1, -1};
    return {static_cast<int>(first - m_pageRects.begin()), static_cast<int>(last - m_pageRects.begin()) - 1};
}

void ReportPageView::setHighlight(std::optional<report::TextHit> hit) {
    m_highlight = std::move(hit);
    viewport()->update();
}

// Answers the image of a page from the cache, rendering it on a miss. The pointer belongs to the
// cache and may dangle after the next insertion, so paintEvent() draws it before asking for
// another page.
const QImage* ReportPageView::pageImage(int page) {
    if (const QImage* cached = m_cache.object(page)) return cached;
    const double dpr = devicePixelRatioF();
    auto image = std::make_unique<QImage>(renderImage(m_document, page, kScreenDpi * m_zoom * dpr));
    // The image has more pixels on a scaled screen, and this makes it draw at its logical size: a
    // ratio of 2 renders at 192 dpi for 100 % but covers the same area.
    image->setDevicePixelRatio(dpr);
    ++m_renderCount;
    // At least 1, so that a tiny image does not count as free.
    const auto cost = std::max<qsizetype>(1, image->sizeInBytes() / 1024);
    const QImage* raw = image.get();
    // QCache takes ownership; when the image alone exceeds the cache it is dropped at once.
    if (!m_cache.insert(page, image.release(), cost)) return nullptr;
    return raw;
}

void ReportPageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(128, 128, 128));
    const auto [first, last] = visiblePages();
    if (first < 0) return;
    for (int page = first; page <= last; ++page) {
        const QRect r = pageRect(page);
        // The shadow is painted first; the page then covers all but a strip of 3 pixels at the
        // right and bottom.
        painter.fillRect(r.translated(3, 3), QColor(64, 64, 64));
        if (const QImage* image = pageImage(page)) {
            painter.drawImage(r.topLeft(), *image);
        } else {
            // Too large for the cache: draw it once without keeping it.
            painter.drawImage(r, renderImage(m_document, page, kScreenDpi * m_zoom));
            ++m_renderCount;
        }
        // Drawn after the page image and partly transparent, so the found text stays readable
        // beneath it.
        if (m_highlight && m_highlight->page == page) {
            const QRectF mark = mmToView(page, m_highlight->rect);
            painter.fillRect(mark, QColor(255, 200, 0, 90));
            painter.setPen(QPen(QColor(230, 120, 0), 2));
            painter.drawRect(mark);
        }
    }
}

void ReportPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Saved first because layoutPages() may clip the scroll value and thereby clear the pin.
    const int pinned = m_pinnedPage;
    layoutPages();
    if (pinned >= 0) scrollToPage(pinned);
}

void ReportPageView::scrollContentsBy(int, int) {
    // A scroll the user makes frees the page the navigator last chose.
    if (!m_scrollingToPage) m_pinnedPage = -1;
    notifyCurrentPage();
    viewport()->update();
}

void ReportPageView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // The two factors are inverse, 1.25 × 0.8 = 1, so one step in and one step out lead back
        // to the same zoom, unless a limit intervened.
        setZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

// Scrolling within one page ends here without a signal; m_shownCurrent holds the page last
// announced.
void ReportPageView::notifyCurrentPage() {
    const int page = currentPage();
    if (page == m_shownCurrent) return;
    m_shownCurrent = page;
    emit currentPageChanged(page);
}

// ---------------------------------------------------------------------------------------------
// Preview window

ReportPreview::ReportPreview(core::Services services, const report::ReportDocument& document, std::string exportName,
                             QWidget* parent)
    : QDialog(parent), m_services(services), m_document(document), m_exportName(std::move(exportName)),
      m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("F_reportPreview"));
    setWindowTitle(QStringLiteral("预览"));
    setWindowFlags(Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setModal(true);

    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_printer->setPageOrientation(QPageLayout::Portrait);
    // Coordinates start at the corner of the paper rather than at the margins, since the page
    // images include the margins.
    m_printer->setFullPage(true);
    m_printer->setDocName(QStringLiteral("解析报告"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    root->addWidget(toolBar);

    m_findBar = new QWidget(this);
    m_findBar->setObjectName(QStringLiteral("findBar"));
    m_findBar->hide();
    root->addWidget(m_findBar);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    root->addLayout(body, 1);

    m_outline = new QTreeWidget(this);
    m_outline->setObjectName(QStringLiteral("outline"));
    m_outline->setFixedWidth(kOutlineWidth);
    m_outline->setHeaderHidden(true);
    m_outline->setRootIsDecorated(false);
    for (std::size_t i = 0; i < document.outline().size(); ++i) {
        auto* item = new QTreeWidgetItem(m_outline, QStringList(q(document.outline()[i].text)));
        // The position in the outline travels with the item; goToOutlineEntry() reads it back to
        // find page and height.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
    }
    connect(m_outline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { goToOutlineEntry(item); });
    connect(m_outline, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { goToOutlineEntry(item); });
    body->addWidget(m_outline);

    m_view = new ReportPageView(document, this);
    body->addWidget(m_view, 1);

    buildToolBar(toolBar);
    buildFindBar(m_findBar);
    connect(m_view, &ReportPageView::currentPageChanged, this, [this](int page) { updateNavigation(page); });
    // The view signals only changes of page, so the starting page is written here, after
    // buildToolBar() has created the number box.
    updateNavigation(m_view->currentPage());

    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(screen.width() * 4 / 5, screen.height() * 9 / 10);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::buildToolBar(QWidget* bar) {
    // The caller must pass a QToolBar, as the constructor does; the cast is not checked.
    auto* tb = static_cast<QToolBar*>(bar);
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Creates an action, connects it and answers it, so that the caller can go on to configure it
    // as the outline action does.
    auto add = [&](const char* name, const char* text, const QKeySequence& key, auto handler) {
        QAction* action = tb->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::fromUtf8(name));
        if (!key.isEmpty()) action->setShortcut(key);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    add("actPrint", "打印", QKeySequence::Print, [this] { printWithDialog(); });
    add("actExportPdf", "导出PDF", QKeySequence(), [this] { exportPdf(); });
    tb->addSeparator();
    add("actZoomOut", "缩小", QKeySequence::ZoomOut, [this] { setZoom(m_view->zoom() * 0.8); });
    m_zoomBox = new QComboBox(tb);
    m_zoomBox->setObjectName(QStringLiteral("zoom"));
    for (const ZoomChoice& choice : kZoomChoices)
        m_zoomBox->addItem(QString::fromUtf8(choice.text));
    m_zoomBox->setCurrentIndex(kZoom100);
    // activated reports choices of the user and not setCurrentIndex(), so the updates in setZoom()
    // do not come back as a new choice.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) { zoomChosen(index); });
    tb->addWidget(m_zoomBox);
    add("actZoomIn", "放大", QKeySequence::ZoomIn, [this] { setZoom(m_view->zoom() * 1.25); });
    tb->addSeparator();
    add("actFind", "查找", QKeySequence::Find, [this] { showFindBar(); });
    m_outlineAction = add("actOutline", "大纲", QKeySequence(), [this](bool on) { m_outline->setVisible(on); });
    m_outlineAction->setCheckable(true);
    // setChecked() does not emit triggered; the action merely starts out matching the outline,
    // which is visible from the beginning.
    m_outlineAction->setChecked(true);
    add("actPageSetup", "页面设置", QKeySequence(), [this] { setUpPage(); });
    tb->addSeparator();
    add("actFirst", "首页", QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { firstPage(); });
    add("actPrev", "上一页", QKeySequence(Qt::Key_PageUp), [this] { prevPage(); });
    m_pageNumber = new QSpinBox(tb);
    m_pageNumber->setObjectName(QStringLiteral("pageNumber"));
    // An empty report still gets the valid range 1 to 1.
    m_pageNumber->setRange(1, std::max(1, pageCount()));
    // Typing 12 jumps once, when the entry is finished, instead of going to page 1 on the way.
    m_pageNumber->setKeyboardTracking(false);
    connect(m_pageNumber, &QSpinBox::valueChanged, this, [this](int number) {
        // The box counts from 1, the view from 0. A number that is already the current page causes
        // no scroll, which would move the reader back to its top.
        if (number - 1 != currentPage()) goToPage(number - 1);
    });
    tb->addWidget(m_pageNumber);
    m_pageTotal = new QLabel(QStringLiteral(" / %1 ").arg(pageCount()), tb);
    m_pageTotal->setObjectName(QStringLiteral("pageTotal"));
    tb->addWidget(m_pageTotal);
    add("actNext", "下一页", QKeySequence(Qt::Key_PageDown), [this] { nextPage(); });
    add("actLast", "末页", QKeySequence(Qt::CTRL | Qt::Key_End), [this] { lastPage(); });
    tb->addSeparator();
    add("actClose", "关闭", QKeySequence(), [this] { reject(); });
}

void ReportPreview::buildFindBar(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(new QLabel(QStringLiteral("查找内容："), bar));
    m_findEdit = new QLineEdit(bar);
    m_findEdit->setObjectName(QStringLiteral("findText"));
    row->addWidget(m_findEdit, 1);
    m_matchCase = new QCheckBox(QStringLiteral("区分大小写"), bar);
    m_matchCase->setObjectName(QStringLiteral("matchCase"));
    row->addWidget(m_matchCase);
    auto* next = new QPushButton(QStringLiteral("查找下一个"), bar);
    next->setObjectName(QStringLiteral("findNext"));
    row->addWidget(next);
    auto search = [this] {
        // A changed text or case starts a new search; the same one goes on.
        if (m_hits.empty() || m_findEdit->isModified()) {
            m_findEdit->setModified(false);
            findText(m_findEdit->text(), m_matchCase->isChecked());
        } else {
            findNext();
        }
    };
    connect(next, &QPushButton::clicked, this, search);
    connect(m_findEdit, &QLineEdit::returnPressed, this, search);
    // Dropping the hits makes the next search start afresh, since the search handler treats an
    // empty list as a new search.
    connect(m_matchCase, &QCheckBox::toggled, this, [this] { m_hits.clear(); });
}

void ReportPreview::updateNavigation(int page) {
    if (!m_pageNumber || page < 0) return;
    // Showing the page must not be taken as a request to go to it.
    const QSignalBlocker block(m_pageNumber);
    m_pageNumber->setValue(page + 1);
}

void ReportPreview::zoomChosen(int index) {
    if (index < 0 || index >= static_cast<int>(kZoomChoices.size())) return;
    const double zoom = kZoomChoices[static_cast<std::size_t>(index)].zoom;
    // Calls the view directly instead of setZoom() below, so the box keeps showing the chosen
    // entry, such as "页宽", rather than switching to a percentage or to blank.
    m_view->setZoom(zoom > 0 ? zoom : zoom == 0 ? m_view->pageWidthZoom() : m_view->wholePageZoom());
}

void ReportPreview::setZoom(double zoom) {
    m_view->setZoom(zoom);
    const QSignalBlocker block(m_zoomBox);
    // Blank unless the zoom matches an entry: from 100 % one step in gives 1.25 and an empty box,
    // one step back gives 1.0 and "100%" again. The view's zoom is compared because it may have
    // been clamped. The markers 0 and -1 cannot match, as the zoom is at least 0.1.
    m_zoomBox->setCurrentIndex(-1);
    for (int i = 0; i < static_cast<int>(kZoomChoices.size()); ++i)
        if (std::abs(kZoomChoices[static_cast<std::size_t>(i)].zoom - m_view->zoom()) < 1e-6)
            m_zoomBox->setCurrentIndex(i);
}

int ReportPreview::currentPage() const {
    return m_view->currentPage();
}

void ReportPreview::goToPage(int page) {
    // Stepping beyond either end stays on the first or last page. The inner max keeps the upper
    // bound from falling below 0 for an empty report, which std::clamp does not allow;
    // scrollToPage() then ignores page 0.
    m_view->scrollToPage(std::clamp(page, 0, std::max(0, pageCount() - 1)));
}

void ReportPreview::firstPage() {
    goToPage(0);
}
void ReportPreview::prevPage() {
    goToPage(currentPage() - 1);
}
void ReportPreview::nextPage() {
    goToPage(currentPage() + 1);
}
void ReportPreview::lastPage() {
    goToPage(pageCount() - 1);
}

void ReportPreview::goToOutlineEntry(QTreeWidgetItem* item) {
    if (!item) return;
    const int index = item->data(0, Qt::UserRole).toInt();
    if (index < 0 || index >= static_cast<int>(m_document.outline().size())) return;
    const report::OutlineEntry& entry = m_document.outline()[static_cast<std::size_t>(index)];
    m_view->scrollToPage(entry.page, entry.yMm);
}

void ReportPreview::showFindBar() {
    m_findBar->setVisible(true);
    m_findEdit->setFocus();
    m_findEdit->selectAll();
}

bool ReportPreview::findText(const QString& text, bool matchCase) {
    m_findEdit->setText(text);
    // Marks the text as already searched, so that the next press of the button goes on to the
    // following hit.
    m_findEdit->setModified(false);
    // Empty text is not searched; it counts as having no hits and gets the same message.
    m_hits =
        text.isEmpty() ? std::vector<report::TextHit>{} : report::findText(m_document, text.toStdString(), matchCase);
    if (m_hits.empty()) {
        m_hitIndex = -1;
        m_view->setHighlight(std::nullopt);
        m_services.prompts.message("未找到“" + text.toStdString() + "”。", core::kCaptionHint,
                                   platform::MsgIcon::Information);
        return false;
    }
    // The first hit on or after the page in view.
    const int from = std::max(0, currentPage());
    auto it = std::find_if(m_hits.begin(), m_hits.end(), [from](const report::TextHit& h) { return h.page >= from; });
    // Falls back to the first hit when none lies ahead: with hits on pages 0, 2 and 5, page 3 in
    // view selects index 2 and page 6 selects index 0.
    m_hitIndex = it == m_hits.end() ? 0 : static_cast<int>(it - m_hits.begin());
    const report::TextHit& hit = m_hits[static_cast<std::size_t>(m_hitIndex)];
    m_view->setHighlight(hit);
    // Leaves 10 mm of the page above the hit for context; a hit at 4 mm shows the page from its
    // start.
    m_view->scrollToPage(hit.page, std::max(0.0, hit.rect.y - 10));
    return true;
}

bool ReportPreview::findNext() {
    if (m_hits.empty()) return findText(m_findEdit->text(), m_matchCase->isChecked());
    // Wraps around: after index 2 of three hits comes 3 % 3 = 0.
    m_hitIndex = (m_hitIndex + 1) % static_cast<int>(m_hits.size());
    const report::TextHit& hit = m_hits[static_cast<std::size_t>(m_hitIndex)];
    m_view->setHighlight(hit);
    m_view->scrollToPage(hit.page, std::max(0.0, hit.rect.y - 10));
    return true;
}

void ReportPreview::setUpPage() {
    // Works on the same printer object as printWithDialog(), so the settings made here carry over
    // to the next print.
    QPageSetupDialog dialog(m_printer.get(), this);
    dialog.exec();
}

void ReportPreview::printWithDialog() {
    if (m_document.empty()) return;
    QPrintDialog dialog(m_printer.get(), this);
    dialog.setMinMax(1, pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
    if (dialog.exec() != QDialog::Accepted) return;
    int from = 0;
    int to = pageCount() - 1;
    switch (m_printer->printRange()) {
    case QPrinter::PageRange:
        // The dialog counts pages from 1, printTo() from 0: a range of 2 to 4 becomes 1 to 3. An
        // end before the start is raised to it, so 4 to 2 prints page 4 alone.
        from = std::max(1, m_printer->fromPage()) - 1;
        to = std::min(pageCount(), std::max(m_printer->toPage(), m_printer->fromPage())) - 1;
        break;
    case QPrinter::CurrentPage:
        from = to = currentPage();
        break;
    default:
        break;
    }
    printTo(*m_printer, from, to);
}

void ReportPreview::printTo(QPrinter& printer, int from, int to) {
    from = std::max(0, from);
    to = std::min(pageCount() - 1, to);
    if (from > to) return;
    // Set again because the placement below assumes the whole sheet, and before begin(), while the
    // printer is still idle.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        m_services.prompts.message("无法打印到“" + printer.printerName().toStdString() + "”。", core::kCaptionHint,
                                   platform::MsgIcon::Warning);
        return;
    }
    // A 600 dpi printer gets images of 300 dpi, which the drawing below enlarges by 2.
    const double dpi = std::min<double>(printer.resolution(), kMaxPrintDpi);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int page = from; page <= to; ++page) {
        // Comes between pages; before the first one it would put out a blank sheet.
        if (page > from) printer.newPage();
        const QImage image = renderImage(m_document, page, dpi);
        // The page image holds the whole sheet, margins included: fit it to the paper.
        const double scale = std::min(paper.width() / image.width(), paper.height() / image.height());
        const QSizeF size(image.width() * scale, image.height() * scale);
        const QRectF target(QPointF((paper.width() - size.width()) / 2, (paper.height() - size.height()) / 2), size);
        painter.drawImage(target, image);
    }
    painter.end();
    QApplication::restoreOverrideCursor();
}

void ReportPreview::exportPdf() {
    if (m_document.empty()) return;
    platform::FileDialogOptions dialog;
    dialog.title = "导出为PDF文件";
    dialog.filter = kPdfFilter;
    dialog.defaultExt = "pdf";
    dialog.fileName = m_exportName + ".pdf";
    std::optional<fs::path> chosen = m_services.prompts.saveFile(dialog);
    if (!chosen || chosen->empty()) return;
    fs::path file = *chosen;
    // Done before the check for an existing file, so that the question concerns the name really
    // written.
    if (!file.has_extension()) file += ".pdf";

    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined counts as not
    // existing.
    if (fs::exists(file, ec)) {
        const auto answer =
            m_services.prompts.message("文件“" + file.string() + "”已存在，是否覆盖？", core::kCaptionHint,
                                       platform::MsgIcon::Question, platform::MsgButtons::YesNo);
        if (answer != platform::MsgResult::Yes) return;
    }

    QProgressDialog progress(QStringLiteral("正在导出PDF文件……"), QStringLiteral("取消"), 0, pageCount(), this);
    progress.setObjectName(QStringLiteral("exportProgress"));
    progress.setWindowTitle(QStringLiteral("导出"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Together with the next setting this keeps the dialog open at the last page, as the worker
    // may still be finishing the file.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);

    // The file is written on a worker thread; this one keeps the window painted and hears the cancel.
    std::atomic<int> done = 0;
    std::atomic<int> steps = 0;
    std::atomic<bool> cancelled = false;
    std::atomic<bool> finished = false;
    // Not atomic: the worker writes it and this thread reads it only after join().
    std::exception_ptr failure;
    QEventLoop loop;
    // The worker refers to local variables of this method, so join() must come before they go out
    // of scope. An exception must not leave the thread function, which would end the program; it
    // is kept and handled after the join.
    std::thread worker([&] {
        try {
            report::exportPdf(m_document, file, report::PdfInfo{}, [&](int pages, int) {
                ++steps;
                done = pages;
                // Answers false once the user has cancelled, which is how the request reaches the
                // export.
                return !cancelled;
            });
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        // Queued, so quit() runs in the thread that owns the loop. If the worker ends between the
        // test of finished and loop.exec(), the waiting call still ends the loop once it runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Cancelling just sets the flag. The loop goes on until the worker has returned, which keeps
    // the window responsive meanwhile.
    connect(&progress, &QProgressDialog::canceled, &loop, [&] { cancelled = true; });
    QTimer tick;
    // The worker never touches the dialog; the timer carries its counter over to this thread,
    // where widgets may be used.
    connect(&tick, &QTimer::timeout, &progress, [&] { progress.setValue(done); });
    tick.start(kExportTickMs);
    // Skipped when the worker is already done, as there is nothing left to wait for.
    if (!finished) loop.exec();
    worker.join();
    tick.stop();
    m_exportSteps = steps;
    // Closing the dialog can emit canceled, which has no effect here because the worker has
    // already been joined.
    progress.close();
    if (failure) {
        try {
            // Thrown again on this thread, where the message can be shown, so that the handler
            // gets at the text of the error.
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            m_services.prompts.message(platform::describeError(e), core::kCaptionHint, platform::MsgIcon::Warning);
        }
    }
}

} // namespace qhkj::analysis::ui
