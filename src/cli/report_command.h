#pragma once

#include <ostream>
#include <span>
#include <string>

namespace qhkj::cli {

// Exit status of "qhkj report" beyond those of "qhkj analyze": the report could not be built or written.
inline constexpr int kReportFailed = 5;
// A wrong --specialty: a malformed list, a code the file does not have, or information 5 not chosen (EX_USAGE).
inline constexpr int kReportBadSpecialty = 64;

// qhkj report FILE --pdf OUT.pdf [--items 1,2,3,4,5,6] [--specialty 01,03]: the analysis of "qhkj analyze",
// then the report with the chosen informations (default 1–5) exported to OUT.pdf; --specialty limits
// information 5 to the specialties of those codes (专业工程编号).
int reportCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace qhkj::cli
