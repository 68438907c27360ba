#include "analysis/text_page.h"

#include "platform/system_error_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qhkj::analysis {

namespace {

// Large enough that the converter's per-call cost disappears, small enough not to double the text in memory.
constexpr std::size_t kPieceSize = 1 << 20;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

iconv_t converterOf(void* handle) {
    return static_cast<iconv_t>(handle);
}

} // namespace

std::size_t countLines(std::string_view text) {
    const std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

std::string_view afterFirstLine(std::string_view text) {
    const std::size_t nl = text.find('\n');
    return nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
}

GbkLineReader::GbkLineReader(std::string_view gbk) : m_rest(gbk) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("无法把GBK文本转换为UTF-8：" + platform::errorPhrase(errno));
    m_converter = cd;
}

GbkLineReader::~GbkLineReader() {
    iconv_close(converterOf(m_converter));
}

void GbkLineReader::decodePiece() {
    // A piece ends after a line break: GBK's second bytes are never 0x0A, so lines split the same in both.
    std::size_t size = m_rest.size();
    if (size > kPieceSize) {
        const std::size_t nl = m_rest.find('\n', kPieceSize);
        size = nl == std::string_view::npos ? m_rest.size() : nl + 1;
    }
    std::string_view piece = m_rest.substr(0, size);
    m_rest.remove_prefix(size);

    // GBK takes at most two bytes per character, UTF-8 at most three.
    m_utf8.resize(piece.size() * 3 / 2 + 16);
    char* in = const_cast<char*>(piece.data());
    std::size_t inLeft = piece.size();
    char* out = m_utf8.data();
    std::size_t outLeft = m_utf8.size();
    iconv(converterOf(m_converter), nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (iconv(converterOf(m_converter), &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            const std::size_t used = static_cast<std::size_t>(out - m_utf8.data());
            m_utf8.resize(m_utf8.size() * 2);
            out = m_utf8.data() + used;
            outLeft = m_utf8.size() - used;
            continue;
        }
        // EILSEQ or a sequence cut short at the end: replace one byte and go on.
        if (outLeft < kReplacement.size()) {
            const std::size_t used = static_cast<std::size_t>(out - m_utf8.data());
            m_utf8.resize(m_utf8.size() + 64);
            out = m_utf8.data() + used;
            outLeft = m_utf8.size() - used;
        }
        std::memcpy(out, kReplacement.data(), kReplacement.size());
        out += kReplacement.size();
        outLeft -= kReplacement.size();
        ++in;
        --inLeft;
    }
    m_utf8.resize(static_cast<std::size_t>(out - m_utf8.data()));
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
