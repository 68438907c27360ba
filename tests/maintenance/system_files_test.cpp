/*
 * Checks how DLLs and controls are placed in the system folder and registered, with a logging
 * script as regsvr32. A plain DLL that already exists leads to a question and perhaps a save
 * dialog, an existing control is kept and registered again, and the one-click run replaces files
 * without asking. Tests prepare the folder, queue the dialog answers in the order they will be
 * needed, call one method, then compare bytes and messages. Registrations arrive through a log
 * written by other processes, so tests wait for the number of lines they expect.
 */
#include "maintenance/system_files.h"

#include "support/test_services.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// A machine whose system folder holds a regsvr32 that records each call as one line.
struct RegistrationMachine : test::AppMachine {
    // The base class is complete before these members are initialised, so `platform`, `dir` and
    // `services()` can be used here.
    fs::path sys = platform->systemDir();
    fs::path log = dir / "regsvr32.log";
    maintenance::SystemFileRegistration registration{services()};

    // Each call logs the switch and the path, as in "/s|" and the full target; /s is the silent
    // mode of regsvr32.
    RegistrationMachine() { test::writeScript(sys / "regsvr32.exe", "echo \"$1|$2\" >> '" + log.string() + "'\n"); }

    // Pass the number of calls the test expects, since scripts may still be writing when the
    // placing method has returned.
    std::vector<std::string> registrations(std::size_t expected) { return test::waitForLines(log, expected); }
};

const maintenance::SystemFile& msvcr71() {
    return maintenance::systemFile("Rzdll1");
}

TEST(PlainDll, MissingFileIsPlaced) {
    for (const char* button : {"Rzdll1", "Rzdll4"}) {
        RegistrationMachine m;
        const auto& file = maintenance::systemFile(button);
        // The folder given here is for the save dialog. With the file missing no dialog opens, so
        // it must have no effect on where the file goes.
        m.registration.placeDll(file, m.dir / "chosen");
        EXPECT_EQ(test::readFile(m.sys / file.fileName), test::payloadBytes(file.payloadName, file.payloadType))
            << button;
        ASSERT_EQ(m.prompts.messages().size(), 1u) << button;
        EXPECT_EQ(m.prompts.messages()[0].text, "文件已放置！");
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示");
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
        EXPECT_TRUE(m.prompts.dialogs().empty());
    }
}

// After No the question stays the only message: no dialog opens and nothing reports a placed file.
TEST(PlainDll, ExistingFileAnswerNoWritesNothing) {
    RegistrationMachine m;
    test::writeFile(m.sys / "msvcr71.DLL", "old");
    m.prompts.answerMessage(MsgResult::No);
    m.registration.placeDll(msvcr71(), m.dir / "start");
    EXPECT_EQ(test::readFile(m.sys / "msvcr71.DLL"), "old");
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    const auto& q = m.prompts.messages()[0];
    EXPECT_EQ(q.text, "该文件在系统路径下已存在，是否保存到其他路径？");
    EXPECT_EQ(q.caption, "提示");
    EXPECT_EQ(q.icon, MsgIcon::Question);
    EXPECT_EQ(q.buttons, MsgButtons::YesNo);
    EXPECT_TRUE(m.prompts.dialogs().empty());
}

TEST(PlainDll, ExistingFileAnswerYesSavesToTheChosenFile) {
    RegistrationMachine m;
    test::writeFile(m.sys / "GDIPLUS.DLL", "old");
    // The blank and the Chinese characters check that the chosen path reaches the write unchanged.
    const fs::path chosen = m.dir / "备份 文件夹" / "my gdiplus.dll";
    fs::create_directories(chosen.parent_path());
    m.prompts.answerMessage(MsgResult::Yes);
    m.prompts.answerFile(chosen);
    // The folder is only handed on as the dialog's first folder; the queued answer decides where
    // the file goes.
    m.registration.placeDll(maintenance::systemFile("Rzdll4"), "/opt/QHKJ/V2025");

    EXPECT_EQ(test::readFile(chosen), test::payloadBytes("GDIPLUSDLL", "dll"));
    EXPECT_EQ(test::readFile(m.sys / "GDIPLUS.DLL"), "old");
    ASSERT_EQ(m.prompts.dialogs().size(), 1u);
    const auto& d = m.prompts.dialogs()[0];
    EXPECT_TRUE(d.save);
    EXPECT_EQ(d.options.fileName, "GDIPLUS.DLL");
    EXPECT_EQ(d.options.filter, "数据文件(*.dll)|*.dll");
    EXPECT_EQ(d.options.defaultExt, "dll");
    EXPECT_EQ(d.options.initialDir, fs::path("/opt/QHKJ/V2025"));
    EXPECT_TRUE(d.options.overwritePrompt);
    // Message 0 is the question about the existing file, message 1 the result after saving.
    ASSERT_EQ(m.prompts.messages().size(), 2u);
    EXPECT_EQ(m.prompts.messages()[1].text, "文件已放置！");
    EXPECT_EQ(m.prompts.messages()[1].icon, MsgIcon::Information);
}

TEST(PlainDll, ExistingFileAnswerYesThenCancelStops) {
    RegistrationMachine m;
    test::writeFile(m.sys / "msvcr71.DLL", "old");
    m.prompts.answerMessage(MsgResult::Yes);
    m.prompts.answerFile(std::nullopt);
    m.registration.placeDll(msvcr71(), {});
    EXPECT_EQ(test::readFile(m.sys / "msvcr71.DLL"), "old");
    EXPECT_EQ(m.prompts.messages().size(), 1u);
    // Shows that the save dialog did come up and used its cancelled answer. The message count
    // alone would be the same if it had not opened.
    EXPECT_TRUE(m.prompts.allAnswered());
}

TEST(PlainDll, UnwritableTargetIsReportedNotPraised) {
    RegistrationMachine m;
    // With the whole folder gone the write has no place to go. The folder must not be quietly made
    // anew, and the user gets a warning that names the file.
    fs::remove_all(m.sys);
    m.registration.placeDll(msvcr71(), {});
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Warning);
    EXPECT_NE(m.prompts.messages()[0].text.find("msvcr71.DLL"), std::string::npos);
    EXPECT_NE(m.prompts.messages()[0].text.find("文件放置失败"), std::string::npos);
}

// Registration must get the full path in the system folder, not just the file name. One message
// covers both steps.
TEST(Control, MissingFileIsPlacedAndRegistered) {
    for (const char* button : {"Rzdll2", "Rzdll5", "Rzdll3"}) {
        RegistrationMachine m;
        const auto& file = maintenance::systemFile(button);
        m.registration.placeControl(file);
        const fs::path target = m.sys / file.fileName;
        EXPECT_EQ(test::readFile(target), test::payloadBytes(file.payloadName, file.payloadType)) << button;
        EXPECT_EQ(m.registrations(1), std::vector<std::string>{"/s|" + target.string()}) << button;
        EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"文件已放置并注册！"}) << button;
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
    }
}

TEST(Control, ExistingFileIsOnlyRegisteredAgain) {
    RegistrationMachine m;
    const fs::path target = m.sys / "MSCOMCTL.OCX";
    // Differs from the payload, so an overwrite would show in the comparison below.
    test::writeFile(target, "the installed control");
    m.registration.placeControl(maintenance::systemFile("Rzdll2"));
    EXPECT_EQ(test::readFile(target), "the installed control");
    EXPECT_EQ(m.registrations(1), std::vector<std::string>{"/s|" + target.string()});
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"文件存在并已重新注册！"});
}

// Whether regsvr32 could be started does not affect the answer: the file is placed and the usual
// message follows.
TEST(Control, MissingRegistrationProgramIsSilent) {
    RegistrationMachine m;
    fs::remove(m.sys / "regsvr32.exe");
    m.registration.placeControl(maintenance::systemFile("Rzdll3"));
    EXPECT_TRUE(fs::exists(m.sys / "COMDLG32.OCX"));
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"文件已放置并注册！"});
}

TEST(OneClick, ReplacesAllFiveAndRegistersTheThreeControls) {
    RegistrationMachine m;
    // The old content is over 8192 bytes, longer than the payloads, so a write that did not cut
    // the file first would leave an old tail and fail the comparison.
    for (const auto& f : maintenance::systemFiles())
        test::writeFile(m.sys / f.fileName,
                        "a much longer old content than any placeholder payload could have: " + std::string(8192, 'o'));
    m.registration.placeAll();
    for (const auto& f : maintenance::systemFiles())
        EXPECT_EQ(test::readFile(m.sys / f.fileName), test::payloadBytes(f.payloadName, f.payloadType)) << f.caption;
    // The scripts run side by side and may log in any order, so the lines are sorted. The expected
    // names are already in sorted order: MSCOMCT2 comes before MSCOMCTL because '2' sorts before
    // 'L'.
    auto lines = m.registrations(3);
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected;
    for (const char* name : {"COMDLG32.OCX", "MSCOMCT2.OCX", "MSCOMCTL.OCX"})
        expected.push_back("/s|" + (m.sys / name).string());
    EXPECT_EQ(lines, expected);
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    EXPECT_EQ(m.prompts.messages()[0].text, "一键智能处理已完成！");
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
    EXPECT_TRUE(m.prompts.dialogs().empty());
}

// One blocked file does not end the run: the other files are still written, and a single warning
// takes the place of the completion message.
TEST(OneClick, FileThatCannotBeReplacedIsNamedAndStillRegistered) {
    RegistrationMachine m;
    // A folder in the way stands for a file that cannot be replaced.
    fs::create_directories(m.sys / "MSCOMCT2.OCX");
    m.registration.placeAll();
    EXPECT_EQ(test::readFile(m.sys / "msvcr71.DLL"), test::payloadBytes("msvcr71DLL", "dll"));
    // Three lines, so the blocked control was registered as well and not skipped.
    EXPECT_EQ(m.registrations(3).size(), 3u);
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    const auto& msg = m.prompts.messages()[0];
    EXPECT_EQ(msg.icon, MsgIcon::Warning);
    EXPECT_NE(msg.text.find((m.sys / "MSCOMCT2.OCX").string()), std::string::npos);
    // This control was replaced, so it must not be listed. Its name differs from the blocked one
    // in a single character, so the whole name is searched for.
    EXPECT_EQ(msg.text.find("MSCOMCTL.OCX"), std::string::npos);
}

} // namespace
