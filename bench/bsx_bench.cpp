// Reading speed of a large inquiry file: a bare libxml2 parse against Document::open plus
// validateStructure on the same file, in the same run.
//
//   bsx_bench [--file PATH] [--size-mb N] [--repeat N] [--keep] [--only bare|ours]
//
// Without --file a file of about N MB (default 100) is generated into a temp folder first.
// --only runs one side (for a profiler) and prints its times alone.
#include "bsx/document.h"
#include "bsx/validation.h"
#include "support/bsx_generator.h"

#include <libxml/parser.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The options Document::open parses with.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT;

constexpr double kMb = 1024.0 * 1024.0;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double bareParse(const fs::path& file) {
    const auto start = Clock::now();
    xmlDoc* doc = xmlReadFile(file.c_str(), nullptr, kParseOptions);
    if (doc == nullptr) {
        std::fprintf(stderr, "bsx_bench: libxml2 cannot parse %s\n", file.c_str());
        std::exit(1);
    }
    xmlFreeDoc(doc);
    return seconds(Clock::now() - start);
}

double loadAndValidate(const fs::path& file, std::size_t& problems) {
    const auto start = Clock::now();
    {
        const qhkj::bsx::Document doc = qhkj::bsx::Document::open(file);
        problems = qhkj::bsx::validateStructure(doc).size();
    }
    return seconds(Clock::now() - start);
}

// Freeing a tree leaves millions of chunks in glibc's fast bins; the next large request merges them
// all. Do that outside the timed runs, so that neither side pays for the other's tree.
void settleHeap() {
    std::free(std::malloc(1 << 20));
}

long peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

[[noreturn]] void usage() {
    std::fputs("usage: bsx_bench [--file PATH] [--size-mb N] [--repeat N] [--keep] [--only bare|ours]\n", stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    fs::path file;
    std::size_t sizeMb = 100;
    int repeat = 5;
    bool keep = false;
    std::string_view only;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--file" && i + 1 < argc)
            file = argv[++i];
        else if (arg == "--size-mb" && i + 1 < argc)
            sizeMb = std::strtoul(argv[++i], nullptr, 10);
        else if (arg == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--keep")
            keep = true;
        else if (arg == "--only" && i + 1 < argc &&
                 (argv[i + 1] == std::string_view("bare") || argv[i + 1] == std::string_view("ours")))
            only = argv[++i];
        else
            usage();
    }

    fs::path tempDir;
    if (file.empty()) {
        std::string templ = (fs::temp_directory_path() / "bsx-bench-XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) {
            std::perror("bsx_bench: mkdtemp");
            return 1;
        }
        tempDir = templ;
        file = tempDir / "bench.bsx";
        qhkj::bsx::gen::GeneratorOptions options;
        options.specialties = 20;
        options = qhkj::bsx::gen::optionsForSize(std::uintmax_t{sizeMb} * 1024 * 1024, options);
        const auto start = Clock::now();
        qhkj::bsx::gen::writeInquiryFile(file, options);
        std::printf("generated %s: %zu specialties, %zu rows per table, %.1f s\n", file.c_str(), options.specialties,
                    options.rows, seconds(Clock::now() - start));
    }
    const double size = static_cast<double>(fs::file_size(file)) / kMb;
    std::printf("file size: %.1f MB (1 MB = 1048576 bytes)\n", size);

    // Keep freed memory in the process: after the warm-up no run waits for the kernel to map pages.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    xmlInitParser();
    std::size_t problems = 0;
    if (!only.empty()) {
        for (int i = 0; i < repeat; ++i) {
            settleHeap();
            const double t = only == "bare" ? bareParse(file) : loadAndValidate(file, problems);
            std::printf("%s: %.3f s, %.1f MB/s\n", std::string(only).c_str(), t, size / t);
        }
        return 0;
    }
    // Warm the page cache and the heap; the peak memory of each side is read after its first run.
    bareParse(file);
    const long bareRss = peakRssMb();
    settleHeap();
    loadAndValidate(file, problems);
    const long oursRss = peakRssMb();
    std::vector<double> bare;
    std::vector<double> ours;
    for (int i = 0; i < repeat; ++i) {
        settleHeap();
        bare.push_back(bareParse(file));
        settleHeap();
        ours.push_back(loadAndValidate(file, problems));
    }

    const double bareBest = *std::min_element(bare.begin(), bare.end());
    const double oursBest = *std::min_element(ours.begin(), ours.end());
    std::printf("runs: %d each, alternating; problems found: %zu\n", repeat, problems);
    std::printf("bare libxml2 parse:   best %6.1f MB/s  median %6.1f MB/s  peak RSS %ld MB\n", size / bareBest,
                size / median(bare), bareRss);
    std::printf("load + validation:    best %6.1f MB/s  median %6.1f MB/s  peak RSS %ld MB\n", size / oursBest,
                size / median(ours), oursRss);
    std::printf("ratio (time ours / time bare): best %.3f  median %.3f\n", oursBest / bareBest,
                median(ours) / median(bare));

    if (!tempDir.empty() && !keep)
        fs::remove_all(tempDir);
    else if (!tempDir.empty())
        std::printf("kept %s\n", file.c_str());
    return 0;
}
