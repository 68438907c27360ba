#include "platform/this_process.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

namespace qhkj::platform {

unsigned long currentProcessId() {
    return ::GetCurrentProcessId();
}

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
    // The C runtime's copy is what getenv reads; _putenv_s also passes it on to Win32 for children.
    // An empty value removes the variable there, as Windows has no empty variables.
    ::_putenv_s(name.c_str(), value ? value->c_str() : "");
}

bool standardErrorIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

DiscardedStandardError::DiscardedStandardError() {
    std::fflush(stderr);
    const int error = ::_fileno(stderr);
    m_saved = ::_dup(error);
    const int null = ::_open("NUL", _O_WRONLY);
    if (m_saved >= 0 && null >= 0) ::_dup2(null, error);
    if (null >= 0) ::_close(null);
}

DiscardedStandardError::~DiscardedStandardError() {
    std::fflush(stderr);
    if (m_saved < 0) return;
    ::_dup2(m_saved, ::_fileno(stderr));
    ::_close(m_saved);
}

} // namespace qhkj::platform
