// Writes the first page of every layout as PNG, for comparing the layouts with their tables.
//   report_shots DETAIL_DB OUT_DIR [BASE_EDITION]
// DETAIL_DB is a filled detail database as "qhkj analyze --db" writes it; it is copied, not changed.
#include "analysis/detail_database.h"
#include "analysis/detail_statements.h"
#include "analysis/report/report_builder.h"
#include "analysis/report/report_renderer.h"

#include <cstdio>
#include <exception>
#include <filesystem>

namespace fs = std::filesystem;
using namespace qhkj::analysis;

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fputs("usage: report_shots DETAIL_DB OUT_DIR [BASE_EDITION]\n", stderr);
        return 2;
    }
    try {
        const fs::path outDir = argv[2];
        fs::create_directories(outDir);
        // The build rewrites rp5, so it works on a copy.
        const fs::path copy = outDir / ".report_shots.sqlite";
        fs::copy_file(argv[1], copy, fs::copy_options::overwrite_existing);
        Connection connection;
        connection.open(BuildConnectionString(copy));
        report::ReportEngine engine;
        report::buildReport(engine, connection, report::ReportItems::all(), argc == 4 ? argv[3] : "");
        connection.close();
        fs::remove(copy);
        const report::ReportDocument& document = engine.document();
        for (const int id : sql::kReportLayoutIds) {
            for (int p = 0; p < document.pageCount(); ++p) {
                if (document.pageShape(p).layoutId != id) continue;
                const fs::path file = outDir / ("layout_" + std::to_string(id) + ".png");
                report::writePng(report::renderPage(document, p, 96), file);
                std::printf("%s: page %d\n", file.c_str(), p + 1);
                break;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "report_shots: %s\n", e.what());
        return 1;
    }
    return 0;
}
