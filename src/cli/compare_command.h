#pragma once

#include <ostream>
#include <span>
#include <string>

namespace qhkj::cli {

// Exit statuses of "qhkj compare"; the highest that applies wins.
enum CompareStatus : int {
    kCompareNothingFound = 0, // no finding
    kCompareFindings = 1,     // findings listed on standard output
    kCompareUnusable = 2,     // a file could not be used (also a usage error)
    kCompareTooFew = 3,       // fewer than two usable files: nothing to compare
};

// "qhkj compare [--control FILE] [--band PCT] [--same-share PCT] [--json] FILE...": compares bidders'
// files with each other and with the control price. Prints the files, then the shared fingerprints
// (F1–F6), the copied prices (P1–P3) and per bidder the differences from the control (U1–U4); with
// --json one object {"files", "findings"}. Unusable files and warnings go to `err` as lines.
int compareCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace qhkj::cli
