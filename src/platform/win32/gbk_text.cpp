#include "platform/gbk_text.h"

#include "platform/win32/gbk_code_page.h"

#include <algorithm>

namespace qhkj::platform {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Converts a stretch of well-shaped GBK characters; one the system does not map becomes U+FFFD
// and its second byte is read anew, as iconv does on Linux.
void appendGbkRun(std::string_view run, std::string& out, std::wstring& wide) {
    if (win32::gbkToWide(run, wide)) {
        win32::appendWideAsUtf8(wide, out);
        return;
    }
    std::size_t i = 0;
    while (i < run.size()) {
        const std::size_t length = win32::gbkCharacterLength(run.substr(i));
        if (static_cast<unsigned char>(run[i]) < 0x80) {
            out.push_back(run[i]);
        } else if (win32::gbkToWide(run.substr(i, length), wide)) {
            win32::appendWideAsUtf8(wide, out);
        } else {
            out.append(kReplacementCharacter);
            ++i;
            continue;
        }
        i += length;
    }
}

} // namespace

void appendGbkAsUtf8(std::string_view gbk, std::string& out) {
    std::wstring wide;
    std::size_t i = 0;
    while (i < gbk.size()) {
        // The longest stretch of characters that look right goes to the system in one call.
        std::size_t end = i;
        std::size_t length = 0;
        while (end < gbk.size() && (length = win32::gbkCharacterLength(gbk.substr(end))) != 0 &&
               length != win32::kIncomplete)
            end += length;
        appendGbkRun(gbk.substr(i, end - i), out, wide);
        i = end;
        if (i < gbk.size()) {
            out.append(kReplacementCharacter);
            ++i;
        }
    }
}

std::string utf8ToGbk(std::string_view utf8, std::string_view replacement) {
    std::string out;
    out.reserve(utf8.size());
    std::wstring wide;
    std::wstring one;
    std::string gbk;
    std::size_t i = 0;
    while (i < utf8.size()) {
        wide.clear();
        std::size_t end = i;
        win32::Utf8Character c;
        while (end < utf8.size() && (c = win32::readUtf8Character(utf8.substr(end))).length != 0 &&
               c.length != win32::kIncomplete) {
            win32::appendWide(c.code, wide);
            end += c.length;
        }
        if (win32::wideToGbk(wide, gbk)) {
            out += gbk;
        } else {
            // Some character has no GBK form: convert one at a time to find which.
            for (std::size_t k = i; k < end;) {
                const win32::Utf8Character one8 = win32::readUtf8Character(utf8.substr(k));
                one.clear();
                win32::appendWide(one8.code, one);
                if (win32::wideToGbk(one, gbk))
                    out += gbk;
                else
                    out.append(replacement);
                k += one8.length;
            }
        }
        i = end;
        if (i < utf8.size()) {
            out.append(replacement);
            i += std::min(c.skip, utf8.size() - i);
        }
    }
    return out;
}

} // namespace qhkj::platform
