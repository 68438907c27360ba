// Wall time and peak memory of "qhkj check" (structure check plus content check) next to "qhkj validate"
// on the same file, each in a child process of its own with its output thrown away.
//   check_bench [--size-mb N] [--runs R] [--many-findings] [FILE]
// Without FILE, writes a generated inquiry file of about N MB (default 100) with agreeing totals to a
// temporary folder: 60 specialties, so that no table outgrows the four digits of its 序号. With
// --many-findings the file is the one bsx_bench writes instead (20 specialties, totals unrelated to
// the rows, 序号 past 9999), which gives a finding in nearly every row.
#include "support/bsx_generator.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Measure {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

Measure runCli(std::string_view command, const fs::path& file) {
    std::vector<std::string> args{QHKJ_CLI, std::string(command), file.string()};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, QHKJ_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "check_bench: cannot start %s\n", QHKJ_CLI);
        return {};
    }
    Measure m;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        std::perror("wait4");
        return m;
    }
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.maxRssKb = usage.ru_maxrss;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

[[noreturn]] void usage() {
    std::fputs("usage: check_bench [--size-mb N] [--runs R] [--many-findings] [FILE]\n", stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    std::size_t sizeMb = 100;
    int runs = 1;
    bool manyFindings = false;
    fs::path file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--size-mb" && i + 1 < argc)
            sizeMb = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--many-findings")
            manyFindings = true;
        else if (!arg.starts_with("-") && file.empty())
            file = argv[i];
        else
            usage();
    }

    fs::path tempDir;
    if (file.empty()) {
        std::string pattern = (fs::temp_directory_path() / "check-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        tempDir = pattern;
        file = tempDir / "bench.bsx";
        qhkj::bsx::gen::GeneratorOptions options;
        options.specialties = manyFindings ? 20 : 60;
        options.consistentTotals = !manyFindings;
        options = qhkj::bsx::gen::optionsForSize(std::uintmax_t{sizeMb} * 1024 * 1024, options);
        qhkj::bsx::gen::writeInquiryFile(file, options);
        std::printf("generated: %zu specialties, %zu rows per table\n", options.specialties, options.rows);
    }
    std::printf("file size: %.1f MB\n", static_cast<double>(fs::file_size(file)) / 1e6);

    // Warm the page cache, then alternate so that both sides see the same machine.
    runCli("validate", file);
    std::vector<double> validate;
    std::vector<double> check;
    Measure lastValidate;
    Measure lastCheck;
    for (int i = 0; i < runs; ++i) {
        lastValidate = runCli("validate", file);
        validate.push_back(lastValidate.seconds);
        lastCheck = runCli("check", file);
        check.push_back(lastCheck.seconds);
    }
    const double validateBest = *std::min_element(validate.begin(), validate.end());
    const double checkBest = *std::min_element(check.begin(), check.end());
    std::printf("qhkj validate: best %.2f s of %d, exit %d, peak memory %ld MB\n", validateBest, runs,
                lastValidate.status, lastValidate.maxRssKb / 1024);
    std::printf("qhkj check:    best %.2f s of %d, exit %d, peak memory %ld MB\n", checkBest, runs, lastCheck.status,
                lastCheck.maxRssKb / 1024);
    std::printf("ratio (check / validate): %.3f (goal <= 1.3)\n", checkBest / validateBest);

    if (!tempDir.empty()) fs::remove_all(tempDir);
    return 0;
}
