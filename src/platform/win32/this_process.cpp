#include "platform/this_process.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

namespace qhkj::platform {

unsigned long currentProcessId() {
    return ::GetCurrentProcessId();
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!words) return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back(win32::narrow(words[i]));
    ::LocalFree(words);
    return result;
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

Utf8Console::Utf8Console() {
    // Without a console (output to a file or pipe) this is 0 and the bytes go out unchanged.
    const UINT current = ::GetConsoleOutputCP();
    if (current != 0 && current != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) m_saved = current;
}

Utf8Console::~Utf8Console() {
    if (m_saved != 0) ::SetConsoleOutputCP(m_saved);
}

} // namespace qhkj::platform
