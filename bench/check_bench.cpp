// Wall time and peak memory of "qhkj check" (structure check plus content check) next to "qhkj validate"
// on the same file, each in a child process of its own with its output thrown away.
//   check_bench [--size-mb N] [--runs R] [--many-findings] [FILE]
// Without FILE, writes a generated inquiry file of about N MB (default 100) with agreeing totals to a
// temporary folder: 60 specialties, so that no table outgrows the four digits of its 序号. With
// --many-findings the file is the one bsx_bench writes instead (20 specialties, totals unrelated to
// the rows, 序号 past 9999), which gives a finding in nearly every row.
#include "child_run.h"
#include "support/bsx_generator.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

ChildRun runCli(const char* command, const fs::path& file) {
    return runProgram(QHKJ_CLI, {command, file.string()});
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
    ChildRun lastValidate;
    ChildRun lastCheck;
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
