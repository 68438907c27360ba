#pragma once

#include "platform/prompts.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qhkj::analysis {

// How the bytes of a text file were taken.
enum class TextEncoding { Utf8Bom, Utf16Le, Utf16Be, Utf8, Gbk };

struct DecodedText {
    TextEncoding encoding;
    std::string utf8; // without the byte-order mark; line breaks as in the file
};

// A whole file's bytes as text: a byte-order mark selects UTF-8 or UTF-16 (little- or big-endian);
// without one the bytes are UTF-8 when they are valid UTF-8 and not empty, else GBK (the system's
// ANSI code page). What cannot be decoded becomes U+FFFD.
DecodedText decodeText(std::string_view bytes);

// Reads the file whole and decodes it; throws std::system_error when it cannot be read.
DecodedText readTextFile(const std::filesystem::path& file);

// The text reading window, as its opener sees it.
class TextReadingView {
public:
    virtual ~TextReadingView() = default;
    // Replaces the text shown.
    virtual void setText(const std::string& utf8) = 0;
    // Shows the window modally; returns once it has closed.
    virtual void showModal() = 0;
};

// The main window's dialog OD_bsxtxt.
platform::FileDialogOptions textFileDialog();

// "文本阅读": asks for an inquiry file and shows it as text. A missing file is answered with a
// message; a file that cannot be read throws std::system_error before the window changes.
void showTextReading(platform::Prompts& prompts, TextReadingView& window);

} // namespace qhkj::analysis
