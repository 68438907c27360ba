#include "hostile_input.h"

#include "maintenance/pricing_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace qhkj::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = QHKJ_FUZZ_DIR;

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

struct Target {
    const char* name;
    std::function<void(std::string_view, Scratch&)> check;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}

class Replay : public ::testing::TestWithParam<Target> {};

// Every seed and every input a fuzz run once failed on keeps passing its check.
TEST_P(Replay, SeedsAndPastFindingsKeepTheirPromises) {
    const Target& target = GetParam();
    Scratch scratch(QHKJ_DETAIL_SQL);
    const std::vector<fs::path> seeds = filesIn(kFuzzDir / "corpus" / target.name);
    ASSERT_FALSE(seeds.empty()) << "no seeds for " << target.name;
    std::vector<fs::path> inputs = seeds;
    for (const fs::path& finding : filesIn(kFuzzDir / "regressions" / target.name))
        inputs.push_back(finding);
    for (const fs::path& input : inputs) {
        try {
            target.check(readBytes(input), scratch);
        } catch (const std::exception& e) {
            ADD_FAILURE() << input << ": " << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, Replay,
    ::testing::Values(Target{"inquiry_file", checkInquiryFile}, Target{"pricing_header", checkPricingHeader},
                      Target{"backup_naming", [](std::string_view bytes, Scratch&) { checkBackupNaming(bytes); }}),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

// The checks lean on this: a text the code hands on must be UTF-8.
TEST(HostileInputChecks, TellsUtf8FromOtherBytes) {
    struct Case {
        const char* name;
        std::string text;
        bool utf8;
        std::size_t firstLength;
    };
    const Case cases[] = {
        {"ASCII", "BSY", true, 1},
        {"two bytes", "\xC3\xA9", true, 2},
        {"Chinese", "恢复", true, 3},
        {"four bytes", "\xF0\x9F\x98\x80", true, 4},
        {"highest code point", "\xF4\x8F\xBF\xBF", true, 4},
        {"GBK bytes", "\xBB\xD6\xB8\xB4", false, 1},
        {"overlong slash", "\xC0\xAF", false, 1},
        {"overlong three bytes", "\xE0\x80\xAF", false, 1},
        {"surrogate", "\xED\xA0\x80", false, 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, 1},
        {"cut off", "\xE6\x81", false, 1},
        {"lead then ASCII",
         "\xE6"
         "ab",
         false, 1},
        {"lone continuation", "\x80", false, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isUtf8(c.text), c.utf8) << c.name;
        EXPECT_EQ(characterLength(c.text, 0), c.firstLength) << c.name;
    }
}

// Found by the fuzz checks: a name that is not UTF-8 (a backup copied from Windows keeps its GBK name) lost
// and changed bytes, so the backup was restored under a garbled name.
TEST(FoundByFuzzing, RestoreTargetKeepsEveryByteOfTheName) {
    struct Case {
        const char* name;
        const char* backup;
        const char* header;
        const char* target;
    };
    const Case cases[] = {
        {"GBK name", "/d/x/\xB9\xA4\xB3\xCC.bak", "QHKJ BSY", "/d/x/恢复_\xB9\xA4\xB3\xCC.BSY"},
        {"GBK name with its extension", "/d/x/\xB9\xA4.bsl.bak", "QHKJ BSL", "/d/x/恢复_\xB9\xA4.BSL"},
        {"GBK bytes in the cut-off part", "/d/x/a.b\xB9\xA4", "QHKJ BSJ", "/d/x/恢复_a.BSJ"},
        {"lead byte before ASCII",
         "/d/x/\xE6"
         "ab.bak",
         "QHKJ XYZ",
         "/d/x/恢复_\xE6"
         "ab"},
        {"overlong form", "/d/x/\xC0\xAFx.bak", "QHKJ BSY", "/d/x/恢复_\xC0\xAFx.BSY"},
        {"cut-off character at the end", "/d/x/工程.bak\xE6\x81", "QHKJ BSY", "/d/x/恢复_工程.b.BSY"},
        {"UTF-8 name still by characters", "/d/x/工程A.bsy.bak", "QHKJ BSY", "/d/x/恢复_工程A.BSY"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maintenance::restoreTarget(c.backup, c.header).string(), std::string(c.target)) << c.name;
}

// Found by the fuzz checks: bounds given the wrong way round answered the rest of the line.
TEST(FoundByFuzzing, HeaderFieldWithReversedBoundsIsEmpty) {
    struct Case {
        std::size_t first, last;
        const char* field;
    };
    const Case cases[] = {{6, 8, "BSY"}, {6, 6, "B"}, {6, 5, ""}, {8, 2, ""}, {0, 4, ""}, {7, 99, "SY"}, {9, 12, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(maintenance::headerField("QHKJ BSY", c.first, c.last), c.field) << c.first << "-" << c.last;
}

} // namespace
} // namespace qhkj::fuzz
