#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace qhkj::cli {

// One option of a command besides its output option. An option with a value takes the next word;
// `take` answers false when the option cannot be accepted (a bad value, given twice).
struct CommandOption {
    std::string_view word;
    bool hasValue = false;
    std::function<bool(const std::string& value)> take;
};

struct InputAndOutput {
    std::filesystem::path file;
    std::filesystem::path out; // absolute: relative names are files of the caller's folder
};

// The words of "qhkj analyze" and "qhkj report": one input file, the output file after `outOption`
// (once, not empty) and the command's own options in any order. On a usage error writes `usage` to
// `err` and answers nullopt.
std::optional<InputAndOutput> parseInputAndOutput(std::span<const std::string> args, std::string_view outOption,
                                                  std::span<const CommandOption> options, std::string_view usage,
                                                  std::ostream& err);

// True, after telling `err`, when the output names the input file itself (the same file through
// a symlink, a hard link or another spelling): writing it would destroy the input.
bool outputIsInput(const InputAndOutput& words, std::ostream& err);

} // namespace qhkj::cli
