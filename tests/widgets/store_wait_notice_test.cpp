/*
 * Lets a second program lock the registry store and checks that StoreWaitNotice is visible while a
 * write waits, and hidden once it is done. Two marker files keep the programs in step: `ready`
 * says that the lock is held, and `stop` asks for its release.
 */
#include "platform/posix/sqlite_registry.h"
#include "widgets/store_wait_notice.h"

#include "support/child_programs.h"
#include "support/qt_text.h"
#include "support/temp_dir.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using namespace qhkj;
using namespace std::chrono_literals;
using platform::RegRoot;

namespace {

// Another program holds a write transaction on the store until told to stop.
TEST(StoreWaitNotice, IsShownWhileAWriteWaitsForAnotherProgram) {
    test::TempDir dir;
    const fs::path store = dir / "registry.db";
    const fs::path ready = dir / "ready";
    const fs::path stop = dir / "stop";
    platform::SqliteRegistry registry(store);
    // The key must exist before the other program takes its write transaction, or creating it
    // would have to wait as well.
    registry.createKey(RegRoot::CurrentUser, "K");
    auto holder = std::async(std::launch::async, [&] {
        return test::runProgram(QHKJ_REGISTRY_WRITER, {store.string(), "hold", ready.string(), stop.string()},
                                dir.path());
    });
    // Allows up to 6000 × 10 ms, one minute, for the other program to take the lock.
    for (int i = 0; i < 6000 && !fs::exists(ready); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(ready));

    widgets::StoreWaitNotice notice;
    std::vector<bool> shownWhileWaiting;
    registry.setWaitLimits({0ms, 60s});
    registry.setWaitNotifier([&](bool waiting) {
        notice.setWaiting(waiting);
        if (!waiting) return;
        shownWhileWaiting.push_back(notice.isVisible());
        // The lock is released only from inside the notifier, so the write cannot get through
        // before the notice has been checked.
        test::writeFile(stop, "");
    });
    registry.writeString(RegRoot::CurrentUser, "K", "V", "1");

    // all_of is true for an empty list, so at least one recorded wait is required first.
    ASSERT_FALSE(shownWhileWaiting.empty());
    EXPECT_TRUE(std::all_of(shownWhileWaiting.begin(), shownWhileWaiting.end(), [](bool shown) { return shown; }));
    EXPECT_FALSE(notice.isVisible());
    const auto* label = notice.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), test::q("注册表存储正被其他程序占用，正在等待……"));
    EXPECT_EQ(holder.get().status, 0);
    EXPECT_EQ(registry.readString(RegRoot::CurrentUser, "K", "V"), "1");
}

} // namespace
