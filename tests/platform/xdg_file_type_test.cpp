/*
 * Checks how a file type is registered with a Linux desktop through the XDG folders. The first
 * tests compare the text helpers' results: names made from the class name, the Exec value, and the
 * edited mimeapps.list. The fixture then runs the whole registration into temp folders and reads
 * the written files back, with a fake icon reader and a recording update-mime-database in place of
 * the real ones. The last test goes through PosixPlatform, to see that files are written only when
 * the settings name the folders. The tests share one file type, built by inquiryFiles.
 */
#include "platform/posix/posix_platform.h"
#include "platform/posix/xdg_file_type.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace qhkj::platform;
using qhkj::test::readFile;
using qhkj::test::ScopedEnv;
using qhkj::test::TempDir;
using qhkj::test::writeFile;
using qhkj::test::writeScript;

namespace {

// The class name "QPX.BSX" in lower case, its dot turned into a dash, after "application/x-". It
// is written out here, not computed, so a change in the naming rule makes the tests fail.
constexpr const char* kMime = "application/x-qpx-bsx";
// The same "qpx-bsx" part between "qhkj-" and ".desktop". The entry's file name and the value in
// mimeapps.list must both be this, or the default would point to an entry that does not exist.
constexpr const char* kEntry = "qhkj-qpx-bsx.desktop";

// Only the two paths differ between tests; everything that decides names and texts is fixed. The
// extension has no dot, and the pattern expected in the MIME package is "*.bsx".
FileType inquiryFiles(const fs::path& program, const fs::path& icon) {
    FileType type;
    type.extension = "bsx";
    type.className = "QPX.BSX";
    type.description = "电子询标文件";
    type.programName = "《启衡科技岚川建设工程计价系统》- 维护工具";
    type.program = program;
    type.icon = icon;
    return type;
}

// The icon's name is the MIME type with a dash for the slash, since it also serves as a file name.
// The icon path is left empty here because the names do not depend on it.
TEST(XdgNamesTest, ComeFromTheClassName) {
    const FileType type = inquiryFiles("/opt/qhkj-tool", {});
    EXPECT_EQ(xdgMimeType(type), kMime);
    EXPECT_EQ(xdgIconName(type), "application-x-qpx-bsx");
    EXPECT_EQ(xdgDesktopEntryName(type), kEntry);
}

TEST(DesktopExecTest, QuotesAndEscapesTheProgram) {
    struct Case {
        const char* program;
        const char* exec;
    };
    const Case cases[] = {
        {"/opt/qhkj/bin/qhkj-tool", "/opt/qhkj/bin/qhkj-tool %f"},
        {"/home/u/my tools/qhkj-tool", "\"/home/u/my tools/qhkj-tool\" %f"},
        {"/srv/$HOME/100%/t", "\"/srv/\\\\$HOME/100%%/t\" %f"},
        {"/srv/a\\b\"c`d", "\"/srv/a\\\\\\\\b\\\\\"c\\\\`d\" %f"},
        {"/srv/工具(新)/qhkj-tool", "\"/srv/工具(新)/qhkj-tool\" %f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopExecValue(c.program), c.exec) << c.program;
}

// Only the line for our type in the default group may change. Comments, other types and the same
// type's line under Added Associations must come through as they were.
TEST(MimeappsTest, SetsTheDefaultAndKeepsEveryOtherLine) {
    // The value is a list of entries, so it ends with a semicolon even when there is just one.
    const std::string ours = std::string(kMime) + "=" + kEntry + ";";
    struct Case {
        const char* label;
        std::string before;
        std::string after;
    };
    // The key is also recognised with spaces around the equals sign. Its first line is replaced
    // where it stands, so the order of the others is kept. A file that already has our line comes
    // back unchanged.
    const Case cases[] = {
        {"no file yet", "", "[Default Applications]\n" + ours + "\n"},
        {"no default group", "[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" + ours + "\n"},
        {"added at the end of the group, before the blank line",
         "[Default Applications]\n# mine\ntext/plain=gedit.desktop;\n\n[Added Associations]\n" + std::string(kMime) +
             "=other.desktop;\n",
         "[Default Applications]\n# mine\ntext/plain=gedit.desktop;\n" + ours + "\n\n[Added Associations]\n" +
             std::string(kMime) + "=other.desktop;\n"},
        {"an old default replaced, a contradicting second line dropped",
         "[Default Applications]\n" + std::string(kMime) + " = old.desktop;\ntext/plain=gedit.desktop;\n" +
             std::string(kMime) + "=older.desktop;\n",
         "[Default Applications]\n" + ours + "\ntext/plain=gedit.desktop;\n"},
        {"last line without a line end", "[Default Applications]\ntext/plain=gedit.desktop;",
         "[Default Applications]\ntext/plain=gedit.desktop;\n" + ours + "\n"},
        {"already ours", "[Default Applications]\n" + ours + "\n", "[Default Applications]\n" + ours + "\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withDefaultApplication(c.before, kMime, kEntry), c.after) << c.label;
}

// What the fake icon reader hands out: two pictures of 32 pixels (the first counts) and one that
// is no picture at all.
std::vector<IconPicture> fakePictures() {
    // Turns a short text into a picture's bytes. The registration is expected to write them out
    // untouched, so the tests can tell the pictures apart by their text.
    const auto bytes = [](std::string_view text) {
        std::vector<std::byte> out;
        for (char c : text)
            out.push_back(static_cast<std::byte>(c));
        return out;
    };
    // The picture of size 0 must be passed over, or it would end up in a folder named 0x0.
    return {{16, bytes("png 16")},
            {32, bytes("png 32")},
            {32, bytes("second 32")},
            {0, bytes("none")},
            {48, bytes("png 48")}};
}

// Registration into XDG folders of a temp home, with a recording update-mime-database on the search path.
class XdgRegistrationTest : public ::testing::Test {
protected:
    // The script logs each argument on a line of its own and appends, so a second run of the tool
    // would be seen as well. The icon is a copy, which a test can overwrite.
    XdgRegistrationTest() {
        fs::create_directories(m_bin);
        fs::create_directories(m_icon.parent_path());
        writeScript(m_bin / "update-mime-database", "printf '%s\\n' \"$@\" >> '" + m_log.string() + "'\n");
        writeFile(m_icon, readFile(QHKJ_BSX_ICON));
    }

    TempDir m_dir;
    // The reader below adds to this list, so it is declared before m_homes.
    std::vector<fs::path> m_iconsRead;
    // Reads nothing but the files that hold our icon.
    XdgHomes m_homes{m_dir / "data", m_dir / "config",
                     [this](const fs::path& icon) {
                         // Noted before the content is looked at, so reads of files that hold no
                         // icon of ours are counted too.
                         m_iconsRead.push_back(icon);
                         // Compares the contents and not the paths. Once a test has overwritten
                         // the icon, the reader gives an empty list, as for a file it cannot read.
                         return readFile(icon) == readFile(QHKJ_BSX_ICON) ? fakePictures() : std::vector<IconPicture>{};
                     },
                     SearchPath{(m_dir / "bin").string()}};
    // m_homes writes this path out again because it is initialised first, when m_bin has no value
    // yet.
    fs::path m_bin = m_dir / "bin";
    fs::path m_log = m_dir / "update-mime-database.txt";
    fs::path m_icon = m_dir / "windows" / "bsx.ico";
    // The space in the folder forces quotes in the Exec line. No test creates this file, so
    // registration must not depend on the program being there.
    fs::path m_program = m_dir / "my tools" / "qhkj-tool";
};

// One registration, with each file it should leave behind compared in full, so a changed line or a
// different order fails the test.
TEST_F(XdgRegistrationTest, WritesTheMimeTypeIconsDesktopEntryAndDefault) {
    // A list with another type's default is there beforehand, to show that registration adds to it
    // and does not replace it.
    fs::create_directories(m_homes.configHome);
    writeFile(m_homes.configHome / "mimeapps.list", "[Default Applications]\ntext/plain=gedit.desktop;\n");

    registerXdgFileType(inquiryFiles(m_program, m_icon), m_homes);

    EXPECT_EQ(readFile(m_homes.dataHome / "mime" / "packages" / "qhkj-qpx-bsx.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"application/x-qpx-bsx\">\n"
              "    <comment>电子询标文件</comment>\n"
              "    <glob pattern=\"*.bsx\"/>\n"
              "  </mime-type>\n"
              "</mime-info>\n");
    // One line means one run, and its argument is the "mime" folder, not the "packages" folder
    // below it where the XML file was written.
    EXPECT_EQ(readFile(m_log), (m_homes.dataHome / "mime").string() + "\n");
    EXPECT_EQ(readFile(m_homes.dataHome / "applications" / kEntry), "[Desktop Entry]\n"
                                                                    "Type=Application\n"
                                                                    "Version=1.0\n"
                                                                    "Name=《启衡科技岚川建设工程计价系统》- 维护工具\n"
                                                                    "Comment=电子询标文件\n"
                                                                    "Exec=\"" +
                                                                        m_program.string() +
                                                                        "\" %f\n"
                                                                        "Icon=application-x-qpx-bsx\n"
                                                                        "MimeType=application/x-qpx-bsx;\n"
                                                                        "Terminal=false\n"
                                                                        "NoDisplay=true\n");
    // Our line comes after the one that was there, in the same group.
    EXPECT_EQ(readFile(m_homes.configHome / "mimeapps.list"),
              "[Default Applications]\ntext/plain=gedit.desktop;\napplication/x-qpx-bsx=qhkj-qpx-bsx.desktop;\n");
    // The first picture of each size, as the icon theme's sizes.
    EXPECT_EQ(m_iconsRead, std::vector<fs::path>{m_icon});
    // The text tells which picture was installed: for 32 it must be "png 32", not the "second 32"
    // of the same size that follows it.
    for (const auto& [size, png] : {std::pair{16, "png 16"}, {32, "png 32"}, {48, "png 48"}}) {
        const std::string n = std::to_string(size);
        EXPECT_EQ(readFile(m_homes.dataHome / "icons" / "hicolor" / (n + "x" + n) / "mimetypes" /
                           "application-x-qpx-bsx.png"),
                  png);
    }
    EXPECT_FALSE(fs::exists(m_homes.dataHome / "icons" / "hicolor" / "0x0"));
}

// A missing reader is allowed. It costs only the pictures: the desktop entry is still written and
// the icons folder is not even created.
TEST_F(XdgRegistrationTest, WithoutAnIconReaderNoPicturesAreInstalled) {
    m_homes.iconReader = nullptr;
    registerXdgFileType(inquiryFiles(m_program, m_icon), m_homes);
    EXPECT_TRUE(fs::exists(m_homes.dataHome / "applications" / kEntry));
    EXPECT_FALSE(fs::exists(m_homes.dataHome / "icons"));
}

// The second run finds its own files. If it added its line to mimeapps.list without looking for
// the one already there, the two texts would differ.
TEST_F(XdgRegistrationTest, RegisteringTwiceGivesTheSameFiles) {
    const FileType type = inquiryFiles(m_program, m_icon);
    registerXdgFileType(type, m_homes);
    const std::string entry = readFile(m_homes.dataHome / "applications" / kEntry);
    const std::string mimeapps = readFile(m_homes.configHome / "mimeapps.list");

    registerXdgFileType(type, m_homes);

    EXPECT_EQ(readFile(m_homes.dataHome / "applications" / kEntry), entry);
    EXPECT_EQ(readFile(m_homes.configHome / "mimeapps.list"), mimeapps);
}

// Neither a missing tool nor an icon without pictures may stop the registration. The other three
// files are still expected.
TEST_F(XdgRegistrationTest, WorksWithoutUpdateMimeDatabaseOrAReadableIcon) {
    fs::remove(m_bin / "update-mime-database");
    // No longer equal to our icon, so the reader in the fixture returns no pictures.
    writeFile(m_icon, "not an icon");

    registerXdgFileType(inquiryFiles(m_program, m_icon), m_homes);

    EXPECT_TRUE(fs::exists(m_homes.dataHome / "mime" / "packages" / "qhkj-qpx-bsx.xml"));
    EXPECT_TRUE(fs::exists(m_homes.dataHome / "applications" / kEntry));
    EXPECT_TRUE(fs::exists(m_homes.configHome / "mimeapps.list"));
    EXPECT_FALSE(fs::exists(m_homes.dataHome / "icons"));
}

// Users may keep the real file elsewhere and link to it. Putting a new file in the link's place
// would cut that tie and leave the real one out of date, so the new text has to arrive in the
// target.
TEST_F(XdgRegistrationTest, AMimeappsListThatIsALinkStaysALink) {
    const fs::path real = m_dir / "dotfiles" / "mimeapps.list";
    fs::create_directories(real.parent_path());
    fs::create_directories(m_homes.configHome);
    writeFile(real, "[Default Applications]\n");
    fs::create_symlink(real, m_homes.configHome / "mimeapps.list");

    registerXdgFileType(inquiryFiles(m_program, m_icon), m_homes);

    // is_symlink looks at the link itself and not at what it points to. The text is then read
    // through the real path, to be sure that the change went there.
    EXPECT_TRUE(fs::is_symlink(m_homes.configHome / "mimeapps.list"));
    EXPECT_EQ(readFile(real), "[Default Applications]\napplication/x-qpx-bsx=qhkj-qpx-bsx.desktop;\n");
}

TEST_F(XdgRegistrationTest, AFolderThatCannotBeMadeIsAnError) {
    // This path is the config home, so the folder needed for mimeapps.list cannot be made.
    writeFile(m_dir / "config", "a file where the folder should be");
    try {
        registerXdgFileType(inquiryFiles(m_program, m_icon), m_homes);
        // Reached only if nothing was thrown. An exception of another type is not caught here, and
        // the test framework reports it as a failure.
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        const std::string text = e.what();
        // The message has to name the folder and end with the reason, that a part of the path is
        // not a folder. How far the path goes below the temp folder is left open.
        EXPECT_TRUE(text.starts_with("无法建立文件夹 " + m_dir.path().string())) << text;
        EXPECT_TRUE(text.ends_with("：路径中有一部分不是文件夹")) << text;
    }
}

// Two platforms get the same settings except for the two XDG folders, so these alone decide
// whether anything is written.
TEST(PosixAssociationTest, RegistersOnlyWhereTheSettingsSay) {
    TempDir dir;
    const fs::path icon = dir / "bsx.ico";
    writeFile(icon, readFile(QHKJ_BSX_ICON));
    // Hand-made settings never fall back on the user's own folders.
    ScopedEnv home("HOME", (dir / "home").string());
    // The variables point into the temp folder, where a fallback to them would leave something the
    // loop below finds.
    ScopedEnv data("XDG_DATA_HOME", (dir / "env-data").string());
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "env-config").string());
    PosixSettings settings;
    settings.registryFile = dir / "registry.db";
    settings.runtimeDir = dir.path();
    // This folder is never created, so no update-mime-database is found, and the registration
    // below has to succeed without it.
    settings.searchPath.folders = (dir / "bin").string();

    PosixPlatform unset(settings);
    unset.notifyAssociationChanged(inquiryFiles("/opt/qhkj-tool", icon));
    for (const char* folder : {"home", "env-data", "env-config", "data", "config"})
        EXPECT_FALSE(fs::exists(dir / folder)) << folder;

    // Set only after the first platform has been checked. The second one is built from the changed
    // settings.
    settings.xdgDataHome = dir / "data";
    settings.xdgConfigHome = dir / "config";
    PosixPlatform set(settings);
    set.notifyAssociationChanged(inquiryFiles("/opt/qhkj-tool", icon));
    EXPECT_TRUE(fs::exists(dir / "data" / "applications" / kEntry));
    EXPECT_TRUE(fs::exists(dir / "config" / "mimeapps.list"));
}

} // namespace
