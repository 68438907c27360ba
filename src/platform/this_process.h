#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qhkj::platform {

// The running program's process id.
unsigned long currentProcessId();

// The words the program was started with, argv[1] on, as UTF-8. On Windows main's argv holds them
// in the ANSI code page, which loses every character outside it (a Chinese file name on a Western
// system), so they are read again from the wide command line there.
std::vector<std::string> commandLineArguments(int argc, char** argv);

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

// While it lives, a console window shows what the program writes as UTF-8, the program's own text;
// the console's code page is given back afterwards. Terminals elsewhere already read UTF-8.
class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    unsigned m_saved = 0; // the console's code page before, 0 when there is none to give back
};

} // namespace qhkj::platform
