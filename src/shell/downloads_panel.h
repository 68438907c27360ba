#pragma once

#include "platform/platform.h"
#include "shell/function_panel.h"

namespace qhkj::shell {

// Function 7: links to the maker's download pages.
class DownloadsPanel : public FunctionPanel {
    Q_OBJECT
public:
    DownloadsPanel(platform::Platform& platform, QWidget* parent = nullptr);

    // Opens the page of the link label with this name (its click handler).
    void openLink(const QString& linkName);

private:
    platform::Platform& m_platform;
};

} // namespace qhkj::shell
