#include "analysis/report/report_document.h"

namespace qhkj::analysis::report {

std::vector<std::string> ReportDocument::pageTexts(int page) const {
    std::vector<std::string> texts;
    for (const PlacedText& t : m_pages.at(static_cast<std::size_t>(page)).texts)
        texts.push_back(t.text);
    return texts;
}

int ReportDocument::findPageWithText(std::string_view text, int from) const {
    for (int p = from; p < pageCount(); ++p)
        for (const PlacedText& t : m_pages[static_cast<std::size_t>(p)].texts)
            if (t.text == text) return p;
    return -1;
}

} // namespace qhkj::analysis::report
