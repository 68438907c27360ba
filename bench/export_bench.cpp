// The spreadsheet export of a large inquiry file against just loading it: time and peak memory, each
// measured in a child process of its own so that neither side's heap counts for the other.
//
//   export_bench [--file PATH] [--size-mb N] [--keep]
//
// Without --file a file of about N MB (default 100) is generated into a temp folder first.
#include "bsx/document.h"
#include "review/spreadsheet_export.h"
#include "support/bsx_generator.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMb = 1024.0 * 1024.0;

struct ChildFigures {
    double seconds = 0;
    long peakRssMb = 0;
};

// Runs `work` in a child process; its wall time and peak resident memory.
ChildFigures inChild(const char* what, const std::function<void()>& work) {
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "export_bench: %s: %s\n", what, e.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "export_bench: %s failed\n", what);
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss / 1024};
}

[[noreturn]] void usage() {
    std::fputs("usage: export_bench [--file PATH] [--size-mb N] [--keep]\n", stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    fs::path file;
    std::size_t sizeMb = 100;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--file" && i + 1 < argc)
            file = argv[++i];
        else if (arg == "--size-mb" && i + 1 < argc)
            sizeMb = std::strtoul(argv[++i], nullptr, 10);
        else if (arg == "--keep")
            keep = true;
        else
            usage();
    }

    std::string templ = (fs::temp_directory_path() / "export-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("export_bench: mkdtemp");
        return 1;
    }
    const fs::path tempDir = templ;
    if (file.empty()) {
        file = tempDir / "bench.bsx";
        qhkj::bsx::gen::GeneratorOptions options;
        options.specialties = 20;
        options = qhkj::bsx::gen::optionsForSize(std::uintmax_t{sizeMb} * 1024 * 1024, options);
        qhkj::bsx::gen::writeInquiryFile(file, options);
        std::printf("generated %s: %zu specialties, %zu rows per table\n", file.c_str(), options.specialties,
                    options.rows);
    }
    const fs::path out = tempDir / "bench.xlsx";
    const double size = static_cast<double>(fs::file_size(file)) / kMb;
    std::printf("file size: %.1f MB (1 MB = 1048576 bytes)\n", size);

    // Warm the page cache, so that both sides read the file from memory.
    inChild("warm-up", [&] { qhkj::bsx::Document::open(file); });
    const ChildFigures load = inChild("load", [&] { qhkj::bsx::Document::open(file); });
    const ChildFigures exported = inChild("export", [&] {
        const qhkj::bsx::Document document = qhkj::bsx::Document::open(file);
        qhkj::review::exportSpreadsheet(document, out);
    });
    std::printf("load only:      %6.2f s  peak RSS %5ld MB\n", load.seconds, load.peakRssMb);
    std::printf("load + export:  %6.2f s  peak RSS %5ld MB\n", exported.seconds, exported.peakRssMb);
    std::printf("export alone:   %6.2f s  %+5ld MB over the loaded document; workbook %.1f MB\n",
                exported.seconds - load.seconds, exported.peakRssMb - load.peakRssMb,
                static_cast<double>(fs::file_size(out)) / kMb);

    if (keep)
        std::printf("kept %s\n", tempDir.c_str());
    else
        fs::remove_all(tempDir);
    return 0;
}
