#include "analysis/ui/viewer_factory.h"

namespace qhkj::analysis::ui {

namespace {

class ViewerWindowHandle : public ViewerHandle {
public:
    explicit ViewerWindowHandle(std::unique_ptr<TF_openBSX> window) : m_window(std::move(window)) {}

    AnalysisView& view() override { return *m_window; }
    Connection& con1() override { return m_window->con1(); }
    void showModal() override { m_window->showModal(); }

private:
    std::unique_ptr<TF_openBSX> m_window;
};

} // namespace

std::unique_ptr<ViewerHandle> ViewerWindowFactory::createViewer() {
    return std::make_unique<ViewerWindowHandle>(std::make_unique<TF_openBSX>(m_services, m_options, m_owner));
}

} // namespace qhkj::analysis::ui
