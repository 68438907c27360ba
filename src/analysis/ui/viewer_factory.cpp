#include "analysis/ui/viewer_factory.h"

#include "analysis/ui/report_window.h"

#include <QTimer>

#include <memory>
#include <utility>

namespace qhkj::analysis::ui {

namespace {

class ViewerWindowHandle : public ViewerHandle {
public:
    ViewerWindowHandle(std::unique_ptr<AnalysisViewer> window, std::function<void(AnalysisViewer&)> onShown)
        : m_window(std::move(window)), m_onShown(std::move(onShown)) {}

    AnalysisView& view() override { return *m_window; }
    Connection& connection() override { return m_window->connection(); }
    void showModal() override {
        // Queued, so that it runs inside the modal loop, once the window shows its first pages.
        if (m_onShown)
            QTimer::singleShot(0, m_window.get(),
                               [window = m_window.get(), action = std::move(m_onShown)] { action(*window); });
        m_window->showModal();
    }
    void setReview(std::shared_ptr<const bsx::Document> document, std::vector<std::string> problems) override {
        m_window->setReview(std::move(document), std::move(problems));
    }

private:
    std::unique_ptr<AnalysisViewer> m_window;
    std::function<void(AnalysisViewer&)> m_onShown;
};

} // namespace

std::unique_ptr<ViewerHandle> ViewerWindowFactory::createViewer() {
    ViewerOptions options = m_options;
    // The hook needs the window it belongs to, which exists only after the options are handed over.
    auto viewer = std::make_shared<QPointer<AnalysisViewer>>();
    if (!options.showReport)
        options.showReport = [this, viewer] {
            if (*viewer) showReport(**viewer);
        };
    auto window = std::make_unique<AnalysisViewer>(m_services, options, m_owner);
    *viewer = window.get();
    return std::make_unique<ViewerWindowHandle>(std::move(window), std::exchange(m_nextShown, {}));
}

void ViewerWindowFactory::showReport(AnalysisViewer& viewer) {
    // A window for each showing: the working copy it reads lives only as long as this viewer.
    ReportWindow report(m_services, viewer.connection().file(), &viewer);
    report.setBaseEdition(viewer.baseEdition());
    report.setExportName(m_reportExportName);
    report.showModal();
}

} // namespace qhkj::analysis::ui
