#pragma once

#include <ostream>
#include <span>
#include <string>

namespace qhkj::cli {

// Exit statuses of "qhkj validate"; with several files the highest one wins.
enum ValidateStatus : int {
    kValidateClean = 0,         // no problem
    kValidateProblems = 1,      // problems listed on standard output
    kValidateNotWellFormed = 2, // not well-formed XML (also a usage error)
    kValidateFailed = 3,        // the check itself failed, or the file could not be read
};

// "qhkj validate FILE... [--json] [--progress]": checks each file and writes its problem lines to
// `out`, one per line. With more than one file, each file's lines follow a line "== PATH", printed
// for every file. Errors go to `err`. With --json, one line of JSON per file instead: {"file",
// "status", "problems"} and, where the file could not be checked, "error"; nothing goes to `err`
// then. With --progress and a terminal on standard error, a bar there names the file being checked.
int validateCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace qhkj::cli
