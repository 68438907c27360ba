/*
 * Checks how payloads are looked up, where their files belong, how they are written out, how a
 * folder tree is deleted and how a placeholder note is told from a real file. Lookup and placement
 * run against the real table and the embedded bytes, with a platform that hands out fixed folders.
 * Most extraction and placeholder checks use a store held in memory, so a test can choose the
 * content, including none. Tests that touch the disk work in temporary folders, and the failure
 * and deletion cases compare the state before and after. Some expected counts are literals that
 * must change together with the table and the payload sources.
 */
#include "core/payload_store.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace qhkj::core {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// The length is passed explicitly, so binary payloads keep their NUL bytes when they are compared
// as strings.
std::string text(std::span<const std::byte> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The parameter is unsigned char because std::tolower has undefined behaviour for most
    // negative values, which a plain char holding a byte from 0x80 up could give.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// A path built from char8_t text is read as UTF-8 by the standard, whatever encoding plain char
// strings have, so the Chinese file names below mean the same on every platform.
fs::path utf8(std::string_view s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

// Payloads held in memory, looked up without regard to case like the embedded ones.
class MemoryPayloadStore final : public PayloadStore {
public:
    void add(std::string_view name, std::string_view type, std::string_view content) {
        // Both halves of the key are lowered here and again in find(), which is what makes lookups
        // ignore case. Adding the same name and type again replaces the earlier content.
        m_payloads[{lower(name), lower(type)}] =
            std::vector<std::byte>(reinterpret_cast<const std::byte*>(content.data()),
                                   reinterpret_cast<const std::byte*>(content.data() + content.size()));
    }

    // nullopt means there is no such payload, while an empty span means the payload exists but has
    // no bytes; the extraction tests depend on that difference. The span points into the stored
    // vector, so it stays valid only until that entry is replaced or the store is destroyed.
    std::optional<std::span<const std::byte>> find(std::string_view name, std::string_view type) const override {
        auto it = m_payloads.find({lower(name), lower(type)});
        if (it == m_payloads.end()) return std::nullopt;
        return std::span<const std::byte>(it->second);
    }

private:
    std::map<std::pair<std::string, std::string>, std::vector<std::byte>> m_payloads;
};

// Only the folders are real; nothing here should ask for more.
class FolderPlatform final : public platform::Platform {
public:
    // Throwing turns an unexpected use into a test failure instead of letting a made-up object
    // hide it.
    platform::Registry& registry() override { throw std::logic_error("not used"); }
    platform::Printers& printers() override { throw std::logic_error("not used"); }
    // No two folders are equal, so a joined path shows which base was used. The system folder lies
    // inside the Windows folder, as on a real system.
    fs::path programDir() const override { return "/opt/qhkj"; }
    fs::path windowsDir() const override { return "/srv/windows"; }
    fs::path programFilesDir() const override { return "/srv/Program Files"; }
    fs::path systemDir() const override { return "/srv/windows/system32"; }
    fs::path desktopDir() const override { return "/home/user/Desktop"; }
    bool isWin64() const override { return true; }
    std::unique_ptr<platform::NamedMutex> createNamedMutex(const std::string&) override { return nullptr; }
    bool isProcessRunning(const std::string&) const override { return false; }
    std::unique_ptr<platform::ChildProcess> shellExecute(const platform::ShellRequest&) override { return nullptr; }
    void setThreadLocale(std::uint32_t) override {}
    std::uint32_t threadLocale() const override { return 0; }
    void setConsoleOutputCodePage(std::uint32_t) override {}
    std::uint32_t consoleOutputCodePage() const override { return 0; }
};

// --- The table and the embedded bytes ---

TEST(PayloadTable, EveryRowHasNonEmptyEmbeddedBytes) {
    ASSERT_EQ(payloadTable().size(), 34u);
    for (const PayloadEntry& entry : payloadTable()) {
        SCOPED_TRACE(std::string(entry.name) + "." + std::string(entry.type));
        auto bytes = embeddedPayloads().find(entry.name, entry.type);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_FALSE(bytes->empty());
        // Comparing addresses asks for this very row, not an equal one. It also catches two rows
        // with the same name and type, since one lookup cannot return both.
        EXPECT_EQ(findPayloadEntry(entry.name, entry.type), &entry);
        EXPECT_EQ(entry.target.find('\\'), std::string_view::npos);
        // The / operator of fs::path drops its left side when the right side is absolute, so a
        // leading '/' would send the file outside its base folder.
        EXPECT_FALSE(entry.target.starts_with('/'));
    }
}

TEST(PayloadTable, LookupIgnoresCaseButNeedsNameAndType) {
    struct Case {
        std::string_view name;
        std::string_view type;
        bool found;
    };
    // Names must match in full: "AppStarting" is only the beginning of a payload name, and the
    // trailing space in "AppStartingani " is not trimmed away. A right name with a wrong type is
    // refused as well.
    const Case cases[] = {
        {"AppStartingani", "ani", true}, {"APPSTARTINGANI", "Ani", true},   {"appstartingani", "dll", false},
        {"AppStarting", "ani", false},   {"AppStartingani ", "ani", false}, {"", "", false},
        {"x64_SMPUNI", "DLL", true},     {"NoSuchPayload", "dll", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + std::string(c.type));
        // The table and the embedded store are held to the same answer, so neither can know a
        // payload that the other lacks.
        EXPECT_EQ(findPayloadEntry(c.name, c.type) != nullptr, c.found);
        EXPECT_EQ(embeddedPayloads().find(c.name, c.type).has_value(), c.found);
    }
}

TEST(PayloadTable, TheTwoX86SmpUiPayloadsDifferByType) {
    const PayloadEntry* ini = findPayloadEntry("X86_SMPUI", "INI");
    const PayloadEntry* dll = findPayloadEntry("x86_smpui", "dll");
    ASSERT_NE(ini, nullptr);
    ASSERT_NE(dll, nullptr);
    EXPECT_NE(ini, dll);
    EXPECT_EQ(ini->target, "i386/smpUi.ini");
    EXPECT_EQ(dll->target, "i386/smpUi.dll");
    EXPECT_NE(text(*embeddedPayloads().find("X86_SMPUI", "INI")), text(*embeddedPayloads().find("x86_smpui", "dll")));
    // This comparison is exact, unlike the lookups, so both rows must spell the name "x86_smpUi"
    // and only their types tell them apart.
    auto count = std::count_if(payloadTable().begin(), payloadTable().end(),
                               [](const PayloadEntry& e) { return e.name == "x86_smpUi"; });
    EXPECT_EQ(count, 2);
}

// Both rows share base and target, so extracting one to its target replaces the other. Only the
// payload name selects the build, which is why the bytes have to differ.
TEST(PayloadTable, BothDevconBuildsGoToTheSameFile) {
    const PayloadEntry* x64 = findPayloadEntry("devcon64", "exe");
    const PayloadEntry* x86 = findPayloadEntry("devcon32", "exe");
    ASSERT_NE(x64, nullptr);
    ASSERT_NE(x86, nullptr);
    EXPECT_EQ(x64->target, "devcon.exe");
    EXPECT_EQ(x86->target, "devcon.exe");
    EXPECT_EQ(x64->base, PayloadBase::SystemDir);
    EXPECT_EQ(x86->base, PayloadBase::SystemDir);
    EXPECT_NE(text(*embeddedPayloads().find("devcon64", "exe")), text(*embeddedPayloads().find("devcon32", "exe")));
}

TEST(PayloadTable, EmbeddedIconHoldsThreeSizesOf32BitImages) {
    auto bytes = embeddedPayloads().find("bsxico", "ico");
    ASSERT_TRUE(bytes.has_value());
    const std::string ico = text(*bytes);
    // An icon file starts with a 6-byte header followed by 16 bytes for each image, so three
    // images need at least 54 bytes. The furthest byte read below is 6 + 32 + 6 = 44, so this
    // check covers all the indexing.
    ASSERT_GE(ico.size(), 6u + 3 * 16);
    // The length 6 is needed because the literal starts with a NUL; without it the string would
    // come out empty.
    EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\3\0", 6));
    const int sides[] = {16, 32, 48};
    for (int i = 0; i < 3; ++i) {
        // The three entries start at bytes 6, 22 and 38. Width and height take one byte each at
        // the start of an entry.
        const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
        EXPECT_EQ(static_cast<unsigned char>(ico[entry]), sides[i]);
        EXPECT_EQ(static_cast<unsigned char>(ico[entry + 1]), sides[i]);
        EXPECT_EQ(static_cast<unsigned char>(ico[entry + 6]), 32); // bits per pixel
    }
}

// --- Target folders ---

TEST(PayloadTarget, JoinsTheBaseFolderWithTheTarget) {
    struct Case {
        std::string_view name;
        std::string_view type;
        fs::path expected;
    };
    // The file name may differ from the payload name: "x_setup" becomes setup.inf and "bsxico"
    // becomes bsx.ico in a subfolder. The rows cover the program, Windows, system and Program
    // Files folders.
    const Case cases[] = {
        {"AppStartingani", "ani", "/opt/qhkj/AppStarting.ani"},
        {"help_mnta", "chm", utf8("/opt/qhkj/系统帮助.chm")},
        {"BZ", "docx", utf8("/opt/qhkj/岚川市施工商务标电子询标文件数据格式标准.docx")},
        {"msvcr71DLL", "dll", "/srv/windows/system32/msvcr71.DLL"},
        {"bsxico", "ico", "/srv/windows/QHKJQPX/bsx.ico"},
        {"sdelete", "exe", "/srv/windows/SysWOW64/sdelete.exe"},
        {"x_setup", "inf", "/srv/Program Files/QHKJPrinter/setup.inf"},
        {"x64_smpSys", "dll", "/srv/Program Files/QHKJPrinter/amd64/smpSys.dll"},
    };
    FolderPlatform platform;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PayloadEntry* entry = findPayloadEntry(c.name, c.type);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(payloadTarget(*entry, platform), c.expected);
    }
    EXPECT_EQ(printerDir(platform), fs::path("/srv/Program Files/QHKJPrinter"));
}

// --- extractPayloadToFile ---

class ExtractPayloadToFileTest : public ::testing::Test {
protected:
    ExtractPayloadToFileTest() {
        m_store.add("Small", "txt", "new");
        m_store.add("Empty", "txt", "");
    }

    // googletest builds a new fixture for each test, so files and payloads added by one test are
    // not seen by another.
    TempDir m_dir;
    MemoryPayloadStore m_store;
};

TEST_F(ExtractPayloadToFileTest, WritesTheEmbeddedBytesWhateverTheCaseOfNameAndType) {
    const fs::path path = m_dir / "bsx.ico";
    ASSERT_TRUE(extractPayloadToFile(embeddedPayloads(), "BSXICO", "ICO", path));
    EXPECT_EQ(readFile(path), text(*embeddedPayloads().find("bsxico", "ico")));
}

TEST_F(ExtractPayloadToFileTest, ReplacesALongerFileCompletely) {
    const fs::path path = m_dir / "out.txt";
    // The old file is 5000 bytes and the payload 3, so writing over it without cutting it off
    // would leave 4997 old bytes behind.
    writeFile(path, std::string(5000, 'x'));
    ASSERT_TRUE(extractPayloadToFile(m_store, "small", "TXT", path));
    EXPECT_EQ(readFile(path), "new");
}

TEST_F(ExtractPayloadToFileTest, EmptyPayloadGivesEmptyFile) {
    const fs::path path = m_dir / "empty.txt";
    writeFile(path, "old content");
    // A payload without bytes is still found, so this has to succeed and empty the file; only an
    // unknown payload is a failure.
    ASSERT_TRUE(extractPayloadToFile(m_store, "Empty", "txt", path));
    EXPECT_EQ(readFile(path), "");
}

TEST_F(ExtractPayloadToFileTest, FailureLeavesThePathAsItWas) {
    // What the path holds: missing, a folder, or a file with its content.
    auto describe = [](const fs::path& path) -> std::string {
        // The folder test comes first because exists() is true for folders too, and a folder has
        // no content to read.
        if (fs::is_directory(path)) return "folder";
        if (fs::exists(path)) return "file: " + readFile(path);
        return "missing";
    };
    struct Case {
        const char* label;
        const char* name;
        const char* type;
        // Sets up the case inside a new folder and returns the path to extract to, which need not
        // exist.
        std::function<fs::path(const fs::path&)> prepare;
    };
    const Case cases[] = {
        {"unknown name", "NoSuchPayload", "txt", [](const fs::path& root) { return root / "out.txt"; }},
        {"known name, other type", "Small", "dll", [](const fs::path& root) { return root / "out.txt"; }},
        {"unknown name over a file", "NoSuchPayload", "txt",
         [](const fs::path& root) {
             writeFile(root / "old.txt", "old");
             return root / "old.txt";
         }},
        {"missing folder", "Small", "txt", [](const fs::path& root) { return root / "missing" / "out.txt"; }},
        {"read-only file", "Small", "txt",
         [](const fs::path& root) {
             // The old text is longer than the payload "new", so a partial overwrite would show as
             // well as a full one.
             writeFile(root / "ro.txt", "old and longer");
             // Only the file is read-only; its folder stays writable. POSIX lets a rename replace
             // such a file, so extraction that works through a temporary file must check the
             // permission itself.
             fs::permissions(root / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
             return root / "ro.txt";
         }},
        {"path is a folder", "Small", "txt",
         [](const fs::path& root) {
             fs::create_directory(root / "folder");
             return root / "folder";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path path = c.prepare(dir.path());
        const std::string before = describe(path);
        // In the "missing folder" case the parent reads "missing" before and after, so creating
        // folders on the way would fail the test.
        const std::string parentBefore = describe(path.parent_path());
        EXPECT_FALSE(extractPayloadToFile(m_store, c.name, c.type, path));
        EXPECT_EQ(describe(path), before);
        EXPECT_EQ(describe(path.parent_path()), parentBefore);
    }
}

TEST_F(ExtractPayloadToFileTest, WriteErrorIsAFailure) {
    // A device is no file to replace, and every write to it would fail anyway.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // One MiB is more than a stream usually buffers, so writing it would fail part way, while an
    // error on three bytes could stay hidden until the flush or close.
    m_store.add("Long", "bin", std::string(1 << 20, 'x'));
    EXPECT_FALSE(extractPayloadToFile(m_store, "Small", "txt", "/dev/full"));
    EXPECT_FALSE(extractPayloadToFile(m_store, "Long", "bin", "/dev/full"));
}

// --- deleteFolderTree ---

// Everything under root, as sorted '/'-separated relative paths; links are not followed.
std::vector<std::string> listTree(const fs::path& root) {
    std::vector<std::string> names;
    // A root that does not exist gives an empty list instead of an exception, which lets the cases
    // with a fully deleted tree compare against {}.
    if (!fs::exists(fs::symlink_status(root))) return names;
    // Links met inside the tree are listed but not entered. A root that is itself a link is opened
    // through it, which is why the "link as the folder" cases expect to see the outside folder's
    // names.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.push_back(entry.path().lexically_relative(root).generic_string());
    // Directory order is unspecified, so the lists have to be sorted before they can be compared.
    std::sort(names.begin(), names.end());
    return names;
}

// Takes write permission from the file alone. POSIX would still let it be unlinked, because that
// depends on the folder, so the read-only case needs deleteFolderTree() to respect the file's own
// permission.
void makeReadOnly(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST(DeleteFolderTree, Cases) {
    struct Case {
        const char* label;
        // Called before tree exists, so a case can make it a folder or a link, or leave it out.
        std::function<void(const fs::path& tree, const fs::path& outside)> build;
        bool trailingSeparator;
        // Whether the path itself is still there afterwards, counting a link as present.
        bool treeStays;
        // What listTree() must return for tree afterwards, so the entries have to be in sorted
        // order.
        std::vector<std::string> remaining;
    };
    const Case cases[] = {
        {"nested tree",
         [](const fs::path& tree, const fs::path&) {
             fs::create_directories(tree / "a/b/c");
             fs::create_directories(tree / "empty");
             writeFile(tree / "a/b/c/deep.txt", "x");
             writeFile(tree / "a/mid.txt", "x");
             writeFile(tree / "top.txt", "x");
         },
         false,
         false,
         {}},
        {"trailing separator",
         [](const fs::path& tree, const fs::path&) {
             fs::create_directories(tree / "a");
             writeFile(tree / "a/file.txt", "x");
         },
         true,
         false,
         {}},
        {"hidden files",
         [](const fs::path& tree, const fs::path&) {
             fs::create_directories(tree / ".config");
             writeFile(tree / ".config/.inner", "x");
             writeFile(tree / ".hidden", "x");
         },
         false,
         false,
         {}},
        {"read-only file keeps itself and the folders above it",
         [](const fs::path& tree, const fs::path&) {
             fs::create_directories(tree / "keep/sub");
             fs::create_directories(tree / "gone/deeper");
             writeFile(tree / "keep/ro.txt", "x");
             // This one file keeps "keep" alive, while rw.txt and sub beside it, the whole "gone"
             // branch and top.txt must go. Deletion therefore continues after meeting something it
             // leaves in place.
             makeReadOnly(tree / "keep/ro.txt");
             writeFile(tree / "keep/rw.txt", "x");
             writeFile(tree / "keep/sub/file.txt", "x");
             writeFile(tree / "gone/deeper/file.txt", "x");
             writeFile(tree / "top.txt", "x");
         },
         false,
         true,
         {"keep", "keep/ro.txt"}},
        {"named pipe stays",
         [](const fs::path& tree, const fs::path&) {
             fs::create_directories(tree / "sub");
             // A fatal assertion only returns from this lambda; the loop below wraps the call in
             // ASSERT_NO_FATAL_FAILURE to stop the test as well.
             ASSERT_EQ(::mkfifo((tree / "sub/pipe").c_str(), 0644), 0);
             writeFile(tree / "sub/file.txt", "x");
         },
         false,
         true,
         {"sub", "sub/pipe"}},
        {"link to an outside folder goes, the folder's content stays",
         [](const fs::path& tree, const fs::path& outside) {
             fs::create_directories(tree);
             fs::create_directory_symlink(outside, tree / "link");
         },
         false,
         false,
         {}},
        {"link to an outside file goes, the file stays",
         [](const fs::path& tree, const fs::path& outside) {
             fs::create_directories(tree);
             fs::create_symlink(outside / "keep.txt", tree / "link.txt");
         },
         false,
         false,
         {}},
        {"dangling link goes",
         [](const fs::path& tree, const fs::path& outside) {
             fs::create_directories(tree);
             // The link's target does not exist, so a check that follows links would take the
             // entry for absent and leave it behind.
             fs::create_symlink(outside / "nothing", tree / "dangling");
         },
         false,
         false,
         {}},
        {"name that trims to '..' is skipped",
         [](const fs::path& tree, const fs::path&) {
             fs::create_directories(tree);
             // With its spaces this is an ordinary file name on POSIX. The entry is skipped, which
             // keeps the folder from becoming empty, while other.txt still goes.
             writeFile(tree / " .. ", "x");
             writeFile(tree / "other.txt", "x");
         },
         false,
         true,
         {" .. "}},
        {"missing folder", [](const fs::path&, const fs::path&) {}, false, false, {}},
        // A link given as the folder is not followed, with or without separator: nothing changes.
        {"link as the folder",
         [](const fs::path& tree, const fs::path& outside) { fs::create_directory_symlink(outside, tree); },
         false,
         true,
         {"keep.txt", "sub", "sub/keep.txt"}},
        {"link as the folder, trailing separator",
         [](const fs::path& tree, const fs::path& outside) { fs::create_directory_symlink(outside, tree); },
         true,
         true,
         {"keep.txt", "sub", "sub/keep.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path tree = dir / "tree";
        const fs::path outside = dir / "outside";
        // The outside folder is filled so that deleting through a link would show up as lost
        // entries.
        fs::create_directories(outside / "sub");
        writeFile(outside / "keep.txt", "keep");
        writeFile(outside / "sub/keep.txt", "keep");
        ASSERT_NO_FATAL_FAILURE(c.build(tree, outside));
        const auto outsideBefore = listTree(outside);

        // A trailing '/' makes POSIX resolve a link to its target folder, so "tree/" no longer
        // looks like a link to lstat. The last case checks that the link and its target survive
        // even then.
        deleteFolderTree(c.trailingSeparator ? fs::path(tree.string() + "/") : tree);

        // symlink_status() looks at the entry itself; plain exists() would follow a link and
        // report on its target.
        EXPECT_EQ(fs::exists(fs::symlink_status(tree)), c.treeStays);
        EXPECT_EQ(listTree(tree), c.remaining);
        EXPECT_EQ(listTree(outside), outsideBefore);
        // listTree() compares names only, so the content of one outside file is checked
        // separately.
        EXPECT_EQ(readFile(outside / "keep.txt"), "keep");
    }
}

// --- Placeholder notes ---

TEST(Placeholder, TellsANoteFromARealFile) {
    const std::string marker(kPlaceholderMarker);
    struct Case {
        const char* label;
        std::string bytes;
        bool placeholder;
    };
    // The marker must be the first bytes and be followed directly by LF or CR LF. Text after that
    // line does not matter, but a marker that ends the data, runs on into "s" or appears later in
    // a script does not count.
    const Case cases[] = {
        {"note", marker + "\n\nThis file stands in for sdelete.exe.\n", true},
        {"note with CR LF", marker + "\r\nThis file stands in for srclient.dll.\r\n", true},
        {"marker line only", marker + "\n", true},
        {"marker without its line end", marker, false},
        {"marker running on", marker + "s\n", false},
        {"marker in other case", "qhkj PLACEHOLDER payload\n", false},
        {"marker not at the start", " " + marker + "\n", false},
        {"shell script", "#!/bin/sh\necho " + marker + "\n", false},
        {"Windows program", std::string("MZ\x90\0\3\0", 6) + marker + "\n", false},
        {"empty", "", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(isPlaceholder(std::as_bytes(std::span(c.bytes.data(), c.bytes.size()))), c.placeholder);
        MemoryPayloadStore store;
        store.add("sdelete", "exe", c.bytes);
        EXPECT_EQ(isPlaceholderPayload(store, "SDelete", "EXE"), c.placeholder);
        // An unknown payload answers false, so false alone does not prove that a real file is
        // there.
        EXPECT_FALSE(isPlaceholderPayload(store, "sdelete", "dll")); // no such payload
        const fs::path file = dir / "payload.bin";
        writeFile(file, c.bytes);
        EXPECT_EQ(isPlaceholderFile(file), c.placeholder);
    }
    EXPECT_FALSE(isPlaceholderFile(dir / "missing.exe"));
    // The folder's name is the marker line itself: only the content of a regular file may decide,
    // and a folder gives false rather than an error.
    fs::create_directories(dir / (marker + "\n"));
    EXPECT_FALSE(isPlaceholderFile(dir / (marker + "\n")));
}

// The notes of the source tree and the test above must agree on the marker; our own payloads
// are real files.
TEST(Placeholder, NotesOfTheSourceTreeCarryTheMarker) {
    std::size_t notes = 0;
    // The folders are read one level deep, and every entry in them must be a note. Putting a real
    // file or a subfolder there fails this test.
    for (const char* folder : {"tools", "system", "printer"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(QHKJ_PAYLOAD_SOURCES) / folder)) {
            EXPECT_TRUE(isPlaceholderFile(entry.path())) << entry.path();
            ++notes;
        }
    }
    // These 28 notes and the 6 own payloads below add up to the 34 rows that the table test
    // expects.
    EXPECT_EQ(notes, 28u);
    const std::pair<const char*, const char*> own[] = {
        {"AppStartingani", "ani"}, {"bsxico", "ico"},        {"help_mnta", "chm"},
        {"help_manual", "chm"},    {"ProjectDetail", "kld"}, {"BZ", "docx"},
    };
    for (const auto& [name, type] : own)
        EXPECT_FALSE(isPlaceholderPayload(embeddedPayloads(), name, type)) << name;
}

TEST(Placeholder, MessageIsOneLineNamingTheFileAndTheRemedy) {
    struct Case {
        std::string_view file;
        // With 0 or 1 only the file is named; 18 adds "等18个文件", so the count includes the file
        // already named.
        std::size_t count;
        const char* files; // how the files are named
    };
    const Case cases[] = {
        {"sdelete.exe", 1, "缺少真实文件“sdelete.exe”："},
        {"ConvertAgent.dll", 18, "缺少真实文件“ConvertAgent.dll”等18个文件："},
        {"acropdf.exe", 0, "缺少真实文件“acropdf.exe”："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file));
        const std::string text = placeholderMessage(c.file, c.count);
        EXPECT_TRUE(text.starts_with(c.files)) << text;
        EXPECT_NE(text.find("未执行任何操作"), std::string::npos) << text;
        EXPECT_NE(text.find("QHKJ_PAYLOAD_DIR"), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        // The message says that nothing was carried out, so it must not contain words that claim
        // success, completion or repair.
        for (const char* claim : {"成功", "已完成", "已修复"})
            EXPECT_EQ(text.find(claim), std::string::npos) << claim;
    }
}

} // namespace
} // namespace qhkj::core
