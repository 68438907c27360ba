#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qhkj::cli {

// An unknown option (EX_USAGE), for every command; other usage errors keep each command's own status.
inline constexpr int kUnknownOption = 64;

// The text of "qhkj --help": every command with its description.
std::string overviewHelp();
// The help of one command ("qhkj validate --help"); empty for a name that is no command.
std::string commandHelp(std::string_view command);
// "用法: qhkj validate 文件... [--json] [--progress]\n": the command's usage line.
std::string usageLine(std::string_view command);

// A parser for `command` whose positional words (the files, in order) go to `files`; the caller adds
// the options. Help is "-h"/"--help"; words the parser does not know are kept for parseWords.
std::unique_ptr<CLI::App> makeParser(std::string_view command, std::vector<std::string>& files);

// Parses `args` with `parser`. Answers nullopt when the command should run; otherwise the exit
// status, after writing the command's help to `out` (0), an unknown option's reason and the usage
// line to `err` (kUnknownOption) or the usage line alone to `err` (`usageStatus`).
std::optional<int> parseWords(CLI::App& parser, std::string_view command, std::span<const std::string> args,
                              int usageStatus, std::ostream& out, std::ostream& err);

// The usage line on `err`, answering `usageStatus`: for the checks a command makes after parsing.
int usageError(std::string_view command, int usageStatus, std::ostream& err);

// "[####................]": the bars the progress lines are drawn with.
std::string progressBar(int percent);

// Whether a --progress bar may be drawn: standard error is a terminal.
bool stderrIsTerminal();

// One bar for a command that works through a number of steps (files, or the stages of one file),
// drawn on one line of `err` when `draw`; the line is cleared before other output and at the end.
class StepProgress {
public:
    StepProgress(std::ostream& err, bool draw, int total) : m_err(err), m_draw(draw), m_total(total) {}
    ~StepProgress() { clear(); }
    StepProgress(const StepProgress&) = delete;
    StepProgress& operator=(const StepProgress&) = delete;
    // Step `done` of the total begins (0-based): "[###.....] 1/3 正在校验 a.bsx".
    void show(int done, const std::string& what);
    // Removes the bar so that other text starts on an empty line.
    void clear();

private:
    std::ostream& m_err;
    bool m_draw;
    int m_total;
    bool m_drawn = false;
};

} // namespace qhkj::cli
