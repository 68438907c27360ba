#pragma once

#include <ostream>
#include <span>
#include <string>

namespace qhkj::cli {

// Exit status of "qhkj export" beyond those of "qhkj analyze": the spreadsheet could not be written.
inline constexpr int kExportWriteFailed = 5;

// qhkj export FILE --xlsx OUT.xlsx [--with-check] [--progress]: every table of the inquiry file as a sheet of
// OUT.xlsx, written all or nothing (a failed write keeps the earlier OUT); --with-check adds the
// content check's findings as a sheet. Structure problems go to `err` as "qhkj analyze" lists them,
// and the statuses are those of "qhkj analyze", with kExportWriteFailed when OUT cannot be written.
// With --progress and a terminal on standard error, a bar there shows the stage.
int exportCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace qhkj::cli
