#pragma once

#include <ostream>
#include <span>
#include <string>

namespace qhkj::cli {

// Exit status of "qhkj report" beyond those of "qhkj analyze": the report could not be built or written.
inline constexpr int kReportFailed = 5;

// qhkj report FILE --pdf OUT.pdf [--items 1,2,3,4,5,6]: the analysis of "qhkj analyze", then the report
// with the chosen informations (default 1–5) exported to OUT.pdf.
int reportCommand(std::span<const std::string> args, std::ostream& err);

} // namespace qhkj::cli
