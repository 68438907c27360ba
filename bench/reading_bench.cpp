// What reading a large inquiry file costs each program that reads it, measured against xmllint on the
// same file, each program in a child process of its own (wall time and the child's own peak memory):
//   xmllint --noout FILE
//   qhkj validate FILE                 goal: time <= 0.7 x xmllint, peak memory <= 3 x the file
//   qhkj analyze FILE --db OUT         goal: time <= 1.2 x xmllint, peak memory <= 4 x the file
//   viewer_open FILE                   goal: peak memory <= 4 x the file (the window, offscreen, from
//                                      function 12 until the analysis viewer is shown)
//
//   reading_bench [--size-mb N] [--runs R] [--specialties K] [--keep] [--no-window] [FILE]
//
// Without FILE, writes a generated inquiry file of about N MB (default 102) with K specialties
// (default 60, so that no table outgrows the four digits of its 序号) and agreeing totals to a
// temporary folder; --keep leaves it there. Times are the median of R runs (default 3), peak memory
// the largest of them; the window runs once unless --runs is given. Exits 0 whether or not the goals
// are met, 1 when a program fails.
#include "child_run.h"
#include "support/bsx_generator.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Goal {
    double time = 0;   // largest ratio to xmllint's time; 0: none
    double memory = 0; // largest peak memory in file sizes; 0: none
};

struct Program {
    std::string name;
    std::string path;
    std::vector<std::string> args;
    Goal goal;
    int runs = 1;
    // Exit statuses that mean the program did its work.
    std::vector<int> accepted{0};
};

struct Measured {
    double seconds = 0; // median
    long maxRssKb = 0;  // largest
};

std::optional<fs::path> findOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// Reads the whole file once, so that the first program timed does not pay for the disk.
void warmPageCache(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string goalText(const Goal& goal) {
    std::string text;
    char part[48];
    if (goal.time > 0) {
        std::snprintf(part, sizeof part, "time <= %.1fx", goal.time);
        text += part;
    }
    if (goal.memory > 0) {
        std::snprintf(part, sizeof part, "%sRSS <= %.0fx", text.empty() ? "" : ", ", goal.memory);
        text += part;
    }
    return text.empty() ? "-" : text;
}

[[noreturn]] void usage() {
    std::fputs("usage: reading_bench [--size-mb N] [--runs R] [--specialties K] [--keep] [--no-window] [FILE]\n",
               stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    std::size_t sizeMb = 102;
    int runs = 3;
    bool runsGiven = false;
    std::size_t specialties = 60;
    bool keep = false;
    bool window = true;
    fs::path file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--size-mb" && i + 1 < argc) {
            sizeMb = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
            runsGiven = true;
        } else if (arg == "--specialties" && i + 1 < argc) {
            specialties = std::max<std::size_t>(1, std::strtoull(argv[++i], nullptr, 10));
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "--no-window") {
            window = false;
        } else if (!arg.starts_with("-") && file.empty()) {
            file = argv[i];
        } else {
            usage();
        }
    }

    const std::optional<fs::path> xmllint = findOnPath("xmllint");
    if (!xmllint) {
        std::fputs("reading_bench: xmllint is not on PATH (it is in the libxml2-utils package)\n", stderr);
        return 1;
    }
    if (!file.empty() && !fs::is_regular_file(file)) {
        std::fprintf(stderr, "reading_bench: %s is not a file\n", file.c_str());
        return 1;
    }

    std::string pattern = (fs::temp_directory_path() / "reading-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const bool generated = file.empty();
    if (generated) {
        file = dir / "bench.bsx";
        qhkj::bsx::gen::GeneratorOptions options;
        options.specialties = specialties;
        options.consistentTotals = true;
        options = qhkj::bsx::gen::optionsForSize(std::uintmax_t{sizeMb} * 1024 * 1024, options);
        std::printf("generating %s (%zu specialties, %zu rows per table) ...\n", file.c_str(), options.specialties,
                    options.rows);
        std::fflush(stdout);
        qhkj::bsx::gen::writeInquiryFile(file, options);
    }
    const fs::path database = dir / "out.sqlite";
    const auto fileBytes = fs::file_size(file);
    const double fileMb = static_cast<double>(fileBytes) / (1024.0 * 1024.0);

    std::vector<Program> programs;
    programs.push_back({"xmllint --noout", xmllint->string(), {"--noout", file.string()}, {}, runs});
    // validate answers 1 when it lists structure problems: that is a finished check, not a failure.
    programs.push_back({"qhkj validate", QHKJ_CLI, {"validate", file.string()}, {0.7, 3}, runs, {0, 1}});
    programs.push_back(
        {"qhkj analyze", QHKJ_CLI, {"analyze", file.string(), "--db", database.string()}, {1.2, 4}, runs});
    if (window) programs.push_back({"window to viewer", VIEWER_OPEN, {file.string()}, {0, 4}, runsGiven ? runs : 1});

    std::printf("file: %s, %.1f MB; median of %d runs", file.c_str(), fileMb, runs);
    if (window && !runsGiven) std::printf(" (the window: one)");
    std::printf("\n");
    if (std::ifstream load("/proc/loadavg"); load) {
        std::string line;
        std::getline(load, line);
        std::printf("load average before: %s\n", line.c_str());
    }
    std::fflush(stdout);

    warmPageCache(file);
    // Round by round, so that every program sees the machine in the same state.
    std::vector<std::vector<double>> seconds(programs.size());
    std::vector<long> peaks(programs.size(), 0);
    bool failed = false;
    for (int round = 0; round < runs && !failed; ++round) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const Program& program = programs[p];
            if (round >= program.runs) continue;
            fs::remove(database);
            const ChildRun run = runProgram(program.path, program.args);
            if (std::find(program.accepted.begin(), program.accepted.end(), run.status) == program.accepted.end()) {
                std::fprintf(stderr, "reading_bench: %s failed (exit status %d)\n", program.name.c_str(), run.status);
                failed = true;
                break;
            }
            seconds[p].push_back(run.seconds);
            peaks[p] = std::max(peaks[p], run.maxRssKb);
        }
    }

    if (!failed) {
        const double xmllintSeconds = median(seconds[0]);
        std::printf("%-18s %9s %9s %10s %9s  %-24s %s\n", "program", "seconds", "/xmllint", "peak MB", "RSS/file",
                    "goal", "");
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const Program& program = programs[p];
            const double s = median(seconds[p]);
            const double timeRatio = s / xmllintSeconds;
            const double peakMb = static_cast<double>(peaks[p]) / 1024.0;
            const double memoryRatio = peakMb / fileMb;
            const bool timeOk = program.goal.time == 0 || timeRatio <= program.goal.time;
            const bool memoryOk = program.goal.memory == 0 || memoryRatio <= program.goal.memory;
            const bool anyGoal = program.goal.time > 0 || program.goal.memory > 0;
            std::printf("%-18s %9.2f %9.2f %10.1f %9.2f  %-24s %s\n", program.name.c_str(), s, timeRatio, peakMb,
                        memoryRatio, goalText(program.goal).c_str(),
                        !anyGoal             ? ""
                        : timeOk && memoryOk ? "ok"
                                             : "over");
        }
    }

    if (generated && keep) {
        fs::remove(database);
        std::printf("kept: %s\n", file.c_str());
    } else {
        fs::remove_all(dir);
    }
    return failed ? 1 : 0;
}
