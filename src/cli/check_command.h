#pragma once

#include <ostream>
#include <span>
#include <string>

namespace qhkj::cli {

// Exit statuses of "qhkj check"; with several files the highest one wins.
enum CheckStatus : int {
    kCheckClean = 0,         // no structure problem and no finding
    kCheckFindings = 1,      // structure problems or findings listed on standard output
    kCheckNotWellFormed = 2, // not well-formed XML (also a usage error)
    kCheckFailed = 3,        // the file cannot be read, or its structure check stops with an error
};

// "qhkj check FILE... [--json] [--progress]": the structure problem lines as "qhkj validate" prints them, then one
// line per finding of the content check, "K15 专业工程[2] 01 分部分项工程项目清单计价表 第3行 c8：…".
// With more than one file each file's lines follow a line "== PATH". With --json every file gives
// one line of JSON instead, errors included, and nothing goes to `err`. --progress as "qhkj validate".
int checkCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace qhkj::cli
