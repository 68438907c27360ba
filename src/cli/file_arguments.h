#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qhkj::cli {

struct InputAndOutput {
    std::filesystem::path file;
    std::filesystem::path out; // absolute: relative names are files of the caller's folder
};

// The words of "qhkj analyze", "qhkj report" and "qhkj export" once parsed: exactly one input file
// and an output file that is not empty; nullopt otherwise (a usage error).
std::optional<InputAndOutput> inputAndOutput(const std::vector<std::string>& files, const std::string& out);

// True, after telling `err`, when the output names the input file itself (the same file through
// a symlink, a hard link or another spelling): writing it would destroy the input.
bool outputIsInput(const InputAndOutput& words, std::ostream& err);

} // namespace qhkj::cli
