// Speed and peak memory of the analysis report: a generated file with 10 specialties of 1,000 rows per
// bill and a price list of 5,000 rows, all six informations, prepared and exported to PDF.
//   report_bench [--specialties N] [--rows R] [--price-rows P] [--size-mb M]
// --size-mb makes a file of about M MB instead (rows chosen to match, 2 specialties unless given).
// The file is analysed by "qhkj analyze" in a child process; the price list is then topped up in the
// working copy, since the generator writes the same number of rows into every table.
#include "analysis/detail_database.h"
#include "analysis/report/report_builder.h"
#include "analysis/report/report_renderer.h"
#include "support/bsx_generator.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;
using namespace qhkj::analysis;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t specialties = 10;
    std::size_t rows = 1000;
    long priceRows = 5000;
    std::size_t sizeMb = 0;
    bool specialtiesGiven = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view arg = argv[i];
        if (arg == "--specialties") {
            specialties = std::strtoul(argv[i + 1], nullptr, 10);
            specialtiesGiven = true;
        } else if (arg == "--size-mb")
            sizeMb = std::strtoul(argv[i + 1], nullptr, 10);
        else if (arg == "--rows")
            rows = std::strtoul(argv[i + 1], nullptr, 10);
        else if (arg == "--price-rows")
            priceRows = std::strtol(argv[i + 1], nullptr, 10);
    }
    char pattern[] = "/tmp/qhkj-report-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    const fs::path bsx = dir / "bench.bsx";
    const fs::path db = dir / "bench.sqlite";
    const fs::path pdf = dir / "bench.pdf";

    qhkj::bsx::gen::GeneratorOptions options;
    options.specialties = specialties;
    options.rows = rows;
    if (sizeMb > 0) {
        if (!specialtiesGiven) options.specialties = 2;
        options = qhkj::bsx::gen::optionsForSize(std::uintmax_t{sizeMb} * 1024 * 1024, options);
        specialties = options.specialties;
        rows = options.rows;
    }
    qhkj::bsx::gen::writeInquiryFile(bsx, options);
    const std::string command = std::string(QHKJ_CLI) + " analyze '" + bsx.string() + "' --db '" + db.string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::fputs("report_bench: qhkj analyze failed\n", stderr);
        return 1;
    }
    long peakBefore = 0;
    try {
        Connection con2;
        con2.open(BuildConnectionString(db));
        // Copies of the generated price rows with fresh numbers up to priceRows.
        const std::string topUp =
            "with recursive n(k) as (select 1 union all select k+1 from n where k < " + std::to_string(priceRows) +
            ") insert into t_glj select k, 专业, 类别, 编号, 名称规格, 单位, 基期单价, 报价 from n, "
            "(select * from t_glj limit 1) where k > (select count(*) from t_glj)";
        if (sqlite3_exec(con2.handle(), topUp.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "report_bench: %s\n", sqlite3_errmsg(con2.handle()));
            return 1;
        }
        peakBefore = peakRssKb();

        report::ReportEngine engine;
        auto start = std::chrono::steady_clock::now();
        report::buildReport(engine, con2, report::ReportItems::all(), "");
        const double prepareSeconds = secondsSince(start);
        const int pages = engine.document().pageCount();
        const long peakPrepared = peakRssKb();

        start = std::chrono::steady_clock::now();
        report::exportPdf(engine.document(), pdf);
        const double pdfSeconds = secondsSince(start);

        start = std::chrono::steady_clock::now();
        const int imagePages = std::min(pages, 50);
        for (int p = 0; p < imagePages; ++p)
            (void)report::renderPage(engine.document(), p, 96);
        const double imageSeconds = secondsSince(start);

        // A search that finds nothing reads every page.
        start = std::chrono::steady_clock::now();
        const std::size_t hits = report::findText(engine.document(), "无此文字").size();
        const double searchSeconds = secondsSince(start);

        std::printf("specialties %zu x %zu rows per bill, price list %ld rows: %d pages, %zu outline entries\n",
                    specialties, rows, priceRows, pages, engine.document().outline().size());
        std::printf("prepare     %8.2f s  %8.0f pages/s\n", prepareSeconds, pages / prepareSeconds);
        std::printf("pdf export  %8.2f s  %8.0f pages/s  (%.1f MB)\n", pdfSeconds, pages / pdfSeconds,
                    static_cast<double>(fs::file_size(pdf)) / 1e6);
        std::printf("page images %8.2f s  %8.0f pages/s  (96 dpi, first %d pages)\n", imageSeconds,
                    imagePages / imageSeconds, imagePages);
        std::printf("search      %8.2f s  %8.0f pages/s  (%zu hits)\n", searchSeconds, pages / searchSeconds, hits);
        std::printf("peak memory %8.1f MB before the report, %.1f MB prepared, %.1f MB after export\n",
                    peakBefore / 1024.0, peakPrepared / 1024.0, peakRssKb() / 1024.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "report_bench: %s\n", e.what());
        return 1;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
