/*
 * Replaces files by writing the new content to a temporary in the target's own folder and renaming
 * it over the target at the end. AtomicFile creates the temporary, takes bytes through write, and
 * touches the target only in commit; a failure on the way, or destruction without commit, discards
 * the temporary. Files and folders still in progress are also listed in a process-wide slot table,
 * which the console control handler and the signal handler walk once installCleanupOnSignals has
 * run. TemporaryFolder uses the same table and the same random names.
 */
#include "platform/atomic_file.h"

#include "platform/system_error_text.h"
#include "platform/win32/wide_text.h"
#include "platform/write_fault.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

namespace qhkj::platform {

namespace fs = std::filesystem;

namespace {

// Stands for SIGKILL in a write fault: the process ends at once, as the system's TerminateProcess does.
constexpr int kKillSignal = 9;

// ---------------------------------------------------------------------------------------------------
// Live temporaries, readable from the console's control handler (which runs on a thread of its own).

enum SlotState : int { kFree = 0, kClaimed = 1, kFile = 2, kFolder = 3 };

// The table is static, so a handler needs no allocation to find a path: 64 slots of 32768 two-byte
// characters take 4 MiB.
constexpr int kSlotCount = 64;
constexpr std::size_t kSlotPathSize = 32768;

// A slot goes from kFree through kClaimed to kFile or kFolder and back to kFree. The path may be
// read only in the kFile and kFolder states; during kClaimed it is still being copied.
struct Slot {
    std::atomic<int> state{kFree};
    wchar_t path[kSlotPathSize];
};

Slot g_slots[kSlotCount];

// Answers -1 when the path with its terminator does not fit or every slot is taken. Callers carry
// on regardless: the temporary then is just unknown to the handlers.
int claimSlot(const fs::path& path, SlotState kind) {
    const std::wstring& text = path.native();
    if (text.size() >= kSlotPathSize) return -1;
    for (int i = 0; i < kSlotCount; ++i) {
        // A failed exchange overwrites this with the state it found, so it is set anew for each
        // slot.
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kClaimed)) continue;
        std::memcpy(g_slots[i].path, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        // The release store publishes the path copied above to a handler thread that loads the
        // state with acquire.
        g_slots[i].state.store(kind, std::memory_order_release);
        return i;
    }
    return -1;
}

// A negative slot is accepted, so clean-up may run for a temporary that never got one, or run
// twice.
void releaseSlot(int slot) noexcept {
    if (slot >= 0) g_slots[slot].state.store(kFree, std::memory_order_release);
}

void removeLiveTemporaries() {
    for (Slot& slot : g_slots)
        if (slot.state.load(std::memory_order_acquire) == kFile) ::DeleteFileW(slot.path);
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) != kFolder) continue;
        std::error_code ec;
        // The error code keeps a failed removal from throwing inside a handler; the result is
        // ignored.
        fs::remove_all(fs::path(slot.path), ec);
    }
}

BOOL WINAPI consoleControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        removeLiveTemporaries();
        break;
    default:
        break;
    }
    return FALSE; // the next handler, in the end the system's, ends the process
}

void signalCleanup(int signalNumber) {
    removeLiveTemporaries();
    // The default action must be back before the raise, which then ends the process instead of
    // entering this handler again.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

std::wstring randomSuffix() {
    static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}() ^
                                     (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
                                     static_cast<std::uint64_t>(::GetTickCount64())};
    // The generator is shared by all threads, and drawing from it changes its state.
    const std::lock_guard lock(mutex);
    std::wstring text;
    for (int i = 0; i < 10; ++i)
        text += kLetters[generator() % (sizeof kLetters / sizeof kLetters[0] - 1)];
    return text;
}

std::string writeContext(const fs::path& target) {
    return "无法写入文件 " + win32::narrow(target.native());
}

// A bare name such as "a.txt" has an empty parent and gives ".". The temporary has to share the
// target's folder because the rename in commit does not move files between volumes.
fs::path folderOf(const fs::path& target) {
    const fs::path parent = target.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

ssize_t crtWrite(int fd, const void* data, std::size_t size) {
    // _write reports its count as an int, so one call takes at most 1 GiB; a 3 GiB request returns
    // after the first part, with the count telling how far it got.
    const unsigned int chunk = static_cast<unsigned int>(std::min<std::size_t>(size, 1u << 30));
    return ::_write(fd, data, chunk);
}

// Call it straight after the failing Win32 function, as a later call, such as those in discard,
// can overwrite the value.
std::error_code lastError() {
    return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// AtomicFile

AtomicFile::AtomicFile(fs::path target, RawWrite rawWrite)
    : m_target(std::move(target)), m_rawWrite(rawWrite != nullptr ? rawWrite : &crtWrite) {
    // Only a regular file is replaced: a folder or a device (NUL, CON) keeps its place.
    std::error_code ec;
    const fs::file_status existing = fs::status(m_target, ec);
    if (!ec && fs::exists(existing) && !fs::is_regular_file(existing))
        throw SystemError(fs::is_directory(existing) ? EISDIR : EINVAL, writeContext(m_target),
                          fs::is_directory(existing) ? "" : "它不是普通文件");
    const fs::path folder = folderOf(m_target);
    const std::wstring base = L"." + m_target.filename().native() + L".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = folder / (base + randomSuffix());
        int error = 0;
        // _O_EXCL makes the open fail with EEXIST when the name is taken, so no existing file is
        // ever reused; only that error leads to another random name.
        m_fd =
            ::_wopen(m_temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        error = errno;
        if (m_fd >= 0) {
            m_slot = claimSlot(m_temp, kFile);
            break;
        }
        if (error != EEXIST) {
            m_temp.clear();
            throw SystemError(error, writeContext(m_target));
        }
    }
    if (m_fd < 0) {
        m_temp.clear();
        throw SystemError(EEXIST, writeContext(m_target));
    }
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() noexcept {
    // Closed before the deletion, since Windows refuses to delete a file this descriptor still
    // holds open.
    if (m_fd >= 0) ::_close(m_fd);
    m_fd = -1;
    if (!m_temp.empty()) ::DeleteFileW(m_temp.c_str());
    releaseSlot(m_slot);
    m_slot = -1;
    m_temp.clear();
}

void AtomicFile::write(const void* data, std::size_t size) {
    // The descriptor is -1 after a commit or a discard; an object takes no further bytes then.
    if (m_fd < 0) throw SystemError(ECANCELED, writeContext(m_target));
    detail::writeAll(m_fd, m_rawWrite, static_cast<const char*>(data), size, m_written,
                     detail::currentWriteFault(m_target), [this](int error) {
                         // errno was taken first: the clean-up overwrites it.
                         discard();
                         throw SystemError(error, writeContext(m_target));
                     });
}

void AtomicFile::commit() {
    if (m_fd < 0) throw SystemError(ECANCELED, writeContext(m_target));
    // The content must reach the disk before the rename, or a power failure could leave the new
    // name on incomplete data.
    if (::_commit(m_fd) != 0) {
        const int error = errno;
        discard();
        throw SystemError(error, writeContext(m_target));
    }
    const int closed = ::_close(m_fd);
    // Cleared even when closing failed, so that discard does not close the same number again.
    m_fd = -1;
    if (closed != 0) {
        const int error = errno;
        discard();
        throw SystemError(error, writeContext(m_target));
    }
    // Write-through: the call returns once the new name is on the disk.
    if (!::MoveFileExW(m_temp.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::error_code error = lastError();
        discard();
        throw SystemError(error, writeContext(m_target));
    }
    releaseSlot(m_slot);
    m_slot = -1;
    // The empty path tells the destructor that there is nothing left to delete.
    m_temp.clear();
}

void writeFileAtomically(const fs::path& target, std::string_view bytes) {
    AtomicFile file(target);
    file.write(bytes);
    file.commit();
}

void copyFileAtomically(const fs::path& from, const fs::path& to) {
    // The source is opened first, so an unreadable one fails before any temporary exists.
    const int source = ::_wopen(from.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (source < 0) throw SystemError(errno, "无法读取文件 " + win32::narrow(from.native()));
    struct Closer {
        int fd;
        ~Closer() { ::_close(fd); }
    } closer{source};
    AtomicFile file(to);
    static thread_local char buffer[65536];
    for (;;) {
        const int n = ::_read(source, buffer, sizeof buffer);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            file.discard();
            throw SystemError(error, "无法读取文件 " + win32::narrow(from.native()));
        }
        if (n == 0) break;
        file.write(buffer, static_cast<std::size_t>(n));
    }
    file.commit();
}

// ---------------------------------------------------------------------------------------------------
// TemporaryFolder

TemporaryFolder::TemporaryFolder(const fs::path& parent, const std::string& prefix) {
    // This starting value lets the loop begin, and is what gets reported if all 100 names are
    // taken; any other error ends the loop at once.
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_ALREADY_EXISTS; ++attempt) {
        const fs::path candidate = parent / (win32::widen(prefix) + randomSuffix().substr(0, 6));
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            m_slot = claimSlot(candidate, kFolder);
            m_path = candidate;
            return;
        }
        error = ::GetLastError();
    }
    throw SystemError(std::error_code(static_cast<int>(error), std::system_category()),
                      "无法建立临时文件夹 " + win32::narrow(parent.native()));
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
    releaseSlot(m_slot);
}

void installCleanupOnSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::SetConsoleCtrlHandler(&consoleControl, TRUE);
        // raise() of the C runtime (and the write fault of tests) does not pass the console.
        for (int s : {SIGINT, SIGTERM}) {
            const auto earlier = std::signal(s, &signalCleanup);
            // A signal the process was started to ignore stays ignored.
            if (earlier == SIG_IGN) std::signal(s, SIG_IGN);
        }
    });
}

// ---------------------------------------------------------------------------------------------------
// Test hook

namespace detail {

void raiseWriteFaultSignal(int signal) {
    // Ends with exit code 137 (128 + 9) and runs no handler or destructor, so temporaries stay
    // behind as after a real kill.
    if (signal == kKillSignal) ::TerminateProcess(::GetCurrentProcess(), 128 + kKillSignal);
    std::raise(signal);
}

} // namespace detail

} // namespace qhkj::platform
