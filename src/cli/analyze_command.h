#pragma once

#include <ostream>
#include <span>
#include <string>

namespace qhkj::cli {

// Exit statuses of "qhkj analyze".
enum AnalyzeStatus : int {
    kAnalyzeDone = 0,          // analysed; OUT written
    kAnalyzeNotWellFormed = 2, // not well-formed XML (also a usage error)
    kAnalyzeFailed = 3,        // an error ended the analysis
    kAnalyzeNoInformation = 4, // no Heading root, or Heading without children
};

// qhkj analyze FILE --db OUT [--progress]: the whole analysis as the program runs it when the user
// continues past any problems (their lines go to `err`), then the filled working copy written to OUT.
// The working copy lives in a temporary program folder that is removed before returning. With
// --progress and a terminal on standard error, draws the two bars there.
int analyzeCommand(std::span<const std::string> args, std::ostream& err);

} // namespace qhkj::cli
