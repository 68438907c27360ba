/*
 * Tests installing, uninstalling, repairing, cleaning up and graphically starting the PDF printer,
 * using temporary folders and recorded launches. PrinterMachine hands the tested object callbacks
 * for the waited launch, the graphical launch, the busy indicator and the busy query; they only
 * record or answer with a flag, so a waited run ends when the test calls installerFinished().
 * Elevated starts bypass those callbacks and go through the recording platform, which really runs
 * the script. The checks look at the files written, the indicator changes and the message boxes,
 * and often at their order.
 */
#include "maintenance/pdf_printer.h"

#include "support/test_services.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgIcon;
using platform::RegRoot;

namespace {

const std::string kTitle = "《启衡科技岚川建设工程计价系统》- 维护工具";

using test::RecordingPlatform;

// Stub driver payloads (each file's content names its payload), a PrinterTools stand-in
// that records its arguments, and launchers that record instead of waiting.
struct PrinterMachine : test::AppMachine {
    test::StubPayloads payloads;
    fs::path log = dir / "tools.log";
    fs::path folder;
    std::vector<platform::ShellRequest> installerStarts;
    std::vector<platform::ShellRequest> graphicalStarts;
    std::vector<bool> indicator;
    std::vector<std::size_t> messagesAtIndicator; // messages shown by the time of each change
    // Result of the waited launcher; false covers both an installer that cannot start and a
    // request that is ignored.
    bool launchResult = true;
    bool launcherBusy = false; // an earlier waited installer still runs
    // A second platform beside the one in AppMachine, made from the same settings, so paths worked
    // out through either one meet on disk. It is declared before printer and therefore outlives
    // it.
    std::unique_ptr<RecordingPlatform> recording;
    std::unique_ptr<maintenance::PdfPrinter> printer;

    explicit PrinterMachine(const std::string& generation = "1") {
        recording = std::make_unique<RecordingPlatform>(settings);
        folder = core::printerDir(*recording);
        putPayloads(generation);
        // Not one of the driver files, so putPayloads() does not supply it; repairEnvironment()
        // writes it as srclient.dll.
        payloads.put("srclientdll", "dll", "srclient");
        printer = std::make_unique<maintenance::PdfPrinter>(
            core::Services{*recording, payloads, prompts},
            [this](const platform::ShellRequest& r) {
                // Recorded before the result is returned, so a start that fails is listed too.
                installerStarts.push_back(r);
                return launchResult;
            },
            [this](const platform::ShellRequest& r) {
                graphicalStarts.push_back(r);
                return true;
            },
            [this](bool visible) {
                indicator.push_back(visible);
                // Noting the message count at each change lets a test prove whether the indicator
                // changed before or after a box was shown.
                messagesAtIndicator.push_back(prompts.messages().size());
            },
            [this] { return launcherBusy; });
    }
    void putPayloads(const std::string& generation) {
        for (const auto& d : maintenance::driverFiles())
            payloads.put(d.payload, d.type, std::string(d.payload) + "." + d.type + "#" + generation);
        // Must follow the loop, which also stores plain text under this key; put() replaces it
        // with a script that can run. The script logs the argument count and the first argument,
        // such as "1|install".
        payloads.put("x_PrinterTools", "exe", "#!/bin/sh\necho \"$#|$1\" >> '" + log.string() + "'\n");
    }
    std::vector<std::string> messages() const { return prompts.messageTexts(); }
    // The store the logic works on.
    platform::Registry& store() { return recording->registry(); }
};

TEST(PdfPrinterInstall, WritesEveryFileThenWaitsForTheInstaller) {
    struct Case {
        const char* name;
        bool install;
        bool folderThere;
        const char* parameter;
        const char* message;
    };
    const Case cases[] = {
        {"install, no folder", true, false, "install", "安装进程已完成！"},
        {"install, folder there", true, true, "install", "安装进程已完成！"},
        {"uninstall, no folder", false, false, "uninstall", "卸载进程已完成！"},
        {"uninstall, folder there", false, true, "uninstall", "卸载进程已完成！"},
    };
    for (const auto& c : cases) {
        PrinterMachine m;
        // Only part of the folder tree exists beforehand, so the run has to accept folders already
        // there and still create the others.
        if (c.folderThere) fs::create_directories(m.folder / "i386");
        // Uninstalling writes the same full set of files first, since the program that removes the
        // printer is one of them.
        if (c.install)
            m.printer->install(false);
        else
            m.printer->uninstall(false);
        // Eighteen files, none written over another (two share a payload name and differ by type).
        std::size_t written = 0;
        for (const auto& entry : fs::recursive_directory_iterator(m.folder))
            written += entry.is_regular_file();
        EXPECT_EQ(written, 18u) << c.name;
        for (const auto& d : maintenance::driverFiles()) {
            const fs::path file = m.folder / d.file;
            // This file holds the script, which has no generation mark; its first two characters
            // are enough to recognise it.
            if (std::string(d.payload) == "x_PrinterTools") {
                EXPECT_EQ(test::readFile(file).substr(0, 2), "#!") << c.name;
            } else {
                EXPECT_EQ(test::readFile(file), std::string(d.payload) + "." + d.type + "#1") << c.name << d.file;
            }
        }
        ASSERT_EQ(m.installerStarts.size(), 1u) << c.name;
        EXPECT_EQ(m.installerStarts[0].verb, "Open");
        EXPECT_EQ(m.installerStarts[0].file, (m.folder / "PrinterTools.exe").string());
        EXPECT_EQ(m.installerStarts[0].arguments, std::vector<std::string>{c.parameter});
        EXPECT_EQ(m.printer->installerParameters(), c.parameter);
        // Switched on by the click and still on: with a waited installer, only its end may switch
        // it off.
        EXPECT_EQ(m.indicator, std::vector<bool>{true}) << c.name;
        EXPECT_TRUE(m.messages().empty()) << c.name; // the message waits for the installer's end
        // Takes no argument, so the choice between the install and uninstall text rests on what
        // the preceding call left in the object.
        m.printer->installerFinished();
        EXPECT_EQ(m.indicator, (std::vector<bool>{true, false})) << c.name;
        EXPECT_EQ(m.messages(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示");
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
        // The waited launch goes through the callback alone; an entry here would mean that the
        // program was started a second time.
        EXPECT_TRUE(m.recording->starts.empty()) << c.name;
    }
}

TEST(PdfPrinterInstall, SecondInstallReplacesAllFiles) {
    PrinterMachine m;
    m.printer->install(false);
    m.putPayloads("2");
    m.printer->install(false);
    for (const auto& d : maintenance::driverFiles()) {
        // The script is the same in both generations, so it cannot show whether it was replaced.
        if (std::string(d.payload) != "x_PrinterTools") {
            EXPECT_EQ(test::readFile(m.folder / d.file), std::string(d.payload) + "." + d.type + "#2") << d.file;
        }
    }
    EXPECT_EQ(m.installerStarts.size(), 2u);
}

TEST(PdfPrinterInstall, FileThatCannotBeWrittenIsSkippedSilently) {
    PrinterMachine m;
    fs::create_directories(m.folder / "amd64" / "prints.dll"); // in the way of row 7
    // One failed file does not end the copying: another file in amd64 and one in i386 still
    // arrive, and the installer starts without a message.
    m.printer->install(false);
    EXPECT_TRUE(fs::is_directory(m.folder / "amd64" / "prints.dll"));
    EXPECT_EQ(test::readFile(m.folder / "amd64" / "psetX64.dll"), "x64_psetX64.dll#1");
    EXPECT_EQ(test::readFile(m.folder / "i386" / "smpUni.dll"), "x86_smpUni.dll#1");
    EXPECT_EQ(m.installerStarts.size(), 1u);
    EXPECT_TRUE(m.messages().empty());
}

TEST(PdfPrinterInstall, FolderThatCannotBeMadeStopsWithTheErrorBox) {
    struct Case {
        const char* name;
        const char* blocked; // a file where this folder should be
    };
    // An empty text blocks the printer folder itself; the other rows block one subfolder inside an
    // existing printer folder.
    const Case cases[] = {{"printer folder", ""}, {"amd64", "amd64"}, {"i386", "i386"}};
    for (const auto& c : cases) {
        PrinterMachine m;
        if (std::string(c.blocked).empty()) {
            test::writeFile(m.folder, "file");
        } else {
            fs::create_directories(m.folder);
            test::writeFile(m.folder / c.blocked, "file");
        }
        m.printer->install(false);
        ASSERT_EQ(m.prompts.messages().size(), 1u) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].caption, kTitle);
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Error);
        const fs::path blocked = std::string(c.blocked).empty() ? m.folder : m.folder / c.blocked;
        EXPECT_EQ(m.prompts.messages()[0].text, "无法建立文件夹 " + blocked.string() + "：文件已经存在") << c.name;
        // This file belongs directly in the printer folder, yet it is missing even when only i386
        // is blocked. All the folders are therefore made before the first file is written.
        EXPECT_FALSE(fs::exists(m.folder / "ConvertAgent.dll")) << c.name;
        EXPECT_TRUE(m.installerStarts.empty()) << c.name;
        EXPECT_EQ(m.indicator, (std::vector<bool>{true, false})) << c.name; // nothing runs: it stops
    }
}

// The indicator stays only while a waited installer runs: whatever else ends the click hides it
// again, unless an earlier waited run goes on (its end hides it).
TEST(PdfPrinterInstall, BusyIndicatorStopsWhenNothingIsWaitedFor) {
    enum Way { Waited, Elevated, FolderBlocked };
    struct Case {
        const char* name;
        Way way;
        // What the waited launcher returns. It has no effect in the Elevated and FolderBlocked
        // rows, which never reach that launcher.
        bool started;
        bool earlierRunGoesOn;
        std::vector<bool> indicator;
    };
    // The click always switches the indicator on. It goes off again unless a waited installer is
    // now running or an earlier one still is: a failed launch alone gives {true, false}, but with
    // an earlier run it stays {true}, as switching off would hide that run's progress.
    const Case cases[] = {
        {"waited installer runs", Waited, true, false, {true}},
        {"installer cannot start", Waited, false, false, {true, false}},
        {"request ignored while an earlier run goes on", Waited, false, true, {true}},
        {"elevated start is not waited for", Elevated, true, false, {true, false}},
        {"elevated start while an earlier run goes on", Elevated, true, true, {true}},
        {"folder cannot be made", FolderBlocked, true, false, {true, false}},
        {"folder cannot be made while an earlier run goes on", FolderBlocked, true, true, {true}},
    };
    for (const auto& c : cases) {
        PrinterMachine m;
        m.launchResult = c.started;
        m.launcherBusy = c.earlierRunGoesOn;
        if (c.way == FolderBlocked) test::writeFile(m.folder, "file");
        m.printer->install(c.way == Elevated);
        EXPECT_EQ(m.indicator, c.indicator) << c.name;
        // A launcher that returns false adds no message here; only the blocked folder leads to a
        // box.
        if (c.way != FolderBlocked) {
            EXPECT_TRUE(m.messages().empty()) << c.name;
        } else if (!c.earlierRunGoesOn) {
            // The last change is the switch-off, and no message had been shown by then, so the
            // indicator does not stay on behind an open box. With an earlier run there is no
            // switch-off to check.
            EXPECT_EQ(m.messagesAtIndicator.back(), 0u) << c.name; // stopped before the error box
        }
    }
}

// Notes in place of the driver files: nothing is written, nothing started, nothing claims success.
TEST(PdfPrinterInstall, PlaceholderDriverFilesAreNeitherWrittenNorStarted) {
    struct Note {
        const char* payload;
        const char* type;
    };
    // One marked file is enough to stop the whole run. The message names one file and gives the
    // total: the last row puts smpUi.ini first but expects setup.inf with a count of 2, so the
    // order of the put() calls does not decide the name.
    struct Case {
        const char* name;
        std::vector<Note> notes; // empty: every driver file
        const char* named;
        std::size_t count;
    };
    const Case cases[] = {
        {"every file a note", {}, "ConvertAgent.dll", 18},
        {"only the installer program", {{"x_PrinterTools", "exe"}}, "PrinterTools.exe", 1},
        {"one library", {{"x64_smpUi", "dll"}}, "smpUi.dll", 1},
        {"two files", {{"x86_smpUi", "ini"}, {"x_setup", "inf"}}, "setup.inf", 2},
    };
    const std::string note = std::string(core::kPlaceholderMarker) + "\n\nThis file stands in for a driver file.\n";
    for (const auto& c : cases) {
        for (const char* way : {"install", "uninstall", "elevated"}) {
            const std::string name = std::string(c.name) + ", " + way;
            PrinterMachine m;
            if (c.notes.empty())
                for (const auto& d : maintenance::driverFiles())
                    m.payloads.put(d.payload, d.type, note);
            // Replaces the normal payloads stored by the constructor; the driver files not listed
            // keep their usual content.
            for (const Note& n : c.notes)
                m.payloads.put(n.payload, n.type, note);
            if (std::string(way) == "uninstall")
                m.printer->uninstall(false);
            else
                m.printer->install(std::string(way) == "elevated");
            ASSERT_EQ(m.prompts.messages().size(), 1u) << name;
            EXPECT_EQ(m.prompts.messages()[0].text, core::placeholderMessage(c.named, c.count)) << name;
            EXPECT_EQ(m.prompts.messages()[0].caption, "提示") << name;
            EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Warning) << name;
            // Not even the folder exists, so the payloads are examined before the first change on
            // disk. Checking while copying would leave a partial set behind.
            EXPECT_FALSE(fs::exists(m.folder)) << name;
            EXPECT_TRUE(m.installerStarts.empty()) << name;
            EXPECT_TRUE(m.recording->starts.empty()) << name;
            // Not even an on-off pair is recorded: the check also comes before the indicator is
            // switched on.
            EXPECT_TRUE(m.indicator.empty()) << name;
        }
    }
}

// The elevated way asks the platform directly with the verb "runas", which on Windows requests
// administrator rights. With nobody waiting for the program's end, no completion message can
// follow.
TEST(PdfPrinterInstall, ShiftStartsElevatedWithoutWaitingOrMessage) {
    for (const char* parameter : {"install", "uninstall"}) {
        PrinterMachine m;
        if (std::string(parameter) == "install")
            m.printer->install(true);
        else
            m.printer->uninstall(true);
        ASSERT_EQ(m.recording->starts.size(), 1u);
        EXPECT_EQ(m.recording->starts[0].verb, "runas");
        EXPECT_EQ(m.recording->starts[0].file, (m.folder / "PrinterTools.exe").string());
        EXPECT_EQ(m.recording->starts[0].arguments, std::vector<std::string>{parameter});
        EXPECT_EQ(m.recording->starts[0].show, platform::ShowWindow::Normal);
        // The folder has a blank in its path ("Program Files"): the argument still arrives whole.
        EXPECT_EQ(test::waitForLines(m.log, 1), std::vector<std::string>{std::string("1|") + parameter});
        EXPECT_TRUE(m.installerStarts.empty());
        EXPECT_TRUE(m.messages().empty());
        // The files are written before an elevated start as well; this one lies in a subfolder.
        EXPECT_TRUE(fs::exists(m.folder / "i386" / "smpUi.ini"));
    }
}

TEST(PdfPrinterRepair, AlwaysReportsRepaired) {
    struct Case {
        const char* name;
        bool blocked;
        bool existing;
    };
    const Case cases[] = {{"no file", false, false}, {"file replaced", false, true}, {"cannot replace", true, false}};
    for (const auto& c : cases) {
        PrinterMachine m;
        // Worked out through the base platform while the printer uses the recording one; both come
        // from the same settings and give the same folder.
        const fs::path target = m.platform->systemDir() / "srclient.dll";
        if (c.existing) test::writeFile(target, "old");
        // A folder under the library's name keeps it from being replaced. The report reads the
        // same in all three rows, so the content is compared only where the way is free.
        if (c.blocked) fs::create_directories(target);
        m.printer->repairEnvironment();
        EXPECT_EQ(m.messages(), std::vector<std::string>{"系统环境已修复！"}) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示");
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
        if (!c.blocked) {
            EXPECT_EQ(test::readFile(target), "srclient") << c.name;
        }
    }
}

TEST(PdfPrinterRepair, PlaceholderLibraryIsNotWritten) {
    for (const bool existing : {false, true}) {
        PrinterMachine m;
        // Takes the place of the library payload that the constructor stored under the same key.
        m.payloads.put("srclientdll", "dll",
                       std::string(core::kPlaceholderMarker) + "\n\nstands in for srclient.dll\n");
        const fs::path target = m.platform->systemDir() / "srclient.dll";
        if (existing) test::writeFile(target, "the system's own");
        m.printer->repairEnvironment();
        // Exactly one message, the warning: the usual repaired text must not follow it. The
        // payload is checked before the target is touched, so an existing library keeps its
        // content.
        ASSERT_EQ(m.prompts.messages().size(), 1u) << existing;
        EXPECT_EQ(m.prompts.messages()[0].text, core::placeholderMessage("srclient.dll")) << existing;
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Warning) << existing;
        if (existing)
            EXPECT_EQ(test::readFile(target), "the system's own");
        else
            EXPECT_FALSE(fs::exists(target));
    }
}

TEST(PdfPrinterCleanUp, DeletesBothKeysAndReports) {
    const std::string printers = "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\PDF 虚拟打印机";
    const std::string migration =
        "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\PrinterMigrationEx\\PDF 虚拟打印机";
    struct Case {
        const char* name;
        bool keysThere;
    };
    // Keys that are already missing count as success, so both rows expect the same message.
    for (const Case& c : {Case{"clean machine", false}, Case{"both keys with subkeys", true}}) {
        PrinterMachine m;
        // A neighbour under the same parent, which must survive: the clean-up removes the two
        // named keys, not the branch that holds them.
        const std::string other = "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\打印机A";
        m.store().createKey(RegRoot::LocalMachine, other);
        if (c.keysThere) {
            // Subkeys matter because a plain registry delete on Windows refuses a key that still
            // has some; the clean-up has to remove the whole tree.
            m.store().createKey(RegRoot::LocalMachine, printers + "\\DsSpooler");
            m.store().writeString(RegRoot::LocalMachine, printers, "Name", "PDF 虚拟打印机");
            m.store().createKey(RegRoot::LocalMachine, migration + "\\Sub");
        }
        m.printer->cleanRegistry();
        EXPECT_EQ(m.messages(), std::vector<std::string>{"打印机安装环境已净化，请重新安装虚拟打印机！"}) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示");
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
        EXPECT_FALSE(m.store().keyExists(RegRoot::LocalMachine, printers)) << c.name;
        EXPECT_FALSE(m.store().keyExists(RegRoot::LocalMachine, migration)) << c.name;
        EXPECT_TRUE(m.store().keyExists(RegRoot::LocalMachine, other)) << c.name;
    }
}

TEST(PdfPrinterCleanUp, RegistryErrorReplacesTheMessage) {
    const std::string printers = "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\PDF 虚拟打印机";
    const std::string migration =
        "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\PrinterMigrationEx\\PDF 虚拟打印机";
    test::AppMachine m;
    // Only the second key is protected, which makes the order visible: the Printers key is already
    // gone when the error occurs, and it is not put back.
    m.platform->registryFaults().failDelete = migration;
    auto& failing = *m.platform;
    failing.registry().createKey(RegRoot::LocalMachine, printers);
    failing.registry().createKey(RegRoot::LocalMachine, migration);
    // Built without PrinterMachine so that it works on the platform carrying the fault. The
    // callbacks can stay empty because cleaning the registry launches nothing and shows no
    // indicator.
    maintenance::PdfPrinter printer({failing, core::embeddedPayloads(), m.prompts}, {}, {}, {});
    printer.cleanRegistry();
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    EXPECT_EQ(m.prompts.messages()[0].text, "拒绝访问。");
    // Registry errors here have their own caption and a Warning icon, unlike the folder error,
    // which uses kTitle and Error. The success text is left out, as the count of one shows.
    EXPECT_EQ(m.prompts.messages()[0].caption, "注册表读写时错误！");
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Warning);
    EXPECT_FALSE(failing.registry().keyExists(RegRoot::LocalMachine, printers)); // the first key went first
    EXPECT_TRUE(failing.registry().keyExists(RegRoot::LocalMachine, migration));
}

TEST(PdfPrinterGraphical, NeedsTheInstallerProgram) {
    PrinterMachine m;
    // Nothing has been installed yet, so the program file is missing and the hint appears instead
    // of a start.
    m.printer->startGraphical();
    EXPECT_EQ(m.messages(),
              std::vector<std::string>{"未找到指定执行程序，请重新安装《启衡科技岚川建设工程计价系统》！"});
    EXPECT_EQ(m.prompts.messages()[0].caption, "提示");
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
    EXPECT_TRUE(m.graphicalStarts.empty());

    m.prompts.clear();
    // Puts the program in place. It adds no message of its own because installerFinished() is not
    // called, so the empty list checked below speaks for startGraphical() alone.
    m.printer->install(false);
    m.printer->startGraphical();
    ASSERT_EQ(m.graphicalStarts.size(), 1u);
    EXPECT_EQ(m.graphicalStarts[0].file, (m.folder / "PrinterTools.exe").string());
    // No argument is passed, whereas installing and uninstalling each pass one word.
    EXPECT_TRUE(m.graphicalStarts[0].arguments.empty());
    EXPECT_TRUE(m.messages().empty());

    // A note left by a build without the real files is not a program.
    m.prompts.clear();
    // Overwrites the file on disk and leaves the payload as it was. The warning therefore shows
    // that startGraphical() inspects the installed file itself.
    test::writeFile(m.folder / "PrinterTools.exe",
                    std::string(core::kPlaceholderMarker) + "\n\nThis file stands in for PrinterTools.exe.\n");
    m.printer->startGraphical();
    EXPECT_EQ(m.messages(), std::vector<std::string>{core::placeholderMessage("PrinterTools.exe")});
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Warning);
    // Still the one start from the step before; the marked file added none.
    EXPECT_EQ(m.graphicalStarts.size(), 1u);
}

} // namespace
