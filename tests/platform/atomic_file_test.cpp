/*
 * Tests atomic file writing: content goes to a hidden temporary beside the target and takes the
 * target's name only on commit. The first test makes writes fail in many ways, either with
 * scriptedWrite passed to AtomicFile or with the process-wide fault hook, and checks that the
 * earlier file survives. Others cover symlinks, devices, folders, permissions, the Chinese error
 * texts and the parser of the fault notation. The last one forks a child that is killed in the
 * middle of a write. After nearly every scenario namesIn lists the folder, which exposes any
 * temporary left behind.
 */
#include "platform/atomic_file.h"
#include "platform/system_error_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace qhkj::platform {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Sorted because a directory iterator gives no fixed order. Hidden names are included, which
// matters since the temporaries start with a dot.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// How the stand-in for write(2) behaves in one case.
struct RawScript {
    std::size_t atMost = 0; // bytes taken per call, 0: all
    bool interruptEveryOther = false;
    long long failAfter = -1; // bytes taken before every call fails, -1: never
    int failErrno = 0;        // 0 with failAfter: calls return 0 instead
};
// Global because scriptedWrite is handed over as a plain function pointer and cannot carry state.
// Script and both counters have to be reset together before each case.
RawScript g_script;
std::uint64_t g_taken = 0;
int g_calls = 0;

// Stands in for write(2): an interruption is decided first, then the failure limit, and only then
// are bytes really written, so that a successful case leaves true content on disk.
ssize_t scriptedWrite(int fd, const void* data, std::size_t size) {
    ++g_calls;
    // Odd calls fail without taking a byte, even ones go through. A caller that does not retry on
    // EINTR would never get past the first call.
    if (g_script.interruptEveryOther && g_calls % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    if (g_script.failAfter >= 0 && g_taken >= static_cast<std::uint64_t>(g_script.failAfter)) {
        if (g_script.failErrno == 0) return 0;
        errno = g_script.failErrno;
        return -1;
    }
    std::size_t n = size;
    if (g_script.atMost > 0) n = std::min(n, g_script.atMost);
    // Cuts the last write so that the limit is met exactly. With atMost 100 and failAfter 4096,
    // forty calls take 4000 bytes, the next takes 96 and the one after fails. The subtraction
    // cannot wrap, because a count at or above the limit has returned already.
    if (g_script.failAfter >= 0)
        n = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(g_script.failAfter) - g_taken);
    const ssize_t written = ::write(fd, data, n);
    if (written > 0) g_taken += static_cast<std::uint64_t>(written);
    return written;
}

// Repeats the alphabet, so a lost or doubled piece shows: 3000 bytes are not a multiple of 26, and
// whatever follows would be shifted by ten letters.
std::string content(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

TEST(AtomicFileTest, EveryWriteIsCheckedAndAFailureKeepsTheEarlierFile) {
    struct Case {
        const char* name;
        RawScript script;
        const char* phrase;         // nullptr: the write succeeds
        const char* hook = nullptr; // the process-wide test hook, for files of this name, instead of the stand-in
    };
    // A device that takes nothing returns 0 and sets no error, yet must be reported as a full disk
    // instead of being retried forever. The last case aims the hook at a different file name, so
    // writing out.pdf has to succeed.
    const Case cases[] = {
        {"plain", {}, nullptr},
        {"one byte a call", {.atMost = 1}, nullptr},
        {"interrupted every other call", {.atMost = 777, .interruptEveryOther = true}, nullptr},
        {"disk full after 5000 bytes", {.failAfter = 5000, .failErrno = ENOSPC}, "磁盘空间不足"},
        {"I/O error at once", {.failAfter = 0, .failErrno = EIO}, "读写设备时出错"},
        {"file size limit", {.atMost = 100, .failAfter = 4096, .failErrno = EFBIG}, "文件太大"},
        {"device that takes nothing", {.failAfter = 10, .failErrno = 0}, "磁盘空间不足"},
        {"read-only file system", {.failAfter = 0, .failErrno = EROFS}, "文件系统是只读的"},
        {"test hook: disk full", {.failAfter = 123, .failErrno = ENOSPC}, "磁盘空间不足", "out.pdf"},
        {"test hook for another file", {.failAfter = 0, .failErrno = ENOSPC}, nullptr, "other.pdf"},
    };
    const std::string data = content(20000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path target = dir / "out.pdf";
        writeFile(target, "EARLIER");
        g_script = c.script;
        g_taken = 0;
        g_calls = 0;
        if (c.hook)
            setWriteFaultForTesting(
                WriteFault{static_cast<std::uint64_t>(c.script.failAfter), c.script.failErrno, 0, c.hook});
        try {
            // Null selects the normal write, on which the hook then acts. The file lives inside
            // the try block, so it is destroyed before a handler runs and its temporary is gone by
            // the time the folder is listed.
            AtomicFile file(target, c.hook ? nullptr : &scriptedWrite);
            // In pieces, as cairo hands its stream over.
            for (std::size_t at = 0; at < data.size(); at += 3000)
                file.write(std::string_view(data).substr(at, 3000));
            file.commit();
            EXPECT_EQ(c.phrase, nullptr) << "no failure reported";
            EXPECT_EQ(readFile(target), data);
        } catch (const SystemError& e) {
            ASSERT_NE(c.phrase, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()), "无法写入文件 " + target.string() + "：" + c.phrase);
            EXPECT_EQ(readFile(target), "EARLIER");
        }
        // The hook is process-wide and would otherwise reach into the next case.
        setWriteFaultForTesting(std::nullopt);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.pdf"}) << "a temporary was left";
    }
}

TEST(AtomicFileTest, TheTemporaryIsNewAndHiddenBesideTheTargetUntilCommitted) {
    TempDir dir;
    const fs::path target = dir / "list.YWJ";
    // A symlink at the old predictable name must not be followed or replaced.
    writeFile(dir / "victim", "VICTIM");
    fs::create_symlink(dir / "victim", dir / "list.YWJ.part");
    {
        AtomicFile file(target);
        // The temporary sits in the target's own folder, since a rename is atomic only within one
        // file system.
        EXPECT_EQ(file.temporary().parent_path(), dir.path());
        EXPECT_TRUE(file.temporary().filename().string().starts_with(".list.YWJ."));
        file.write("half");
        EXPECT_FALSE(fs::exists(target)) << "the target appears only on commit";
        // The four bytes are on disk before commit, so write does not hold them back in memory.
        EXPECT_EQ(fs::file_size(file.temporary()), 4u);
    } // destroyed without commit
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"list.YWJ.part", "victim"}));
    EXPECT_EQ(readFile(dir / "victim"), "VICTIM");
}

TEST(AtomicFileTest, ASymlinkAtTheTargetIsReplacedNotFollowed) {
    TempDir dir;
    writeFile(dir / "victim", "VICTIM");
    // A link to a regular file is allowed as a target: the rename puts the new file in place of
    // the link and leaves what it pointed to alone. Links to devices are refused, as the next test
    // shows.
    fs::create_symlink(dir / "victim", dir / "out.pdf");
    writeFileAtomically(dir / "out.pdf", "NEW");
    EXPECT_FALSE(fs::is_symlink(dir / "out.pdf"));
    EXPECT_EQ(readFile(dir / "out.pdf"), "NEW");
    EXPECT_EQ(readFile(dir / "victim"), "VICTIM");
}

// Renaming over a device or a link to one would put a plain file where /dev/null was.
TEST(AtomicFileTest, ATargetThatIsNoRegularFileIsRefusedAndLeftAsItWas) {
    TempDir dir;
    fs::create_symlink("/dev/null", dir / "link-to-device");
    fs::create_directory(dir / "folder");
    struct Case {
        fs::path target;
        const char* reason;
    };
    // The link is judged by what it leads to, so it gets the same reason as the device itself.
    const Case cases[] = {
        {"/dev/null", "它不是普通文件"},
        {dir / "link-to-device", "它不是普通文件"},
        {dir / "folder", "这是一个文件夹，不是文件"},
    };
    for (const Case& c : cases) {
        try {
            writeFileAtomically(c.target, "NEW");
            ADD_FAILURE() << c.target << " was replaced";
        } catch (const SystemError& error) {
            EXPECT_EQ(std::string(error.what()), "无法写入文件 " + c.target.string() + "：" + c.reason) << c.target;
        }
    }
    // Looks at the device itself: a thrown error alone would not prove that /dev/null is still a
    // character device.
    struct stat device {};
    ASSERT_EQ(::stat("/dev/null", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
    EXPECT_TRUE(fs::is_symlink(dir / "link-to-device"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"folder", "link-to-device"}));
}

TEST(AtomicFileTest, AReplacedFileKeepsItsPermissions) {
    TempDir dir;
    writeFile(dir / "out.pdf", "OLD");
    // An unusual set, mode 0640, so a match is unlikely to come from the defaults of a new file.
    fs::permissions(dir / "out.pdf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeFileAtomically(dir / "out.pdf", "NEW");
    EXPECT_EQ(fs::status(dir / "out.pdf").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(AtomicFileTest, FailuresToStartAreToldInChinese) {
    TempDir dir;
    writeFile(dir / "target", "EARLIER");
    struct Case {
        const char* name;
        fs::path from;
        fs::path to;
        std::string message;
    };
    // The first case fails on the source and says "read", the other two fail on the destination
    // and say "write"; each names the path at fault.
    const Case cases[] = {
        {"missing source", dir / "missing.bak", dir / "target",
         "无法读取文件 " + (dir / "missing.bak").string() + "：文件或文件夹不存在"},
        {"missing folder", dir / "target", dir / "no" / "out",
         "无法写入文件 " + (dir / "no" / "out").string() + "：文件或文件夹不存在"},
        {"folder in the target's place", dir / "target", dir.path(),
         "无法写入文件 " + dir.path().string() + "：这是一个文件夹，不是文件"},
    };
    for (const Case& c : cases) {
        try {
            copyFileAtomically(c.from, c.to);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const SystemError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
        // In the first case this file is the destination, in the others the source; neither role
        // may change it.
        EXPECT_EQ(readFile(dir / "target"), "EARLIER") << c.name;
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"target"});
}

TEST(AtomicFileTest, ParsesTheTestHooksFault) {
    struct Case {
        const char* text;
        std::optional<WriteFault> fault;
    };
    // The notation is a name, @, a byte count and optionally a colon with a file name. Error names
    // fill the error field and signal names the signal field, with the other left 0. A missing
    // count, trailing characters after it, an unknown name or an empty file name after the colon
    // make the whole text invalid.
    const Case cases[] = {
        {"ENOSPC@4096", WriteFault{4096, ENOSPC, 0, ""}},
        {"EIO@0", WriteFault{0, EIO, 0, ""}},
        {"SIGTERM@100", WriteFault{100, 0, SIGTERM, ""}},
        {"SIGINT@7", WriteFault{7, 0, SIGINT, ""}},
        {"SIGKILL@3", WriteFault{3, 0, SIGKILL, ""}},
        {"ENOSPC", std::nullopt},
        {"ENOSPC@", std::nullopt},
        {"ENOSPC@12x", std::nullopt},
        {"EWHAT@1", std::nullopt},
        {"EIO@5:out.pdf", WriteFault{5, EIO, 0, "out.pdf"}},
        {"EIO@5:", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = parseWriteFault(c.text);
        // Has to be an ASSERT: past this point both sides are either set or empty, which makes the
        // single check below enough for the accesses that follow.
        ASSERT_EQ(parsed.has_value(), c.fault.has_value()) << c.text;
        if (!parsed) continue;
        EXPECT_EQ(parsed->afterBytes, c.fault->afterBytes) << c.text;
        EXPECT_EQ(parsed->error, c.fault->error) << c.text;
        EXPECT_EQ(parsed->signal, c.fault->signal) << c.text;
        EXPECT_EQ(parsed->fileName, c.fault->fileName) << c.text;
    }
}

// A child process holds a temporary folder with files and a half-written output when the signal
// comes mid-write; it must die of that signal and leave only the earlier output.
TEST(AtomicFileTest, ASignalMidWriteRemovesEveryTemporary) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        TempDir dir;
        writeFile(dir / "out.pdf", "EARLIER");
        // Forked for each signal, because the signal must really end a process and the test itself
        // has to outlive it.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Called only in the child, so the test process keeps its own signal handling.
            installCleanupOnSignals();
            TemporaryFolder work(dir.path(), "qhkj-analyze-");
            writeFile(work.path() / "ProjectDetail.kld", "working copy");
            // Together with the file above, this makes the folder non-empty and nested, so
            // cleaning up needs more than removing an empty folder.
            fs::create_directory(work.path() / "windows");
            // No error, only a signal after 5 bytes. The 20 bytes written below pass that mark, so
            // the signal arrives while the temporary is partly written.
            setWriteFaultForTesting(WriteFault{5, 0, signalNumber, ""});
            AtomicFile file(dir / "out.pdf");
            // No destructor runs when a signal ends the process, so the folder and the temporary
            // can be removed only by what installCleanupOnSignals set up.
            file.write("more than five bytes");
            ::_exit(99); // the signal did not end the process
        }
        int status = 0;
        // Also the point after which the folder may be inspected, since the child is gone by then.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Cleaning up and then exiting normally is not enough: the parent must see a death by
        // signal, and by the same one that was raised.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.pdf"});
        EXPECT_EQ(readFile(dir / "out.pdf"), "EARLIER");
    }
}

} // namespace
} // namespace qhkj::platform
