/*
 * Checks the steps behind identifying and restoring a pricing file by calling them directly.
 * readHeaderLine takes the first line from disk as raw bytes, and identify cuts that line into
 * type and version and turns it into UTF-8 captions. restoreTarget combines the backup's path with
 * the type code in the header to name the restored file, and copyFileAtomically then writes it.
 * Errors of the file system are expected as std::system_error.
 */
#include "maintenance/pricing_file.h"
#include "platform/atomic_file.h"
#include "platform/native_path.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;
using maintenance::identify;
using maintenance::readHeaderLine;
using maintenance::restoreTarget;

namespace {

TEST(HeaderLine, EndsAtTheFirstLineBreakOrEndMark) {
    struct Case {
        const char* name;
        std::string content;
        std::string line;
    };
    // The literal of "end_mark" is split because \x1A followed directly by B would be read as one
    // longer hexadecimal escape. A carriage return is dropped wherever it stands in the line, not
    // just before the line feed.
    const Case cases[] = {
        {"lf", "QHKJ BSY\nsecond", "QHKJ BSY"},
        {"crlf", "QHKJ BSY\r\nsecond", "QHKJ BSY"},
        {"end_mark",
         "QHKJ\x1A"
         "BSY\n",
         "QHKJ"},
        {"lone_cr_dropped", "QH\rKJ BSY\n", "QHKJ BSY"},
        {"no_break_takes_the_file", "QHKJ BSY 2025", "QHKJ BSY 2025"},
        {"empty", "", ""},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const fs::path file = dir / c.name;
        test::writeFile(file, c.content);
        EXPECT_EQ(readHeaderLine(file), c.line) << c.name;
    }
}

TEST(HeaderLine, UnreadableFileRaises) {
    test::TempDir dir;
    // A missing file raises, while an empty one gives an empty line, so callers can tell the two
    // apart.
    EXPECT_THROW(readHeaderLine(dir / "missing.bsy"), std::system_error);
}

TEST(Identify, FieldsAreCutByBytes) {
    // "版" is two GBK bytes (B0 E6); at bytes 21–22 it straddles the end of the version.
    const std::string straddling = std::string("QHKJ BSY 1234567") + "V202" + "\xB0\xE6" + "tail";
    struct Case {
        const char* name;
        std::string line;
        bool fromSuite;
        std::string type;
        std::string version;
    };
    // Counted from 1, the type is bytes 6–8 and the version bytes 17–21. A line of 16 bytes
    // therefore has no version, and one of 18 bytes has "V2". In "half_character" the cut keeps B0
    // but loses E6, and the lone byte decodes to the replacement character EF BF BD. The marker
    // and the type code are both matched with case, but a wrong type only empties the type text.
    const Case cases[] = {
        {"budget", "QHKJ BSY 2025010V2025 rest", true, "BSY文件(预算文件)", "V2025"},
        {"bill", "QHKJ BSL 2025010V2020", true, "BSL文件(量单文件)", "V2020"},
        {"tender", "QHKJ BSJ 2025010V2016", true, "BSJ文件(标书文件或标书结算文件)", "V2016"},
        {"lower_case_type", "QHKJ bsy 2025010V2025", true, "", "V2025"},
        {"eighteen_bytes", "QHKJ BSY 2025010V2", true, "BSY文件(预算文件)", "V2"},
        {"sixteen_bytes", "QHKJ BSY 2025010", true, "BSY文件(预算文件)", ""},
        {"half_character", straddling, true, "BSY文件(预算文件)", "V202\xEF\xBF\xBD"},
        {"lower_case_marker", "qhkj BSY 2025010V2025", false, "", ""},
        {"empty", "", false, "", ""},
    };
    for (const auto& c : cases) {
        const auto id = identify(c.line);
        EXPECT_EQ(id.fromSuite, c.fromSuite) << c.name;
        EXPECT_EQ(id.typeText, c.type) << c.name;
        EXPECT_EQ(id.version, c.version) << c.name;
        EXPECT_EQ(id.verdict, c.fromSuite ? "您打开的启衡科技计价文件为：" : "您打开的不是启衡科技的计价文件！")
            << c.name;
        if (c.fromSuite)
            EXPECT_EQ(id.firstLine.rfind("计价文件首行信息为： ", 0), 0u) << c.name;
        else
            EXPECT_TRUE(id.firstLine.empty()) << c.name;
    }
}

TEST(Identify, FirstLineIsDecodedFromGbk) {
    const auto id = identify("QHKJ BSY 2025010V2025 \xB9\xA4\xB3\xCC"); // 工程
    EXPECT_EQ(id.firstLine, "计价文件首行信息为： QHKJ BSY 2025010V2025 工程");
}

TEST(Restore, TargetNames) {
    struct Case {
        const char* backup;
        const char* code;
        const char* target;
    };
    // The .bak ending goes first, then an inner extension if it equals the header's code in either
    // case: 工程A.bsy becomes 工程A.BSY, while 工程A.bsl with code BSY keeps both. An unknown code adds
    // no extension. A file in ProjectBackup is restored one folder up; the folder name is matched
    // with case.
    const Case cases[] = {
        {"/d/预算/ProjectBackup/工程A.bsy.bak", "BSY", "/d/预算/恢复_工程A.BSY"},
        {"/d/预算/工程A.bak", "BSL", "/d/预算/恢复_工程A.BSL"},
        {"/d/预算/projectbackup/工程A.bak", "BSJ", "/d/预算/projectbackup/恢复_工程A.BSJ"},
        {"/d/预算/ProjectBackup/工程A.bsl.bak", "BSY", "/d/预算/恢复_工程A.bsl.BSY"},
        {"/d/预算/ProjectBackup/工程A.bak", "XYZ", "/d/预算/恢复_工程A"},
        // The whole folder name must be "ProjectBackup".
        {"/d/预算/MyProjectBackup/工程A.BSY.bak", "BSY", "/d/预算/MyProjectBackup/恢复_工程A.BSY"},
    };
    for (const auto& c : cases) {
        const std::string header = std::string("QHKJ ") + c.code + " 2025010V2025";
        EXPECT_EQ(restoreTarget(platform::pathFromUtf8(c.backup), header), platform::pathFromUtf8(c.target))
            << c.backup;
    }
}

TEST(Restore, CopyReplacesAndLeavesNoPartialFile) {
    test::TempDir dir;
    const fs::path from = dir / "a.bak";
    const fs::path to = dir / "恢复_a.BSY";
    test::writeFile(from, "QHKJ BSY\nbody");
    // Longer than the backup, so a copy that merely wrote over the start would leave a tail
    // behind.
    test::writeFile(to, "an older and much longer restored file");
    platform::copyFileAtomically(from, to);
    EXPECT_EQ(test::readFile(to), "QHKJ BSY\nbody");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++entries;
    // The backup and the restored file; a third entry would be a leftover temporary file.
    EXPECT_EQ(entries, 2u);

    // The copy does not create the target's folder, and the failed attempt must not leave one
    // behind.
    EXPECT_THROW(platform::copyFileAtomically(from, dir / "missing folder" / "x.BSY"), std::system_error);
    EXPECT_FALSE(fs::exists(dir / "missing folder"));
}

} // namespace
