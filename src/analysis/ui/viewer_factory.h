#pragma once

#include "analysis/analysis_driver.h"
#include "analysis/ui/analysis_viewer.h"

#include <QPointer>

namespace qhkj::analysis::ui {

// Creates a TF_openBSX window for each analysis.
class ViewerWindowFactory : public ViewerFactory {
public:
    explicit ViewerWindowFactory(app::Services services, QWidget* owner = nullptr)
        : m_services(services), m_owner(owner) {}

    void setOwner(QWidget* owner) { m_owner = owner; }
    // Hooks the viewers get (report and standard-basis windows).
    ViewerOptions& options() { return m_options; }

    std::unique_ptr<ViewerHandle> createViewer() override;

private:
    app::Services m_services;
    QPointer<QWidget> m_owner;
    ViewerOptions m_options;
};

} // namespace qhkj::analysis::ui
