#pragma once

#include "analysis/detail_database.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// What the code promises for any input, however hostile. The fuzz targets feed these checks with
// generated inputs and abort on a Finding; the ordinary tests replay the seeds and past findings.
namespace qhkj::fuzz {

// A promise the code under test broke for this input.
class Finding : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A private folder for the input file and an in-memory detail database with the template's tables,
// shared by every input of one process. Each input's rows are rolled back after it.
class Scratch {
public:
    explicit Scratch(const std::filesystem::path& schemaSql);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Writes the bytes to a file in the folder and answers its path.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const;
    analysis::Connection& database() { return m_database; }

private:
    std::filesystem::path m_dir;
    analysis::Connection m_database;
};

// The inquiry file as the analysis reads it: parsing, structure check, text page, the six section
// loaders and the grids' queries. Errors the analysis reports to the user are fine; a crash, a
// sanitizer report, an exception of another kind or a text that is no UTF-8 is a finding.
void checkInquiryFile(std::string_view bytes, Scratch& scratch);

// The pricing-file header: the first line as read from a file, its identification and GBK decoding.
void checkPricingHeader(std::string_view bytes, Scratch& scratch);

// The restore target of a backup. Input: the backup's path, a line break, then its header line.
void checkBackupNaming(std::string_view bytes);

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isUtf8(std::string_view text);

// The byte length of the character at text[pos]: a well-formed UTF-8 sequence, else one byte.
std::size_t characterLength(std::string_view text, std::size_t pos);

} // namespace qhkj::fuzz
