#pragma once

#include <ostream>
#include <span>
#include <string>

namespace qhkj::cli {

// Exit statuses of "qhkj identify" and "qhkj restore".
enum PricingFileStatus : int {
    kPricingFileDone = 0,
    kPricingFileNotABackup = 1, // restore: the header line lacks the maker marker; nothing written
    kPricingFileFailed = 2,     // the file cannot be read, the copy failed, or a usage error
};

// qhkj identify FILE: the captions of L_all, L_class, L_ver and L_first as the identification
// panel fills them, one per line (an empty line for an empty caption).
int identifyCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// qhkj restore FILE.bak: the panel's restore; prints the restored file's full path.
int restoreCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace qhkj::cli
