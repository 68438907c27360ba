#include "maintenance/startup_repair.h"
#include "core/titles.h"

#include "core/help_files.h"
#include "platform/atomic_file.h"

#include <cerrno>
#include <string>

namespace fs = std::filesystem;

namespace qhkj::maintenance {

namespace {

bool copyReplacing(const fs::path& from, const fs::path& to, std::error_code& ec) {
    // A folder in the way denies access, as it does on Windows.
    if (fs::is_directory(to, ec)) {
        ec = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    // Written beside and renamed: a cut-off copy never replaces the library, a planted link is not followed.
    try {
        platform::copyFileAtomically(from, to);
        return true;
    } catch (const std::system_error& error) {
        ec = error.code();
        return false;
    }
}

} // namespace

StartupRepairFiles startupRepairFiles(const platform::Platform& platform) {
    // SysWOW64 by name: on a 32-bit system it is missing, and so is everything in it.
    const fs::path wow = platform.windowsDir() / "SysWOW64";
    return {wow / "msiltcfg.dll", wow / "msiltcfg_bak.dll", wow / "sdelete.exe",
            platform.programDir() / fs::path(u8"手动修复帮助.chm")};
}

int windowsErrorCode(const std::error_code& error) {
    if (error.category() != std::generic_category() && error.category() != std::system_category()) return error.value();
    switch (error.value()) {
    case EACCES:
    case EPERM:
    case EISDIR:
        return 5; // ERROR_ACCESS_DENIED
    case ENOENT:
        return 3; // ERROR_PATH_NOT_FOUND
    case EBUSY:
    case ETXTBSY:
        return 32; // ERROR_SHARING_VIOLATION
    case EROFS:
        return 19; // ERROR_WRITE_PROTECT
    case ENOSPC:
        return 112; // ERROR_DISK_FULL
    default:
        return error.value();
    }
}

void StartupRepair::inform(const std::string& text) {
    m_services.prompts.message(text, core::kCaptionHint, platform::MsgIcon::Information);
}

void StartupRepair::repair() {
    const auto files = startupRepairFiles(m_services.platform);
    std::error_code ec;
    if (!fs::exists(files.library, ec)) {
        inform(kRepairNoLibrary);
        return;
    }
    // A note in place of the utility would be opened as a document and repair nothing.
    if (core::isPlaceholderPayload(m_services.payloads, "sdelete", "exe")) {
        m_services.prompts.message(core::placeholderMessage(files.utility.filename().string()), core::kCaptionHint,
                                   platform::MsgIcon::Warning);
        return;
    }
    if (!copyReplacing(files.library, files.backup, ec)) {
        inform(kRepairFailed);
        return;
    }
    core::extractPayloadToFile(m_services.payloads, "sdelete", "exe", files.utility);
    platform::ShellRequest request;
    request.file = files.utility.string();
    // An argument vector, so folders with blanks reach the utility whole.
    request.arguments = {files.library.string(), "/accepteula"};
    request.show = platform::ShowWindow::Hidden;
    inform(m_services.platform.shellStart(request) ? kRepairStarted : kRepairFailed);
}

void StartupRepair::restore() {
    const auto files = startupRepairFiles(m_services.platform);
    std::error_code ec;
    if (!fs::exists(files.backup, ec)) {
        inform(kRestoreNoBackup);
        return;
    }
    if (copyReplacing(files.backup, files.library, ec))
        inform(kRestoreDone);
    else
        inform(kRestoreFailed + std::to_string(windowsErrorCode(ec)));
}

void StartupRepair::manualRepair() {
    const auto files = startupRepairFiles(m_services.platform);
    std::error_code ec;
    // Lets try restore bring the library back after a manual repair; redone on every click.
    if (fs::exists(files.library, ec)) copyReplacing(files.library, files.backup, ec);
    core::extractPayloadToFile(m_services.payloads, "help_manual", "chm", files.help);
    platform::ShellRequest request;
    request.verb = "Open";
    request.file = files.help.string();
    m_launchHelp(request);
}

void StartupRepair::helpClosed() {
    core::deleteHelpFiles(m_services.platform);
}

} // namespace qhkj::maintenance
