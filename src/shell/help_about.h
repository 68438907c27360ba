#pragma once

#include "core/help_files.h"
#include "core/services.h"
#include "core/web_links.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qhkj::shell {

// The maker's pages behind the update and contact buttons; settings like the download links.
inline constexpr core::WebLink kUpdateLink{"RzB_update", "程序升级", "https://www.qhkj.example/download/maintenance-tool"};
inline constexpr core::WebLink kContactLink{"RzB_email", "联系我们", "https://www.qhkj.example/contact"};

inline constexpr const char* kVersionCaption = "当前版本";

// The release notes, newest version first, one entry per version separated by an empty line.
std::string_view releaseNotes();

// Help, About box, version message, update and contact of the main window's top band.
class HelpAbout {
public:
    // Opens a document and waits for its viewer (the launcher RzL_help); false when it was not
    // started or the launcher is still busy.
    using Launch = std::function<bool(const platform::ShellRequest&)>;

    HelpAbout(core::Services services, Launch launchHelp) : m_services(services), m_launchHelp(std::move(launchHelp)) {}

    // Writes the program's help into the program folder and shows it; returns when its viewer
    // has ended, or at once when it could not be started or another viewer is still open.
    void help();
    // The help viewer has ended.
    void helpClosed();
    // version is the caption of L_updateVer.
    void about(const std::string& version);
    void showVersion(const std::string& version);
    // Opens the update page; the caller then ends the program, whether a browser started or not.
    void openUpdatePage();
    void openContactPage();

    std::filesystem::path helpPath() const;

private:
    core::Services m_services;
    Launch m_launchHelp;
};

} // namespace qhkj::shell
