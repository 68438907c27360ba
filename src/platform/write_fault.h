#pragma once

// Inside the platform: what the two systems' atomic files share of writing and its test hook.

#include "platform/atomic_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace qhkj::platform::detail {

// The test hook's fault when it applies to `target`.
std::optional<WriteFault> currentWriteFault(const std::filesystem::path& target);

// Writes every byte through rawWrite, retrying after interruptions and short writes and counting into
// `written`; stops as `fault` says. On failure calls fail with the errno value; fail must throw.
void writeAll(int fd, AtomicFile::RawWrite rawWrite, const char* data, std::size_t size, std::uint64_t& written,
              const std::optional<WriteFault>& fault, const std::function<void(int error)>& fail);

// Ends the process by a fault's signal as the system would (each system's own).
void raiseWriteFaultSignal(int signal);

} // namespace qhkj::platform::detail
