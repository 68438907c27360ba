/*
 * Chooses a command by the first word and runs it with the remaining words and the standard
 * streams; what the command returns becomes the exit status. Cleanup on signals and the console
 * are set up before anything else happens. Help that was asked for goes to standard output with
 * status 0, while a call without words gets the same text on standard error with status 2.
 */
#include "cli/analyze_command.h"
#include "cli/check_command.h"
#include "cli/command_line.h"
#include "cli/compare_command.h"
#include "cli/export_command.h"
#include "cli/pricing_file_command.h"
#if QHKJ_CLI_REPORT
#include "cli/report_command.h"
#endif
#include "cli/validate_command.h"
#include "platform/atomic_file.h"
#include "platform/this_process.h"

#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    // Ctrl-C or a kill leaves no temporary file or folder behind.
    qhkj::platform::installCleanupOnSignals();
    // Has to be a named object: it lives until main returns, whereas a temporary would be gone
    // before the first output.
    const qhkj::platform::Utf8Console console;
    const std::vector<std::string> words = qhkj::platform::commandLineArguments(argc, argv);
    if (words.empty()) {
        std::fputs(qhkj::cli::overviewHelp().c_str(), stderr);
        return 2;
    }
    const std::string_view cmd = words.front();
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(qhkj::cli::overviewHelp().c_str(), stdout);
        return 0;
    }
    if (cmd == "--version") {
        std::puts(QHKJ_VERSION);
        return 0;
    }
    using Command = int (*)(std::span<const std::string>, std::ostream&, std::ostream&);
    struct Entry {
        std::string_view name;
        Command run;
    };
    // These names also have to match the help table in command_line.cpp, where usage lines are
    // looked up.
    static constexpr Entry kCommands[] = {
        {"validate", qhkj::cli::validateCommand},
        {"check", qhkj::cli::checkCommand},
        {"compare", qhkj::cli::compareCommand},
        {"analyze", qhkj::cli::analyzeCommand},
#if QHKJ_CLI_REPORT
        {"report", qhkj::cli::reportCommand},
#endif
        {"export", qhkj::cli::exportCommand},
        {"identify", qhkj::cli::identifyCommand},
        {"restore", qhkj::cli::restoreCommand},
    };
    for (const Entry& entry : kCommands) {
        if (entry.name != cmd) continue;
        // The command gets only the words after its name, as a view of `words`.
        return entry.run(std::span(words).subspan(1), std::cout, std::cerr);
    }
    std::fprintf(stderr, "qhkj: 未知命令 \"%s\"，请用 qhkj --help 查看可用命令\n", words.front().c_str());
    return 2;
}
