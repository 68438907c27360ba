#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>

namespace qhkj::analysis {
class AnalysisView;
class Connection;
} // namespace qhkj::analysis

namespace qhkj::cli {

// Exit statuses of "qhkj analyze".
enum AnalyzeStatus : int {
    kAnalyzeDone = 0,          // analysed; OUT written
    kAnalyzeNotWellFormed = 2, // not well-formed XML (also a usage error, and OUT naming FILE)
    kAnalyzeFailed = 3,        // an error ended the analysis, or OUT could not be written
    kAnalyzeNoInformation = 4, // no Heading root, or Heading without children
};

// qhkj analyze FILE --db OUT [--progress]: the whole analysis as the program runs it when the user
// continues past any problems (their lines go to `err`), then the filled working copy written to OUT
// all or nothing (a failed write keeps the earlier OUT). An OUT that is FILE itself is refused.
// The working copy lives in a temporary program folder that is removed before returning. With
// --progress and a terminal on standard error, draws the two bars there.
int analyzeCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// Where "qhkj analyze" would show the viewer: `connection` is open on the filled working copy, the view is filled.
// Runs before the working copy is released.
using ShownAnalysis = std::function<void(analysis::Connection& connection, const analysis::AnalysisView& view)>;
// The analysis of "qhkj analyze" on `file`, handing the filled working copy to `shown`; answers analyze's status.
int runAnalysis(const std::filesystem::path& file, bool progress, std::ostream& err, const ShownAnalysis& shown);

} // namespace qhkj::cli
