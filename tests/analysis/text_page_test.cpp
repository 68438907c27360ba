/*
 * Exercises line counting, cutting off the first line and GBK decoding, which share one idea of a
 * line: a line feed ends it, and a last line without one still counts. readAll drains a reader
 * into owned strings, so a whole result compares at once.
 */
#include "analysis/text_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qhkj::analysis {
namespace {

std::vector<std::string> readAll(std::string_view gbk) {
    GbkLineReader reader(gbk);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(line))
        lines.emplace_back(line);
    return lines;
}

TEST(TextPage, LinesEndAtLineFeeds) {
    struct Case {
        std::string text;
        std::size_t lines;
    };
    // "a\n\nb\n" has three lines: "a", an empty one and "b"; the final feed opens no fourth.
    for (const Case& c : {Case{"", 0}, Case{"a", 1}, Case{"a\n", 1}, Case{"a\nb", 2}, Case{"a\n\nb\n", 3}})
        EXPECT_EQ(countLines(c.text), c.lines) << c.text;
    EXPECT_EQ(afterFirstLine("<?xml?>\n<a/>\n"), "<a/>\n");
    EXPECT_EQ(afterFirstLine("only"), "");
}

TEST(TextPage, DecodesGbkLineByLineAcrossPieces) {
    // 工程 is B9A4 B3CC in GBK; long enough for several decoding pieces.
    std::string gbk;
    std::vector<std::string> expected;
    for (int i = 0; i < 200000; ++i) {
        gbk += "  <\xB9\xA4\xB3\xCC n=\"" + std::to_string(i) + "\"/>\n";
        expected.push_back("  <工程 n=\"" + std::to_string(i) + "\"/>");
    }
    gbk += "</end>";
    expected.push_back("</end>");
    EXPECT_EQ(readAll(gbk), expected);
}

TEST(TextPage, BytesThatAreNotGbkBecomeReplacementCharacters) {
    // FF costs one replacement character and leaves the b; B9 is a lead byte with nothing after
    // it.
    EXPECT_EQ(readAll("a\xFF"
                      "b\n\xB9"),
              (std::vector<std::string>{"a\xEF\xBF\xBD"
                                        "b",
                                        "\xEF\xBF\xBD"}));
}

} // namespace
} // namespace qhkj::analysis
