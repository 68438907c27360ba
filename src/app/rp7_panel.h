#pragma once

#include "app/rz_panel.h"
#include "platform/platform.h"

namespace qhkj::app {

// Function 7: links to the maker's download pages.
class Rp7Panel : public FunctionPanel {
    Q_OBJECT
public:
    Rp7Panel(platform::Platform& platform, QWidget* parent = nullptr);

    // Opens the page of the link label with this name (its click handler).
    void openLink(const QString& linkName);

private:
    platform::Platform& m_platform;
};

} // namespace qhkj::app
