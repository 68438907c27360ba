// Wall time and peak memory of the whole analysis (qhkj analyze) next to a bare libxml2 parse of the
// same file. Each is measured in a child process of its own, so that its peak memory is its own.
//   analysis_bench [--size-mb N] [--runs R] [FILE]
// Without FILE, writes a generated inquiry file of about N MB (default 100) to a temporary folder.
#include "support/bsx_generator.h"

#include <libxml/parser.h>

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

Measure waitFor(pid_t pid, std::chrono::steady_clock::time_point start) {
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

// The parse the analysis starts with, and nothing else: same options as bsx::Document.
Measure bareParse(const fs::path& file) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT);
        const int rc = doc != nullptr ? 0 : 1;
        xmlFreeDoc(doc);
        _exit(rc);
    }
    return waitFor(pid, start);
}

Measure analysis(const fs::path& file, const fs::path& out) {
    std::vector<std::string> args{QHKJ_CLI, "analyze", file.string(), "--db", out.string()};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, QHKJ_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "analysis_bench: cannot start %s\n", QHKJ_CLI);
        return {};
    }
    return waitFor(pid, start);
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

    Measure parse{1e30, 0, 0};
    Measure whole{1e30, 0, 0};
    for (int r = 0; r < runs; ++r) {
        const Measure p = bareParse(file);
        const Measure a = analysis(file, dir / "out.sqlite");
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
