/*
 * Carries out the platform's services with Win32 calls: folders, named mutexes, processes, the
 * shell and the recycle bin. The constructor settles the folders once, from the settings or else
 * from the system, and the getters return what it found. Registry, printers and USB ejection are
 * handed to objects made elsewhere. Two factories at the end build the platform, one on the real
 * system and one whose folders, registry and mutex names are derived from a given root folder.
 */
#include "platform/win32/win32_platform.h"

#include "platform/win32/usb_eject.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_registry.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::platform::win32 {

namespace {

// Closes a handle at the end of its scope. Both null and INVALID_HANDLE_VALUE count as no handle,
// because CreateMutexW fails with the one and CreateToolhelp32Snapshot with the other.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~Handle() {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Keeps a mutex name alive while it lives. The mutex is never waited for or owned here: that the
// name exists is the whole signal.
class Win32Mutex final : public NamedMutex {
public:
    Win32Mutex(HANDLE handle, bool alreadyExisted) : m_handle(handle), m_alreadyExisted(alreadyExisted) {}
    bool alreadyExisted() const override { return m_alreadyExisted; }

private:
    Handle m_handle; // the system drops the mutex with its last handle
    bool m_alreadyExisted;
};

// A process started by the shell. The handle stays open until destruction, so wait() can be called
// again and gives the same code.
class ShellChild final : public ChildProcess {
public:
    explicit ShellChild(HANDLE process) : m_process(process) {}
    int wait() override {
        // The shell may open a file without starting a process of its own; then there is nothing
        // to wait for and the answer is 0.
        if (!m_process.get()) return 0;
        ::WaitForSingleObject(m_process.get(), INFINITE);
        DWORD code = 0;
        if (!::GetExitCodeProcess(m_process.get(), &code)) return -1;
        // Codes above INT_MAX come out negative: 0xC0000005 becomes -1073741819.
        return static_cast<int>(code);
    }
    bool hasFinished() override {
        return !m_process.get() || ::WaitForSingleObject(m_process.get(), 0) == WAIT_OBJECT_0;
    }

private:
    Handle m_process;
};

// COM for the calling thread, for shell handlers that need it; undone only when we did it.
class ComScope {
public:
    // S_FALSE, for a thread that already has COM in this mode, is a success too and must be
    // matched by CoUninitialize. A thread in the other mode gives an error, and then nothing may
    // be undone.
    ComScope() : m_hr(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(m_hr)) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT m_hr;
};

// Empty when the system does not know the folder. The string must be freed whether or not the call
// succeeded, and freeing null does nothing.
fs::path knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    fs::path result;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path) result = fs::path(path);
    ::CoTaskMemFree(path);
    return result;
}

template <class Fill> fs::path systemFolder(Fill fill) {
    wchar_t buffer[MAX_PATH + 1];
    const UINT length = fill(buffer, MAX_PATH + 1);
    // On success the length leaves out the terminator, as 10 for C:\Windows. A larger value than
    // MAX_PATH is the room the call would have needed, and the buffer then holds no path.
    if (length == 0 || length > MAX_PATH) return {};
    return fs::path(std::wstring(buffer, length));
}

fs::path executableDir() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A cut-off path fills the buffer and returns its full size, so only a smaller length
        // proves the path complete. Otherwise the buffer doubles, from 260 to 520 and on.
        if (length < buffer.size()) return fs::path(buffer.substr(0, length)).parent_path();
        buffer.resize(buffer.size() * 2);
    }
}

// A variable set to nothing counts as not set. The value is copied, since the runtime's pointer
// may not survive a later change of the environment.
std::optional<std::wstring> environment(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    if (!value || !*value) return std::nullopt;
    return std::wstring(value);
}

// Whether files can be made in the folder: a program installed under Program Files cannot.
bool folderIsWritable(const fs::path& folder) {
    // The process id keeps two programs that probe at once apart, and CREATE_NEW refuses to touch
    // a file that is already there. The file vanishes when its handle is closed.
    const fs::path probe = folder / (L".qhkj-probe-" + std::to_wstring(::GetCurrentProcessId()));
    const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

fs::path withoutTrailingSeparator(fs::path path) {
    std::wstring text = path.native();
    // "C:\" keeps its separator: without it the path means the drive's current folder.
    while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/'))
        text.pop_back();
    return text;
}

int showCommand(ShowWindow show) {
    switch (show) {
    case ShowWindow::Hidden:
        return SW_HIDE;
    case ShowWindow::Minimized:
        return SW_SHOWMINIMIZED;
    case ShowWindow::Maximized:
        return SW_SHOWMAXIMIZED;
    case ShowWindow::Normal:
        break;
    }
    return SW_SHOWNORMAL;
}

// Compares code units without the user's language rules, so the answer is the same under every
// locale.
bool sameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

} // namespace

// The result holds arguments only, not the program's name. An empty argument becomes a pair of
// quotes and so keeps its place.
std::wstring quoteArguments(const std::vector<std::string>& arguments) {
    std::wstring line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += L' ';
        const std::wstring wide = widen(argument);
        // Without blanks or quotes the argument goes in as it is, backslashes included: they have
        // a special meaning only before a quote.
        if (!wide.empty() && wide.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
            line += wide;
            continue;
        }
        line += L'"';
        std::size_t backslashes = 0;
        for (const wchar_t c : wide) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled, and the quote escaped with one more.
            line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        // Those before the closing quote are doubled too.
        line.append(backslashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

// A folder named in the settings wins over the system's answer. For the program folder the order
// is settings, environment variable, executable's folder, and last the user's local data when the
// probe shows the executable's folder to be read-only.
Win32Platform::Win32Platform(Win32Settings settings)
    : m_settings(std::move(settings)), m_printers(makeSpoolerPrinters()) {
    if (!m_settings.registry) m_settings.registry = makeSystemRegistry();
    if (m_settings.programDir.empty()) {
        if (auto overridden = environment(L"QHKJ_PROGRAM_DIR")) {
            m_settings.programDir = *overridden;
        } else {
            m_settings.programDir = executableDir();
            if (!folderIsWritable(m_settings.programDir)) {
                const fs::path local = knownFolder(FOLDERID_LocalAppData);
                if (!local.empty()) {
                    m_settings.programDir = local / L"qhkj" / L"program";
                    // The error is dropped on purpose of the overload: a folder that cannot be
                    // made does not keep the platform from being built.
                    std::error_code ec;
                    fs::create_directories(m_settings.programDir, ec);
                }
            }
        }
    }
    // Must be noted before the next statement fills the folder in; afterwards a given folder and
    // the system's look alike, and systemDir() needs the difference.
    m_systemWindowsDir = m_settings.windowsDir.empty();
    if (m_systemWindowsDir)
        m_settings.windowsDir = systemFolder([](wchar_t* b, UINT n) { return ::GetWindowsDirectoryW(b, n); });
    if (m_settings.programFilesDir.empty()) m_settings.programFilesDir = knownFolder(FOLDERID_ProgramFilesX86);
    if (m_settings.desktopDir.empty()) m_settings.desktopDir = knownFolder(FOLDERID_Desktop);
    // Given folders pass through here as well as found ones, so the getters return them in one
    // form; an empty path stays empty.
    for (fs::path* dir :
         {&m_settings.programDir, &m_settings.windowsDir, &m_settings.programFilesDir, &m_settings.desktopDir})
        *dir = withoutTrailingSeparator(*dir);
}

Win32Platform::~Win32Platform() = default;

Registry& Win32Platform::registry() {
    return *m_settings.registry;
}

Printers& Win32Platform::printers() {
    return *m_printers;
}

fs::path Win32Platform::programDir() const {
    return m_settings.programDir;
}

fs::path Win32Platform::windowsDir() const {
    return m_settings.windowsDir;
}

fs::path Win32Platform::programFilesDir() const {
    return m_settings.programFilesDir;
}

fs::path Win32Platform::systemDir() const {
    // A Windows folder of our own has its system folder inside.
    if (!m_systemWindowsDir) return m_settings.windowsDir / (isWin64() ? L"SysWOW64" : L"system32");
    // Both branches name the folder of 32-bit system files, whatever the width of this program.
    const fs::path folder = isWin64()
                                ? systemFolder([](wchar_t* b, UINT n) { return ::GetSystemWow64DirectoryW(b, n); })
                                : systemFolder([](wchar_t* b, UINT n) { return ::GetSystemDirectoryW(b, n); });
    // When the system gives no answer, the usual name below the Windows folder stands in.
    return folder.empty() ? m_settings.windowsDir / (isWin64() ? L"SysWOW64" : L"system32")
                          : withoutTrailingSeparator(folder);
}

fs::path Win32Platform::desktopDir() const {
    return m_settings.desktopDir;
}

// A 64-bit build runs only on 64-bit Windows, so the answer is known when compiling. A 32-bit
// build has to ask whether it runs under WOW64.
bool Win32Platform::isWin64() const {
    if constexpr (sizeof(void*) == 8) {
        return true;
    } else {
        BOOL wow64 = FALSE;
        return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
    }
}

// Never null: a failure is also wrapped, with a null handle and a flag that is true only for a
// refused access.
std::unique_ptr<NamedMutex> Win32Platform::createNamedMutex(const std::string& name) {
    const std::wstring wide = widen(name + m_settings.mutexSuffix);
    const HANDLE handle = ::CreateMutexW(nullptr, FALSE, wide.c_str());
    // Read at once, before another call can replace it. The code matters on success too: for an
    // existing name CreateMutexW returns a valid handle and sets ERROR_ALREADY_EXISTS.
    const DWORD error = ::GetLastError();
    if (!handle) {
        // A mutex of the name made by another user (or elevated) cannot be opened by us: it exists.
        return std::make_unique<Win32Mutex>(nullptr, error == ERROR_ACCESS_DENIED);
    }
    return std::make_unique<Win32Mutex>(handle, error == ERROR_ALREADY_EXISTS);
}

// The name is compared with the bare file name of each process, so it must carry the extension and
// no folder. False also when no snapshot can be taken.
bool Win32Platform::isProcessRunning(const std::string& imageName) const {
    const Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) return false;
    const std::wstring wanted = widen(imageName);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry))
        if (sameNameIgnoringCase(entry.szExeFile, wanted)) return true;
    return false;
}

std::unique_ptr<ChildProcess> Win32Platform::shellExecute(const ShellRequest& request) {
    // Declared first so that COM is released last, after the call and the strings it uses.
    const ComScope com;
    // These strings must stay in scope until ShellExecuteExW returns, as info only points into
    // them.
    const std::wstring verb = widen(request.verb);
    const std::wstring file = widen(request.file);
    const std::wstring parameters = quoteArguments(request.arguments);
    const std::wstring directory = request.workingDir.native();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The first flag makes the call hand over the process handle, which ShellChild then closes.
    // The second turns error boxes into a plain failure. The third makes the call finish its work
    // before returning, needed because COM may be undone for this thread right after.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    // Null, unlike an empty string, asks for the file type's default verb.
    info.lpVerb = verb.empty() ? nullptr : verb.c_str();
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    info.nShow = showCommand(request.show);
    if (!::ShellExecuteExW(&info)) return nullptr;
    return std::make_unique<ShellChild>(info.hProcess);
}

void Win32Platform::setThreadLocale(std::uint32_t lcid) {
    ::SetThreadLocale(lcid);
}

std::uint32_t Win32Platform::threadLocale() const {
    return ::GetThreadLocale();
}

void Win32Platform::setConsoleOutputCodePage(std::uint32_t codePage) {
    ::SetConsoleOutputCP(codePage);
}

std::uint32_t Win32Platform::consoleOutputCodePage() const {
    return ::GetConsoleOutputCP();
}

// True only when the shell reports success, nothing was aborted and the path is gone afterwards.
bool Win32Platform::moveToTrash(const fs::path& path) {
    std::error_code ec;
    // The shell needs a full path here: with a relative one it may delete the file for good
    // despite FOF_ALLOWUNDO.
    const fs::path full = fs::absolute(path, ec);
    // symlink_status looks at a link itself, so a link whose target is missing can still be moved.
    if (ec || !fs::exists(fs::symlink_status(full, ec))) return false;
    // The shell takes a list of names, each ended by a null, the list by another.
    std::wstring from = full.native();
    // This is the end of the name; the terminator that c_str() adds ends the list. It has to come
    // before pFrom is taken, as growing the string may move it.
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    if (::SHFileOperationW(&operation) != 0 || operation.fAnyOperationsAborted) return false;
    return !fs::exists(fs::symlink_status(full, ec));
}

std::unique_ptr<ChildProcess> Win32Platform::ejectUsbDrives() {
    return startUsbEject();
}

void Win32Platform::notifyAssociationChanged(const FileType& /*registered*/) {
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

} // namespace qhkj::platform::win32

namespace qhkj::platform {

std::unique_ptr<Platform> makeNativePlatform(IconReader /*iconReader*/) {
    // The shell draws a registered type's icon from the .ico file itself.
    return std::make_unique<win32::Win32Platform>(win32::Win32Settings{});
}

// The folders are only named here, not created. The process id is part of the name, so two
// processes over the same root have separate registries and mutex names.
std::unique_ptr<Platform> makePlatformInside(const std::filesystem::path& root) {
    // Named after the folder, which is unique while it exists.
    const std::string id = win32::narrow(fs::absolute(root).native());
    // A 64-bit FNV-1a hash turns a path of any length into a short name that holds no backslash,
    // which a key name could not contain.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Unsigned, because a signed byte from 0x80 up would be widened with ones and change the upper
    // bits of the hash.
    for (unsigned char c : id) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    // 16 hex digits, a dash, at most 10 digits of process id and the terminator make 28
    // characters.
    char hex[40];
    std::snprintf(hex, sizeof hex, "%016llx-%lu", static_cast<unsigned long long>(hash),
                  static_cast<unsigned long>(::GetCurrentProcessId()));
    win32::Win32Settings settings;
    // The registry key and the mutex suffix share one name, so both are private to the same
    // platform.
    settings.registry = win32::makePrivateRegistry("Software\\qhkj\\Private", hex);
    settings.programDir = root;
    settings.windowsDir = root / "windows";
    settings.programFilesDir = root / "programs";
    settings.desktopDir = root / "desktop";
    settings.mutexSuffix = std::string("@") + hex;
    return std::make_unique<win32::Win32Platform>(std::move(settings));
}

} // namespace qhkj::platform
