/*
 * Checks the batch copy logic from outside: copy runs on real files in a temporary folder, lists
 * kept in the registry, list files in GBK, the access code and the USB eject. CopyMachine joins
 * the logic to a machine's services, and the table-driven copy and state tests build a new one per
 * row, so files, prompts and registry values don't carry over. Results are read from return
 * values, files, registry values and recorded prompts. Prompts pile up until cleared, so a test
 * that first saves or fails on purpose clears them before the step it judges. One test starts
 * separate processes that share a registry file.
 */
#include "core/payload_store.h"
#include "core/titles.h"
#include "maintenance/batch_copy.h"

#include "support/child_programs.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgIcon;
using platform::RegRoot;

namespace {

const std::string kSources(maintenance::kBatchCopySourcesKey);
const std::string kTargets(maintenance::kBatchCopyTargetsKey);
const std::string kOption(maintenance::kBatchCopyOptionKey);
// The case tables below keep kTitle.c_str(), so this has to be a string that outlives them.
const std::string kTitle(core::kAppTitle);

// A machine with the batch copy logic; the run's events are counted, the busy label recorded.
struct CopyMachine : test::AppMachine {
    // Checked only for being above zero, so the number of times a run lets events through stays
    // free to change.
    int eventTurns = 0;
    // Values in the order they came: a completed run leaves {true, false}, a failed one only
    // {true}.
    std::vector<bool> busy;
    // The callback holds this machine's address, so a CopyMachine has to stay where it was built.
    // A copied one would count its events on the original.
    maintenance::BatchCopy logic{services(), [this] { ++eventTurns; }};

    // Appends to busy without clearing it, so a second run on the same machine adds its values
    // after those of the first.
    maintenance::BatchCopy::RunEnd run(const maintenance::BatchCopyLists& lists) {
        return logic.copy(lists, [this](bool b) { busy.push_back(b); });
    }
    // "@" at the start of an entry stands for the machine's folder.
    std::string at(const std::string& entry) const {
        return entry.starts_with("@") ? (dir.path().string() + entry.substr(1)) : entry;
    }
    std::vector<std::string> all(const std::vector<std::string>& entries) const {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(at(e));
        return out;
    }
    // Files named with a trailing "/" are folders.
    void make(const std::vector<std::pair<std::string, std::string>>& files) {
        // Names are relative to the machine's folder and take no "@". A second call can give
        // existing files new content.
        for (const auto& [name, content] : files) {
            const fs::path p = dir / name;
            if (name.ends_with("/")) {
                fs::create_directories(p);
            } else {
                // Parent folders come into being with their files, so a case lists a folder by
                // itself only when it must start out empty, such as "E/".
                fs::create_directories(p.parent_path());
                test::writeFile(p, content);
            }
        }
    }
};

// Reads the owner's write bit instead of trying to write, because root could write regardless of
// the bit. A missing file has unknown permissions, with that bit set, and so answers false.
bool isReadOnly(const fs::path& p) {
    return (fs::status(p).permissions() & fs::perms::owner_write) == fs::perms::none;
}

TEST(CopyRun, CopiesByTheRules) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> before;
        // Loses its write permission once the files are made, and must still lack it after the
        // run.
        std::vector<std::string> readOnly;
        std::vector<std::string> sources;
        std::vector<std::string> targets;
        bool clearFirst;
        std::vector<std::pair<std::string, std::string>> after; // expected file contents
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"file_into_folder",
         {{"D/setup.exe", "kit"}, {"E/", ""}},
         {},
         {"@/D/setup.exe"},
         {"@/E/"},
         false,
         {{"E/setup.exe", "kit"}, {"D/setup.exe", "kit"}},
         {}},
        {"folder_contents_with_hidden_subfolder",
         {{"D/kit/a.txt", "a"}, {"D/kit/doc/readme.txt", "doc"}, {"D/kit/.cache/h.txt", "hidden"}, {"E/", ""}},
         {},
         {"@/D/kit/*.*"},
         {"@/E/"},
         false,
         {{"E/a.txt", "a"}, {"E/doc/readme.txt", "doc"}, {"E/.cache/h.txt", "hidden"}},
         {"E/kit"}},
        {"existing_files_are_kept",
         {{"D/setup.exe", "new"}, {"D/kit/a.txt", "new a"}, {"E/setup.exe", "old"}, {"E/a.txt", "old a"}},
         {},
         {"@/D/setup.exe", "@/D/kit/*.*"},
         {"@/E/"},
         false,
         {{"E/setup.exe", "old"}, {"E/a.txt", "old a"}},
         {}},
        {"clear_first_keeps_read_only_files",
         {{"D/ro.txt", "new"},
          {"D/fresh.txt", "fresh"},
          {"E/old.txt", "old"},
          {"E/ro.txt", "kept"},
          {"E/sub/x.txt", "x"}},
         {"E/ro.txt"},
         {"@/D/ro.txt", "@/D/fresh.txt"},
         {"@/E/"},
         true,
         {{"E/ro.txt", "kept"}, {"E/fresh.txt", "fresh"}},
         {"E/old.txt", "E/sub"}},
        {"clear_first_on_a_folder_emptied_completely",
         {{"D/kit/a.txt", "a"}, {"E/old.txt", "old"}},
         {},
         {"@/D/kit/*.*"},
         {"@/E/"},
         true,
         {{"E/a.txt", "a"}},
         {"E/old.txt"}},
        {"missing_destination_and_empty_entries_skipped",
         {{"D/setup.exe", "kit"}, {"E/", ""}, {"F/", ""}},
         {},
         {"", "@/D/setup.exe"},
         {"@/gone/", "", "@/E/", "@/D/setup.exe", "@/F/"},
         false,
         {{"E/setup.exe", "kit"}, {"F/setup.exe", "kit"}},
         {"gone", "D/setup.exe/setup.exe"}},
        {"missing_source_file_is_silent",
         {{"D/b.txt", "b"}, {"E/", ""}},
         {},
         {"@/D/a.txt", "@/D/b.txt"},
         {"@/E/"},
         false,
         {{"E/b.txt", "b"}},
         {"E/a.txt"}},
    };
    for (const auto& c : cases) {
        CopyMachine m;
        m.make(c.before);
        // Done after make, which could not write a file that is already read-only. All three write
        // bits go, not just the owner's.
        for (const auto& r : c.readOnly)
            fs::permissions(m.dir / r, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        const maintenance::BatchCopyLists lists{m.all(c.sources), m.all(c.targets), c.clearFirst};
        EXPECT_EQ(m.run(lists), maintenance::BatchCopy::RunEnd::Completed) << c.name;
        for (const auto& [name, content] : c.after) {
            // Asserted, so that a missing file ends the test here with its name, before its
            // content is read.
            ASSERT_TRUE(fs::is_regular_file(m.dir / name)) << c.name << " " << name;
            EXPECT_EQ(test::readFile(m.dir / name), content) << c.name << " " << name;
        }
        for (const auto& name : c.absent)
            EXPECT_FALSE(fs::exists(m.dir / name)) << c.name << " " << name;
        for (const auto& r : c.readOnly)
            EXPECT_TRUE(isReadOnly(m.dir / r)) << c.name << " " << r;
        // Exactly one message: skipped destinations, missing source files and files already there
        // must not add any of their own.
        ASSERT_EQ(m.prompts.messages().size(), 1u) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].text, "文件复制完毕！") << c.name;
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示") << c.name;
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information) << c.name;
        EXPECT_EQ(m.busy, (std::vector<bool>{true, false})) << c.name;
        EXPECT_GT(m.eventTurns, 0) << c.name;
    }
}

// Here the files that must be kept were made by the copy itself, not laid out beforehand. Only the
// sources change between the runs, so "second" showing up in E would mean an overwrite.
TEST(CopyRun, SecondRunLeavesTheCopyUnchanged) {
    CopyMachine m;
    m.make({{"D/setup.exe", "first"}, {"D/kit/a.txt", "first a"}, {"E/", ""}});
    const maintenance::BatchCopyLists lists{m.all({"@/D/setup.exe", "@/D/kit/*.*"}), m.all({"@/E/"}), false};
    ASSERT_EQ(m.run(lists), maintenance::BatchCopy::RunEnd::Completed);
    m.make({{"D/setup.exe", "second"}, {"D/kit/a.txt", "second a"}});
    ASSERT_EQ(m.run(lists), maintenance::BatchCopy::RunEnd::Completed);
    EXPECT_EQ(test::readFile(m.dir / "E/setup.exe"), "first");
    EXPECT_EQ(test::readFile(m.dir / "E/a.txt"), "first a");
}

// One list empty is enough, whichever it is. The second pair also asks for clearing first, and
// still the run must end before any message or busy change. The entry "x" is never looked up.
TEST(CopyRun, EmptyListDoesNothing) {
    const std::vector<std::string> some{"x"};
    for (const auto& lists :
         {maintenance::BatchCopyLists{{}, some, false}, maintenance::BatchCopyLists{some, {}, true}}) {
        CopyMachine m;
        EXPECT_EQ(m.run(lists), maintenance::BatchCopy::RunEnd::NothingToCopy);
        EXPECT_TRUE(m.prompts.messages().empty());
        EXPECT_TRUE(m.busy.empty());
    }
}

TEST(CopyRun, SourceFolderThatCannotBeEnteredEndsTheRun) {
    struct Case {
        const char* name;
        std::string folderEntry;
    };
    const Case cases[] = {{"missing_folder", "@/D/gone/*.*"}, {"a_file_not_a_folder", "@/D/plain.txt/*.*"}};
    for (const auto& c : cases) {
        CopyMachine m;
        m.make({{"D/plain.txt", "p"}, {"D/setup.exe", "kit"}, {"E/", ""}, {"F/", ""}});
        // The bad entry comes before a good one, and there are two destinations. This shows that
        // the failure stops the whole run, not just this entry or this destination: setup.exe
        // reaches neither E nor F.
        const maintenance::BatchCopyLists lists{m.all({c.folderEntry, "@/D/setup.exe"}), m.all({"@/E/", "@/F/"}),
                                                false};
        EXPECT_EQ(m.run(lists), maintenance::BatchCopy::RunEnd::Failed) << c.name;
        // The standard error box, no completion message, and the busy label stays.
        ASSERT_EQ(m.prompts.messages().size(), 1u) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].caption, kTitle) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Error) << c.name;
        EXPECT_NE(m.prompts.messages()[0].text.find(m.at(c.folderEntry).substr(0, m.at(c.folderEntry).size() - 3)),
                  std::string::npos)
            << c.name;
        EXPECT_EQ(m.busy, std::vector<bool>{true}) << c.name;
        EXPECT_FALSE(fs::exists(m.dir / "E/setup.exe")) << c.name;
        EXPECT_FALSE(fs::exists(m.dir / "F/setup.exe")) << c.name;
        // The next run starts afresh.
        m.prompts.clear();
        // Uses the same logic object on purpose. If the failed run still counted as running, this
        // call would answer Busy.
        EXPECT_EQ(m.run({m.all({"@/D/setup.exe"}), m.all({"@/E/"}), false}), maintenance::BatchCopy::RunEnd::Completed);
        EXPECT_TRUE(fs::exists(m.dir / "E/setup.exe")) << c.name;
    }
}

TEST(CopyRun, ASecondRunWaitsForTheFirst) {
    CopyMachine m;
    m.make({{"D/a.txt", "a"}, {"E/", ""}});
    const maintenance::BatchCopyLists lists{m.all({"@/D/a.txt"}), m.all({"@/E/"}), false};
    // The start button clicked again while the first run lets events through.
    std::vector<maintenance::BatchCopy::RunEnd> nested;
    // The callback has to call copy on the object it is being handed to, which doesn't exist yet
    // at that point. The pointer is filled in after construction and before the first copy, the
    // first time events are let through.
    maintenance::BatchCopy* self = nullptr;
    maintenance::BatchCopy logic{m.services(), [&] {
                                     // The answer is stored only after the nested copy returns,
                                     // and from then on the callback does nothing. However many
                                     // event turns the outer run takes, one nested try is
                                     // recorded.
                                     if (nested.empty()) nested.push_back(self->copy(lists, [](bool) {}));
                                 }};
    self = &logic;
    EXPECT_EQ(logic.copy(lists, [](bool) {}), maintenance::BatchCopy::RunEnd::Completed);
    EXPECT_EQ(nested, std::vector<maintenance::BatchCopy::RunEnd>{maintenance::BatchCopy::RunEnd::Busy});
    EXPECT_FALSE(logic.running());
    // A single message: the refused run says nothing, and the outer one still completes normally.
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"文件复制完毕！"});
}

TEST(Entries, MadeFromChosenFolders) {
    struct Case {
        std::string folder;
        std::string source;
        std::string target;
    };
    const Case cases[] = {
        {"/media/kit", "/media/kit/*.*", "/media/kit/"},
        {"/media/kit/", "/media/kit/*.*", "/media/kit/"},
        {"/", "/*.*", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(maintenance::sourceEntryForFolder(c.folder), c.source) << c.folder;
        EXPECT_EQ(maintenance::targetEntryForFolder(c.folder), c.target) << c.folder;
    }
    // Only one separator is taken off, so "/a/b//" keeps its other one.
    EXPECT_EQ(maintenance::stripTrailingSeparator("/a/b//"), "/a/b/");
    EXPECT_EQ(maintenance::stripTrailingSeparator("/a/b"), "/a/b");
    EXPECT_EQ(maintenance::stripTrailingSeparator(""), "");
}

TEST(SavedState, FirstStartCreatesEmptyKeys) {
    CopyMachine m;
    // Filled beforehand to show that loading replaces what the caller passes in and doesn't append
    // to it.
    maintenance::BatchCopyLists lists{{"stale"}, {"stale"}, false};
    ASSERT_TRUE(m.logic.loadState(lists));
    EXPECT_TRUE(lists.sources.empty());
    EXPECT_TRUE(lists.targets.empty());
    EXPECT_FALSE(lists.clearFirst);
    for (const auto& key : {kSources, kTargets}) {
        EXPECT_TRUE(m.registry().keyExists(RegRoot::CurrentUser, key)) << key;
        EXPECT_EQ(m.registry().valueCount(RegRoot::CurrentUser, key), 0u) << key;
    }
    // Loading creates the two list keys but not the option key; a missing option reads as unticked
    // and without a warning.
    EXPECT_FALSE(m.registry().keyExists(RegRoot::CurrentUser, kOption));
    EXPECT_TRUE(m.prompts.messages().empty());
}

TEST(SavedState, SavedAndLoadedAgain) {
    struct Case {
        const char* name;
        std::vector<std::string> sources;
        std::vector<std::string> targets;
        bool clearFirst;
        const char* optA;
    };
    // The option is stored as a word, not a number. The second row shows that empty lists are a
    // valid save too, with the usual message.
    const Case cases[] = {
        {"two_sources_ticked", {"/data/setup.exe", "/data/资料/*.*"}, {"/media/u/KIT/"}, true, "Checked"},
        {"nothing_unticked", {}, {}, false, "UnChecked"},
    };
    for (const auto& c : cases) {
        CopyMachine m;
        m.logic.saveState({c.sources, c.targets, c.clearFirst});
        EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"当前所有列表及选项均已保存！"}) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information) << c.name;
        EXPECT_EQ(m.registry().readString(RegRoot::CurrentUser, kOption, "OptA"), c.optA) << c.name;
        maintenance::BatchCopyLists loaded;
        ASSERT_TRUE(m.logic.loadState(loaded)) << c.name;
        EXPECT_EQ(loaded.sources, c.sources) << c.name;
        EXPECT_EQ(loaded.targets, c.targets) << c.name;
        EXPECT_EQ(loaded.clearFirst, c.clearFirst) << c.name;
    }
}

// The first save leaves values "0" and "1", the second needs only "0". A "1" left behind would
// bring "/b" back as a second entry on the next load.
TEST(SavedState, SavingAgainReplacesTheList) {
    CopyMachine m;
    m.logic.saveState({{"/a", "/b"}, {"/t/"}, false});
    m.logic.saveState({{"/b"}, {"/t/"}, false});
    EXPECT_EQ(m.registry().valueNames(RegRoot::CurrentUser, kSources), std::vector<std::string>{"0"});
    EXPECT_EQ(m.registry().readString(RegRoot::CurrentUser, kSources, "0"), "/b");
}

// The number of values decides how many are read, not their names. With "0" and "2" present the
// count is 2, so "0" and "1" are read: "/a", then an empty entry for the missing "1". "2" is not
// reached.
TEST(SavedState, MissingValueReadsEmpty) {
    CopyMachine m;
    m.registry().createKey(RegRoot::CurrentUser, kSources);
    m.registry().writeString(RegRoot::CurrentUser, kSources, "0", "/a");
    m.registry().writeString(RegRoot::CurrentUser, kSources, "2", "/c");
    std::vector<std::string> list{"old"};
    maintenance::loadListFromRegistry(m.registry(), RegRoot::CurrentUser, kSources, list);
    EXPECT_EQ(list, (std::vector<std::string>{"/a", ""}));
}

TEST(SavedState, RegistryErrorsWhileLoading) {
    struct Case {
        const char* name;
        std::string key; // holds an integer where a string belongs
        std::string value;
        bool listsRead;
        const char* caption;
        MsgIcon icon;
    };
    // The two failures weigh differently. An unreadable option gives a warning, and the load still
    // succeeds with the lists; an unreadable list gives an error, and the load fails.
    const Case cases[] = {
        {"option_unreadable", kOption, "OptA", true, "注册表(OptA)读取时错误！", MsgIcon::Warning},
        {"list_unreadable", kTargets, "0", false, kTitle.c_str(), MsgIcon::Error},
    };
    for (const auto& c : cases) {
        CopyMachine m;
        // Saved as ticked, so that the unticked result below can only come from the option not
        // having been taken over.
        m.logic.saveState({{"/a"}, {"/t/"}, true});
        m.prompts.clear();
        m.registry().writeInteger(RegRoot::CurrentUser, c.key, c.value, 1);
        maintenance::BatchCopyLists lists;
        EXPECT_EQ(m.logic.loadState(lists), c.listsRead) << c.name;
        ASSERT_EQ(m.prompts.messages().size(), 1u) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].caption, c.caption) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].icon, c.icon) << c.name;
        EXPECT_FALSE(m.prompts.messages()[0].text.empty()) << c.name;
        // Holds for the failing list too: the sources are read before the targets, so they are
        // already filled in when the targets fail.
        EXPECT_EQ(lists.sources, std::vector<std::string>{"/a"}) << c.name;
        EXPECT_FALSE(lists.clearFirst) << c.name;
    }
}

TEST(SavedState, RegistryErrorsWhileSavingSaveNothing) {
    struct Case {
        const char* name;
        std::string failingKey;
        const char* text;
        const char* caption;
        MsgIcon icon;
    };
    // Both rows refuse one key's write, but only the option's message adds that the lists were not
    // saved either.
    const Case cases[] = {
        {"option_not_written", kOption, "拒绝访问。\n列表及选项均未保存。", "注册表(OptA)写入时错误！",
         MsgIcon::Warning},
        {"list_not_written", kTargets, "拒绝访问。", kTitle.c_str(), MsgIcon::Error},
    };
    for (const auto& c : cases) {
        CopyMachine m;
        // This earlier save is what must survive. It differs from the next one in sources, targets
        // and option, so a partly applied save would show in one of them.
        m.logic.saveState({{"/old"}, {"/old/"}, false});
        m.prompts.clear();
        m.platform->registryFaults().failWrite = c.failingKey;
        m.logic.saveState({{"/a", "/b"}, {"/t/"}, true});
        // The error alone: "all saved" would not be true.
        ASSERT_EQ(m.prompts.messages().size(), 1u) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].text, c.text) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].caption, c.caption) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].icon, c.icon) << c.name;
        // All or nothing: the earlier save is still there whole.
        maintenance::BatchCopyLists loaded;
        // The write fault is still set here, and loading works all the same because it only has to
        // read keys that exist.
        ASSERT_TRUE(m.logic.loadState(loaded)) << c.name;
        EXPECT_EQ(loaded.sources, std::vector<std::string>{"/old"}) << c.name;
        EXPECT_EQ(loaded.targets, std::vector<std::string>{"/old/"}) << c.name;
        EXPECT_FALSE(loaded.clearFirst) << c.name;
    }
}

// Two instances save their lists at the same time, round after round, while a third loads them.
TEST(SavedState, InstancesSavingAtOnceNeverMixTheirLists) {
    // Declared before the futures and so destroyed after them. A future from std::async waits in
    // its destructor, so the programs have ended before their folder goes.
    test::TempDir dir;
    const std::string store = (dir / "registry.db").string();
    const std::string go = (dir / "go").string();
    const std::string stop = (dir / "stop").string();
    // Runs one program in a thread of its own, with its own output folder so that the outputs
    // don't mix. The task takes args and output by value, because both are gone once this lambda
    // returns.
    const auto start = [&](const std::string& name, const std::vector<std::string>& args) {
        const fs::path output = dir / name;
        fs::create_directories(output);
        return std::async(std::launch::async,
                          [args, output] { return test::runProgram(QHKJ_BATCH_COPY_SAVER, args, output); });
    };
    // The tags give lists of different lengths in the same round. In round 0, "a" (code 97) saves
    // 8 sources, 2 targets and an unticked option, while "b" (98) saves 9, 3 and a ticked one, so
    // a mix is easy to tell.
    auto first = start("first", {store, "save", "a", "60", go});
    auto second = start("second", {store, "save", "b", "60", go});
    auto reader = start("reader", {store, "load", go, stop});
    // Releases all three together. They look for this file every 10 ms, for about a minute at
    // most.
    test::writeFile(go, "");

    for (auto* saver : {&first, &second}) {
        const test::ProgramRun run = saver->get();
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
    // Written only after both savers have ended, so the reader loads during all their rounds. It
    // has to come before reader.get(), because the reader loops until this file appears.
    test::writeFile(stop, "");
    const test::ProgramRun read = reader.get();
    EXPECT_EQ(read.status, 0) << read.out << read.err;
    // The reader prints how many loads it made, and this is its whole output when it succeeds.
    EXPECT_GT(std::atoi(read.out.c_str()), 0) << read.out;

    // What is left is the last round of one of them, whole.
    test::writeFile(dir / "go-again", "");
    // The same existing file is both start and stop signal, so the program doesn't wait, loads
    // once and ends. The output folder can be used again because the first reader has finished.
    const test::ProgramRun last =
        test::runProgram(QHKJ_BATCH_COPY_SAVER,
                         {store, "load", (dir / "go-again").string(), (dir / "go-again").string()}, dir / "reader");
    EXPECT_EQ(last.status, 0) << last.out;
}

TEST(ListFiles, GbkLinesWithCrLf) {
    test::TempDir dir;
    const fs::path file = dir / "源.YWJ";
    const std::vector<std::string> entries{"/data/资料/*.*", "", "/data/报价.xls"};
    maintenance::writeListFile(file, entries);
    // Each entry ends with CR LF, the last one included, and the empty entry becomes a blank line.
    // Reading must bring that blank line back as an empty entry.
    EXPECT_EQ(test::readFile(file), "/data/\xD7\xCA\xC1\xCF/*.*\r\n\r\n/data/\xB1\xA8\xBC\xDB.xls\r\n");
    EXPECT_EQ(maintenance::readListFile(file), entries);
}

TEST(ListFiles, ReadLikeTextLines) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> entries;
    };
    // LF, CR and CR LF each end one line, and a break at the end of the file adds no empty entry.
    // Bytes that are not GBK don't make reading fail: 0x80 becomes the euro sign and 0xFF the
    // replacement character U+FFFD.
    const Case cases[] = {
        {"lf_and_no_final_break", "/a\n/\xC5\xFA\xC1\xBF", {"/a", "/批量"}},
        {"cr_alone", "/a\r/b\r\n", {"/a", "/b"}},
        {"empty_file", "", {}},
        {"byte_that_is_no_gbk", "/a\x80\xFF\r\n", {"/a\xE2\x82\xAC\xEF\xBF\xBD"}},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        test::writeFile(dir / "list.MWJ", c.bytes);
        EXPECT_EQ(maintenance::readListFile(dir / "list.MWJ"), c.entries) << c.name;
    }
}

TEST(ListFiles, CharacterOutsideGbkAndFailures) {
    test::TempDir dir;
    // The text is split before "b" because a hex escape takes in every hex digit that follows, and
    // "b" is one. The four UTF-8 bytes are one character and so become a single "?".
    maintenance::writeListFile(dir / "x.YWJ", {"/a\xF0\x9F\x93\x81"
                                               "b"});
    EXPECT_EQ(test::readFile(dir / "x.YWJ"), "/a?b\r\n");
    // The folder is not created on the way, so writing into a missing one throws.
    EXPECT_THROW(maintenance::writeListFile(dir / "missing" / "x.YWJ", {"/a"}), std::system_error);
    EXPECT_THROW(maintenance::readListFile(dir / "missing.YWJ"), std::system_error);
}

TEST(AccessCode, OnlyTheExactCodeOpens) {
    struct Case {
        const char* name;
        const char* configured; // null: the built-in code
        std::string typed;
        bool opens;
    };
    // The comparison is exact in case and blanks. A configured code replaces the built-in one
    // instead of adding to it, while an empty setting counts as none.
    const Case cases[] = {
        {"built_in", nullptr, "vkqm", true},
        {"upper_case", nullptr, "VKQM", false},
        {"blank_after", nullptr, "vkqm ", false},
        {"blank_before", nullptr, " vkqm", false},
        {"prefilled_text", nullptr, "hsbbrqua", false},
        {"empty", nullptr, "", false},
        {"configured", "k7-Pz", "k7-Pz", true},
        {"built_in_after_configuring", "k7-Pz", "vkqm", false},
        {"empty_setting_is_the_built_in", "", "vkqm", true},
    };
    for (const auto& c : cases) {
        test::AppMachine m;
        // Null leaves the registry untouched, which is a different case from a value that exists
        // but is empty.
        if (c.configured) {
            m.registry().createKey(RegRoot::CurrentUser, std::string(maintenance::kSettingsKey));
            m.registry().writeString(RegRoot::CurrentUser, std::string(maintenance::kSettingsKey),
                                     std::string(maintenance::kAccessCodeValue), c.configured);
        }
        EXPECT_EQ(maintenance::accessCodeMatches(*m.platform, c.typed), c.opens) << c.name;
    }
}

// Recording stand-ins for lsblk and udisksctl, the only programs on PATH.
TEST(UsbEject, MessageOnlyWhenTheEjectStarts) {
    struct Case {
        const char* name;
        bool udisks;
        std::vector<std::string> messages;
    };
    const Case cases[] = {{"udisks2_installed", true, {"U盘已全部弹出！"}}, {"no_udisks2", false, {}}};
    for (const auto& c : cases) {
        CopyMachine m;
        const fs::path bin = m.bin();
        const fs::path log = m.dir / "calls.log";
        fs::create_directories(bin);
        // Logs its arguments, then prints one removable USB disk that is mounted itself and has no
        // partitions. That is why the unmount expected below names /dev/sdb and not a partition.
        test::writeScript(bin / "lsblk",
                          "echo \"lsblk $*\" >> '" + log.string() +
                              "'\nprintf '%s' '{\"blockdevices\": [{\"name\": \"/dev/sdb\", \"tran\": \"usb\", "
                              "\"rm\": true, \"mountpoint\": \"/media/u/KIT\", \"type\": \"disk\"}]}'\n");
        // Only logs its call, so no real drive is touched. Without this script the eject must
        // answer false and show no message.
        if (c.udisks) test::writeScript(bin / "udisksctl", "echo \"udisksctl $*\" >> '" + log.string() + "'\n");
        EXPECT_EQ(m.logic.ejectAllUsbDrives(), c.udisks) << c.name;
        EXPECT_EQ(m.prompts.messageTexts(), c.messages) << c.name;
        if (!c.messages.empty()) {
            EXPECT_EQ(m.prompts.messages()[0].caption, "提示") << c.name;
            EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information) << c.name;
        }
        // Not waited for by the window: wait here for the last call.
        const std::vector<std::string> expected =
            c.udisks ? std::vector<std::string>{"lsblk -J -p -o NAME,TRAN,RM,MOUNTPOINT,TYPE",
                                                "udisksctl unmount -b /dev/sdb", "udisksctl power-off -b /dev/sdb"}
                     : std::vector<std::string>{};
        // The calls may still be running when the eject returns, so the log is awaited until it
        // has all three lines. Without udisksctl not even lsblk may be called, though its script
        // is there, and so no log file appears.
        if (c.udisks)
            EXPECT_EQ(test::waitForLines(log, expected.size()), expected) << c.name;
        else
            EXPECT_FALSE(fs::exists(log)) << c.name;
        // Nothing of DevCon on this system.
        EXPECT_FALSE(fs::exists(m.platform->systemDir() / "devcon.exe")) << c.name;
    }
}

} // namespace
