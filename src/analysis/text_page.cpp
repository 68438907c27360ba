#include "analysis/text_page.h"

#include "platform/gbk_text.h"

#include <algorithm>

namespace qhkj::analysis {

namespace {

// Large enough that the converter's per-call cost disappears, small enough not to double the text in memory.
constexpr std::size_t kPieceSize = 1 << 20;

} // namespace

std::size_t countLines(std::string_view text) {
    const std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

std::string_view afterFirstLine(std::string_view text) {
    const std::size_t nl = text.find('\n');
    return nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
}

GbkLineReader::GbkLineReader(std::string_view gbk) : m_rest(gbk) {}

void GbkLineReader::decodePiece() {
    // A piece ends after a line break: GBK's second bytes are never 0x0A, so lines split the same in both.
    std::size_t size = m_rest.size();
    if (size > kPieceSize) {
        const std::size_t nl = m_rest.find('\n', kPieceSize);
        size = nl == std::string_view::npos ? m_rest.size() : nl + 1;
    }
    const std::string_view piece = m_rest.substr(0, size);
    m_rest.remove_prefix(size);
    m_utf8.clear();
    platform::appendGbkAsUtf8(piece, m_utf8);
    m_pos = 0;
}

bool GbkLineReader::next(std::string_view& line) {
    if (m_pos >= m_utf8.size()) {
        if (m_rest.empty()) return false;
        decodePiece();
    }
    const std::string_view text(m_utf8);
    const std::size_t nl = text.find('\n', m_pos);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    line = text.substr(m_pos, end - m_pos);
    m_pos = nl == std::string_view::npos ? text.size() : nl + 1;
    return true;
}

} // namespace qhkj::analysis
