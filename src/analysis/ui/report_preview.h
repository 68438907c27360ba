#pragma once

#include "analysis/report/report_document.h"
#include "analysis/report/report_renderer.h"
#include "core/services.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QDialog>
#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qhkj::analysis::ui {

// The pages of a prepared report, one below the other. Paints only the pages in view, from page images
// that the renderer draws at the current zoom; the images are kept until the zoom changes.
class ReportPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReportPageView(const report::ReportDocument& document, QWidget* parent = nullptr);

    // 1.0 is 100 %: 96 pixels per inch.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // The zooms at which one page's width, or a whole page, fills the view.
    double pageWidthZoom() const;
    double wholePageZoom() const;

    // Scrolls so that the point yMm below the top of page (0-based) comes to the top of the view.
    void scrollToPage(int page, double yMm = 0);
    // The page that covers the upper part of the view.
    int currentPage() const;
    // Marks a rectangle of one page (a found text); nullopt removes the mark.
    void setHighlight(std::optional<report::TextHit> hit);
    const std::optional<report::TextHit>& highlight() const { return m_highlight; }

    // How many page images were drawn so far: only pages that came into view are.
    int renderCount() const { return m_renderCount; }
    // The pages whose rectangles meet the view, first to last; empty when none.
    std::pair<int, int> visiblePages() const;

signals:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void layoutPages();
    QRect pageRect(int page) const; // in content coordinates
    QRectF mmToView(int page, const report::RectMm& rect) const;
    const QImage* pageImage(int page);
    double pixelsPerMm() const;
    void notifyCurrentPage();

    const report::ReportDocument& m_document;
    double m_zoom = 1.0;
    std::vector<QRect> m_pageRects;
    QSize m_contentSize;
    QCache<int, QImage> m_cache;
    int m_renderCount = 0;
    int m_shownCurrent = -1;
    int m_pinnedPage = -1; // the page the navigator chose, until the user scrolls
    bool m_scrollingToPage = false;
    std::optional<report::TextHit> m_highlight;
};

// The report's preview: page view with zoom, outline pane, page navigation, find, page setup, printing
// and PDF export. Every message and file dialog goes through the prompt service.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // exportName is the default export file name without extension.
    ReportPreview(core::Services services, const report::ReportDocument& document, std::string exportName,
                  QWidget* parent = nullptr);
    ~ReportPreview() override;

    ReportPageView* pageView() const { return m_view; }
    QTreeWidget* outlineTree() const { return m_outline; }
    int pageCount() const { return m_document.pageCount(); }
    // 0-based.
    int currentPage() const;
    void goToPage(int page);
    void firstPage();
    void prevPage();
    void nextPage();
    void lastPage();
    void setZoom(double zoom);

    // Looks for text from the current page on and marks the first hit; answers whether there was one.
    // findNext() goes on to the next hit, after the last one back to the first.
    bool findText(const QString& text, bool matchCase = false);
    bool findNext();
    const std::optional<report::TextHit>& currentHit() const { return m_view->highlight(); }

    // Draws pages from…to (0-based, inclusive) on the printer, each as a page image at the printer's
    // resolution, scaled to fit the paper.
    void printTo(QPrinter& printer, int from, int to);
    QPrinter& printer() { return *m_printer; }
    // How often the last PDF export reported a finished page.
    int exportSteps() const { return m_exportSteps; }

public slots:
    void printWithDialog();
    void setUpPage();
    void exportPdf();
    void showFindBar();
    void goToOutlineEntry(QTreeWidgetItem* item);

private:
    void buildToolBar(QWidget* bar);
    void buildFindBar(QWidget* bar);
    void updateNavigation(int page);
    void zoomChosen(int index);

    core::Services m_services;
    const report::ReportDocument& m_document;
    std::string m_exportName;
    std::unique_ptr<QPrinter> m_printer;

    ReportPageView* m_view = nullptr;
    QTreeWidget* m_outline = nullptr;
    QSpinBox* m_pageNumber = nullptr;
    QLabel* m_pageTotal = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QWidget* m_findBar = nullptr;
    QLineEdit* m_findEdit = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QAction* m_outlineAction = nullptr;

    std::vector<report::TextHit> m_hits;
    int m_hitIndex = -1;
    int m_exportSteps = 0;
};

} // namespace qhkj::analysis::ui
