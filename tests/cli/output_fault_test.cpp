// Every writer of an output file under the faults a user meets: a full disk, a file size limit, a
// read-only folder, Ctrl-C or a kill while writing, a symlink planted where the output goes, and an
// output that names the input. The earlier output must survive byte for byte and no temporary file
// or folder may be left.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using qhkj::test::readFile;
using qhkj::test::TempDir;
using qhkj::test::writeFile;

constexpr const char* kEarlier = "EARLIER OUTPUT, KEPT BYTE FOR BYTE\n";
// The ids of "nobody": root ignores folder permissions, so a read-only folder is tried as nobody.
constexpr uid_t kNobody = 65534;

struct ChildOptions {
    std::vector<std::string> environment; // added to the test's own, replacing the same names
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool asNobody = false;
};

struct ChildRun {
    int status = -1; // exit status, -1 when ended by a signal
    int signal = 0;  // the signal that ended it
    std::string out;
    std::string err;
};

ChildRun runChild(const fs::path& program, const std::vector<std::string>& args, const fs::path& captureDir,
                  const ChildOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const bool replaced = std::any_of(options.environment.begin(), options.environment.end(), [&](const auto& o) {
            return entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
        });
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const fs::path outFile = captureDir / "stdout.txt";
    const fs::path errFile = captureDir / "stderr.txt";
    const int outFd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        ::signal(SIGXFSZ, SIG_IGN); // a write over the limit then fails with EFBIG instead of killing
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        if (options.asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    ChildRun run;
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.out = readFile(outFile);
    run.err = readFile(errFile);
    return run;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The folders of one run: the input, the output folder, TMPDIR and the captured streams.
struct Layout {
    TempDir root;
    fs::path in = root / "in";
    fs::path out = root / "out";
    fs::path tmp = root / "tmp";
    fs::path capture = root / "capture";

    Layout() {
        for (const fs::path& folder : {in, out, tmp, capture})
            fs::create_directory(folder);
        // Readable by nobody for the read-only case; TMPDIR writable by anyone.
        fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(tmp, fs::perms::all);
        writeFile(in / "in.bsx", readFile(QHKJ_SAMPLE_BSX));
    }
};

enum class Program { Cli, ListWriter };

struct Writer {
    const char* name;
    Program program;
    const char* target;    // the output's name in the output folder
    int writeFailedStatus; // the exit status when the output cannot be written
    int sizeLimitStatus;   // the exit status under a small file size limit
    std::vector<std::string> (*args)(const Layout&);
};

std::string backupContent() {
    std::string content = "QHKJ BSY 2025010V2025 \xB9\xA4\xB3\xCC\r\n"; // 工程 in GBK
    while (content.size() < 200000)
        content += "line of a pricing file " + std::to_string(content.size()) + "\r\n";
    return content;
}

const Writer kWriters[] = {
    {"report", Program::Cli, "out.pdf", 5, 3,
     [](const Layout& l) -> std::vector<std::string> {
         return {"report", (l.in / "in.bsx").string(), "--pdf", (l.out / "out.pdf").string(), "--items", "1,2,3,4,5,6"};
     }},
    {"analyze", Program::Cli, "out.sqlite", 3, 3,
     [](const Layout& l) -> std::vector<std::string> {
         return {"analyze", (l.in / "in.bsx").string(), "--db", (l.out / "out.sqlite").string()};
     }},
    {"export", Program::Cli, "out.xlsx", 5, 5,
     [](const Layout& l) -> std::vector<std::string> {
         return {"export", (l.in / "in.bsx").string(), "--xlsx", (l.out / "out.xlsx").string()};
     }},
    {"restore", Program::Cli, "恢复_proj.BSY", 2, 2,
     [](const Layout& l) -> std::vector<std::string> {
         fs::create_directory(l.out / "ProjectBackup");
         writeFile(l.out / "ProjectBackup" / "proj.bak", backupContent());
         return {"restore", (l.out / "ProjectBackup" / "proj.bak").string()};
     }},
    {"batch-copy list file", Program::ListWriter, "list.YWJ", 1, 1,
     [](const Layout& l) {
         std::vector<std::string> args{(l.out / "list.YWJ").string()};
         for (int i = 0; i < 3000; ++i)
             args.push_back("/media/kit/文件夹" + std::to_string(i) + "/*.*");
         return args;
     }},
};

fs::path programOf(const Writer& writer, bool withFaultHook) {
    if (writer.program == Program::ListWriter) return QHKJ_LIST_FILE_WRITER;
    return withFaultHook ? QHKJ_CLI_WITH_WRITE_FAULTS : QHKJ_CLI;
}

struct Fault {
    const char* name;
    std::string hook; // QHKJ_TEST_WRITE_FAULT, followed by ":<target>"
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool readOnlyFolder = false;
    int signal = 0;             // the signal expected to end the run
    const char* phrase = "";    // the reason expected on standard error
    bool reasonOfTarget = true; // the message names the output file
    bool uncatchable = false;   // nothing can clean up: only the earlier output is sure to stay
};

TEST(OutputFaultTest, EveryWriterKeepsTheEarlierOutputAndLeavesNoTemporary) {
    const Fault faults[] = {
        {.name = "disk full", .hook = "ENOSPC@1000", .phrase = "磁盘空间不足"},
        {.name = "I/O error", .hook = "EIO@1000", .phrase = "读写设备时出错"},
        // The real program under a file size limit of the kernel; the working copy of an analysis
        // is the first file to meet it.
        {.name = "file size limit", .hook = "", .fileSizeLimit = 4096, .phrase = "文件太大", .reasonOfTarget = false},
        {.name = "read-only folder", .hook = "", .readOnlyFolder = true, .phrase = "没有访问权限"},
        {.name = "SIGTERM mid-write", .hook = "SIGTERM@1000", .signal = SIGTERM},
        {.name = "SIGINT mid-write", .hook = "SIGINT@1000", .signal = SIGINT},
        {.name = "kill -9 mid-write", .hook = "SIGKILL@1000", .signal = SIGKILL, .uncatchable = true},
    };
    for (const Writer& writer : kWriters)
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(writer.name) + ", " + fault.name);
            Layout l;
            const std::vector<std::string> args = writer.args(l);
            const fs::path target = l.out / writer.target;
            writeFile(target, kEarlier);
            const std::set<std::string> before = namesIn(l.out);

            ChildOptions options;
            options.environment = {"TMPDIR=" + l.tmp.string()};
            if (!fault.hook.empty())
                options.environment.push_back("QHKJ_TEST_WRITE_FAULT=" + fault.hook + ":" + writer.target);
            options.fileSizeLimit = fault.fileSizeLimit;
            if (fault.readOnlyFolder) {
                fs::permissions(l.out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
                options.asNobody = ::geteuid() == 0;
            }
            const ChildRun run = runChild(programOf(writer, !fault.hook.empty()), args, l.capture, options);
            fs::permissions(l.out, fs::perms::owner_all, fs::perm_options::add);

            if (fault.signal != 0) {
                EXPECT_EQ(run.signal, fault.signal) << "exit " << run.status << ": " << run.err;
            } else {
                EXPECT_EQ(run.status,
                          fault.fileSizeLimit != RLIM_INFINITY ? writer.sizeLimitStatus : writer.writeFailedStatus)
                    << run.err;
                const std::string reason = fault.reasonOfTarget
                                               ? "无法写入文件 " + target.string() + "：" + fault.phrase
                                               : std::string(fault.phrase);
                EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
                EXPECT_EQ(run.err.find("rror"), std::string::npos) << "English in: " << run.err;
            }
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(readFile(target), kEarlier);
            if (fault.uncatchable) {
                // What is left is hidden and never taken for the output.
                for (const std::string& name : namesIn(l.out)) {
                    if (before.contains(name)) continue;
                    EXPECT_TRUE(name.starts_with("." + std::string(writer.target) + ".")) << name;
                }
                continue;
            }
            EXPECT_EQ(namesIn(l.out), before) << "a temporary was left beside the output";
            EXPECT_EQ(namesIn(l.tmp), std::set<std::string>{}) << "a temporary was left in TMPDIR";
        }
}

// Symlinks planted at the old predictable temporary name and at the output itself: neither is
// followed, so the files they point at stay as they were.
TEST(OutputFaultTest, PlantedSymlinksAreNeverFollowed) {
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        Layout l;
        const std::vector<std::string> args = writer.args(l);
        const fs::path target = l.out / writer.target;
        const fs::path part = l.out / (std::string(writer.target) + ".part");
        writeFile(l.root / "victim-target", kEarlier);
        writeFile(l.root / "victim-part", kEarlier);
        fs::create_symlink(l.root / "victim-target", target);
        fs::create_symlink(l.root / "victim-part", part);

        const ChildRun run = runChild(programOf(writer, false), args, l.capture, {{"TMPDIR=" + l.tmp.string()}});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(l.root / "victim-target"), kEarlier);
        EXPECT_EQ(readFile(l.root / "victim-part"), kEarlier);
        EXPECT_TRUE(fs::is_symlink(part));
        EXPECT_FALSE(fs::is_symlink(target)) << "the output replaces the link";
        EXPECT_GT(fs::file_size(target), 1000u);
        std::set<std::string> expected{writer.target, part.filename().string()};
        if (fs::exists(l.out / "ProjectBackup")) expected.insert("ProjectBackup");
        EXPECT_EQ(namesIn(l.out), expected);
        EXPECT_EQ(namesIn(l.tmp), std::set<std::string>{});
    }
}

// An output naming the input file, however spelt, would overwrite the inquiry file: refused.
TEST(OutputFaultTest, AnOutputThatIsTheInputIsRefused) {
    struct Spelling {
        const char* name;
        fs::path (*out)(const Layout&);
    };
    const Spelling spellings[] = {
        {"the same path", [](const Layout& l) { return l.in / "in.bsx"; }},
        {"another spelling", [](const Layout& l) { return l.in / ".." / "in" / "." / "in.bsx"; }},
        {"a symlink to it",
         [](const Layout& l) {
             fs::create_symlink(l.in / "in.bsx", l.in / "link.bsx");
             return l.in / "link.bsx";
         }},
        {"a hard link to it",
         [](const Layout& l) {
             fs::create_hard_link(l.in / "in.bsx", l.in / "hard.bsx");
             return l.in / "hard.bsx";
         }},
    };
    const std::pair<const char*, const char*> commands[] = {
        {"report", "--pdf"}, {"analyze", "--db"}, {"export", "--xlsx"}};
    for (const auto& [command, option] : commands)
        for (const Spelling& spelling : spellings) {
            SCOPED_TRACE(std::string(command) + ", " + spelling.name);
            Layout l;
            const fs::path out = spelling.out(l);
            const std::set<std::string> before = namesIn(l.in);
            const ChildRun run = runChild(QHKJ_CLI, {command, (l.in / "in.bsx").string(), option, out.string()},
                                          l.capture, {{"TMPDIR=" + l.tmp.string()}});
            EXPECT_EQ(run.status, 2);
            EXPECT_NE(run.err.find("输出文件不能是输入文件本身"), std::string::npos) << run.err;
            EXPECT_EQ(readFile(l.in / "in.bsx"), readFile(QHKJ_SAMPLE_BSX));
            EXPECT_EQ(namesIn(l.in), before);
            EXPECT_EQ(namesIn(l.tmp), std::set<std::string>{});
        }
}

// A full TMPDIR stops the analysis while its working copy is written; the reason is the full disk,
// not a "damaged database", and the earlier output stays.
TEST(OutputFaultTest, AFullTemporaryFolderIsToldAsSuch) {
    for (const Writer& writer : kWriters) {
        // Only the commands that analyse the file have a working copy.
        if (writer.program != Program::Cli || std::string(writer.name) == "restore" ||
            std::string(writer.name) == "export")
            continue;
        SCOPED_TRACE(writer.name);
        Layout l;
        const std::vector<std::string> args = writer.args(l);
        const fs::path target = l.out / writer.target;
        writeFile(target, kEarlier);
        const ChildRun run =
            runChild(QHKJ_CLI_WITH_WRITE_FAULTS, args, l.capture,
                     {{"TMPDIR=" + l.tmp.string(), "QHKJ_TEST_WRITE_FAULT=ENOSPC@2000:ProjectDetail.kld"}});
        EXPECT_EQ(run.status, 3);
        EXPECT_NE(run.err.find("ProjectDetail.kld：磁盘空间不足"), std::string::npos) << run.err;
        EXPECT_EQ(readFile(target), kEarlier);
        EXPECT_EQ(namesIn(l.tmp), std::set<std::string>{});
    }
}

} // namespace
