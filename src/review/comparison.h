#pragma once

#include "review/decimal.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Comparing bidders' inquiry files with each other and with the control price: shared fingerprints,
// copied prices, changed quantities and unbalanced items.
namespace qhkj::review {

struct CompareOptions {
    Decimal bandPercent = Decimal::fromInteger(15);      // U4: a unit price this far from the control's
    Decimal sameSharePercent = Decimal::fromInteger(80); // P1/P2: share of equal prices that makes a pair
    // Files parsed at the same time (1 or 2). Each parse holds the whole document, so two at once
    // about doubles the peak memory of large files.
    int parallelReads = 1;
};

enum class FileRole { Control, Bidder };

// One file given to the comparison, numbered by its position (1-based), the control included.
struct ComparedFile {
    int number = 0;
    std::filesystem::path path;
    FileRole role = FileRole::Bidder;
    std::string type;                  // 询标文件类型 as written
    std::string unit;                  // 编制单位 as written
    std::optional<std::string> error;  // why the file could not be used; it is then left out
    std::vector<std::string> warnings; // e.g. a control file that says 投标报价
};

struct CompareFinding {
    std::string rule;                     // "F1" … "F6", "P1" … "P3", "U1" … "U4"
    std::vector<int> files;               // file numbers; U rules: {bidder, control}
    std::optional<std::string> value;     // F rules
    std::optional<std::string> specialty; // 专业工程编号 (P3, U rules)
    std::optional<std::string> code;      // 项目编码
    std::optional<int> occurrence;        // 1-based occurrence of the code within the specialty
    std::optional<std::string> bidder;    // the bidder's value as written
    std::optional<std::string> control;   // the control's value as written
    std::optional<std::string> deviation; // U4: percent, signed, one decimal ("-16.3")
    std::optional<std::string> share;     // P1/P2: 0–1 with 4 decimals ("0.8500")
    std::optional<int> rows;              // P1/P2: rows compared
    std::string message;                  // Chinese, naming the values that matched or differ

    bool operator==(const CompareFinding&) const = default;
};

struct ComparisonResult {
    std::vector<ComparedFile> files;
    std::vector<CompareFinding> findings; // F, then P, then U per bidder
};

// Reports progress (files read so far, files in all) on the calling thread, first with 0; returning
// false cancels once the files being parsed are done.
using CompareProgress = std::function<bool(int done, int total)>;

// Compares `files` (bidders) and at most one `control`, which takes its position among the files as
// given on the command line (`controlIndex` into `files`, or nullopt for none). Files are read one
// after another or a bounded number at once, and only the rows that are matched on are kept.
// Returns nullopt when cancelled.
std::optional<ComparisonResult> compareFiles(const std::vector<std::filesystem::path>& files,
                                             std::optional<std::size_t> controlIndex,
                                             const CompareOptions& options = {}, const CompareProgress& progress = {});

} // namespace qhkj::review
