#pragma once

#include "review/comparison.h"

#include <filesystem>
#include <string>

namespace qhkj::analysis::report {
class ReportEngine;
}

// The comparison as a printed report, through the analysis report's engine: the files, the shared
// fingerprints and prices, and the deviations from the control, with the analysis report's footer.
namespace qhkj::review {

// Prepares the report's pages in `engine` (its earlier pages dropped).
void prepareComparisonReport(const ComparisonResult& result, analysis::report::ReportEngine& engine);

// Writes the report as a PDF, all or nothing; analysis::report::ReportError with a Chinese reason.
void exportComparisonPdf(const ComparisonResult& result, const std::filesystem::path& target);

} // namespace qhkj::review
