/*
 * Starts what a ShellRequest names and returns a ChildProcess to wait on, or null when nothing
 * could be started. shellExecuteRequest settles the kind of target in a fixed order: web address,
 * registry editor, then a file in the working folder or on the search path, judged by its first
 * bytes before its extension. Programs, scripts, wine and xdg-open go through spawnProcess, whose
 * SpawnedProcess keeps the pid and collects the exit status.
 */
#include "platform/posix/shell_execute.h"

#include "platform/posix/windows_programs.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qhkj::platform {

namespace {

// The literal is split because a hex escape swallows the hex digits that follow it, and E is one.
constexpr std::string_view kElfMagic = "\x7f"
                                       "ELF";

// A child's status can be collected only once, and afterwards the kernel may give its pid to
// another process. m_mutex therefore guards m_reaped and m_exitCode, so that one thread collects
// and the others read the kept result.
class SpawnedProcess : public ChildProcess {
public:
    explicit SpawnedProcess(pid_t pid) : m_pid(pid) {}

    ~SpawnedProcess() override {
        std::lock_guard lock(m_mutex);
        if (reap()) return;
        // The program keeps running; someone still has to collect its exit status so that it
        // does not linger as a zombie.
        try {
            std::thread([pid = m_pid] {
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: a zombie until we exit is the lesser evil.
        }
    }

    // Each pass first tries to collect under the lock, then sleeps in waitid without it. WNOWAIT
    // leaves the status in place for the next pass. If hasFinished() collected it meanwhile,
    // waitid fails at once and the next pass returns the stored code.
    int wait() override {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (reap()) return m_exitCode;
            }
            // Wait without collecting, so that hasFinished() from another thread never blocks on us.
            siginfo_t info{};
            ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
        }
    }

    bool hasFinished() override {
        std::lock_guard lock(m_mutex);
        return reap();
    }

private:
    // Collects the exit status when the program has ended. Called with m_mutex held.
    bool reap() {
        if (m_reaped) return true;
        int status = 0;
        pid_t rc;
        do {
            rc = ::waitpid(m_pid, &status, WNOHANG);
        } while (rc < 0 && errno == EINTR);
        // While the program runs, WNOHANG makes waitpid return 0, which matches neither branch and
        // leaves m_reaped false. An exit with 3 gives 3; death by a signal gives -1.
        if (rc == m_pid) {
            m_reaped = true;
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else if (rc < 0) {
            // Collected elsewhere (SIGCHLD ignored by the program): the status is lost.
            m_reaped = true;
            m_exitCode = -1;
        }
        return m_reaped;
    }

    const pid_t m_pid;
    std::mutex m_mutex;
    bool m_reaped = false;
    int m_exitCode = -1;
};

// Folders carry the execute bit too, hence the test for a regular file. stat follows links, so a
// link to a program counts.
bool isExecutableFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::unique_ptr<ChildProcess> openWithDesktop(const std::string& what, const fs::path& workingDir,
                                              const SearchPath& searchPath) {
    const auto opener = findInPath("xdg-open", searchPath);
    if (!opener) return nullptr;
    return spawnProcess(*opener, {"xdg-open", what}, workingDir);
}

bool hasExtension(const fs::path& path, std::string_view extension) {
    std::string ext = path.extension().string();
    for (char& c : ext)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return ext == extension;
}

std::vector<std::string> withArguments(std::vector<std::string> head, const std::vector<std::string>& arguments) {
    head.insert(head.end(), arguments.begin(), arguments.end());
    return head;
}

} // namespace

// A child keeps its parent's signal mask and ignored signals across exec, so a SIGPIPE ignored
// here would stay ignored there. The flags set last put both signal sets into effect. The caller
// must destroy the attributes.
void initCleanSpawnAttributes(posix_spawnattr_t& attributes) {
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// argv includes argv[0], and program is a path that is not searched for. The child gets this
// process's environment, including a LANG set by setThreadLocale.
std::unique_ptr<ChildProcess> spawnProcess(const fs::path& program, const std::vector<std::string>& argv,
                                           const fs::path& workingDir, bool quiet) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    if (quiet) {
        // The order counts: stderr is copied from stdout, which must already lead to /dev/null.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }

    posix_spawnattr_t attributes;
    initCleanSpawnAttributes(attributes);

    pid_t pid = 0;
    // glibc reports a failed chdir or exec in the child as the result, so no half-started handles.
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return nullptr;
    return std::make_unique<SpawnedProcess>(pid);
}

std::optional<fs::path> findInPath(const std::string& name, const SearchPath& searchPath) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    std::string folders;
    if (searchPath.folders) {
        folders = *searchPath.folders;
    } else {
        const char* pathVariable = std::getenv("PATH");
        folders = pathVariable ? pathVariable : "/usr/bin:/bin";
    }
    // Empty entries are skipped, not taken as the current folder. In "/usr/bin::/bin" start and
    // end are 0 and 8, then 9 and 9, which is skipped, then 10 and 14; start becomes 15 and ends
    // the loop.
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        if (end > start) {
            fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
            if (isExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Returns fewer bytes for a shorter file and none for an unreadable one, which then matches no
// magic number.
std::string leadingBytes(const fs::path& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Accepts any scheme, not just http: "mailto:x" has its colon at 6. A colon before position 2 is
// refused, because "C:\setup.exe" has it at 1 and names a drive.
bool isWebAddress(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(text[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::unique_ptr<ChildProcess> shellExecuteRequest(const ShellRequest& request, const SearchPath& searchPath) {
    std::string verb = request.verb;
    for (char& c : verb)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // An empty verb means open, and runas takes the same path as open. Other verbs, such as print,
    // give null.
    if (!verb.empty() && verb != "open" && verb != "runas") return nullptr;
    if (request.file.empty()) return nullptr;

    std::error_code ec;
    fs::path workingDir;
    if (!request.workingDir.empty()) {
        // Made absolute because the child changes folder before exec: with "sub" and "run.sh", the
        // target "sub/run.sh" would otherwise be looked for as sub/sub/run.sh.
        workingDir = fs::absolute(request.workingDir, ec);
        if (ec) return nullptr;
    }

    // Tested before the file lookup, which would join the address to the working folder like a
    // file name.
    if (isWebAddress(request.file)) return openWithDesktop(request.file, workingDir, searchPath);

    // A program of that name anywhere is not this tool's registry editor.
    const auto windows = windowsProgram(request.file);
    if (windows == WindowsProgram::RegistryEditor) return startDesktopCounterpart(*windows, request, searchPath);

    const fs::path base = workingDir.empty() ? fs::current_path(ec) : workingDir;
    if (ec) return nullptr;
    fs::path target = base / request.file; // an absolute file replaces the base
    if (!fs::exists(target, ec)) {
        // Reached only when the base folder has no such file, so a local file wins over one on the
        // search path.
        auto found = findInPath(request.file, searchPath);
        // Wine's stand-in would build a Windows of its own first and show none of our things.
        if (windows && (!found || isWineStandIn(*found, searchPath)))
            return startDesktopCounterpart(*windows, request, searchPath);
        if (!found) return nullptr;
        target = *found;
    }

    if (fs::is_directory(target, ec)) return openWithDesktop(target.string(), workingDir, searchPath);

    // Four bytes cover the longest magic number tested, that of ELF.
    const std::string magic = leadingBytes(target, 4);
    if (magic.starts_with("#!")) {
        // An executable script names its own interpreter; otherwise assume a shell script.
        if (::access(target.c_str(), X_OK) == 0)
            return spawnProcess(target, withArguments({target.string()}, request.arguments), workingDir);
        return spawnProcess("/bin/sh", withArguments({"/bin/sh", target.string()}, request.arguments), workingDir);
    }
    if (magic == kElfMagic)
        return spawnProcess(target, withArguments({target.string()}, request.arguments), workingDir);
    if (magic.starts_with("MZ")) {
        const auto wine = findInPath("wine", searchPath);
        if (!wine) return nullptr;
        return spawnProcess(*wine, withArguments({"wine", target.string()}, request.arguments), workingDir);
    }
    if (hasExtension(target, ".chm")) {
        // A help viewer runs until its window closes, so whoever waits for it waits for the reader;
        // xdg-open may hand the file on and end at once.
        for (const std::string viewer : {"xchm", "kchmviewer"})
            if (const auto found = findInPath(viewer, searchPath))
                return spawnProcess(*found, {viewer, target.string()}, workingDir);
    }
    return openWithDesktop(target.string(), workingDir, searchPath);
}

} // namespace qhkj::platform
