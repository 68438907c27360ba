/*
 * Presents pages from several sources as one numbered sequence. Sources are kept with the index of
 * their first page; a request finds the source, turns the document's index into the source's own
 * and has the page laid out. The total page count is passed along at that moment, so a page read
 * after more were added sees the new total.
 */
#include "analysis/report/report_document.h"

#include "analysis/report/report_engine.h"

#include <algorithm>

namespace qhkj::analysis::report {

Page ReportDocument::PageRange::at(std::size_t index) const {
    if (index >= size()) throw ReportError("页码超出范围：" + std::to_string(index + 1));
    return m_document->page(static_cast<int>(index));
}

void ReportDocument::clear() {
    m_sources.clear();
    m_firstPages.clear();
    m_pageCount = 0;
    m_outline.clear();
}

void ReportDocument::addPages(std::shared_ptr<const PageSource> source) {
    const int count = source->pageCount();
    // An empty source would share its first index with the next one; leaving it out keeps
    // m_firstPages strictly rising.
    if (count == 0) return;
    m_firstPages.push_back(m_pageCount);
    m_sources.push_back(std::move(source));
    m_pageCount += count;
}

namespace {

// A page given whole; its texts are drawn as they are.
class FixedPage final : public PageSource {
public:
    explicit FixedPage(Page page) : m_page(std::move(page)) {}
    int pageCount() const override { return 1; }
    PageShape shape() const override { return {m_page.widthMm, m_page.heightMm, m_page.layoutId}; }
    Page page(int, int, int, bool) const override { return m_page; }

private:
    Page m_page;
};

} // namespace

void ReportDocument::addPage(Page page) {
    addPages(std::make_shared<FixedPage>(std::move(page)));
}

std::pair<const PageSource*, int> ReportDocument::sourceOf(int index) const {
    if (index < 0 || index >= m_pageCount) throw ReportError("页码超出范围：" + std::to_string(index + 1));
    // Finds the first start beyond `index` and steps back one. With starts 0 and 3, index 2 gives
    // source 0 and index 3 gives source 1.
    const auto after = std::upper_bound(m_firstPages.begin(), m_firstPages.end(), index);
    const auto s = static_cast<std::size_t>(after - m_firstPages.begin() - 1);
    return {m_sources[s].get(), m_firstPages[s]};
}

Page ReportDocument::page(int index) const {
    const auto [source, first] = sourceOf(index);
    return source->page(index - first, first, m_pageCount, true);
}

PageShape ReportDocument::pageShape(int index) const {
    return sourceOf(index).first->shape();
}

std::vector<std::string> ReportDocument::pageTexts(int page) const {
    const auto [source, first] = sourceOf(page);
    std::vector<std::string> texts;
    for (PlacedText& t : source->page(page - first, first, m_pageCount, false).texts)
        texts.push_back(std::move(t.text));
    return texts;
}

int ReportDocument::findPageWithText(std::string_view text, int from) const {
    // Lays out each page anew until one matches, so a miss costs a pass to the end; a negative
    // `from` starts at 0.
    for (int p = std::max(0, from); p < pageCount(); ++p)
        for (const std::string& t : pageTexts(p))
            if (t == text) return p;
    return -1;
}

} // namespace qhkj::analysis::report
