/*
 * Tests the regular and the forced removal of the suite's versions on a machine with its own
 * folders, registry and trash. A regular uninstall starts the installer found at the version's own
 * path, or shows that version's message if there is none. A forced one moves the install
 * information folder to the trash, then deletes the registry key and reports the result.
 * Installers are shell scripts that write to a log, and UninstallMachine records the start
 * requests, so the tests can tell both what was asked for and what really ran. The rows come from
 * uninstallVersion, looked up by menu item name.
 */
#include "maintenance/uninstall.h"

#include "support/test_services.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgIcon;
using platform::RegRoot;

namespace {

// Records each start and waits for the program, as RzL4 does.
struct UninstallMachine : test::AppMachine {
    std::vector<platform::ShellRequest> starts;
    // The callback that the uninstaller uses to start programs. It returns false when no child
    // came back; otherwise it waits and returns true whatever the exit status was, through the
    // comma operator.
    maintenance::SuiteUninstaller uninstaller{services(), [this](const platform::ShellRequest& r) {
                                                  starts.push_back(r);
                                                  auto child = platform->shellExecute(r);
                                                  return child && (child->wait(), true);
                                              }};
    // A moved item ends up under files, with its record under info.
    fs::path trash = dir / "Trash";
};

// The row most tests work on, kept in one place.
const maintenance::UninstallVersion& v2025() {
    return maintenance::uninstallVersion("M_25");
}

// With every version installed, each regular menu item starts its own row's installer and no
// other, and the forced item of the same suffix works on that row; an unknown item is refused.
TEST(UninstallMenuItems, EachStartsItsOwnRowsInstaller) {
    const std::pair<const char*, const char*> items[] = {
        {"25", "V2025"},   {"20", "V2020"},   {"16", "V2016"},         {"12", "Ver2012"},
        {"08", "Ver2008"}, {"04", "Ver2004"}, {"00jz", "Ver2000建筑"}, {"00az", "Ver2000安装"},
    };
    UninstallMachine m;
    const fs::path log = m.dir / "installers.log";
    // Every row gets a script at its own installer path that logs the row's caption. A start of
    // the wrong installer would therefore show a different caption in the log.
    for (const auto& v : maintenance::uninstallVersions())
        test::placeScript(maintenance::installerProgram(v, *m.platform),
                          "echo '" + std::string(v.caption) + "' >> '" + log.string() + "'\n");
    for (const auto& [suffix, caption] : items) {
        // Emptied for each item, so the log can hold only what this item started.
        fs::remove(log);
        const auto& regular = maintenance::uninstallVersion(std::string("M_") + suffix);
        m.uninstaller.uninstall(regular);
        // Readable at once because the start callback waits for the script. Exactly one line means
        // that no other installer ran.
        EXPECT_EQ(test::readFile(log), std::string(caption) + "\n") << suffix;
        // Compares addresses, not contents: both menu items must lead to the same row object.
        EXPECT_EQ(&maintenance::uninstallVersion(std::string("Mf_") + suffix), &regular) << suffix;
    }
    // One start for each of the eight items; looking up the forced items started nothing.
    EXPECT_EQ(m.starts.size(), std::size(items));
    EXPECT_TRUE(m.prompts.messages().empty());
    EXPECT_THROW(maintenance::uninstallVersion("M_99"), std::out_of_range);
}

TEST(RegularUninstall, MissingInstallerShowsTheRowsMessage) {
    struct Case {
        const char* item;
        const char* message;
    };
    const Case cases[] = {
        {"M_25", "未找到V2025安装信息！请执行强力卸载。"},
        {"M_20", "未找到V2020安装信息！请执行强力卸载。"},
        {"M_16", "未找到V2016安装信息！请执行强力卸载。"},
        {"M_12", "未找到Ver2012安装信息！请执行强力卸载。"},
        {"M_08", "未找到Ver2008安装信息！请执行强力卸载。"},
        {"M_04", "未找到Ver2004安装信息！请执行强力卸载。"},
        {"M_00jz", "未找到Ver2000(建筑专业)安装信息！请执行强力卸载。"},
        {"M_00az", "未找到Ver2000(安装专业)安装信息！请执行强力卸载。"},
    };
    UninstallMachine m;
    // Another version's installer does not count.
    test::placeScript(maintenance::installerProgram(v2025(), *m.platform), "exit 0\n");
    for (const auto& c : cases) {
        // This version's installer was placed above, so its message cannot appear. The seven other
        // rows are run.
        if (std::string(c.item) == "M_25") continue;
        // The machine is shared by the cases, so earlier messages have to go before counting.
        m.prompts.clear();
        m.uninstaller.uninstall(maintenance::uninstallVersion(c.item));
        ASSERT_EQ(m.prompts.messages().size(), 1u) << c.item;
        EXPECT_EQ(m.prompts.messages()[0].text, c.message);
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示");
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
    }
    EXPECT_TRUE(m.starts.empty());
}

TEST(RegularUninstall, RunsTheInstallerWithoutParametersAndSaysNothing) {
    UninstallMachine m;
    const fs::path setup = maintenance::installerProgram(maintenance::uninstallVersion("M_00jz"), *m.platform);
    EXPECT_EQ(setup, m.settings.programFilesDir / "InstallShield Installation Information" /
                         "{E6A09C73-2B5F-4E48-A2D9-61F3B07C84E5}" / "setup.exe");
    const fs::path log = m.dir / "setup.log";
    // Logs the number of arguments and the path it was called by. Exit status 4 shows that a
    // failing installer does not lead to a message either.
    test::placeScript(setup, "echo \"ran|$#|$0\" >> '" + log.string() + "'\nexit 4\n");
    m.uninstaller.uninstall(maintenance::uninstallVersion("M_00jz"));
    ASSERT_EQ(m.starts.size(), 1u);
    EXPECT_EQ(m.starts[0].verb, "Open");
    EXPECT_EQ(m.starts[0].file, setup.string());
    EXPECT_TRUE(m.starts[0].arguments.empty());
    // Waited for: the record is there when uninstall returns.
    EXPECT_EQ(test::readFile(log), "ran|0|" + setup.string() + "\n");
    EXPECT_TRUE(m.prompts.messages().empty());
}

TEST(ForcedUninstall, RemovesFolderAndKeyAndReportsSuccess) {
    struct Case {
        const char* name;
        bool folder;
        bool key;
    };
    // All four combinations of folder and key, since the forced uninstall must report success even
    // when there is nothing to remove.
    const Case cases[] = {{"both", true, true},
                          {"never installed", false, false},
                          {"key only", false, true},
                          {"folder only", true, false}};
    // The key of a version that is not being removed; it has to survive each case.
    const std::string otherKey = maintenance::uninstallKey(maintenance::uninstallVersion("M_20"));
    for (const auto& c : cases) {
        UninstallMachine m;
        const fs::path folder = maintenance::installInfoDir(v2025(), *m.platform);
        const std::string key = maintenance::uninstallKey(v2025());
        if (c.folder) test::placeFile(folder / "setup.exe", "installer");
        if (c.key) {
            // Two levels of subkeys, so the key goes away only if deletion covers the whole
            // branch.
            m.registry().createKey(RegRoot::LocalMachine, key + "\\Sub\\Deeper");
            m.registry().writeString(RegRoot::LocalMachine, key, "DisplayName", "V2025");
        }
        m.registry().createKey(RegRoot::LocalMachine, otherKey);

        m.uninstaller.forceUninstall(v2025());

        EXPECT_FALSE(fs::exists(folder)) << c.name;
        // The folder is moved, not destroyed: its content turns up in the trash. When there was no
        // folder, nothing may appear there.
        EXPECT_EQ(fs::exists(m.trash / "files" / "{4A1E7C52-9B3D-4F60-A8E2-5C71D90B3F14}" / "setup.exe"), c.folder)
            << c.name;
        EXPECT_EQ(fs::exists(m.trash / "info" / "{4A1E7C52-9B3D-4F60-A8E2-5C71D90B3F14}.trashinfo"), c.folder)
            << c.name;
        EXPECT_FALSE(m.registry().keyExists(RegRoot::LocalMachine, key)) << c.name;
        EXPECT_TRUE(m.registry().keyExists(RegRoot::LocalMachine, otherKey)) << c.name;
        EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"强力卸载成功！"}) << c.name;
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示");
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Information);
        EXPECT_TRUE(m.starts.empty());
    }
}

TEST(ForcedUninstall, ThenRegularUninstallFindsNoInstaller) {
    UninstallMachine m;
    test::placeScript(maintenance::installerProgram(v2025(), *m.platform), "exit 0\n");
    m.uninstaller.forceUninstall(v2025());
    // Drops the success message of the forced step, leaving only what the regular uninstall says.
    m.prompts.clear();
    m.uninstaller.uninstall(v2025());
    EXPECT_EQ(m.prompts.messageTexts(), std::vector<std::string>{"未找到V2025安装信息！请执行强力卸载。"});
    EXPECT_TRUE(m.starts.empty());
}

TEST(ForcedUninstall, RegistryErrorIsShownInsteadOfSuccess) {
    test::AppMachine m;
    // Set before the uninstall runs, so that its registry step fails while the file system still
    // works.
    m.platform->registryFaults().failEverything = true;
    // The callback only fills the parameter; a forced uninstall starts no program.
    maintenance::SuiteUninstaller uninstaller(m.services(), [](const platform::ShellRequest&) { return false; });
    const fs::path folder = maintenance::installInfoDir(v2025(), *m.platform);
    fs::create_directories(folder);
    uninstaller.forceUninstall(v2025());
    // Exactly one message: the error takes the place of the success text.
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    EXPECT_EQ(m.prompts.messages()[0].text, "拒绝访问。");
    EXPECT_EQ(m.prompts.messages()[0].caption, "注册表读写时错误！");
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Warning);
    EXPECT_FALSE(fs::exists(folder)); // the folder step came first
}

} // namespace
