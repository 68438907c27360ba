/*
 * Checks text conversion between GBK and UTF-8, file access through Chinese paths, and what the
 * process knows and does about itself. The conversion tests fix the result for unreadable input as
 * well as for good input, and one of them walks the whole two-byte range in both directions. The
 * path tests write through one interface and look at the result through another, so a name garbled
 * on the way would show. The last test swaps the real standard error for a file and puts it back
 * before it checks anything that was logged.
 */
#include "platform/gbk_text.h"
#include "platform/native_path.h"
#include "platform/this_process.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace qhkj::platform {
namespace {

namespace fs = std::filesystem;

// U+FFFD as UTF-8, which the decoder puts in place of bytes it cannot read.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

TEST(GbkTextTest, DecodesGbkAndReplacesWhatIsNotGbk) {
    struct Case {
        const char* name;
        std::string gbk;
        std::string utf8;
    };
    // The literals around \xFF are split because a hex escape swallows every hex digit after it,
    // and "b" is one. In the cut-off case the first two bytes give 中 and the single byte left over
    // gives one replacement.
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii", "Heading 1\r\n", "Heading 1\r\n"},
        {"chinese", "\xD6\xD0\xCE\xC4", "中文"},
        {"mixed", "A\xB9\xA4\xB3\xCC-01", "A工程-01"},
        {"euro sign of code page 936", "\x80", "€"},
        {"byte that starts nothing",
         "a\xFF"
         "b",
         std::string("a") + kReplacement + "b"},
        {"cut off at the end", "\xD6\xD0\xCE", std::string("中") + kReplacement},
        // A lead byte before a line break: the break stays, only the lead byte is replaced.
        {"lead byte before a line break", "\xD6\n\xCE\xC4", std::string(kReplacement) + "\n文"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8) << c.name;
}

TEST(GbkTextTest, AppendKeepsWhatIsThere) {
    std::string out = "前";
    appendGbkAsUtf8("\xD6\xD0", out);
    // Empty input in the middle must leave the text gathered so far as it is.
    appendGbkAsUtf8("", out);
    appendGbkAsUtf8("\xCE\xC4", out);
    EXPECT_EQ(out, "前中文");
}

TEST(GbkTextTest, EncodesUtf8AndReplacesWhatGbkLacks) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string replacement;
        std::string gbk;
    };
    // One replacement stands for a whole character: the four bytes of the emoji give one "?", and
    // so do the two bytes left of a three-byte character. An empty replacement drops the
    // character.
    const Case cases[] = {
        {"empty", "", "?", ""},
        {"chinese and ascii", "D:\\预算\\工程.qpx", "?", "D:\\\xD4\xA4\xCB\xE3\\\xB9\xA4\xB3\xCC.qpx"},
        {"not in gbk", "a😀b", "?", "a?b"},
        {"empty replacement", "😀中", "", "\xD6\xD0"},
        // The lead byte claims two bytes, and both go.
        {"invalid sequence",
         "\xC3"
         "Ab",
         "?", "?b"},
        {"cut off at the end", "中\xE6\x96", "?", "\xD6\xD0?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8ToGbk(c.utf8, c.replacement), c.gbk) << c.name;
}

// Every two-byte GBK character that decodes comes back as the same bytes.
TEST(GbkTextTest, EveryDecodedCharacterRoundTrips) {
    // Counted so that a decoder that rejects everything cannot pass by having each pair skipped.
    std::size_t decoded = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            // Braces make a string of these two bytes; parentheses would mean a count and a fill
            // character.
            const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string utf8 = gbkToUtf8(gbk);
            // Pairs without a character decode to the replacement, from which there is no way back
            // to the bytes.
            if (utf8.find(kReplacement) != std::string::npos) continue;
            ++decoded;
            ASSERT_EQ(utf8ToGbk(utf8, "?"), gbk) << std::hex << lead << ' ' << trail;
        }
    // GB2312 alone has 7445 characters; GBK has over 21000.
    EXPECT_GT(decoded, 21000u);
}

TEST(NativePathTest, ChineseFileNamesReachCLibraries) {
    test::TempDir dir;
    const fs::path folder = dir.path() / pathFromUtf8("询标文件");
    fs::create_directory(folder);
    const fs::path file = folder / pathFromUtf8("工程一.txt");
    EXPECT_EQ(file.filename(), fs::path(u8"工程一.txt"));
    EXPECT_EQ(file.filename().string(), "工程一.txt");
    {
        // Leaving the block closes the file, also when the assertion returns early, and closing
        // flushes the text that readFile looks for next.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(openFile(file, "wb"), &std::fclose);
        ASSERT_NE(out, nullptr);
        std::fputs("内容", out.get());
    }
    EXPECT_EQ(test::readFile(file), "内容");
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(openFile(file, "rb"), &std::fclose);
        ASSERT_NE(in, nullptr);
        char buffer[16] = {};
        // The buffer of 16 is larger than the text, so a count of 6, two characters of three bytes
        // each, also shows that nothing follows it.
        EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, in.get()), std::string("内容").size());
    }

    const fs::path database = folder / "明细.kld";
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(pathForLibrary(database).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
        SQLITE_OK);
    // SQLite leaves a new database file empty until the first change, so this table is what gives
    // the file its size below.
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_TRUE(fs::is_regular_file(database));
    EXPECT_GT(fs::file_size(database), 0u);
}

TEST(NativePathTest, MissingFileAndFolderSetErrno) {
    test::TempDir dir;
    // Successful calls do not reset errno, so a value left from earlier could pass for the one
    // expected here.
    errno = 0;
    EXPECT_EQ(openFile(dir / "没有.txt", "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(folderIsSearchable(dir.path()));
    errno = 0;
    EXPECT_FALSE(folderIsSearchable(dir / "没有"));
    EXPECT_EQ(errno, ENOENT);
}

TEST(NativePathTest, FolderWithoutSearchPermissionIsNotSearchable) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may search every folder";
    test::TempDir dir;
    const fs::path folder = dir / "锁定";
    fs::create_directory(folder);
    // On a folder the execute bit is the permission to search it, and it is the one left out here.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_write);
    errno = 0;
    EXPECT_FALSE(folderIsSearchable(folder));
    EXPECT_EQ(errno, EACCES);
    // Makes the folder accessible again for the cleanup. The checks above are EXPECTs, so a failed
    // one still reaches this line.
    fs::permissions(folder, fs::perms::owner_all);
}

TEST(ThisProcessTest, ProcessIdIsOurs) {
    EXPECT_EQ(currentProcessId(), static_cast<unsigned long>(::getpid()));
}

// Standard error goes to a file for the test; what is written while it is discarded never arrives.
TEST(ThisProcessTest, DiscardedStandardErrorLosesOnlyItsOwnLines) {
    test::TempDir dir;
    const fs::path log = dir / "错误.log";
    std::fflush(stderr);
    // freopen closes the stream's old descriptor; this copy keeps the original target open so that
    // it can be put back.
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_NE(std::freopen(log.c_str(), "w", stderr), nullptr);
    const bool terminal = standardErrorIsTerminal();
    std::fputs("before\n", stderr);
    {
        // Output is discarded for as long as this object lives, so the closing brace brings the
        // log back.
        const DiscardedStandardError quiet;
        std::fputs("lost\n", stderr);
        // Goes past the stdio stream straight to the descriptor, which must be diverted too. The
        // write still has to report all 9 bytes as written.
        EXPECT_EQ(::write(STDERR_FILENO, "lost too\n", 9), 9);
    }
    std::fputs("after\n", stderr);
    // Must come before dup2, or text still in the buffer would go to the original target instead
    // of the log.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_FALSE(terminal);
    EXPECT_EQ(test::readFile(log), "before\nafter\n");
}

} // namespace
} // namespace qhkj::platform
