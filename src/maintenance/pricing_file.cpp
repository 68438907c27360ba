/*
 * Tells from the first line of a pricing file what the file is and where a backup of it is
 * restored to. Fields are cut from the raw line by byte position and decoded from GBK only for
 * display. A restore reads the line, tests the marker, works out the target name and then copies,
 * so a file without the marker causes no write. File names pass through code points on the way,
 * which lets characters be counted without losing bytes that are not UTF-8.
 */
#include "maintenance/pricing_file.h"

#include "core/utf8.h"
#include "platform/atomic_file.h"
#include "platform/gbk_text.h"
#include "platform/native_path.h"
#include "platform/system_error_text.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace qhkj::maintenance {

namespace {

struct TypeCode {
    std::string_view code;
    std::string_view text;
};

constexpr std::array<TypeCode, 3> kTypes{{
    {"BSY", "BSY文件(预算文件)"},
    {"BSL", "BSL文件(量单文件)"},
    {"BSJ", "BSJ文件(标书文件或标书结算文件)"},
}};

// A byte that starts no well-formed UTF-8 character (a name in GBK, say) stands for itself as U+DC80 +
// byte, and toUtf8 writes it back as that byte, so that a name keeps every byte it had.
constexpr char32_t kRawByte = 0xDC00;

// Malformed input never fails here: it advances by a single byte, so the next good character is
// found again. The bytes 0xB1 0x41 give U+DCB1 and then 'A'.
std::u32string toCodePoints(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = len <= 1 ? c : c & (0x7F >> len);
        bool wellFormed = len != 0 && i + len <= utf8.size();
        for (std::size_t k = 1; wellFormed && k < len; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            wellFormed = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Indexed by length, the least value each length may encode. 0xC0 0x80 decodes to 0, below
        // the 0x80 that two bytes must reach, so both bytes are kept raw. Refusing surrogates also
        // keeps decoded characters out of the range that marks raw bytes.
        constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        wellFormed = wellFormed && cp >= kLeast[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        out.push_back(wellFormed ? cp : kRawByte + c);
        i += wellFormed ? len : 1;
    }
    return out;
}

std::string toUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t cp : text) {
        if (cp >= kRawByte + 0x80 && cp <= kRawByte + 0xFF) {
            out.push_back(static_cast<char>(cp - kRawByte));
        } else {
            core::appendUtf8(out, cp);
        }
    }
    return out;
}

char32_t upperAscii(char32_t c) {
    return c >= U'a' && c <= U'z' ? c - 32 : c;
}

} // namespace

std::string readHeaderLine(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw platform::SystemError(errno ? errno : ENOENT, "无法打开文件 " + file.string());
    std::string line;
    char c;
    while (in.get(c)) {
        if (c == '\n' || c == '\x1A') break;
        if (c == '\r') {
            if (in.peek() == '\n') break;
            continue; // a lone CR is dropped
        }
        line.push_back(c);
    }
    if (in.bad()) throw platform::SystemError(errno ? errno : EIO, "无法读取文件 " + file.string());
    return line;
}

std::string headerField(std::string_view line, std::size_t first, std::size_t last) {
    if (first == 0 || first > line.size() || last < first) return {};
    // The end is clamped to the line: bytes 6 to 8 of a seven-byte line give its last two.
    return std::string(line.substr(first - 1, std::min(last, line.size()) - first + 1));
}

std::string gbkToUtf8(std::string_view bytes) {
    return platform::gbkToUtf8(bytes);
}

Identification identify(std::string_view headerLine) {
    Identification id;
    id.fromSuite = headerField(headerLine, 1, 4) == kMakerMarker;
    if (!id.fromSuite) {
        id.verdict = "您打开的不是启衡科技的计价文件！";
        return id;
    }
    id.verdict = "您打开的启衡科技计价文件为：";
    const std::string code = headerField(headerLine, 6, 8);
    for (const auto& t : kTypes)
        if (t.code == code) id.typeText = std::string(t.text);
    // The positions count GBK bytes, where a Chinese character takes two, so the cut has to come
    // before the decoding.
    id.version = gbkToUtf8(headerField(headerLine, 17, 21));
    id.firstLine = "计价文件首行信息为： " + gbkToUtf8(headerLine);
    return id;
}

fs::path restoreTarget(const fs::path& backup, std::string_view headerLine) {
    fs::path folder = backup.parent_path();
    // Only a folder named exactly "ProjectBackup" is left for its parent; "MyProjectBackup" is not one.
    if (folder.filename() == "ProjectBackup") folder = folder.parent_path();

    std::u32string name = toCodePoints(backup.filename().string());
    // Counted in code points, so a Chinese character counts once. A name shorter than four becomes
    // empty; without the minimum the subtraction would wrap.
    name.erase(name.size() - std::min<std::size_t>(4, name.size())); // the ".bak"

    const std::string code = headerField(headerLine, 6, 8);
    std::u32string extension;
    if (code == "BSY" || code == "BSL" || code == "BSJ") extension = U"." + toCodePoints(code);
    // Drops an extension the name already carries, whatever its case: "a.bsy.bak" with code BSY is
    // cut to "a.bsy", then to "a", and ends as "恢复_a.BSY". With an unknown code the name stays as
    // cut and gets no extension.
    if (!extension.empty() && name.size() >= 4) {
        bool same = true;
        for (std::size_t i = 0; i < 4; ++i)
            same = same && upperAscii(name[name.size() - 4 + i]) == upperAscii(extension[i]);
        if (same) name.erase(name.size() - 4);
    }
    return folder / platform::pathFromUtf8("恢复_" + toUtf8(name) + toUtf8(extension));
}

std::optional<fs::path> restoreBackup(const fs::path& backup) {
    const std::string header = readHeaderLine(backup);
    if (headerField(header, 1, 4) != kMakerMarker) return std::nullopt;
    fs::path target = restoreTarget(backup, header);
    // All or nothing: an earlier restore stays until the new one is complete, and a symlink planted
    // at the target is replaced, never followed.
    platform::copyFileAtomically(backup, target);
    return target;
}

} // namespace qhkj::maintenance
