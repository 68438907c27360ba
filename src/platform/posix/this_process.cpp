/*
 * Wraps the POSIX calls for process id, arguments, environment and terminal check, and silences
 * standard error for as long as a DiscardedStandardError object lives.
 */
#include "platform/this_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qhkj::platform {

unsigned long currentProcessId() {
    return static_cast<unsigned long>(::getpid());
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    // argv[0] is dropped, and an argc of 0 or 1 gives an empty list.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

bool standardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

DiscardedStandardError::DiscardedStandardError() {
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    // dup2 does not carry O_CLOEXEC over to descriptor 2, so programs started meanwhile are
    // silenced too.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (m_saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
}

DiscardedStandardError::~DiscardedStandardError() {
    std::fflush(stderr);
    if (m_saved < 0) return;
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
}

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

} // namespace qhkj::platform
