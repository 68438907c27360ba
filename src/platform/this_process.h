#pragma once

#include <optional>
#include <string>

namespace qhkj::platform {

// The running program's process id.
unsigned long currentProcessId();

// Whether standard error goes to a terminal (a console window on Windows).
bool standardErrorIsTerminal();

// Sets (or with nullopt removes) a variable of this process's environment, seen by getenv and by
// the programs it starts.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);

// While it lives, whatever is written on standard error (also by C libraries) is discarded.
class DiscardedStandardError {
public:
    DiscardedStandardError();
    ~DiscardedStandardError();
    DiscardedStandardError(const DiscardedStandardError&) = delete;
    DiscardedStandardError& operator=(const DiscardedStandardError&) = delete;

private:
    int m_saved = -1; // the descriptor standard error had
};

} // namespace qhkj::platform
