/*
 * Builds the Linux platform from a PosixSettings value and answers platform questions from it.
 * makeNativePlatform fills the settings from environment variables with defaults under the home
 * folder, while makePlatformInside puts the main ones under one root. The PosixPlatform
 * constructor then sets up registry and printers and notes LANG as it stands. Later calls return a
 * stored path or pass settings on to the mutex, trash, USB, file type or launch code.
 * setThreadLocale reaches further: it changes the locale and LANG of the process, which children
 * inherit.
 */
#include "platform/posix/posix_platform.h"

#include "platform/posix/flock_mutex.h"
#include "platform/posix/process_table.h"
#include "platform/posix/shell_execute.h"
#include "platform/posix/trash.h"
#include "platform/posix/usb_drives.h"
#include "platform/posix/xdg_file_type.h"
#include "platform/text_locale.h"

#include <clocale>
#include <cstdlib>
#include <system_error>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qhkj::platform {

namespace {

constexpr std::uint32_t kCodePageUtf8 = 65001;

struct LocaleName {
    std::uint32_t lcid;
    const char* name;
};

// Searched both ways: localeIdFromName goes from name to id, setThreadLocale from id to name. Each
// name must start with a five-character language and country part, which localeIdFromName cuts off
// by length.
constexpr LocaleName kLocales[] = {
    {kLocaleChinesePrc, "zh_CN.UTF-8"},
    {1028, "zh_TW.UTF-8"},
    {1033, "en_US.UTF-8"},
};

// An empty variable counts as unset. The value is copied because a later setenv, as in
// setThreadLocale, may invalidate the pointer getenv returned.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

fs::path homeDir() {
    if (auto home = environment("HOME")) return *home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
    return "/";
}

// The variable is taken as it stands; only the fallback is joined to the home folder. With
// XDG_CONFIG_HOME unset and HOME=/home/u, ".config" gives /home/u/.config.
fs::path xdgDir(const char* variable, const char* fallbackUnderHome) {
    if (auto dir = environment(variable)) return *dir;
    return homeDir() / fallbackUnderHome;
}

// Asks the kernel, not the build: a 32-bit build on x86_64 still answers true. s390x and alpha are
// 64-bit without a 64 in their names. If uname fails, the program's own pointer size decides.
bool machineIs64Bit() {
    utsname machine{};
    if (::uname(&machine) != 0) return sizeof(void*) == 8;
    const std::string_view name = machine.machine;
    return name.find("64") != std::string_view::npos || name == "s390x" || name == "alpha";
}

// The size test keeps "/" whole, while "/a/b//" becomes "/a/b". With a slash left at the end,
// filename() of the path would be empty.
fs::path withoutTrailingSeparator(fs::path path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The locale that decides messages and text encoding, by the usual precedence.
std::string effectiveLocale(const char* category) {
    if (auto all = environment("LC_ALL")) return *all;
    if (category) {
        if (auto specific = environment(category)) return *specific;
    }
    return environment("LANG").value_or("");
}

// Matches both common spellings, as in "zh_CN.UTF-8" and "en_US.utf8". Only ASCII letters are
// folded, so the answer does not depend on the current locale.
bool namesUtf8(std::string text) {
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
}

} // namespace

ProgramFolder chooseProgramFolder(const fs::path& executableDir, const std::optional<fs::path>& overrideDir,
                                  const fs::path& dataHome) {
    if (overrideDir) return {*overrideDir, false};
    std::error_code ec;
    // An empty executableDir would make the marker relative to the current folder, so it is ruled
    // out first. With ec, an unreadable folder counts as having no marker instead of throwing.
    if (!executableDir.empty() && fs::is_regular_file(executableDir / kInstalledMarker, ec))
        return {dataHome / "qhkj" / "program", true};
    return {executableDir, false};
}

std::uint32_t localeIdFromName(std::string_view localeName) {
    for (const LocaleName& locale : kLocales) {
        // "zh_CN" matches "zh_CN", "zh_CN.UTF-8", "zh_CN.GBK", "zh_CN@..." but not "zh_CNx".
        const std::string_view language = std::string_view(locale.name).substr(0, 5);
        if (localeName.starts_with(language) &&
            (localeName.size() == language.size() || localeName[language.size()] == '.' ||
             localeName[language.size()] == '@'))
            return locale.lcid;
    }
    return kLocaleSystemDefault;
}

PosixSettings PosixSettings::fromEnvironment() {
    PosixSettings settings;
    settings.registryFile =
        environment("QHKJ_REGISTRY").value_or((xdgDir("XDG_CONFIG_HOME", ".config") / "qhkj" / "registry.db").string());

    std::optional<fs::path> programDirOverride;
    if (auto programDir = environment("QHKJ_PROGRAM_DIR")) programDirOverride = *programDir;
    std::error_code ec;
    // When the link cannot be read, the result is an empty path, and chooseProgramFolder then
    // skips its marker test.
    const fs::path executableDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    ProgramFolder programFolder =
        chooseProgramFolder(executableDir, programDirOverride, xdgDir("XDG_DATA_HOME", ".local/share"));
    settings.programDir = std::move(programFolder.path);
    settings.createProgramDir = programFolder.perUser;

    const fs::path dataHome = xdgDir("XDG_DATA_HOME", ".local/share") / "qhkj";
    settings.windowsDir = environment("WINDIR").value_or((dataHome / "windows").string());
    settings.programFilesDir = environment("PROGRAMFILES").value_or((dataHome / "Program Files").string());

    // Only exactly 0 or 1 overrides the machine; a value such as "yes" is treated like an unset
    // variable.
    const auto win64 = environment("QHKJ_WIN64");
    if (win64 == "0" || win64 == "1")
        settings.win64 = *win64 == "1";
    else
        settings.win64 = machineIs64Bit();

    // Never a folder shared with other users, such as /tmp.
    if (auto runtimeDir = environment("XDG_RUNTIME_DIR"))
        settings.runtimeDir = *runtimeDir;
    else
        settings.runtimeDir = xdgDir("XDG_CACHE_HOME", ".cache") / "qhkj";
    settings.desktopDir = xdgDir("XDG_DESKTOP_DIR", "Desktop");
    settings.trashDir = xdgDir("XDG_DATA_HOME", ".local/share") / "Trash";
    settings.lpoptionsFile = CupsPrinters::userLpoptionsFile();
    settings.xdgDataHome = xdgDir("XDG_DATA_HOME", ".local/share");
    settings.xdgConfigHome = xdgDir("XDG_CONFIG_HOME", ".config");
    return settings;
}

// Members are initialised in the order the class declares them, so m_settings must stay first: the
// registry and the printers read their file names from it. m_startLang has to be taken here,
// before setThreadLocale overwrites LANG.
PosixPlatform::PosixPlatform(PosixSettings settings)
    : m_settings(std::move(settings)), m_registry(m_settings.registryFile),
      m_printers(m_settings.lpoptionsFile.empty() ? CupsPrinters::userLpoptionsFile() : m_settings.lpoptionsFile),
      m_startLang(environment("LANG")), m_threadLocale(localeIdFromName(effectiveLocale(nullptr))),
      m_codePage(namesUtf8(effectiveLocale("LC_CTYPE")) ? kCodePageUtf8 : 0) {
    for (fs::path* dir : {&m_settings.programDir, &m_settings.windowsDir, &m_settings.programFilesDir,
                          &m_settings.runtimeDir, &m_settings.desktopDir})
        *dir = withoutTrailingSeparator(*dir);
}

bool PosixPlatform::moveToTrash(const fs::path& path) {
    const fs::path trash =
        m_settings.trashDir.empty() ? xdgDir("XDG_DATA_HOME", ".local/share") / "Trash" : m_settings.trashDir;
    return moveToXdgTrash(path, trash);
}

void PosixPlatform::notifyAssociationChanged(const FileType& registered) {
    if (m_settings.xdgDataHome.empty() || m_settings.xdgConfigHome.empty()) return;
    registerXdgFileType(
        registered, {m_settings.xdgDataHome, m_settings.xdgConfigHome, m_settings.iconReader, m_settings.searchPath});
}

std::unique_ptr<ChildProcess> PosixPlatform::ejectUsbDrives() {
    return ejectUsbDisks(m_settings.searchPath);
}

Registry& PosixPlatform::registry() {
    return m_registry;
}

Printers& PosixPlatform::printers() {
    return m_printers;
}

fs::path PosixPlatform::programDir() const {
    if (m_settings.createProgramDir) {
        // The once flag allows one attempt per platform, also when threads race here. The error is
        // dropped and not retried, so a failure shows when the folder is used.
        std::call_once(m_programDirMade, [this] {
            std::error_code ec;
            fs::create_directories(m_settings.programDir, ec);
        });
    }
    return m_settings.programDir;
}

fs::path PosixPlatform::windowsDir() const {
    return m_settings.windowsDir;
}

fs::path PosixPlatform::programFilesDir() const {
    return m_settings.programFilesDir;
}

fs::path PosixPlatform::systemDir() const {
    return m_settings.windowsDir / (m_settings.win64 ? "SysWOW64" : "system32");
}

fs::path PosixPlatform::desktopDir() const {
    return m_settings.desktopDir;
}

bool PosixPlatform::isWin64() const {
    return m_settings.win64;
}

std::unique_ptr<NamedMutex> PosixPlatform::createNamedMutex(const std::string& name) {
    return createFlockMutex(m_settings.runtimeDir, name);
}

bool PosixPlatform::isProcessRunning(const std::string& imageName) const {
    return isImageRunning(imageName);
}

std::unique_ptr<ChildProcess> PosixPlatform::shellExecute(const ShellRequest& request) {
    return shellExecuteRequest(request, m_settings.searchPath);
}

// Despite the name, setlocale and setenv act on the whole process. An id that is neither the
// default nor in kLocales is only recorded; locale and LANG stay as they were.
void PosixPlatform::setThreadLocale(std::uint32_t lcid) {
    m_threadLocale = lcid;
    // LANG goes back first, because setlocale with an empty name reads the environment.
    // m_startLang has no value when LANG was unset or blank at the start, and the variable is then
    // removed.
    if (lcid == kLocaleSystemDefault) {
        if (m_startLang)
            ::setenv("LANG", m_startLang->c_str(), 1);
        else
            ::unsetenv("LANG");
        // A default locale that is not installed leaves C; text must still show.
        if (std::setlocale(LC_ALL, "") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
        ensureUtf8Text();
        return;
    }
    for (const LocaleName& locale : kLocales) {
        if (locale.lcid == lcid) {
            // Without the locale installed the process falls back to C.UTF-8, which still shows
            // Chinese; children get LANG and make the same choice.
            if (std::setlocale(LC_ALL, locale.name) == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
            ensureUtf8Text();
            ::setenv("LANG", locale.name, 1);
            return;
        }
    }
}

std::uint32_t PosixPlatform::threadLocale() const {
    return m_threadLocale;
}

void PosixPlatform::setConsoleOutputCodePage(std::uint32_t codePage) {
    m_codePage = codePage;
}

std::uint32_t PosixPlatform::consoleOutputCodePage() const {
    return m_codePage;
}

std::unique_ptr<Platform> makeNativePlatform(IconReader iconReader) {
    PosixSettings settings = PosixSettings::fromEnvironment();
    settings.iconReader = std::move(iconReader);
    return std::make_unique<PosixPlatform>(std::move(settings));
}

// What is not set here keeps its default: programs are found through PATH, win64 is false, so
// systemDir() ends in system32, and programDir() does not create root. The empty trashDir and
// lpoptionsFile mean the user's own.
std::unique_ptr<Platform> makePlatformInside(const std::filesystem::path& root) {
    PosixSettings settings;
    settings.registryFile = root / "registry.db";
    settings.programDir = root;
    settings.windowsDir = root / "windows";
    settings.programFilesDir = root / "programs";
    settings.runtimeDir = root / "run";
    settings.desktopDir = root / "desktop";
    return std::make_unique<PosixPlatform>(std::move(settings));
}

} // namespace qhkj::platform
