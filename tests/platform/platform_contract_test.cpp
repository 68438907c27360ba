// What every platform implementation must do, seen only through the interface; linked with the
// implementation of the system it is built for.

#include "platform/atomic_file.h"
#include "platform/platform.h"
#include "platform/system_error_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace qhkj::platform;
using Names = std::vector<std::string>;

namespace {

// Gives each test a platform whose data lies in a temporary folder. The order of the members
// matters: the folder comes first, the platform is built inside it, and the registry reference is
// taken from the platform. Destruction runs backwards, so the platform is gone before its folder.
class PlatformContractTest : public ::testing::Test {
protected:
    qhkj::test::TempDir m_root;
    std::unique_ptr<Platform> m_platform = makePlatformInside(m_root.path());
    Registry& m_registry = m_platform->registry();
};

TEST_F(PlatformContractTest, KeysAreMadeWithTheirParentsAndFoundWithoutRegardToCase) {
    const RegRoot root = RegRoot::LocalMachine;
    // Separators at either end are ignored, and the parents SOFTWARE and Vendor are made along
    // with App.
    m_registry.createKey(root, "\\SOFTWARE\\Vendor\\App\\");
    EXPECT_TRUE(m_registry.keyExists(root, "software\\VENDOR"));
    EXPECT_TRUE(m_registry.keyExists(root, "SOFTWARE\\\\Vendor\\App"));
    EXPECT_FALSE(m_registry.keyExists(root, "SOFTWARE\\Vendor\\Other"));
    // The parents exist in another spelling, so Second has to land beside App and not under a twin
    // of Vendor.
    m_registry.createKey(root, "software\\vendor\\Second");
    EXPECT_EQ(m_registry.subKeyNames(root, "Software\\Vendor"), (Names{"App", "Second"}));
    EXPECT_EQ(m_registry.subKeyNames(root, ""), Names{"SOFTWARE"}); // the first spelling stays
    EXPECT_FALSE(m_registry.keyExists(RegRoot::CurrentUser, "SOFTWARE\\Vendor"));

    // Deleting takes the whole subtree, so App goes with Vendor while the parent SOFTWARE stays. A
    // second delete finds nothing and is no error, but a path made of separators alone means the
    // root itself and is refused.
    m_registry.deleteKey(root, "SOFTWARE\\VENDOR");
    EXPECT_FALSE(m_registry.keyExists(root, "SOFTWARE\\Vendor\\App"));
    EXPECT_TRUE(m_registry.keyExists(root, "SOFTWARE"));
    EXPECT_NO_THROW(m_registry.deleteKey(root, "SOFTWARE\\Vendor"));
    EXPECT_THROW(m_registry.deleteKey(root, "\\"), RegistryError);
}

TEST_F(PlatformContractTest, ValuesReadBackAsWritten) {
    const RegRoot root = RegRoot::CurrentUser;
    const std::string key = "Software\\计价";
    m_registry.createKey(root, key);
    // The values lie on both sides of the 32-bit limit: 0xFFFFFFFF is the last that fits in 32
    // unsigned bits, 0x100000000 the first that does not. The negative ones check that the sign
    // survives.
    const std::int64_t numbers[] = {0,
                                    1,
                                    0xFFFFFFFFLL,
                                    0x100000000LL,
                                    -1,
                                    std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::int64_t>::max()};
    for (std::int64_t number : numbers) {
        m_registry.writeInteger(root, key, "Count", number);
        EXPECT_EQ(m_registry.readInteger(root, key, "count"), number);
        EXPECT_EQ(m_registry.valueType(root, key, "COUNT"), RegValueType::Integer);
    }
    // An empty value name addresses the default value of the key. An empty text has to come back
    // as a string that is present, since an absent result would not compare equal to it.
    for (const std::string text : {"", "C:\\Program Files\\造价", "a\nb"}) {
        m_registry.writeString(root, key, "", text);
        EXPECT_EQ(m_registry.readString(root, key, ""), text);
    }
    m_registry.writeString(root, key, "Count", "now text"); // the type changes with the value
    EXPECT_EQ(m_registry.valueType(root, key, "Count"), RegValueType::String);
    // Reading with the wrong type throws; an empty optional is kept for values that are not there.
    EXPECT_THROW(m_registry.readInteger(root, key, "Count"), RegistryError);
    m_registry.writeInteger(root, key, "Path", 5);
    EXPECT_THROW(m_registry.readString(root, key, "Path"), RegistryError);
    // The three are the default value, Count and Path. Rewriting Count, even with another type,
    // added none.
    EXPECT_EQ(m_registry.valueCount(root, key), 3u);

    m_registry.deleteValue(root, key, "PATH");
    EXPECT_FALSE(m_registry.valueExists(root, key, "Path"));
    EXPECT_EQ(m_registry.valueCount(root, key), 2u);
}

TEST_F(PlatformContractTest, AChangeIsKeptWholeOrNotAtAll) {
    const RegRoot root = RegRoot::CurrentUser;
    m_registry.createKey(root, "Software\\批量\\Sources");
    m_registry.writeString(root, "Software\\批量", "Option", "Checked");
    m_registry.writeInteger(root, "Software\\批量\\Sources", "Count", 2);
    m_registry.writeString(root, "Software\\批量\\Sources", "1", "C:\\a");
    // Compares the state with the one set up above and runs after each failed transaction. The
    // count of 2 stands for "Count" and "1", so a stray extra value would show as well.
    const auto unchanged = [&] {
        EXPECT_EQ(m_registry.readString(root, "Software\\批量", "Option"), "Checked");
        EXPECT_FALSE(m_registry.valueExists(root, "Software\\批量", "Added"));
        EXPECT_EQ(m_registry.readInteger(root, "Software\\批量\\Sources", "Count"), 2);
        EXPECT_EQ(m_registry.readString(root, "Software\\批量\\Sources", "1"), "C:\\a");
        EXPECT_EQ(m_registry.valueCount(root, "Software\\批量\\Sources"), 2u);
        EXPECT_FALSE(m_registry.keyExists(root, "Software\\批量\\Targets"));
    };

    // Every kind of change, then a failure: none of it stays.
    EXPECT_THROW(m_registry.transaction([&] {
        m_registry.writeString(root, "Software\\批量", "Option", "UnChecked");
        m_registry.writeInteger(root, "Software\\批量", "Added", 1);
        m_registry.deleteKey(root, "Software\\批量\\Sources");
        m_registry.createKey(root, "Software\\批量\\Targets\\More");
        m_registry.writeString(root, "Software\\批量\\Targets", "1", "D:\\b");
        // Sources comes back under its old name but with other contents. Undoing this must restore
        // Count to 2 and bring back the value "1", not merely leave a key of that name.
        m_registry.createKey(root, "Software\\批量\\Sources");
        m_registry.writeInteger(root, "Software\\批量\\Sources", "Count", 0);
        // An exception leaving the callback cancels the change and then reaches the caller with
        // its type kept, here and in the nested case below.
        throw RegistryError("写到一半失败");
    }),
                 RegistryError);
    unchanged();

    // A nested change is part of the outer one.
    EXPECT_THROW(m_registry.transaction([&] {
        // The inner transaction ends normally, but its deletion is not final until the outer one
        // ends, so the later exception undoes it too.
        m_registry.transaction([&] { m_registry.deleteValue(root, "Software\\批量\\Sources", "1"); });
        throw std::runtime_error("later");
    }),
                 std::runtime_error);
    unchanged();

    // A callback that returns normally keeps its changes, and the reads in the snapshot below must
    // see them.
    m_registry.transaction([&] {
        m_registry.deleteKey(root, "Software\\批量\\Sources");
        m_registry.writeString(root, "Software\\批量", "Option", "UnChecked");
    });
    m_registry.snapshot([&] {
        EXPECT_FALSE(m_registry.keyExists(root, "Software\\批量\\Sources"));
        EXPECT_EQ(m_registry.readString(root, "Software\\批量", "Option"), "UnChecked");
    });
}

TEST_F(PlatformContractTest, AMissingKeyReadsAsNoValueAndRefusesEverythingElse) {
    const RegRoot root = RegRoot::ClassesRoot;
    EXPECT_EQ(m_registry.readString(root, ".none", ""), std::nullopt);
    EXPECT_EQ(m_registry.readInteger(root, ".none", "x"), std::nullopt);
    EXPECT_EQ(m_registry.valueType(root, ".none", "x"), std::nullopt);
    EXPECT_FALSE(m_registry.valueExists(root, ".none", "x"));
    // Writing does not create the key on the way: it has to exist first. The last check of this
    // test shows that the refused writes left nothing behind.
    EXPECT_THROW(m_registry.writeString(root, ".none", "", "QPX.BSX"), RegistryError);
    EXPECT_THROW(m_registry.writeInteger(root, ".none", "x", 1), RegistryError);
    EXPECT_THROW(m_registry.valueNames(root, ".none"), RegistryError);
    EXPECT_FALSE(m_registry.keyExists(root, ".none"));
}

TEST_F(PlatformContractTest, ANamedMutexIsSeenByASecondHolderUntilItGoes) {
    auto first = m_platform->createNamedMutex("QHKJ-Contract");
    EXPECT_FALSE(first->alreadyExisted());
    // This second handle is a temporary that dies at the end of the statement, so from here on
    // only first holds the name.
    EXPECT_TRUE(m_platform->createNamedMutex("QHKJ-Contract")->alreadyExisted());
    EXPECT_FALSE(m_platform->createNamedMutex("qhkj-contract")->alreadyExisted()); // names keep their case
    first.reset();
    EXPECT_FALSE(m_platform->createNamedMutex("QHKJ-Contract")->alreadyExisted());
}

TEST_F(PlatformContractTest, PrivateFoldersLieInsideTheRootWithoutTrailingSeparators) {
    for (const fs::path& dir : {m_platform->programDir(), m_platform->windowsDir(), m_platform->programFilesDir(),
                                m_platform->desktopDir()}) {
        SCOPED_TRACE(dir.string());
        // A std::filesystem path that ends in a separator has an empty filename, so this catches a
        // trailing one.
        EXPECT_FALSE(dir.filename().empty());
        // Walks both paths component by component. If the walk stops at the end of the root, the
        // whole root is a prefix of the folder. Comparing text instead would take /tmp/ab for a
        // folder inside /tmp/a.
        const auto [end, unused] = std::mismatch(m_root.path().begin(), m_root.path().end(), dir.begin(), dir.end());
        EXPECT_EQ(end, m_root.path().end());
    }
    EXPECT_EQ(m_platform->systemDir().parent_path(), m_platform->windowsDir());
}

TEST_F(PlatformContractTest, AtomicFilesReplaceTheTargetOnlyOnCommit) {
    const fs::path target = m_root.path() / fs::path(u8"报告.txt");
    writeFileAtomically(target, "old");
    {
        AtomicFile file(target);
        file.write("new content");
        // Until commit the new text sits in the temporary file, and readers of the target still
        // get the old one.
        EXPECT_EQ(qhkj::test::readFile(target), "old");
        EXPECT_TRUE(fs::exists(file.temporary()));
        file.commit();
    }
    EXPECT_EQ(qhkj::test::readFile(target), "new content");
    fs::path temporary;
    {
        // This object ends without a commit, so its destructor has to remove the temporary and
        // leave the target alone. The path is copied out first because the object is gone when it
        // is checked.
        AtomicFile file(target);
        temporary = file.temporary();
        file.write("dropped");
    }
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(qhkj::test::readFile(target), "new content");
    // The target is the only entry. A temporary left by either object would raise the count, and
    // so would anything the platform had made in the root just by being built.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root.path()), fs::directory_iterator()), 1);

    copyFileAtomically(target, m_root.path() / "copy.txt");
    EXPECT_EQ(qhkj::test::readFile(m_root.path() / "copy.txt"), "new content");
    // A folder cannot be a target, and this is refused on construction, before anything is
    // written.
    EXPECT_THROW(AtomicFile{m_root.path()}, SystemError);
}

TEST_F(PlatformContractTest, AWriteFaultLeavesTheTargetAsItWas) {
    const fs::path target = m_root.path() / "out.pdf";
    writeFileAtomically(target, "earlier");
    // The text written below is 22 bytes long, well past the 4 in the fault, so the write breaks
    // off partway with the error for a full disk.
    setWriteFaultForTesting(parseWriteFault("ENOSPC@4:out.pdf"));
    try {
        writeFileAtomically(target, "longer than four bytes");
        ADD_FAILURE() << "no error";
    } catch (const SystemError& error) {
        EXPECT_NE(std::string(error.what()).find("磁盘空间不足"), std::string::npos) << error.what();
    }
    // The fault is set through a free function and does not end with the test's objects, so it is
    // cleared before other files are written.
    setWriteFaultForTesting(std::nullopt);
    EXPECT_EQ(qhkj::test::readFile(target), "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root.path()), fs::directory_iterator()), 1);
}

TEST_F(PlatformContractTest, ATemporaryFolderGoesWithItsContents) {
    fs::path made;
    {
        const TemporaryFolder folder(m_root.path(), "work-");
        made = folder.path();
        EXPECT_TRUE(fs::is_directory(made));
        EXPECT_TRUE(made.filename().string().starts_with("work-"));
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete and closed before the folder is removed.
        std::ofstream(made / "inside.txt") << "x";
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST_F(PlatformContractTest, MissingFilesAreToldInChinese) {
    std::error_code ec;
    fs::remove(m_root.path() / "missing" / "file", ec);
    (void)fs::file_size(m_root.path() / "missing.txt", ec);
    // The code tested is the one from file_size. Removing a path that does not exist counts as
    // done and clears ec, whereas asking for the size of such a file is an error.
    EXPECT_EQ(errorPhrase(ec), "文件或文件夹不存在");
}

TEST_F(PlatformContractTest, TheLocaleOfTheThreadCanBeSet) {
    m_platform->setThreadLocale(kLocaleChinesePrc);
    EXPECT_EQ(m_platform->threadLocale(), kLocaleChinesePrc);
    // Puts the default back because the choice can reach beyond this object: the POSIX platform
    // changes LANG and the locale of the process.
    m_platform->setThreadLocale(kLocaleSystemDefault);
}

} // namespace
