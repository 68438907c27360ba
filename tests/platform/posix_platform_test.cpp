/*
 * Checks how the POSIX platform turns environment variables into folders, and how it handles the
 * locale and the console code page. The settings tests prepare the environment, call
 * PosixSettings::fromEnvironment and compare the paths, while the folder tests mostly fill in
 * PosixSettings by hand. The locale tests change state of the whole process, so they share a
 * fixture that saves and restores it. Variables have to be set before the settings are read or the
 * platform is built, since both take their values at that moment.
 */
#include "platform/posix/posix_platform.h"
#include "platform/text_locale.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <optional>
#include <string_view>

#include <sys/utsname.h>

namespace fs = std::filesystem;
using namespace qhkj::platform;
using qhkj::test::ScopedEnv;
using qhkj::test::TempDir;
using qhkj::test::writeFile;

namespace {

// Every variable the settings read; an empty value counts as unset.
constexpr const char* kSettingVariables[] = {
    "QHKJ_REGISTRY",   "QHKJ_PROGRAM_DIR", "QHKJ_WIN64",      "WINDIR",          "PROGRAMFILES",
    "XDG_CONFIG_HOME", "XDG_DATA_HOME",    "XDG_RUNTIME_DIR", "XDG_DESKTOP_DIR", "XDG_CACHE_HOME",
};

// One variable for an Environment. The value is an owned string, so a test can pass a path built
// on the spot, such as the name of its temporary folder.
struct Variable {
    const char* name;
    std::string value;
};

// Sets the given variables and clears the other setting variables for the life of the object.
class Environment {
public:
    // Clears first and sets second, so that a given variable which is also on the list ends up
    // with its given value. HOME is not on the list: a test that does not pass it runs with the
    // real one.
    Environment(std::initializer_list<Variable> variables) {
        for (const char* name : kSettingVariables)
            m_scopes.push_back(std::make_unique<ScopedEnv>(name, ""));
        for (const Variable& variable : variables)
            m_scopes.push_back(std::make_unique<ScopedEnv>(variable.name, variable.value));
    }

private:
    // Held through pointers, so that growth of the vector moves the pointers and leaves the scope
    // objects where they are.
    std::vector<std::unique_ptr<ScopedEnv>> m_scopes;
};

// On Linux /proc/self/exe links to the running binary, so the expected folder depends neither on
// the working directory nor on how the test was started.
fs::path runningProgramDir() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

TEST(PosixSettingsTest, DefaultsLiveUnderTheHomeFolder) {
    Environment environment{{"HOME", "/home/tester"}};
    const PosixSettings settings = PosixSettings::fromEnvironment();

    EXPECT_EQ(settings.registryFile, "/home/tester/.config/qhkj/registry.db");
    EXPECT_EQ(settings.programDir, runningProgramDir());
    EXPECT_EQ(settings.windowsDir, "/home/tester/.local/share/qhkj/windows");
    EXPECT_EQ(settings.programFilesDir, "/home/tester/.local/share/qhkj/Program Files");
    // Without XDG_RUNTIME_DIR the lock files fall back to the cache folder, in a qhkj folder of
    // their own.
    EXPECT_EQ(settings.runtimeDir, "/home/tester/.cache/qhkj");
    EXPECT_EQ(settings.desktopDir, "/home/tester/Desktop");
    EXPECT_EQ(settings.xdgDataHome, "/home/tester/.local/share");
    EXPECT_EQ(settings.xdgConfigHome, "/home/tester/.config");
}

TEST(PosixSettingsTest, XdgFoldersMoveTheDefaults) {
    Environment environment({{"HOME", "/home/tester"},
                             {"XDG_CONFIG_HOME", "/cfg"},
                             {"XDG_DATA_HOME", "/data"},
                             {"XDG_RUNTIME_DIR", "/run/user/1000"},
                             {"XDG_CACHE_HOME", "/cache"},
                             {"XDG_DESKTOP_DIR", "/home/tester/桌面"}});
    const PosixSettings settings = PosixSettings::fromEnvironment();

    EXPECT_EQ(settings.registryFile, "/cfg/qhkj/registry.db");
    EXPECT_EQ(settings.windowsDir, "/data/qhkj/windows");
    EXPECT_EQ(settings.programFilesDir, "/data/qhkj/Program Files");
    // The runtime folder is used as given, with no qhkj part added, and it wins over
    // XDG_CACHE_HOME, which is also set here.
    EXPECT_EQ(settings.runtimeDir, "/run/user/1000");
    EXPECT_EQ(settings.desktopDir, "/home/tester/桌面");
    EXPECT_EQ(settings.xdgDataHome, "/data");
    EXPECT_EQ(settings.xdgConfigHome, "/cfg");
}

TEST(PosixSettingsTest, WithoutARuntimeFolderLockFilesGoToTheUsersCache) {
    Environment environment{{"HOME", "/home/tester"}, {"XDG_CACHE_HOME", "/cache"}};
    EXPECT_EQ(PosixSettings::fromEnvironment().runtimeDir, "/cache/qhkj");
}

TEST(PosixSettingsTest, OwnVariablesWin) {
    Environment environment({{"HOME", "/home/tester"},
                             {"XDG_CONFIG_HOME", "/cfg"},
                             {"XDG_DATA_HOME", "/data"},
                             {"QHKJ_REGISTRY", "/srv/reg.db"},
                             {"QHKJ_PROGRAM_DIR", "/opt/qhkj"},
                             {"WINDIR", "/wine/drive_c/windows"},
                             {"PROGRAMFILES", "/wine/drive_c/Program Files"}});
    const PosixSettings settings = PosixSettings::fromEnvironment();

    // These variables name the final paths, so nothing is appended to them. They win although the
    // XDG folders are set too; those would have given /cfg/qhkj/registry.db and
    // /data/qhkj/windows.
    EXPECT_EQ(settings.registryFile, "/srv/reg.db");
    EXPECT_EQ(settings.programDir, "/opt/qhkj");
    EXPECT_EQ(settings.windowsDir, "/wine/drive_c/windows");
    EXPECT_EQ(settings.programFilesDir, "/wine/drive_c/Program Files");
}

TEST(PosixSettingsTest, ProgramFolderFollowsWhereTheExecutableLives) {
    TempDir dir;
    // An installed prefix carries the marker next to its bin folder; a build tree does not.
    const fs::path installedBin = dir / "usr" / "bin";
    const fs::path buildBin = dir / "build" / "bin";
    const fs::path markerOnlyFolder = dir / "odd" / "bin";
    fs::create_directories(installedBin);
    fs::create_directories(buildBin);
    fs::create_directories(markerOnlyFolder);
    fs::create_directories(dir / "usr" / "share" / "qhkj");
    writeFile(dir / "usr" / "share" / "qhkj" / "installed", "");
    // A folder of that name is not the marker.
    fs::create_directories(dir / "odd" / "share" / "qhkj" / "installed");

    struct Case {
        const char* what;
        fs::path executableDir;
        std::optional<fs::path> overrideDir;
        fs::path expected;
        // True only when the folder was picked below the data folder for an installed program. An
        // override turns it off, even with an installed executable.
        bool perUser;
    };
    const Case cases[] = {
        {"build tree", buildBin, std::nullopt, buildBin, false},
        {"installed", installedBin, std::nullopt, "/data/qhkj/program", true},
        {"installed, overridden", installedBin, fs::path("/srv/qhkj"), "/srv/qhkj", false},
        {"build tree, overridden", buildBin, fs::path("/srv/qhkj"), "/srv/qhkj", false},
        {"marker is a folder", markerOnlyFolder, std::nullopt, markerOnlyFolder, false},
        {"executable unknown", fs::path(), std::nullopt, fs::path(), false},
    };
    for (const Case& c : cases) {
        // The rows fix an order of choice. An override wins; otherwise a marker file beside the
        // bin folder, for usr/bin at usr/share/qhkj/installed, leads to /data/qhkj/program;
        // otherwise the folder of the executable is used. If that is empty, the result stays
        // empty.
        const ProgramFolder folder = chooseProgramFolder(c.executableDir, c.overrideDir, "/data");
        EXPECT_EQ(folder.path, c.expected) << c.what;
        EXPECT_EQ(folder.perUser, c.perUser) << c.what;
    }
}

TEST(PosixPlatformTest, PerUserProgramFolderIsMadeOnFirstUse) {
    TempDir dir;
    for (bool create : {false, true}) {
        PosixSettings settings;
        settings.registryFile = dir / "registry.db";
        // The two passes use different parents, "left" and "made", so neither can come across a
        // folder from the other.
        settings.programDir = dir / (create ? "made" : "left") / "qhkj" / "program";
        settings.createProgramDir = create;
        const PosixPlatform platform(settings);
        EXPECT_FALSE(fs::exists(settings.programDir)) << "not before it is asked for";

        // Asking for the folder is what creates it, and only with createProgramDir on. With it off
        // the same path is returned but stays absent, so this call has to come before the check
        // below.
        EXPECT_EQ(platform.programDir(), settings.programDir);
        EXPECT_EQ(fs::is_directory(settings.programDir), create);
    }
}

TEST(PosixSettingsTest, TheSixtyFourBitProbeCanBeOverridden) {
    utsname machine{};
    ASSERT_EQ(::uname(&machine), 0);
    const std::string name = machine.machine;
    // Repeats the rule on the machine running the test, so the expected value is not tied to one
    // kind of host. Names such as x86_64 and aarch64 contain "64"; s390x and alpha are 64-bit
    // without saying so.
    const bool probe = name.find("64") != std::string::npos || name == "s390x" || name == "alpha";

    struct Case {
        const char* value;
        bool win64;
    };
    // Only "0" and "1" decide. An empty text and "yes" both fall back to the probe.
    const Case cases[] = {{"0", false}, {"1", true}, {"", probe}, {"yes", probe}};
    for (const Case& c : cases) {
        Environment environment{{"QHKJ_WIN64", c.value}};
        EXPECT_EQ(PosixSettings::fromEnvironment().win64, c.win64) << c.value;
    }
}

TEST(PosixPlatformTest, SystemFolderDependsOnTheSixtyFourBitProbeAndIsNotCreated) {
    TempDir dir;
    for (bool win64 : {false, true}) {
        PosixSettings settings;
        settings.registryFile = dir / "registry.db";
        settings.windowsDir = dir / "windows";
        settings.win64 = win64;
        const PosixPlatform platform(settings);

        EXPECT_EQ(platform.isWin64(), win64);
        // On 64-bit Windows, SysWOW64 is the folder that holds the system files for 32-bit
        // programs, hence the name for the 64-bit case.
        EXPECT_EQ(platform.systemDir(), dir / "windows" / (win64 ? "SysWOW64" : "system32"));
        EXPECT_FALSE(fs::exists(dir / "windows"));
    }
}

TEST(PosixPlatformTest, FoldersHaveNoTrailingSeparator) {
    PosixSettings settings;
    settings.programDir = "/opt/qhkj/";
    settings.windowsDir = "/wine/windows//";
    settings.programFilesDir = "/wine/Program Files/";
    // The root is the exception to the trimming: without its separator nothing would be left of
    // the path.
    settings.desktopDir = "/";
    const PosixPlatform platform(settings);

    EXPECT_EQ(platform.programDir(), "/opt/qhkj");
    EXPECT_EQ(platform.windowsDir(), "/wine/windows");
    EXPECT_EQ(platform.programFilesDir(), "/wine/Program Files");
    EXPECT_EQ(platform.systemDir(), "/wine/windows/system32");
    EXPECT_EQ(platform.desktopDir(), "/");
}

TEST(PosixPlatformTest, NativePlatformKeepsItsRegistryInTheConfigFolder) {
    TempDir dir;
    Environment environment{{"HOME", dir.path().string()}, {"XDG_CONFIG_HOME", (dir / "config").string()}};

    auto platform = makeNativePlatform();
    // Building the platform must not touch the disk; the first key written creates the database
    // together with its folders.
    EXPECT_FALSE(fs::exists(dir / "config"));
    platform->registry().createKey(RegRoot::CurrentUser, "Software\\QHKJ");

    EXPECT_TRUE(fs::is_regular_file(dir / "config" / "qhkj" / "registry.db"));
    // A second platform is built from the same environment, so it can know the key only from the
    // file. The changed spelling shows that case is ignored there too.
    EXPECT_TRUE(makeNativePlatform()->registry().keyExists(RegRoot::CurrentUser, "software\\qhkj"));
}

// Restores the process locale that the locale tests change.
class LocaleTest : public ::testing::Test {
protected:
    // With a null name setlocale only reports the current locale. The text it returns may be
    // overwritten by a later call, so it is copied into a string.
    LocaleTest() : m_savedLocale(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleTest() override { std::setlocale(LC_ALL, m_savedLocale.c_str()); }

    static PosixSettings settings() {
        PosixSettings settings;
        // The locale tests never use the registry, and building a platform does not open it, so
        // the path need not exist.
        settings.registryFile = "/nonexistent/registry.db";
        return settings;
    }

    // Keeps an unset LANG apart from an empty one, a difference that the test for an unset LANG
    // relies on.
    static std::string lang() {
        const char* value = std::getenv("LANG");
        return value ? value : "<unset>";
    }

    std::string m_savedLocale;
    // Gives the tests a known start. Some of them change LANG with plain setenv or unsetenv and
    // leave putting it back to this member.
    ScopedEnv m_lang{"LANG", "C.UTF-8"};
    ScopedEnv m_lcAll{"LC_ALL", ""};
    ScopedEnv m_lcCtype{"LC_CTYPE", ""};
};

TEST_F(LocaleTest, ChineseSetsLangAndSystemDefaultRestoresIt) {
    ::setenv("LANG", "en_GB.UTF-8", 1);
    // Has to be built after LANG is set: the value found now is the one that the system default
    // brings back later.
    PosixPlatform platform(settings());
    EXPECT_EQ(platform.threadLocale(), kLocaleSystemDefault);

    platform.setThreadLocale(kLocaleChinesePrc);
    EXPECT_EQ(platform.threadLocale(), kLocaleChinesePrc);
    EXPECT_EQ(lang(), "zh_CN.UTF-8");

    platform.setThreadLocale(kLocaleSystemDefault);
    EXPECT_EQ(platform.threadLocale(), kLocaleSystemDefault);
    EXPECT_EQ(lang(), "en_GB.UTF-8");
}

// Tells whether the C library has the named locale. newlocale makes a separate object and leaves
// the locale of the process alone; a null result means that the name cannot be used, and otherwise
// the object has to be freed.
bool localeInstalled(const char* name) {
    locale_t probe = ::newlocale(LC_ALL_MASK, name, nullptr);
    if (probe == nullptr) return false;
    ::freelocale(probe);
    return true;
}

TEST_F(LocaleTest, TextStaysUtf8WhenTheWantedLocaleIsMissing) {
    struct Case {
        const char* name;
        const char* startLocale; // the process's locale before the word
        const char* lang;        // LANG when the program started
        std::uint32_t lcid;
        const char* wanted; // what the word asks for; C.UTF-8 when it is not installed or not UTF-8
    };
    const Case cases[] = {
        {"ChineseFromC", "C", "C", kLocaleChinesePrc, "zh_CN.UTF-8"},
        {"ChineseFromUtf8", "C.UTF-8", "C.UTF-8", kLocaleChinesePrc, "zh_CN.UTF-8"},
        {"SystemDefaultC", "C", "C", kLocaleSystemDefault, "C"},
        {"SystemDefaultChinese", "C", "zh_CN.UTF-8", kLocaleSystemDefault, "zh_CN.UTF-8"},
        {"SystemDefaultUnknown", "C", "xx_YY.UTF-8", kLocaleSystemDefault, "xx_YY.UTF-8"},
        {"SystemDefaultUtf8", "C", "C.UTF-8", kLocaleSystemDefault, "C.UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(std::setlocale(LC_ALL, c.startLocale), nullptr);
        ::setenv("LANG", c.lang, 1);
        PosixPlatform platform(settings());
        platform.setThreadLocale(c.lcid);
        EXPECT_TRUE(textIsUtf8());
        // The name must be both installed and UTF-8. "C" is always installed but is not UTF-8, so
        // SystemDefaultC ends in C.UTF-8, just as zh_CN.UTF-8 does on a machine that lacks it.
        const bool usable = localeInstalled(c.wanted) && std::string_view(c.wanted).ends_with(".UTF-8");
        EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), usable ? c.wanted : "C.UTF-8");
        // The platform reports the locale that was asked for, even where the C library had to fall
        // back to C.UTF-8.
        EXPECT_EQ(platform.threadLocale(), c.lcid);
    }
}

TEST_F(LocaleTest, EnsureUtf8TextChangesOnlyWhatIsNotUtf8) {
    struct Case {
        const char* start;
        const char* ctype;
        const char* messages;
    };
    // Starting from "C", only the character type moves to C.UTF-8. The "POSIX" row expects "C" for
    // messages because the two names mean the same locale and it is reported as "C". The last row
    // is UTF-8 already and stays as it is.
    const Case cases[] = {{"C", "C.UTF-8", "C"}, {"POSIX", "C.UTF-8", "C"}, {"C.UTF-8", "C.UTF-8", "C.UTF-8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ASSERT_NE(std::setlocale(LC_ALL, c.start), nullptr);
        EXPECT_EQ(textIsUtf8(), std::string_view(c.start) == "C.UTF-8");
        // The result is true both when something was changed and when nothing had to be.
        EXPECT_TRUE(ensureUtf8Text());
        EXPECT_TRUE(textIsUtf8());
        EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), c.ctype);
        // Messages keep the language the process had.
        EXPECT_EQ(std::string(std::setlocale(LC_MESSAGES, nullptr)), c.messages);
    }
}

TEST_F(LocaleTest, SystemDefaultLeavesLangUnsetWhenItWasUnset) {
    ::unsetenv("LANG");
    PosixPlatform platform(settings());

    platform.setThreadLocale(kLocaleChinesePrc);
    EXPECT_EQ(lang(), "zh_CN.UTF-8");
    platform.setThreadLocale(kLocaleSystemDefault);
    // LANG has to be removed again, not set to an empty text.
    EXPECT_EQ(lang(), "<unset>");
}

TEST_F(LocaleTest, StartsFromTheLocaleOfTheEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lang;
        std::uint32_t lcid;
    };
    // The part after the dot does not matter: zh_CN.UTF-8, zh_CN.GBK and plain zh_CN all give
    // 2052. The name before it must match in full, so zh_CNX falls to the system default. LC_ALL
    // goes before LANG: en_US.UTF-8 there gives 1033 although LANG says zh_CN.UTF-8.
    const Case cases[] = {
        {"", "zh_CN.UTF-8", 2052},
        {"", "zh_CN.GBK", 2052},
        {"", "zh_CN", 2052},
        {"", "zh_TW.UTF-8", 1028},
        {"", "en_US.UTF-8", 1033},
        {"", "C.UTF-8", kLocaleSystemDefault},
        {"", "de_DE.UTF-8", kLocaleSystemDefault},
        {"", "zh_CNX", kLocaleSystemDefault},
        {"en_US.UTF-8", "zh_CN.UTF-8", 1033},
        {"", "", kLocaleSystemDefault},
    };
    for (const Case& c : cases) {
        ScopedEnv lcAll("LC_ALL", c.lcAll);
        ScopedEnv lang("LANG", c.lang);
        // A new platform is built for each row, because the starting locale is taken from the
        // environment on construction.
        EXPECT_EQ(PosixPlatform(settings()).threadLocale(), c.lcid) << c.lcAll << " / " << c.lang;
    }
}

TEST_F(LocaleTest, ConsoleCodePageStartsAsUtf8ForAUtf8LocaleAndIsRecorded) {
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        std::uint32_t codePage;
    };
    // The first variable that is not empty decides, in the order LC_ALL, LC_CTYPE, LANG. "C" in
    // LC_ALL thus hides a UTF-8 LANG and gives 0, while zh_CN.UTF-8 in LC_CTYPE beats LANG "C" and
    // gives 65001. The spelling "utf8" counts as well; other charsets give 0.
    const Case cases[] = {
        {"", "", "C.UTF-8", 65001}, {"", "", "en_US.utf8", 65001},   {"", "", "zh_CN.GBK", 0},         {"", "", "C", 0},
        {"C", "", "C.UTF-8", 0},    {"", "zh_CN.UTF-8", "C", 65001}, {"zh_CN.UTF-8", "C", "C", 65001},
    };
    for (const Case& c : cases) {
        ScopedEnv lcAll("LC_ALL", c.lcAll);
        ScopedEnv lcCtype("LC_CTYPE", c.lcCtype);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(PosixPlatform(settings()).consoleOutputCodePage(), c.codePage)
            << c.lcAll << " / " << c.lcCtype << " / " << c.lang;
    }

    // The scopes of the loop have ended, so this platform starts from the fixture's LANG. A code
    // page set by hand then replaces the one derived from the locale.
    PosixPlatform platform(settings());
    platform.setConsoleOutputCodePage(kCodePageGbk);
    EXPECT_EQ(platform.consoleOutputCodePage(), kCodePageGbk);
}

} // namespace
