#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qhkj::analysis {

// What the section loaders write into besides the database: the viewer's labels, its
// specialty tabs and text page, and the queries behind its grids. The viewer window
// implements it; the command line implements it without a display.
class AnalysisView {
public:
    virtual ~AnalysisView() = default;

    // Labels by their names ("RzL_CPU", "RzL_TableName_qdhz", …).
    virtual void setLabel(std::string_view name, const std::string& text) = 0;
    virtual std::string label(std::string_view name) const = 0;

    // The specialty page's tabs.
    virtual int specialtyTabCount() const = 0;
    virtual void addSpecialtyTab(const std::string& caption) = 0;

    // Opens the query behind a grid ("ado_qdhz", "ado_fbfxhj", "ado_cshj", "ado_glj").
    virtual void openGrid(std::string_view query, const std::string& sql) = 0;

    // Appends one line to the text page.
    virtual void appendTextLine(std::string_view line) = 0;
    // Says how many bytes of lines are coming, so that a large text is stored once, not regrown.
    virtual void reserveText(std::size_t /*bytes*/) {}

    // The base-price edition (预算基价版本) of this analysis: "2020" switches two captions.
    virtual void setBaseEdition(const std::string& edition) = 0;
    virtual std::string baseEdition() const = 0;
};

// The two progress bars and the stage text of the function panel.
class AnalysisProgress {
public:
    virtual ~AnalysisProgress() = default;
    virtual void setStage(const std::string& text) = 0;
    // Current-stage bar: a percentage, or a number of parts to step through.
    virtual void setCurrentPercent(int percent) = 0;
    virtual void setCurrentParts(long long parts) = 0;
    virtual void stepCurrent() = 0;
    virtual void setOverallPercent(int percent) = 0;
    // Lets the user interface repaint and handle input; cheap when called often.
    virtual void pump() = 0;
};

} // namespace qhkj::analysis
