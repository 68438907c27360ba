/*
 * Holds one process-wide write fault for tests and supplies the write loop that obeys it.
 * parseWriteFault turns text into a fault, setWriteFaultForTesting stores it under a mutex, and
 * currentWriteFault hands out a copy if it applies to the target. That copy goes to writeAll,
 * which lets bytes through up to the fault's limit and then raises its signal or reports its
 * error.
 */
#include "platform/write_fault.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>

namespace qhkj::platform {

namespace {

#ifdef _WIN32
// The C runtime has no quota error of its own, nor SIGKILL: a quota tells as a full disk, and the
// kill ends the process at once with the signal's usual number.
constexpr int kQuotaError = ENOSPC;
constexpr int kKillSignal = 9;
#else
constexpr int kQuotaError = EDQUOT;
constexpr int kKillSignal = SIGKILL;
#endif

std::mutex g_faultMutex;
std::optional<WriteFault> g_fault;

} // namespace

void setWriteFaultForTesting(std::optional<WriteFault> fault) {
    const std::lock_guard lock(g_faultMutex);
    g_fault = std::move(fault);
}

namespace detail {

std::optional<WriteFault> currentWriteFault(const std::filesystem::path& target) {
    std::optional<WriteFault> fault;
    {
        const std::lock_guard lock(g_faultMutex);
        fault = g_fault;
    }
    // A fault without a file name applies to every target. With one, only the last path component
    // counts, compared as UTF-8 bytes on both systems, so the directory plays no part.
    if (fault && !fault->fileName.empty()) {
        const std::u8string name = target.filename().u8string();
        if (std::string_view(reinterpret_cast<const char*>(name.data()), name.size()) != fault->fileName) fault.reset();
    }
    return fault;
}

void writeAll(int fd, AtomicFile::RawWrite rawWrite, const char* data, std::size_t size, std::uint64_t& written,
              const std::optional<WriteFault>& fault, const std::function<void(int error)>& fail) {
    while (size > 0) {
        std::size_t chunk = size;
        if (fault) {
            // `written` runs on across calls, so the limit counts from wherever the caller started
            // it. With afterBytes 10 and 25 bytes to write, the first chunk is cut to 10 and the
            // next round fails. Data ending exactly at the limit passes.
            if (written >= fault->afterBytes) {
                if (fault->signal != 0) raiseWriteFaultSignal(fault->signal);
                fail(fault->error != 0 ? fault->error : EIO);
            }
            chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, fault->afterBytes - written));
        }
        const auto n = rawWrite(fd, data, chunk);
        if (n < 0) {
            // Saved at once, because later calls may overwrite errno.
            const int error = errno;
            if (error == EINTR) continue;
            fail(error);
        }
        // No progress and no error: a device that takes nothing more.
        if (n == 0) fail(ENOSPC);
        data += n;
        size -= static_cast<std::size_t>(n);
        written += static_cast<std::uint64_t>(n);
    }
}

} // namespace detail

std::optional<WriteFault> parseWriteFault(std::string_view text) {
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos || at + 1 >= text.size()) return std::nullopt;
    const std::string_view name = text.substr(0, at);
    std::string_view number = text.substr(at + 1);
    std::string fileName;
    // The first colon ends the number, so "EIO@4096:a.xml" means EIO after 4096 bytes, for a.xml
    // only.
    if (const std::size_t colon = number.find(':'); colon != std::string_view::npos) {
        fileName = number.substr(colon + 1);
        number = number.substr(0, colon);
        if (fileName.empty() || number.empty()) return std::nullopt;
    }
    std::uint64_t count = 0;
    for (char c : number) {
        // Checked before multiplying, so that count * 10 + 9 cannot wrap around.
        if (c < '0' || c > '9' || count > UINT64_MAX / 10 - 9) return std::nullopt;
        count = count * 10 + static_cast<std::uint64_t>(c - '0');
    }
    static constexpr struct {
        std::string_view name;
        int error;
        int signal;
    } kNames[] = {{"ENOSPC", ENOSPC, 0},   {"EDQUOT", kQuotaError, 0}, {"EIO", EIO, 0},
                  {"EFBIG", EFBIG, 0},     {"EROFS", EROFS, 0},        {"EACCES", EACCES, 0},
                  {"SIGTERM", 0, SIGTERM}, {"SIGINT", 0, SIGINT},      {"SIGKILL", 0, kKillSignal}};
    for (const auto& known : kNames)
        if (known.name == name) return WriteFault{count, known.error, known.signal, fileName};
    return std::nullopt;
}

} // namespace qhkj::platform
