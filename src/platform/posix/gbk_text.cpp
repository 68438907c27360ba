#include "platform/gbk_text.h"

#include "platform/system_error_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace qhkj::platform {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// One converter per direction and thread: callers convert a character at a time, and opening a
// converter for each would cost more than the conversion.
class Converter {
public:
    Converter(const char* to, const char* from, const char* failure) : m_cd(::iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(failure + errorPhrase(errno));
    }
    ~Converter() { ::iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `text` onto `out`; `skip` answers how many bytes an unconvertible sequence at
    // the given place takes, which is then replaced.
    template <typename Skip>
    void convert(std::string_view text, std::string& out, std::string_view replacement, Skip skip) {
        ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t r = ::iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            // EILSEQ, or EINVAL for a sequence cut short at the end.
            out.append(replacement);
            const std::size_t n = std::min(skip(static_cast<unsigned char>(*in)), inLeft);
            in += n;
            inLeft -= n;
        }
    }

private:
    iconv_t m_cd;
};

Converter& gbkDecoder() {
    thread_local Converter converter("UTF-8", "GBK", "无法把GBK文本转换为UTF-8：");
    return converter;
}

Converter& gbkEncoder() {
    thread_local Converter converter("GBK", "UTF-8", "无法把UTF-8文本转换为GBK：");
    return converter;
}

} // namespace

void appendGbkAsUtf8(std::string_view gbk, std::string& out) {
    gbkDecoder().convert(gbk, out, kReplacementCharacter, [](unsigned char) { return std::size_t{1}; });
}

std::string utf8ToGbk(std::string_view utf8, std::string_view replacement) {
    std::string out;
    out.reserve(utf8.size());
    // A character GBK lacks is skipped whole, as its lead byte tells its length.
    gbkEncoder().convert(utf8, out, replacement, [](unsigned char lead) -> std::size_t {
        return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    });
    return out;
}

void registerGbkXmlEncodings() {}

} // namespace qhkj::platform
