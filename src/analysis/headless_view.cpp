/*
 * Records in memory what an analysis would show, so that its labels, grid statements and text
 * lines can be read back.
 */
#include "analysis/headless_view.h"

namespace qhkj::analysis {

void HeadlessView::setLabel(std::string_view name, const std::string& text) {
    // The transparent std::less<> lets find take the string_view directly; a std::string key is
    // built only for a name not seen before.
    if (auto it = m_labels.find(name); it != m_labels.end())
        it->second = text;
    else
        m_labels.emplace(std::string(name), text);
}

std::string HeadlessView::label(std::string_view name) const {
    const auto it = m_labels.find(name);
    return it != m_labels.end() ? it->second : std::string();
}

void HeadlessView::openGrid(std::string_view query, const std::string& sql) {
    if (auto it = m_grids.find(query); it != m_grids.end())
        it->second = sql;
    else
        m_grids.emplace(std::string(query), sql);
}

void HeadlessView::appendTextLine(std::string_view line) {
    ++m_textLineCount;
    if (m_keepText) m_textLines.emplace_back(line);
}

} // namespace qhkj::analysis
