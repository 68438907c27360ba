/*
 * Builds shell script bodies that stay running until a test lets them go, and runs a program to
 * its end, collecting its exit status and output. heldProgram and releaseRunWith share one naming
 * rule, the release path, then "-", then the first argument, so a change to one must be made in
 * the other. runProgram sends output to files rather than pipes, so it can wait first and read
 * afterwards without a full pipe blocking the child.
 */
#include "support/child_programs.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

namespace qhkj::test {

std::string heldProgram(const fs::path& log, const fs::path& release, const std::string& tag) {
    // The shell expands $# and $1 when the script runs: with tag "a" and the arguments x and y,
    // the logged line is "a|2|x".
    const std::string line = tag.empty() ? "$#|$1" : tag + "|$#|$1";
    // It also ends when the test's folder is gone, so a test that failed before releasing it leaves
    // no program behind to hold ctest's output open.
    return "echo \"" + line + "\" >> '" + log.string() + "'\nwhile [ ! -e '" + release.string() + "' ] && [ ! -e '" +
           release.string() + "-'\"$1\" ] && [ -d '" + release.parent_path().string() + "' ]; do sleep 0.02; done\n";
}

// For release "/t/go" and argument "x" this gives "/t/go-x", the second path that the held loop
// tests.
fs::path releaseRunWith(const fs::path& release, const std::string& argument) {
    return release.string() + "-" + argument;
}

ProgramRun runProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& outputDir,
                      const fs::path& cwd, const std::vector<std::string>& environment) {
    const fs::path outFile = outputDir / "stdout.txt";
    const fs::path errFile = outputDir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so a relative outputDir is resolved before
    // the child changes folder.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, so that vector must stay unchanged until the program
    // is started.
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ProgramRun result;
    const int rc =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number; the result then keeps status -1 and empty texts.
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    return result;
}

} // namespace qhkj::test
