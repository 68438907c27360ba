#include "platform/atomic_file.h"

#include "platform/system_error_text.h"
#include "platform/write_fault.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

namespace qhkj::platform {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------------
// Live temporaries, readable from a signal handler: fixed storage, one atomic state per slot.

enum SlotState : int { kFree = 0, kClaimed = 1, kFile = 2, kFolder = 3 };

constexpr int kSlotCount = 64;
constexpr std::size_t kSlotPathSize = 4096;

struct Slot {
    std::atomic<int> state{kFree};
    char path[kSlotPathSize];
};

Slot g_slots[kSlotCount];
static_assert(std::atomic<int>::is_always_lock_free);

// -1 when every slot is taken or the path is too long: the temporary is then only removed by its owner.
int claimSlot(const fs::path& path, SlotState kind) {
    const std::string& text = path.native();
    if (text.size() >= kSlotPathSize) return -1;
    for (int i = 0; i < kSlotCount; ++i) {
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kClaimed)) continue;
        std::memcpy(g_slots[i].path, text.c_str(), text.size() + 1);
        g_slots[i].state.store(kind, std::memory_order_release);
        return i;
    }
    return -1;
}

void releaseSlot(int slot) noexcept {
    if (slot >= 0) g_slots[slot].state.store(kFree, std::memory_order_release);
}

// Holds back the cleaning signals while a temporary is created and registered, so that the handler
// sees either no file or a registered one, and never removes a file that was not ours.
class CleaningSignalsBlocked {
public:
    CleaningSignalsBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&blocked, s);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &m_earlier);
    }
    ~CleaningSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &m_earlier, nullptr); }
    CleaningSignalsBlocked(const CleaningSignalsBlocked&) = delete;
    CleaningSignalsBlocked& operator=(const CleaningSignalsBlocked&) = delete;

private:
    sigset_t m_earlier;
};

// Removes what a folder holds, one level of files and empty folders, with system calls only.
void emptyFolderInHandler(const char* folder) {
    const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dir < 0) return;
    alignas(8) char buffer[4096];
    // Removing entries while reading the folder may skip some; a few passes settle it.
    for (int pass = 0; pass < 4; ++pass) {
        bool removed = false;
        ::lseek(dir, 0, SEEK_SET);
        for (;;) {
            const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long offset = 0; offset < n;) {
                // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
                unsigned short length = 0;
                std::memcpy(&length, buffer + offset + 16, sizeof length);
                const char* name = buffer + offset + 19;
                offset += length;
                if (length == 0) break;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                if (::unlinkat(dir, name, 0) == 0 || ::unlinkat(dir, name, AT_REMOVEDIR) == 0) removed = true;
            }
        }
        if (!removed) break;
    }
    ::close(dir);
}

void cleanupHandler(int signalNumber) {
    const int savedErrno = errno;
    for (Slot& slot : g_slots)
        if (slot.state.load(std::memory_order_acquire) == kFile) ::unlink(slot.path);
    for (Slot& slot : g_slots)
        if (slot.state.load(std::memory_order_acquire) == kFolder) {
            emptyFolderInHandler(slot.path);
            ::rmdir(slot.path);
        }
    errno = savedErrno;
    // The handler was reset to the default on entry; the signal ends the process as it would have.
    ::raise(signalNumber);
}

std::string randomSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[10];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy available: the exclusive create still refuses any existing name.
        static std::atomic<unsigned> counter{0};
        const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761U + counter++;
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> ((i % 4) * 8)) ^ static_cast<unsigned char>(i * 37);
    }
    std::string text;
    for (unsigned char b : bytes)
        text += kLetters[b % (sizeof kLetters - 1)];
    return text;
}

std::string writeContext(const fs::path& target) {
    return "无法写入文件 " + target.string();
}

fs::path folderOf(const fs::path& target) {
    const fs::path parent = target.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// AtomicFile

AtomicFile::AtomicFile(fs::path target, RawWrite rawWrite)
    : m_target(std::move(target)), m_rawWrite(rawWrite != nullptr ? rawWrite : &::write) {
    // Only a regular file (or a link to one) is replaced: renaming over a device, a pipe or a link to
    // one would put a plain file in the place of /dev/full or /dev/stdout.
    struct stat existing {};
    if (::stat(m_target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        throw SystemError(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL, writeContext(m_target),
                          S_ISDIR(existing.st_mode) ? "" : "它不是普通文件");
    const fs::path folder = folderOf(m_target);
    const std::string base = "." + m_target.filename().string() + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = folder / (base + randomSuffix());
        int error = 0;
        {
            const CleaningSignalsBlocked blocked;
            m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            error = errno;
            if (m_fd >= 0) m_slot = claimSlot(m_temp, kFile);
        }
        if (m_fd >= 0) break;
        if (error != EEXIST) {
            m_temp.clear();
            throw SystemError(error, writeContext(m_target));
        }
    }
    if (m_fd < 0) {
        m_temp.clear();
        throw SystemError(EEXIST, writeContext(m_target));
    }
    // A replaced file keeps its permissions.
    struct stat earlier {};
    if (::lstat(m_target.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode))
        (void)::fchmod(m_fd, earlier.st_mode & 07777);
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    releaseSlot(m_slot);
    m_slot = -1;
    m_temp.clear();
}

void AtomicFile::write(const void* data, std::size_t size) {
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
    const auto fail = [this](int error) {
        discard();
        throw SystemError(error, writeContext(m_target));
    };
    if (::fsync(m_fd) != 0 && errno != EINVAL) fail(errno);
    // close() may report a write that failed late (network file systems).
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0 && errno != EINTR) fail(errno);
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) fail(errno);
    releaseSlot(m_slot);
    m_slot = -1;
    m_temp.clear();
    // The rename is done; syncing its folder only makes it survive a power cut.
    const int folder = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
}

void writeFileAtomically(const fs::path& target, std::string_view bytes) {
    AtomicFile file(target);
    file.write(bytes);
    file.commit();
}

void copyFileAtomically(const fs::path& from, const fs::path& to) {
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) throw SystemError(errno, "无法读取文件 " + from.string());
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{source};
    AtomicFile file(to);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            file.discard();
            throw SystemError(error, "无法读取文件 " + from.string());
        }
        if (n == 0) break;
        file.write(buffer, static_cast<std::size_t>(n));
    }
    file.commit();
}

// ---------------------------------------------------------------------------------------------------
// TemporaryFolder

TemporaryFolder::TemporaryFolder(const fs::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    bool made = false;
    int error = 0;
    {
        const CleaningSignalsBlocked blocked;
        made = ::mkdtemp(pattern.data()) != nullptr;
        error = errno;
        if (made) m_slot = claimSlot(pattern, kFolder);
    }
    if (!made) throw SystemError(error, "无法建立临时文件夹 " + parent.string());
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
    releaseSlot(m_slot);
}

void installCleanupOnSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = &cleanupHandler;
        sigemptyset(&action.sa_mask);
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&action.sa_mask, s);
        action.sa_flags = SA_RESETHAND;
        for (int s : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction earlier {};
            // A signal that the caller's parent chose to ignore stays ignored (nohup).
            if (::sigaction(s, nullptr, &earlier) == 0 && earlier.sa_handler == SIG_IGN) continue;
            ::sigaction(s, &action, nullptr);
        }
    });
}

// ---------------------------------------------------------------------------------------------------
// Test hook

namespace detail {

void raiseWriteFaultSignal(int signal) {
    ::raise(signal);
}

} // namespace detail

} // namespace qhkj::platform
