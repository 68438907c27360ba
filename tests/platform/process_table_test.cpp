/*
 * Checks how a running program is found by its image file name and how that name is derived. Each
 * process test copies a system binary into a temporary folder under a chosen name, starts it as a
 * child, polls until the platform object reports it, then kills it and expects it gone. A separate
 * table test hands executable paths and first arguments straight to the name derivation, without
 * starting a process.
 */
#include "platform/posix/posix_platform.h"
#include "platform/posix/process_table.h"
#include "support/temp_dir.h"
#include "support/test_child.h"

#include <gtest/gtest.h>

#include <cctype>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace qhkj::platform;
using qhkj::test::TempDir;
using qhkj::test::TestChild;

namespace {

class ProcessTableTest : public ::testing::Test {
protected:
    ProcessTableTest() {
        PosixSettings settings;
        settings.registryFile = m_dir / "registry.db";
        settings.runtimeDir = m_dir.path();
        m_platform = std::make_unique<PosixPlatform>(settings);
    }

    // A copy of sleep under another name, so that the image name is ours alone.
    fs::path sleeperNamed(const std::string& fileName) {
        const fs::path copy = m_dir / fileName;
        fs::copy_file("/bin/sleep", copy);
        return copy;
    }

    // Unique to this test process, so that other runs of the tests do not interfere.
    static std::string unique(const std::string& stem) { return stem + "_" + std::to_string(::getpid()) + ".exe"; }

    // Declared before m_platform, so the folder exists when the constructor body builds paths from
    // it and is destroyed after the platform.
    TempDir m_dir;
    std::unique_ptr<PosixPlatform> m_platform;
};

TEST_F(ProcessTableTest, FindsARunningProgramByItsExactFileName) {
    const std::string image = unique("qpx2016");
    TestChild child(sleeperNamed(image), {image, "300"});

    EXPECT_TRUE(qhkj::test::waitUntil([&] { return m_platform->isProcessRunning(image); }));
    // Not "sleep": other tests run it at the same time.
    for (std::string other : {image.substr(0, image.size() - 4), image + "x", "x" + image, std::string()}) {
        // The names tried are the image without its ".exe", with an "x" after or before it, and
        // the empty string, so a prefix or substring match would show up here.
        EXPECT_FALSE(m_platform->isProcessRunning(other)) << other;
    }
    std::string upper = image;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(m_platform->isProcessRunning(upper));

    child.kill();
    EXPECT_FALSE(m_platform->isProcessRunning(image));
}

TEST_F(ProcessTableTest, NamesAWineProgramByItsWindowsPath) {
    const std::string image = unique("qpx2025");
    const std::string windowsPath = "C:\\Program Files\\X\\" + image;
    // The file on disk is called wine64-preloader, so the expected image name can come only from
    // the first argument.
    TestChild child(sleeperNamed("wine64-preloader"), {windowsPath, "300"});

    // The kernel lets the parent go on before it has copied the arguments of the new program.
    EXPECT_TRUE(qhkj::test::waitUntil([&] { return m_platform->isProcessRunning(image); }));
    EXPECT_FALSE(m_platform->isProcessRunning(windowsPath));

    child.kill();
    EXPECT_FALSE(m_platform->isProcessRunning(image));
}

TEST(ImageNameTest, ComesFromTheExecutableOrForWineFromTheCommandLine) {
    struct Case {
        const char* exe;
        const char* argv0;
        const char* image;
    };
    // " (deleted)" is what Linux appends to the executable link once the file is gone. The last
    // three rows show that a name merely containing "wine" is not enough: with "C:\\x.exe" as
    // argument, notwine still keeps its own name.
    const Case cases[] = {
        {"/usr/bin/sleep", "sleep", "sleep"},
        {"/opt/App Dir/qpx2016.exe", "anything", "qpx2016.exe"},
        {"/tmp/qpx2016.exe (deleted)", "", "qpx2016.exe"},
        {"/usr/lib/wine/wine64-preloader", "C:\\Program Files\\X\\qpx2025.exe", "qpx2025.exe"},
        {"/usr/bin/wine-preloader", "C:\\windows\\system32\\notepad.exe", "notepad.exe"},
        {"/usr/bin/wine", "/home/u/.wine/drive_c/setup.exe", "setup.exe"},
        {"/usr/bin/wine64", "Z:\\tmp/mixed\\tool.exe", "tool.exe"},
        {"/usr/bin/wineserver", "/usr/bin/wineserver", "wineserver"},
        {"/usr/bin/winedbg", "winedbg", "winedbg"},
        {"/usr/bin/notwine", "C:\\x.exe", "notwine"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageNameOf(c.exe, c.argv0), c.image) << c.exe << " / " << c.argv0;
}

} // namespace
