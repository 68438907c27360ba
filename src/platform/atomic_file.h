#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qhkj::platform {

// An output file that is all or nothing. The bytes go to a temporary file created exclusively in
// the target's folder; commit() syncs it and renames it over the target. Until then the target
// keeps its earlier content byte for byte, and a failure, a destruction without commit or
// SIGINT/SIGTERM (see installCleanupOnSignals) removes the temporary. Every failure raises
// SystemError with a Chinese reason.
class AtomicFile {
public:
    // The system's write(2), or a stand-in of a test.
    using RawWrite = ssize_t (*)(int fd, const void* data, std::size_t size);

    explicit AtomicFile(std::filesystem::path target, RawWrite rawWrite = nullptr);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Writes all of it: short writes are continued, EINTR retried, any other failure raises.
    void write(const void* data, std::size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    // fsync, close, rename over the target, fsync of the folder.
    void commit();
    // Removes the temporary; the target stays as it was. Later writes and commits fail.
    void discard() noexcept;

    const std::filesystem::path& target() const { return m_target; }
    const std::filesystem::path& temporary() const { return m_temp; }
    std::uint64_t written() const { return m_written; }

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    RawWrite m_rawWrite;
    int m_fd = -1;
    int m_slot = -1;
    std::uint64_t m_written = 0;
};

// The whole of `bytes` as the new content of `target`.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);
// A copy of `from` as the new content of `to`; a symlink at `to` is replaced, never followed.
void copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

// Temporary folders whose contents are removed on SIGINT/SIGTERM together with the folder.
class TemporaryFolder {
public:
    // A new folder "<parent>/<prefix>XXXXXX".
    TemporaryFolder(const std::filesystem::path& parent, const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    int m_slot = -1;
};

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every live temporary file and folder,
// then end the process by the same signal. Idempotent.
void installCleanupOnSignals();

// Test hook: every AtomicFile of this process (or only those whose target is named `fileName`) fails
// once `afterBytes` bytes of it are written, with `error` as errno, or by raising `signal` when that
// is not 0. nullopt ends the fault.
struct WriteFault {
    std::uint64_t afterBytes = 0;
    int error = 0;
    int signal = 0;
    std::string fileName;
};
void setWriteFaultForTesting(std::optional<WriteFault> fault);
// "ENOSPC@4096", "EIO@0", "SIGTERM@100", "ENOSPC@10:out.pdf": the fault of a test hook's environment
// variable; nullopt for anything else.
std::optional<WriteFault> parseWriteFault(std::string_view text);

} // namespace qhkj::platform
