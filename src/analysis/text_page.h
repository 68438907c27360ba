#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qhkj::analysis {

// The number of lines of a serialised text: lines end at "\n"; text after the last line break is one
// more line, an empty remainder is none.
std::size_t countLines(std::string_view text);

// The text without its first line.
std::string_view afterFirstLine(std::string_view text);

// Reads GBK text line by line as UTF-8, decoding it in large pieces. A byte sequence that is not GBK
// becomes U+FFFD.
class GbkLineReader {
public:
    explicit GbkLineReader(std::string_view gbk);
    GbkLineReader(const GbkLineReader&) = delete;
    GbkLineReader& operator=(const GbkLineReader&) = delete;

    // The next line without its line break, valid until the next call; false after the last line.
    bool next(std::string_view& line);

private:
    void decodePiece();

    std::string_view m_rest; // not yet decoded
    std::string m_utf8;      // the decoded piece
    std::size_t m_pos = 0;   // next line in m_utf8
};

} // namespace qhkj::analysis
