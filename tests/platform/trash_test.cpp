/*
 * Moves files and folders into a trash below a temp folder and reads back both halves of the
 * result: the item under "files" and its .trashinfo record under "info". The cases share one trash
 * and depend on their order, since the last one needs the name that the one before it has taken.
 * The deletion time is passed in, which lets the records be compared as whole texts.
 */
#include "platform/posix/trash.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>

namespace fs = std::filesystem;
using namespace qhkj;

namespace {

// Builds a time point from local calendar fields. std::tm counts years from 1900 and months from
// 0, so March 2024 is stored as 124 and 2.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies on that date; 0
    // would claim that it does not.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

TEST(XdgTrash, MovesItemsAndWritesTheirRecords) {
    struct Case {
        const char* name; // created under the temp folder
        bool folder;
        const char* trashName;  // the name it gets in the trash
        const char* pathSuffix; // how the record spells the original
    };
    const Case cases[] = {
        {"{4A1E7C52-9B3D}", true, "{4A1E7C52-9B3D}", "/%7B4A1E7C52-9B3D%7D"},
        {"安装 信息", true, "安装 信息", "/%E5%AE%89%E8%A3%85%20%E4%BF%A1%E6%81%AF"},
        {"a.txt", false, "a.txt", "/a.txt"},
        {"sub/a.txt", false, "a.txt.2", "/sub/a.txt"}, // the name is taken already
    };
    test::TempDir dir;
    const fs::path trash = dir / "Trash";
    for (const auto& c : cases) {
        const fs::path item = dir / c.name;
        // A folder gets a nested file, to show that its contents move along. For a file only the
        // parent is made, which for sub/a.txt is sub.
        fs::create_directories(c.folder ? item / "inner" : item.parent_path());
        if (c.folder)
            test::writeFile(item / "inner" / "setup.exe", "installer");
        else
            test::writeFile(item, "text");
        ASSERT_TRUE(platform::moveToXdgTrash(item, trash, localTime(2024, 3, 5, 7, 8, 9))) << c.name;
        EXPECT_FALSE(fs::exists(item)) << c.name;
        const fs::path moved = trash / "files" / c.trashName;
        EXPECT_EQ(test::readFile(c.folder ? moved / "inner" / "setup.exe" : moved), c.folder ? "installer" : "text");
        // The temp folder's path is expected unescaped, so it must hold only characters that need
        // no percent-encoding.
        EXPECT_EQ(test::readFile(trash / "info" / (std::string(c.trashName) + ".trashinfo")),
                  "[Trash Info]\nPath=" + dir.path().string() + c.pathSuffix + "\nDeletionDate=2024-03-05T07:08:09\n")
            << c.name;
    }
}

TEST(XdgTrash, MissingItemMovesNothing) {
    test::TempDir dir;
    EXPECT_FALSE(platform::moveToXdgTrash(dir / "gone", dir / "Trash"));
    // A record without its item would list something the trash does not hold.
    EXPECT_FALSE(fs::exists(dir / "Trash" / "info" / "gone.trashinfo"));
}

} // namespace
