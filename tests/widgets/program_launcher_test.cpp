/*
 * Runs real scripts through ProgramLauncher and checks how its blocking launch behaves while
 * events keep being handled. The held scripts report their start in a log and then wait for a
 * release file, so a test decides when the program ends. Because launch does not return until the
 * wait is over, checks made during the wait sit in a zero-delay timer set before the call. A
 * QSignalSpy counts the finished signals, which carry the exit code.
 */
#include "widgets/program_launcher.h"

#include "support/child_programs.h"
#include "support/test_services.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;

namespace {

platform::ShellRequest request(const fs::path& file, std::vector<std::string> args = {}) {
    platform::ShellRequest r;
    r.file = file.string();
    r.arguments = std::move(args);
    return r;
}

TEST(ProgramLauncher, WaitsForTheProgramWhileEventsRun) {
    test::AppMachine m;
    const fs::path script = m.dir / "help viewer";
    const fs::path log = m.dir / "viewer.log";
    const fs::path release = m.dir / "release";
    test::writeScript(script, test::heldProgram(log, release) + "exit 3\n");
    widgets::ProgramLauncher launcher(*m.platform, QStringLiteral("RzL_help"));
    QSignalSpy finished(&launcher, &widgets::ProgramLauncher::finished);

    bool busy = false;
    bool secondLaunch = true;
    // Queued before launch is called, this runs only once launch handles events. It must write the
    // release file last: the checks need a running program, and without the release the program
    // would not end.
    QTimer::singleShot(0, [&] {
        // The first log line proves that the script has started, so the busy state is read during
        // the wait and not before it.
        test::waitForLines(log, 1);
        busy = launcher.isBusy();
        secondLaunch = launcher.launch(request(script, {"again"}));
        test::writeFile(release, "");
    });
    ASSERT_TRUE(launcher.launch(request(script, {"系统帮助.chm"})));

    EXPECT_TRUE(busy);          // the timer ran while the program was waited for
    EXPECT_FALSE(secondLaunch); // ignored while busy
    EXPECT_FALSE(launcher.isBusy());
    // The log holds only the first launch's argument; the refused launch with "again" left no
    // trace.
    EXPECT_EQ(test::readFile(log), "1|系统帮助.chm\n");
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toInt(), 3);
}

TEST(ProgramLauncher, ProgramThatCannotStartIsNotWaitedFor) {
    test::AppMachine m;
    widgets::ProgramLauncher launcher(*m.platform, QStringLiteral("RzL4"));
    QSignalSpy finished(&launcher, &widgets::ProgramLauncher::finished);
    EXPECT_FALSE(launcher.launch(request(m.dir / "missing.exe")));
    EXPECT_FALSE(launcher.isBusy());
    EXPECT_EQ(finished.count(), 0);
}

TEST(ProgramLauncher, AbandonedWaitReturnsWithoutFinished) {
    test::AppMachine m;
    const fs::path script = m.dir / "slow";
    const fs::path log = m.dir / "started";
    const fs::path release = m.dir / "release";
    const fs::path ended = m.dir / "ended";
    test::writeScript(script, test::heldProgram(log, release) + "echo ended > '" + ended.string() + "'\n");
    widgets::ProgramLauncher launcher(*m.platform, QStringLiteral("RzLPDF"));
    QSignalSpy finished(&launcher, &widgets::ProgramLauncher::finished);
    QTimer::singleShot(0, [&] {
        test::waitForLines(log, 1);
        launcher.abandonWait();
    });
    // Abandoning the wait makes launch return false although the program did start, so false alone
    // does not mean that nothing is running.
    EXPECT_FALSE(launcher.launch(request(script)));
    EXPECT_FALSE(launcher.isBusy());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(fs::exists(ended)); // returned while the program still runs
    // The program is still running on its own; let it end before its folder goes.
    test::writeFile(release, "");
    EXPECT_EQ(test::waitForLines(ended, 1), std::vector<std::string>{"ended"});
}

} // namespace
