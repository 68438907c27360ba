#pragma once

#include "analysis/analysis_driver.h"
#include "analysis/ui/analysis_viewer.h"

#include <QPointer>

#include <functional>
#include <string>

namespace qhkj::analysis::ui {

// Creates an AnalysisViewer window for each analysis.
class ViewerWindowFactory : public ViewerFactory {
public:
    explicit ViewerWindowFactory(core::Services services, QWidget* owner = nullptr)
        : m_services(services), m_owner(owner) {}

    void setOwner(QWidget* owner) { m_owner = owner; }
    // Hooks the viewers get (report and standard-basis windows). Left empty, showReport opens ReportWindow
    // on the viewer's working copy.
    ViewerOptions& options() { return m_options; }
    // Where the report window reads the default export name each time it is shown (the driver's
    // reportExportName()); unset, it proposes "解析报告".
    void setReportExportName(std::function<std::string()> exportName) { m_reportExportName = std::move(exportName); }

    // Run once on the next viewer, as soon as it shows (after its first pages); e.g. to go to a row.
    void setNextShown(std::function<void(AnalysisViewer&)> action) { m_nextShown = std::move(action); }

    std::unique_ptr<ViewerHandle> createViewer() override;

private:
    void showReport(AnalysisViewer& viewer);

    core::Services m_services;
    QPointer<QWidget> m_owner;
    ViewerOptions m_options;
    std::function<std::string()> m_reportExportName;
    std::function<void(AnalysisViewer&)> m_nextShown;
};

} // namespace qhkj::analysis::ui
