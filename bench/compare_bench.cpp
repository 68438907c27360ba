// Wall time and peak memory of "qhkj compare" on generated bidders' files and a control, next to the sum
// of "qhkj validate" on each file and to "qhkj analyze" of the largest one; every run is a child
// process of its own with its output thrown away.
//   compare_bench [--files N] [--size-mb M]
// Writes N bidders' files (default 20) of about M MB each (default 10), each with prices of its own,
// and a control file to a temporary folder.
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

ChildRun runCli(const std::vector<std::string>& args) {
    return runProgram(QHKJ_CLI, args);
}

[[noreturn]] void usage() {
    std::fputs("usage: compare_bench [--files N] [--size-mb M]\n", stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    std::size_t count = 20;
    std::size_t sizeMb = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--files" && i + 1 < argc)
            count = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--size-mb" && i + 1 < argc)
            sizeMb = std::strtoull(argv[++i], nullptr, 10);
        else
            usage();
    }

    std::string pattern = (fs::temp_directory_path() / "compare-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    qhkj::bsx::gen::GeneratorOptions options;
    options.consistentTotals = true;
    options = qhkj::bsx::gen::optionsForSize(std::uintmax_t{sizeMb} * 1024 * 1024, options);
    std::vector<fs::path> files;
    const fs::path control = dir / "control.bsx";
    qhkj::bsx::gen::writeInquiryFile(control, options);
    std::uintmax_t total = fs::file_size(control);
    fs::path largest = control;
    for (std::size_t i = 1; i <= count; ++i) {
        qhkj::bsx::gen::GeneratorOptions bidder = options;
        bidder.priceSeed = i;
        bidder.faults = {{.kind = qhkj::bsx::gen::FaultKind::SetTableAttribute,
                          .table = qhkj::bsx::TableKind::ProjectTotal,
                          .attribute = "询标文件类型",
                          .value = "投标报价"}};
        files.push_back(dir / ("bidder" + std::to_string(i) + ".bsx"));
        qhkj::bsx::gen::writeInquiryFile(files.back(), bidder);
        total += fs::file_size(files.back());
        if (fs::file_size(files.back()) > fs::file_size(largest)) largest = files.back();
    }
    std::printf("generated: %zu bidders' files and a control, %zu specialties, %zu rows per table, %.1f MB in all\n",
                count, options.specialties, options.rows, static_cast<double>(total) / 1e6);

    // Warm the page cache.
    for (const fs::path& file : files)
        runCli({"validate", file.string()});
    runCli({"validate", control.string()});

    double validateSum = 0;
    long validatePeak = 0;
    std::vector<fs::path> all = files;
    all.push_back(control);
    for (const fs::path& file : all) {
        const ChildRun m = runCli({"validate", file.string()});
        validateSum += m.seconds;
        validatePeak = std::max(validatePeak, m.maxRssKb);
    }
    const ChildRun analyze = runCli({"analyze", largest.string(), "--db", (dir / "largest.sqlite").string()});

    std::vector<std::string> args{"compare", "--control", control.string()};
    for (const fs::path& file : files)
        args.push_back(file.string());
    const ChildRun compare = runCli(args);

    std::printf("qhkj validate, each file: %.2f s in all, peak memory %ld MB\n", validateSum, validatePeak / 1024);
    std::printf("qhkj analyze, largest file: %.2f s, exit %d, peak memory %ld MB\n", analyze.seconds, analyze.status,
                analyze.maxRssKb / 1024);
    std::printf("qhkj compare: %.2f s, exit %d, peak memory %ld MB\n", compare.seconds, compare.status,
                compare.maxRssKb / 1024);
    std::printf("time ratio (compare / sum of validate): %.3f (goal <= 1.2)\n", compare.seconds / validateSum);
    std::printf("memory ratio (compare / analyze of the largest): %.3f (goal < 2)\n",
                static_cast<double>(compare.maxRssKb) / static_cast<double>(analyze.maxRssKb));

    fs::remove_all(dir);
    return 0;
}
