/*
 * Checks the named mutexes of PosixPlatform, which rest on lock files in the runtime folder, named
 * by a hash of the mutex name. Holders meet within one process and across two, where a helper
 * program takes the mutex and reports its result through a ready file. A handle has to stay alive
 * for as long as a test expects it to be seen, because the lock ends with the object.
 */
#include "platform/posix/flock_mutex.h"
#include "platform/posix/posix_platform.h"
#include "support/temp_dir.h"
#include "support/test_child.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj::platform;
using qhkj::test::TempDir;
using qhkj::test::TestChild;

namespace {

class NamedMutexTest : public ::testing::Test {
protected:
    static PosixSettings settingsFor(const TempDir& dir) {
        PosixSettings settings;
        settings.runtimeDir = dir.path();
        settings.registryFile = dir / "registry.db";
        return settings;
    }

    // Declared before the platform, whose settings take their paths from it. Members are destroyed
    // in reverse, so the folder outlives the platform.
    TempDir m_dir;
    PosixPlatform m_platform{settingsFor(m_dir)};
};

TEST_F(NamedMutexTest, ASecondHolderInTheSameProcessSeesTheFirst) {
    const auto first = m_platform.createNamedMutex("QHKJ-Single-Instance");
    const auto second = m_platform.createNamedMutex("QHKJ-Single-Instance");
    const auto other = m_platform.createNamedMutex("QHKJ-Other");

    EXPECT_FALSE(first->alreadyExisted());
    EXPECT_TRUE(second->alreadyExisted());
    EXPECT_FALSE(other->alreadyExisted());
}

TEST_F(NamedMutexTest, TheLockGoesWithTheObjectButTheFileStays) {
    auto first = m_platform.createNamedMutex("QHKJ-Single-Instance");
    ASSERT_FALSE(first->alreadyExisted());
    first.reset();

    EXPECT_FALSE(m_platform.createNamedMutex("QHKJ-Single-Instance")->alreadyExisted());
    // No holder is left at this point, yet the file is there: its presence alone does not mean
    // that the mutex is held.
    EXPECT_TRUE(fs::exists(m_dir / lockFileName("QHKJ-Single-Instance")));
}

TEST(NamedMutexFolderTest, AMissingLockFolderIsCreatedForTheUserAlone) {
    TempDir dir;
    PosixSettings settings;
    settings.runtimeDir = dir / "cache" / "qhkj";
    settings.registryFile = dir / "registry.db";
    PosixPlatform platform(settings);

    const auto first = platform.createNamedMutex("QHKJ-Single-Instance");
    EXPECT_FALSE(first->alreadyExisted());
    EXPECT_TRUE(platform.createNamedMutex("QHKJ-Single-Instance")->alreadyExisted());
    // The comparison is exact: owner_all is mode 0700, and a single bit for group or others would
    // fail it.
    EXPECT_EQ(fs::status(settings.runtimeDir).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(settings.runtimeDir / lockFileName("QHKJ-Single-Instance")));
}

TEST_F(NamedMutexTest, NamesDifferingInCaseAreDifferentMutexes) {
    const auto lower = m_platform.createNamedMutex("qhkj");
    EXPECT_FALSE(m_platform.createNamedMutex("QHKJ")->alreadyExisted());
    // The handle in lower is still alive, so its exact spelling finds a holder.
    EXPECT_TRUE(m_platform.createNamedMutex("qhkj")->alreadyExisted());
}

TEST_F(NamedMutexTest, AHolderInAnotherProcessIsSeenUntilItDies) {
    const fs::path ready = m_dir / "ready";
    TestChild holder(QHKJ_MUTEX_HOLDER, {"mutex_holder", m_dir.path().string(), "QHKJ-Shared", ready.string()});
    // The helper creates the mutex before the ready file, so once the file exists the lock is
    // taken and the check below cannot run too early.
    ASSERT_TRUE(qhkj::test::waitUntil([&] { return fs::exists(ready); }));
    ASSERT_EQ(qhkj::test::readFile(ready), "held");

    EXPECT_TRUE(m_platform.createNamedMutex("QHKJ-Shared")->alreadyExisted());

    holder.kill(); // no clean-up code runs: the kernel has to release the lock
    EXPECT_FALSE(m_platform.createNamedMutex("QHKJ-Shared")->alreadyExisted());
}

TEST_F(NamedMutexTest, AnotherProcessSeesOurs) {
    const auto ours = m_platform.createNamedMutex("QHKJ-Shared");
    const fs::path ready = m_dir / "ready";
    TestChild holder(QHKJ_MUTEX_HOLDER, {"mutex_holder", m_dir.path().string(), "QHKJ-Shared", ready.string()});
    ASSERT_TRUE(qhkj::test::waitUntil([&] { return fs::exists(ready); }));
    EXPECT_EQ(qhkj::test::readFile(ready), "existed");
}

TEST_F(NamedMutexTest, AMissingLockFolderStillGivesAMutex) {
    PosixSettings settings = settingsFor(m_dir);
    settings.runtimeDir = m_dir / "missing";
    PosixPlatform platform(settings);
    const auto mutex = platform.createNamedMutex("QHKJ");
    ASSERT_NE(mutex, nullptr);
    EXPECT_FALSE(mutex->alreadyExisted());
}

TEST(LockFileNameTest, IsTheFnv1aHashOfTheName) {
    struct Case {
        const char* name;
        const char* file;
    };
    // Processes meet only if they compute the same file name, so the hash is pinned by fixed
    // results. The empty name shows the 64-bit start value of FNV-1a itself, as no byte has been
    // mixed in.
    const Case cases[] = {
        {"", "qhkj-cbf29ce484222325.lock"},
        {"a", "qhkj-af63dc4c8601ec8c.lock"},
        {"foobar", "qhkj-85944171f73967e8.lock"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lockFileName(c.name), c.file) << c.name;
}

} // namespace
