#include "platform/posix/flock_mutex.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qhkj::platform {

namespace {

class FlockMutex : public NamedMutex {
public:
    FlockMutex(int fd, bool alreadyExisted) : m_fd(fd), m_alreadyExisted(alreadyExisted) {}
    ~FlockMutex() override {
        if (m_fd >= 0) ::close(m_fd); // closing the last descriptor releases the lock
    }
    FlockMutex(const FlockMutex&) = delete;
    FlockMutex& operator=(const FlockMutex&) = delete;

    bool alreadyExisted() const override { return m_alreadyExisted; }

private:
    int m_fd;
    bool m_alreadyExisted;
};

// The lock folder is the user's own: another user who could create our lock file there could
// hold it and keep every instance of ours from starting.
void ensurePrivateFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return;
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
    ::mkdir(dir.c_str(), 0700); // a failure shows up as the open failure below
}

} // namespace

std::string lockFileName(const std::string& mutexName) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : mutexName) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("qhkj-") + hex + ".lock";
}

std::unique_ptr<NamedMutex> createFlockMutex(const std::filesystem::path& lockDir, const std::string& mutexName) {
    ensurePrivateFolder(lockDir);
    const std::filesystem::path file = lockDir / lockFileName(mutexName);
    // Read-only is enough for flock and also works on a lock file another user created in a shared /tmp.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return std::make_unique<FlockMutex>(-1, false);

    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return std::make_unique<FlockMutex>(fd, false);

    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    // Only a conflicting holder counts; a file system without locks leaves us as the first.
    return std::make_unique<FlockMutex>(-1, heldElsewhere);
}

} // namespace qhkj::platform
