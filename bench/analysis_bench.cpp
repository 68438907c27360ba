// Wall time and peak memory of the whole analysis (qhkj analyze) next to a bare libxml2 parse of the
// same file. Each is measured in a child process of its own, so that its peak memory is its own.
//   analysis_bench [--size-mb N] [--runs R] [FILE]
// Without FILE, writes a generated inquiry file of about N MB (default 100) to a temporary folder.
#include "child_run.h"
#include "support/bsx_generator.h"

#include <libxml/parser.h>

#include <fcntl.h>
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

namespace {

namespace fs = std::filesystem;

// The parse the analysis starts with, and nothing else: same options as bsx::Document.
ChildRun bareParse(const fs::path& file) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT);
        const int rc = doc != nullptr ? 0 : 1;
        xmlFreeDoc(doc);
        _exit(rc);
    }
    return waitForChild(pid, start);
}

ChildRun analysis(const fs::path& file, const fs::path& out) {
    return runProgram(QHKJ_CLI, {"analyze", file.string(), "--db", out.string()}, true);
}

[[noreturn]] void usage() {
    std::fputs("usage: analysis_bench [--size-mb N] [--runs R] [FILE]\n", stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    std::size_t sizeMb = 100;
    int runs = 3;
    fs::path file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--size-mb" && i + 1 < argc)
            sizeMb = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!arg.starts_with("-") && file.empty())
            file = argv[i];
        else
            usage();
    }

    std::string dirPattern = (fs::temp_directory_path() / "analysis-bench-XXXXXX").string();
    if (mkdtemp(dirPattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = dirPattern;
    if (file.empty()) {
        file = dir / "bench.bsx";
        const auto options = qhkj::bsx::gen::optionsForSize(std::uintmax_t{sizeMb} * 1024 * 1024, {});
        std::printf("generating %s (%zu specialties, %zu rows per table) ...\n", file.c_str(), options.specialties,
                    options.rows);
        std::fflush(stdout);
        qhkj::bsx::gen::writeInquiryFile(file, options);
    }
    const double mb = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    std::printf("file: %s, %.1f MB, best of %d runs\n", file.c_str(), mb, runs);

    ChildRun parse{1e30, 0, 0};
    ChildRun whole{1e30, 0, 0};
    for (int r = 0; r < runs; ++r) {
        const ChildRun p = bareParse(file);
        const ChildRun a = analysis(file, dir / "out.sqlite");
        if (p.status != 0 || a.status != 0) {
            std::fprintf(stderr, "analysis_bench: parse exited %d, analysis exited %d\n", p.status, a.status);
            fs::remove_all(dir);
            return 1;
        }
        parse.seconds = std::min(parse.seconds, p.seconds);
        parse.maxRssKb = std::max(parse.maxRssKb, p.maxRssKb);
        whole.seconds = std::min(whole.seconds, a.seconds);
        whole.maxRssKb = std::max(whole.maxRssKb, a.maxRssKb);
    }
    std::printf("%-22s %10s %14s\n", "", "wall (s)", "peak RSS (MB)");
    std::printf("%-22s %10.2f %14.1f\n", "bare libxml2 parse", parse.seconds, parse.maxRssKb / 1024.0);
    std::printf("%-22s %10.2f %14.1f\n", "qhkj analyze", whole.seconds, whole.maxRssKb / 1024.0);
    std::printf("%-22s %10.2f %14.2f   (goal: time <= 2.5)\n", "ratio", whole.seconds / parse.seconds,
                static_cast<double>(whole.maxRssKb) / static_cast<double>(parse.maxRssKb));
    std::printf("database: %.1f MB\n", static_cast<double>(fs::file_size(dir / "out.sqlite")) / (1024.0 * 1024.0));
    fs::remove_all(dir);
    return 0;
}
