// What the help shows: the help payloads are compiled help built from payload/help at build time
// (checked as an archive, its directory against the project's pages), and the release notes.

#include "core/titles.h"
#include "shell/help_about.h"

#include "support/test_services.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace qhkj;

namespace {

// Reads an unsigned little-endian number of size bytes, taking the highest byte first so that each
// shift makes room for the next: 04 08 00 00 gives 0x804. A field that would reach past the end
// throws, so a truncated archive surfaces as a failed ASSERT_NO_THROW in the test. The cast to
// unsigned char keeps bytes from 0x80 up from being sign-extended over the value.
std::uint64_t le(const std::string& bytes, std::size_t at, int size) {
    if (at + static_cast<std::size_t>(size) > bytes.size()) throw std::out_of_range("past the end");
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Big-endian, seven bits a byte, the high bit set on every byte but the last.
std::uint64_t encint(const std::string& bytes, std::size_t& at) {
    std::uint64_t value = 0;
    for (;;) {
        // at ends up just behind the number, so consecutive calls read consecutive fields. A
        // number that runs off the chunk makes bytes.at throw.
        const auto c = static_cast<unsigned char>(bytes.at(at++));
        // The bytes 81 00 give 1 after the first step and (1 << 7) | 0 = 128 after the second.
        value = (value << 7) | (c & 0x7f);
        if (!(c & 0x80)) return value;
    }
}

// An entry's place in the archive. For section 0 the offset counts from contentOffset in the file
// itself, which is how the test reaches the bytes of #SYSTEM.
struct ChmEntry {
    std::uint64_t section;
    std::uint64_t offset;
    std::uint64_t length;
};

// What a compiled-help file holds: its language and the directory of its entries.
struct ChmArchive {
    std::uint32_t lcid = 0;
    std::uint64_t contentOffset = 0;
    // Keyed by the name as the archive stores it, with a leading slash, such as "/index.html".
    std::map<std::string, ChmEntry> entries;
};

// Reads the file header, the directory header and the chain of listing chunks; throws on anything
// that is not laid out as compiled help.
ChmArchive readChm(const std::string& bytes) {
    if (bytes.substr(0, 4) != "ITSF") throw std::runtime_error("no ITSF signature");
    ChmArchive chm;
    chm.lcid = static_cast<std::uint32_t>(le(bytes, 20, 4));
    const std::uint64_t directory = le(bytes, 72, 8);
    chm.contentOffset = le(bytes, 88, 8);
    if (bytes.substr(directory, 4) != "ITSP") throw std::runtime_error("no ITSP directory");
    const std::uint64_t headerLength = le(bytes, directory + 8, 4);
    const std::uint64_t chunkSize = le(bytes, directory + 16, 4);
    // Signed, so that the stored ff ff ff ff that ends the chain compares equal to -1.
    auto chunk = static_cast<std::int32_t>(le(bytes, directory + 32, 4));
    for (int guard = 0; chunk != -1; ++guard) {
        // A chain that links back to an earlier chunk would never reach -1, so the walk gives up
        // after a count far above what help of this size needs.
        if (guard > 10000) throw std::runtime_error("chunk chain loops");
        // Chunks are numbered from 0 and lie one after another behind the directory header. substr
        // shortens its result at the end of the file without complaint, hence the size check that
        // follows.
        const std::string c =
            bytes.substr(directory + headerLength + static_cast<std::uint64_t>(chunk) * chunkSize, chunkSize);
        if (c.size() != chunkSize || c.substr(0, 4) != "PMGL") throw std::runtime_error("bad listing chunk");
        // The number at offset 4 is the size of the area at the chunk's tail that holds no
        // entries. With a chunk of 4096 bytes and 100 stored there, entries stop at 3996.
        const std::uint64_t end = chunkSize - le(c, 4, 4);
        // Entries begin behind the chunk's 20-byte header, whose last four bytes hold the number
        // of the next chunk.
        std::size_t at = 20;
        while (at < end) {
            const std::uint64_t nameLength = encint(c, at);
            const std::string name = c.substr(at, nameLength);
            at += nameLength;
            ChmEntry e{};
            // The three numbers follow the name in this order, and each call moves at, so these
            // statements cannot be swapped.
            e.section = encint(c, at);
            e.offset = encint(c, at);
            e.length = encint(c, at);
            chm.entries[name] = e;
        }
        chunk = static_cast<std::int32_t>(le(c, 16, 4));
    }
    return chm;
}

std::string gbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no GBK converter");
    std::string in = utf8;
    // Twice the input is always enough: a GBK character takes at most two bytes, and its UTF-8
    // form at least one.
    std::string out(in.size() * 2, '\0');
    char* inp = in.data();
    char* outp = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // Closed before the result is checked, so the descriptor is released on the failing path too.
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("not convertible: " + utf8);
    // outLeft counts the bytes not used. One three-byte Chinese character gets a buffer of 6,
    // leaves 4 and so yields 2.
    out.resize(out.size() - outLeft);
    return out;
}

// The project's own description: its title, its listed files and the pictures its pages show.
struct HelpProject {
    std::string title;
    std::vector<std::string> files;
    // A set, so a picture shown on several pages is expected once.
    std::set<std::string> images;
};

// Reads the project line by line, then searches its listed pages for pictures. A project that
// cannot be opened gives an empty result, which the test notices through its page list and title.
HelpProject readProject(const fs::path& hhp) {
    HelpProject p;
    std::ifstream in(hhp);
    std::string line;
    bool inFiles = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("[")) {
            // Any other section heading ends the collecting of files.
            inFiles = line == "[FILES]";
        } else if (line.starts_with("Title=")) {
            p.title = line.substr(6);
        } else if (inFiles && !line.empty()) {
            p.files.push_back(line);
        }
    }
    // The backslash before the closing quote is needed: a bare parenthesis followed by a quote
    // would end the raw string there.
    const std::regex picture(R"(src="(images/[^"]+)\")");
    for (const auto& file : p.files) {
        if (!file.ends_with(".html")) continue; // the style sheet is shared, beside the projects
        // Kept in a named variable because the regex iterators point into it during the loop.
        const std::string page = test::readFile(hhp.parent_path() / file);
        for (auto it = std::sregex_iterator(page.begin(), page.end(), picture); it != std::sregex_iterator(); ++it)
            p.images.insert((*it)[1]);
    }
    return p;
}

TEST(HelpFiles, PayloadsAreCompiledHelpOfTheirPages) {
    struct Case {
        const char* payload;
        const char* project; // below payload/help
        std::vector<std::string> pages;
        std::string picture; // one screenshot that must be in it
    };
    const Case cases[] = {
        {"help_mnta",
         "system/help_mnta.hhp",
         {"index.html", "func01_system_files.html", "func02_pricing_file.html", "func03_backup.html",
          "func06_uninstall.html", "func07_downloads.html", "func08_startup_repair.html", "func09_machine_info.html",
          "func10_software.html", "func11_pdf_printer.html", "func12_inquiry_file.html", "toolbar.html"},
         "images/home.png"},
        {"help_manual",
         "manual/help_manual.hhp",
         {"index.html", "steps.html", "restore.html"},
         "images/panel8_startup_repair.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const std::string bytes = test::payloadBytes(c.payload, "chm");
        ASSERT_EQ(bytes.substr(0, 4), "ITSF");
        ChmArchive chm;
        ASSERT_NO_THROW(chm = readChm(bytes));
        EXPECT_EQ(chm.lcid, 0x804u);

        const HelpProject project = readProject(fs::path(QHKJ_HELP_SOURCES) / c.project);
        // The page list is written out by hand, so a page dropped from the project fails here even
        // though the archive would still match the project.
        for (const std::string& page : c.pages)
            EXPECT_NE(std::find(project.files.begin(), project.files.end(), page), project.files.end()) << page;
        EXPECT_TRUE(project.images.count(c.picture)) << c.picture;
        std::vector<std::string> expected = project.files;
        expected.push_back("toc.hhc");
        expected.insert(expected.end(), project.images.begin(), project.images.end());
        for (const std::string& name : expected) {
            auto it = chm.entries.find("/" + name);
            ASSERT_NE(it, chm.entries.end()) << name;
            EXPECT_GT(it->second.length, 0u) << name;
        }

        // The title sits uncompressed in #SYSTEM, in the help's code page.
        auto system = chm.entries.find("/#SYSTEM");
        ASSERT_NE(system, chm.entries.end());
        // The raw file can be read at contentOffset plus the entry's offset only because the entry
        // is in section 0.
        ASSERT_EQ(system->second.section, 0u);
        const std::string systemBytes = bytes.substr(chm.contentOffset + system->second.offset, system->second.length);
        // An empty title would be found in any text and make the next check pass for nothing.
        ASSERT_FALSE(project.title.empty());
        EXPECT_NE(systemBytes.find(gbk(project.title)), std::string::npos) << project.title;
    }
}

} // namespace

namespace {

// Keeps empty lines, and a final newline yields one more empty line: "a\n\nb\n" becomes "a", "",
// "b", "". Even an empty text gives one line.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1)
        lines.emplace_back(text.substr(start, nl - start));
    lines.emplace_back(text.substr(start));
    return lines;
}

TEST(ReleaseNotes, NewestFirstInTheFormOfTheWindow) {
    const std::vector<std::string> lines = splitLines(shell::releaseNotes());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "V2.9(2025.12.01)");
    // Ties the top entry to the version constant, so raising the version without adding notes
    // fails.
    EXPECT_EQ(lines.front(), "V" + std::string(core::kProgramVersion) + "(2025.12.01)");

    const std::regex versionLine(R"(V(\d+)\.(\d+)( ?)\((\d{4})\.(\d{2})\.(\d{2})\))");
    const std::regex changeLine(R"((\d+)\. (.+))");
    const std::regex functionNamed(R"(功能\((\d+)\)——.+)");
    std::vector<std::pair<int, int>> versions;
    std::vector<std::string> dates;
    std::size_t i = 0;
    while (i < lines.size()) {
        std::smatch v;
        ASSERT_TRUE(std::regex_match(lines[i], v, versionLine)) << "line " << i + 1 << ": " << lines[i];
        // Only the newest entry has no blank before its date.
        EXPECT_EQ(v[3].length(), versions.empty() ? 0 : 1) << lines[i];
        const int month = std::stoi(v[5]);
        const int day = std::stoi(v[6]);
        EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31) << lines[i];
        // Compared as numbers, major first, so 2.10 ranks above 2.9.
        versions.emplace_back(std::stoi(v[1]), std::stoi(v[2]));
        // Year, month and day have fixed widths, so joined as "20251201" they sort as text in date
        // order.
        dates.push_back(v[4].str() + v[5].str() + v[6].str());
        ++i;
        int number = 0;
        for (; i < lines.size() && !lines[i].empty(); ++i) {
            std::smatch c;
            ASSERT_TRUE(std::regex_match(lines[i], c, changeLine)) << "line " << i + 1 << ": " << lines[i];
            // Changes are numbered 1, 2, 3 without gaps, starting again in each entry.
            EXPECT_EQ(std::stoi(c[1]), ++number) << lines[i];
            const std::string change = c[2];
            if (change.find("——") != std::string::npos) {
                EXPECT_TRUE(std::regex_search(change, functionNamed)) << lines[i];
            }
        }
        EXPECT_GT(number, 0) << "entry without changes: V" << versions.back().first << "." << versions.back().second;
        if (i < lines.size()) {
            ++i; // the one empty line between entries
            // Without this stop, notes that end in a newline would send the next line's lines[i]
            // past the end.
            ASSERT_LT(i, lines.size()) << "the notes end with an empty line";
            EXPECT_FALSE(lines[i].empty()) << "two empty lines before line " << i + 1;
        }
    }
    ASSERT_GE(versions.size(), 5u);
    // Neighbours are compared strictly, so a repeated version or date fails as well.
    for (std::size_t k = 1; k < versions.size(); ++k) {
        EXPECT_LT(versions[k], versions[k - 1]) << "entry " << k + 1 << " is not older";
        EXPECT_LT(dates[k], dates[k - 1]) << "entry " << k + 1 << " is not dated earlier";
    }
}

} // namespace
