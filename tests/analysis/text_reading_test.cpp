/*
 * Pins down how raw bytes become UTF-8 text, how a file is read whole or refused, and how the
 * button handler joins the two. Decoding is checked on bytes in memory, reading on real files in a
 * temporary folder, and the handler with scripted prompts and a view that records its calls. The
 * handler asks for a file, decodes it, sets the text and shows the window; a cancelled or missing
 * choice stops before the view is touched.
 */
#include "analysis/text_reading.h"

#include "support/scripted_prompts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace qhkj;
using analysis::TextEncoding;

namespace {

// U+FFFD, the replacement character, in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(TextReading, DecodesByByteOrderMarkThenUtf8ThenGbk) {
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        std::string text;
    };
    // The UTF-16 rows pass an explicit length because their bytes contain zeros, which would end a
    // plain literal. In the surrogate pair row, 40 D8 00 DC reads as D840 DC00, which is U+20000
    // and so F0 A0 80 80 in UTF-8.
    const Case cases[] = {
        {"UTF-8 with BOM", "\xEF\xBB\xBF<a 名=\"值\"/>\r\n", TextEncoding::Utf8Bom, "<a 名=\"值\"/>\r\n"},
        {"BOM alone", "\xEF\xBB\xBF", TextEncoding::Utf8Bom, ""},
        // A BOM decides even over bytes that are no UTF-8.
        {"UTF-8 BOM before invalid bytes", "\xEF\xBB\xBF\xD1\xAF", TextEncoding::Utf8Bom, "\xD1\xAF"},
        {"UTF-16 LE", std::string("\xFF\xFE<\0\x0D\x54\r\0\n\0", 10), TextEncoding::Utf16Le, "<名\r\n"},
        {"UTF-16 BE", std::string("\xFE\xFF\0<\x54\x0D", 6), TextEncoding::Utf16Be, "<名"},
        {"UTF-16 LE surrogate pair", std::string("\xFF\xFE\x40\xD8\x00\xDC", 6), TextEncoding::Utf16Le,
         "\xF0\xA0\x80\x80"},
        {"UTF-16 lone surrogate and odd last byte", std::string("\xFF\xFE\x00\xDC\x41\x00\x42", 7),
         TextEncoding::Utf16Le, kFffd + "A" + kFffd},
        {"UTF-8 without BOM", "<Heading 计价软件版本=\"V2025\">\n", TextEncoding::Utf8,
         "<Heading 计价软件版本=\"V2025\">\n"},
        {"four-byte UTF-8", "\xF0\xA0\x80\x80", TextEncoding::Utf8, "\xF0\xA0\x80\x80"},
        {"GBK", "\xD1\xAF\xB1\xEA", TextEncoding::Gbk, "询标"},
        {"GBK keeps its line breaks", "a\r\n\xD1\xAF\xB1\xEA\n\n", TextEncoding::Gbk, "a\r\n询标\n\n"},
        // The rule cannot tell GBK that happens to be valid UTF-8: 询 alone reads as Cyrillic ѯ.
        {"GBK that is also UTF-8", "\xD1\xAF", TextEncoding::Utf8, "ѯ"},
        {"overlong UTF-8 is GBK", "\xC0\xAF", TextEncoding::Gbk, "蜡"},
        {"UTF-8 surrogate is GBK", "\xED\xA0\x80", TextEncoding::Gbk, "頎€"},
        {"UTF-8 cut short is GBK", "\xE8\xAF\xA2\xE6\xA0", TextEncoding::Gbk, "璇㈡" + kFffd},
        {"neither UTF-8 nor GBK",
         "\xFF"
         "A\xFF",
         TextEncoding::Gbk, kFffd + "A" + kFffd},
        {"empty file", "", TextEncoding::Gbk, ""},
    };
    for (const Case& c : cases) {
        const auto decoded = analysis::decodeText(c.bytes);
        EXPECT_EQ(decoded.encoding, c.encoding) << c.name;
        EXPECT_EQ(decoded.utf8, c.text) << c.name;
    }
}

TEST(TextReading, ReadsTheWholeFileOrThrowsTheFileError) {
    test::TempDir dir;
    // Comes to about 600 KB, so a read that stops after one buffer shows up, and the carriage
    // returns must survive.
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "<row c1=\"" + std::to_string(i) + "\" c2=\"询标\"/>\r\n";
    test::writeFile(dir / "big.bsx", big);
    EXPECT_EQ(analysis::readTextFile(dir / "big.bsx").utf8, big);

    fs::create_directories(dir / "folder.bsx");
    struct Case {
        fs::path file;
        std::errc code;
        const char* reason;
    };
    const Case cases[] = {{dir / "missing.bsx", std::errc::no_such_file_or_directory, "文件或文件夹不存在"},
                          {dir / "folder.bsx", std::errc::is_a_directory, "这是一个文件夹，不是文件"}};
    for (const Case& c : cases) {
        try {
            analysis::readTextFile(c.file);
            // Reached only when nothing was thrown; without it a successful read would pass
            // unnoticed.
            ADD_FAILURE() << c.file << " was read";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::make_error_code(c.code)) << c.file;
            // The whole message is compared, because std::system_error by itself adds the system's
            // own wording to what().
            EXPECT_EQ(std::string(e.what()), "无法读取文件 " + c.file.string() + "：" + c.reason);
        }
    }
}

// The text reading window as the handler sees it.
struct RecordingView : analysis::TextReadingView {
    std::vector<std::string> texts;
    int shown = 0;
    void setText(const std::string& utf8) override { texts.push_back(utf8); }
    void showModal() override { ++shown; }
};

TEST(TextReading, ReadTextButtonAsksForAFileAndShowsIt) {
    test::TempDir dir;
    test::ScriptedPrompts prompts;
    RecordingView view;
    test::writeFile(dir / "a.bsx", "\xD1\xAF\xB1\xEA");
    fs::create_directories(dir / "folder.bsx");

    struct Case {
        const char* name;
        // No value stands for a dialog the user cancelled.
        std::optional<fs::path> chosen;
        std::vector<std::string> texts; // what the window holds afterwards
        int shown;
        std::vector<std::string> messages;
    };
    const std::string missing = "打开的文件并不存在，请重试！";
    const Case cases[] = {
        {"cancelled", std::nullopt, {}, 0, {}},
        {"GBK file", dir / "a.bsx", {"询标"}, 1, {}},
        {"missing file", dir / "gone.bsx", {"询标"}, 1, {missing}},
        {"a folder is no file", dir / "folder.bsx", {"询标"}, 1, {missing}},
    };
    // One view serves all cases, so its texts and count add up: only the GBK row adds to them, and
    // the two rows after it must leave "询标" and 1 as they were.
    for (const Case& c : cases) {
        prompts.answerFile(c.chosen);
        analysis::showTextReading(prompts, view);
        EXPECT_EQ(view.texts, c.texts) << c.name;
        EXPECT_EQ(view.shown, c.shown) << c.name;
        EXPECT_EQ(prompts.messageTexts(), c.messages) << c.name;
        for (const auto& m : prompts.messages()) {
            EXPECT_EQ(m.caption, "提示") << c.name;
            EXPECT_EQ(m.icon, platform::MsgIcon::Information) << c.name;
        }
        // Stops the test here if no dialog was recorded, since the next lines index the first one.
        ASSERT_EQ(prompts.dialogs().size(), 1u) << c.name;
        const auto& od = prompts.dialogs()[0].options;
        EXPECT_FALSE(prompts.dialogs()[0].save);
        EXPECT_EQ(od.title, "请选择您要解析的电子询标文件");
        EXPECT_EQ(od.filter, "商务标电子询标文件(*.bsx)|*.bsx");
        EXPECT_EQ(od.defaultExt, "bsx");
        // The dialog and message checks are per case, so the record starts empty each time.
        prompts.clear();
    }

    // A file that exists but cannot be read raises the file error; the window keeps its text.
    prompts.answerFile(fs::path("/proc/self/mem"));
    // On Linux this file opens, but reading from offset 0 fails because no memory is mapped at
    // address 0. It therefore passes the check for existence and fails only in the read.
    EXPECT_THROW(analysis::showTextReading(prompts, view), std::system_error);
    EXPECT_EQ(view.texts.size(), 1u);
    EXPECT_EQ(view.shown, 1);
}

} // namespace
