/*
 * Carries the program from its first argument to a started controller. runCommandLineStep turns
 * the argument into a StartupState, and MainController::start then claims the instance mutex,
 * warns about running suite programs, reads the install paths and builds the title. Call start
 * before takeHandedOverFile, because it resets the flag that blocks the hand-over. Pure mode skips
 * the mutex, the process warnings, the stop key and the hand-over.
 */
#include "shell/startup.h"

#include "core/suite_versions.h"
#include "platform/system_error_text.h"

#include <array>
#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::shell {

using platform::MsgIcon;
using platform::RegistryError;
using platform::RegRoot;

namespace {

constexpr std::string_view kStopKey = "\\Software\\QHKJ\\k";
constexpr std::string_view kCursorPayload = "AppStartingani";
constexpr std::string_view kCursorFile = "AppStarting.ani";

// The error_code overload makes a failed file check answer false instead of throwing.
bool isExistingFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(fs::path(path), ec);
}

} // namespace

// Only the first argument counts. "lm1" sets the Chinese locale alone, "cj" sets pure mode alone
// and "all" does both; no argument or an empty one leaves the default state.
StartupState runCommandLineStep(const std::vector<std::string>& args, platform::Platform& platform,
                                platform::Prompts& prompts) {
    StartupState state;
    if (args.empty() || args.front().empty()) return state;
    state.firstParam = args.front();
    const std::string& p = state.firstParam;
    auto chineseLocale = [&] {
        platform.setThreadLocale(platform::kLocaleChinesePrc);
        platform.setConsoleOutputCodePage(platform::kCodePageGbk);
    };
    if (p == "lm1") {
        chineseLocale();
    } else if (p == "lm2") {
        platform.setThreadLocale(platform::kLocaleSystemDefault);
    } else if (p == "cj") {
        state.pureMode = true;
    } else if (p == "all") {
        state.pureMode = true;
        chineseLocale();
    } else if (!isExistingFile(p)) {
        // Reached when the argument is neither a keyword nor an existing file. The message does
        // not stop the start, and the text stays in firstParam.
        prompts.message("运行参数有误，请检查！", core::kCaptionHint, MsgIcon::Information);
    }
    return state;
}

MainController::MainController(core::Services services, StartupState state)
    : m_services(services), m_state(std::move(state)) {}

// Returns false only when another instance already holds the mutex; the later problems are
// reported and the start goes on.
bool MainController::start() {
    auto& platform = m_services.platform;
    auto& prompts = m_services.prompts;
    m_autoOpenBlocked = false;

    if (!m_state.pureMode) {
        // Kept in a member so that the mutex outlives this call.
        m_instanceMutex = platform.createNamedMutex(std::string(core::kAppTitle));
        if (m_instanceMutex->alreadyExisted()) {
            m_autoOpenBlocked = true;
            prompts.message("程序不可重复执行", core::kCaptionHint, MsgIcon::Warning);
            return false;
        }
    }
    m_autoOpen = false;

    if (!m_state.pureMode) {
        for (std::string_view label : {"Ver2012", "V2016", "V2020", "V2025"}) {
            const core::SuiteVersion& v = core::suiteVersion(label);
            if (platform.isProcessRunning(std::string(v.programFile)))
                prompts.message(std::string(v.runningMessage), core::kCaptionHint, MsgIcon::Warning);
        }
    }

    // A failure part way keeps the paths read so far. V2025 is read last, so an earlier registry
    // error leaves its path empty.
    try {
        readInstallPathsAndCursor();
    } catch (const std::exception& e) {
        prompts.message(platform::describeError(e), core::kCaptionRegistryError, MsgIcon::Warning);
    }

    const std::string v2025 = pathText("V2025");
    // An empty path (key without "Path", or a registry error) leaves the dialogs as designed.
    if (!v2025.empty() && v2025 != core::kNotInstalled) {
        // With V2025 in D:\Suite, the first two folders become D:\Suite and the backup folder
        // D:\Suite\ProjectBackup.
        m_pricingFileDir = v2025;
        m_dllSaveDir = v2025;
        m_backupDir = fs::path(v2025) / "ProjectBackup";
    }
    buildTitle();
    return true;
}

void MainController::readInstallPathsAndCursor() {
    auto& registry = m_services.platform.registry();
    for (std::string_view label : {"Ver2004", "Ver2008", "Ver2012", "V2016", "V2020", "V2025"}) {
        const core::SuiteVersion& v = core::suiteVersion(label);
        const std::string key = std::string(core::kAppPathsKey) + std::string(v.programFile);
        // Three results are possible: the not-installed text when the key is absent, an empty text
        // when it has no "Path", otherwise the path.
        std::string text(core::kNotInstalled);
        if (registry.keyExists(RegRoot::LocalMachine, key))
            text = registry.readString(RegRoot::LocalMachine, key, "Path").value_or("");
        m_pathTexts.emplace_back(label, text);
    }

    const fs::path cursor = m_services.platform.programDir() / kCursorFile;
    core::extractPayloadToFile(m_services.payloads, kCursorPayload, "ani", cursor);
    std::error_code ec;
    // m_cursorFile is set only if the file is really there after extraction.
    if (fs::exists(cursor, ec)) m_cursorFile = cursor;
}

// The argument "cj" gives the name and version, then the pure mode mark, then the argument in
// brackets.
void MainController::buildTitle() {
    m_title = std::string(core::kAppTitle) + "(V" + std::string(core::kProgramVersion) + ")";
    if (m_state.pureMode) m_title += " 【纯净模式】 ";
    if (!m_state.firstParam.empty()) m_title += " 参数：(" + m_state.firstParam + ")";
}

// An unknown label gives an empty text, just like a key without "Path".
std::string MainController::pathText(std::string_view label) const {
    for (const auto& [l, text] : m_pathTexts)
        if (l == label) return text;
    return {};
}

// The mere existence of the stop key under the current user forbids running. A registry error is
// shown but does not forbid it.
bool MainController::mayRun() {
    if (m_state.pureMode) return true;
    try {
        if (m_services.platform.registry().keyExists(RegRoot::CurrentUser, std::string(kStopKey))) return false;
    } catch (const RegistryError& e) {
        m_services.prompts.message(e.what(), core::kCaptionRegistryError, MsgIcon::Warning);
    }
    return true;
}

// Hands the file over once: the first call returns the path, a second returns nothing. A keyword
// such as "lm1" also gives nothing unless a file of that name exists.
std::optional<fs::path> MainController::takeHandedOverFile() {
    if (m_state.firstParam.empty() || m_state.pureMode || !isExistingFile(m_state.firstParam) || m_autoOpenBlocked)
        return std::nullopt;
    m_autoOpen = true;
    // Once is enough: an analysis that stops early would otherwise start again at every
    // activation, and its own error box closing is such an activation.
    m_autoOpenBlocked = true;
    return fs::path(m_state.firstParam);
}

// Errors are ignored, so a missing or locked file does no harm here. m_cursorFile is not cleared,
// so call this when the cursor need not be loaded again.
void MainController::removeLeftoverFiles() {
    std::error_code ec;
    fs::remove(m_services.platform.systemDir() / "devcon.exe", ec);
    fs::remove(m_services.platform.programDir() / kCursorFile, ec);
}

} // namespace qhkj::shell
