#pragma once

#include "analysis/analysis_view.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qhkj::analysis {

// An analysis view without a display: keeps labels, tabs, grid statements and the base-price edition;
// the text page's lines are counted, and kept only when asked for.
class HeadlessView : public AnalysisView {
public:
    explicit HeadlessView(bool keepText = false) : m_keepText(keepText) {}

    void setLabel(std::string_view name, const std::string& text) override;
    std::string label(std::string_view name) const override;
    int specialtyTabCount() const override { return static_cast<int>(m_tabs.size()); }
    void addSpecialtyTab(const std::string& caption) override { m_tabs.push_back(caption); }
    void openGrid(std::string_view query, const std::string& sql) override;
    void appendTextLine(std::string_view line) override;
    void setBaseEdition(const std::string& edition) override { m_baseEdition = edition; }
    std::string baseEdition() const override { return m_baseEdition; }

    const std::map<std::string, std::string, std::less<>>& labels() const { return m_labels; }
    const std::vector<std::string>& tabs() const { return m_tabs; }
    // Grid query name -> the statement it was last opened on.
    const std::map<std::string, std::string, std::less<>>& grids() const { return m_grids; }
    std::size_t textLineCount() const { return m_textLineCount; }
    const std::vector<std::string>& textLines() const { return m_textLines; }

private:
    bool m_keepText;
    std::map<std::string, std::string, std::less<>> m_labels;
    std::vector<std::string> m_tabs;
    std::map<std::string, std::string, std::less<>> m_grids;
    std::size_t m_textLineCount = 0;
    std::vector<std::string> m_textLines;
    std::string m_baseEdition;
};

} // namespace qhkj::analysis
