// Writes a control-price file and four bidders' files into FOLDER, compares them in the comparison
// window as a reviewer would and saves the matrix and the deviations list as PNGs:
//   compare_window_shot FOLDER MATRIX.png DEVIATIONS.png [REPORT.pdf]
// Run offscreen; FOLDER is best a neutral one (/tmp/比对), since the window shows the files' paths.
#include "review/comparison.h"
#include "review/comparison_report.h"
#include "review/comparison_summary.h"
#include "review/ui/comparison_window.h"
#include "support/bsx_generator.h"
#include "support/scripted_prompts.h"
#include "widgets/cjk_fonts.h"

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using namespace qhkj;

namespace {

// One file to generate: its name, the seed of its prices and the attribute values to write into
// it. size is the figure recorded in the heading, not the length of the file on disk.
struct Planted {
    const char* name;
    const char* type;
    std::uint64_t priceSeed;
    const char* cpu;
    const char* mac;
    const char* pricingFile;
    const char* unit;
    int size;
    std::vector<bsx::gen::Fault> more = {};
};

// Uses the generator's faults to set attributes. The other options are the same for all files, so
// the files differ through the price seed, these attributes and the extra faults in more.
void write(const fs::path& folder, const Planted& file) {
    bsx::gen::GeneratorOptions options;
    options.rows = 24;
    options.priceSeed = file.priceSeed;
    const auto heading = [&options](const char* attribute, std::string value) {
        options.faults.push_back(
            {.kind = bsx::gen::FaultKind::SetHeadingAttribute, .attribute = attribute, .value = std::move(value)});
    };
    options.faults.push_back({.kind = bsx::gen::FaultKind::SetTableAttribute,
                              .table = bsx::TableKind::ProjectTotal,
                              .attribute = "询标文件类型",
                              .value = file.type});
    options.faults.push_back({.kind = bsx::gen::FaultKind::SetTableAttribute,
                              .table = bsx::TableKind::ProjectTotal,
                              .attribute = "编制单位",
                              .value = file.unit});
    heading("运行机器CPUID号", file.cpu);
    heading("运行机器网卡地址", file.mac);
    heading("计价文件名称", file.pricingFile);
    heading("计价文件大小", std::to_string(file.size));
    // Appended last, after the attributes that every file gets.
    for (const auto& fault : file.more)
        options.faults.push_back(fault);
    bsx::gen::writeInquiryFile(folder / file.name, options);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: compare_window_shot FOLDER MATRIX.png DEVIATIONS.png [REPORT.pdf]\n");
        return 2;
    }
    // Must come before the QApplication, which picks its platform plugin when constructed. A
    // platform already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Leaves the end of the event loop to the quit() in the finished handler.
    QApplication::setQuitOnLastWindowClosed(false);
    widgets::installCjkFontSubstitutes();

    const fs::path folder = argv[1];
    fs::create_directories(folder);
    const bsx::gen::Fault changedQuantity{.kind = bsx::gen::FaultKind::SetCell,
                                          .table = bsx::TableKind::Items,
                                          .specialty = 1,
                                          .position = 3,
                                          .attribute = "c6",
                                          .value = "88.000"};
    // The bidders overlap in pairs: 甲 and 乙 share price seed 11, 甲 and 丙 the CPUID, 丙 and 丁 the
    // 编制单位. 乙 also has one changed cell. Network addresses and pricing file names differ
    // throughout.
    const Planted files[] = {
        {"招标控制价.bsx", "招标控制价", 0, "BFEBFBFF000A0671", "00-1A-2B-3C-4D-01", "控制价.qhj", "某造价咨询有限公司",
         5873664},
        {"投标-甲公司.bsx", "投标报价", 11, "BFEBFBFF000906EA", "00-1A-2B-3C-4D-02", "甲.qhj", "甲建设集团有限公司",
         5912320},
        {"投标-乙公司.bsx",
         "投标报价",
         11,
         "BFEBFBFF000806EC",
         "00-1A-2B-3C-4D-03",
         "乙.qhj",
         "乙建筑工程有限公司",
         5898240,
         {changedQuantity}},
        {"投标-丙公司.bsx", "投标报价", 23, "BFEBFBFF000906EA", "00-1A-2B-3C-4D-04", "丙.qhj", "丙市政工程有限公司",
         6021632},
        {"投标-丁公司.bsx", "投标报价", 37, "BFEBFBFF000A0652", "00-1A-2B-3C-4D-05", "丁.qhj", "丙市政工程有限公司",
         5799936},
    };
    for (const Planted& file : files)
        write(folder, file);

    test::ScriptedPrompts prompts;
    review::ui::ComparisonWindow window(prompts, review::compareFiles, review::peekInquiryType);
    window.setPdfWriter(review::exportComparisonPdf); // as the main window sets it
    window.resize(1180, 720);
    window.show();
    // The answer has to be in place before addFolder() runs.
    prompts.answerFile(folder);
    window.addFolder();

    bool saved = false;
    // Captures main's locals by reference, which is sound because exec() below returns before they
    // go out of scope.
    QObject::connect(&window, &review::ui::ComparisonWindow::finished, [&] {
        window.tabs()->setCurrentIndex(0);
        window.matrix()->clearSelection();
        // Lets pending layout and paint events run, so that the grab shows the tab and selection
        // just set.
        QApplication::processEvents();
        bool ok = window.grab().save(QString::fromLocal8Bit(argv[2]), "PNG");
        window.tabs()->setCurrentIndex(2);
        // The bidder with a changed quantity as well as unbalanced prices.
        window.bidderFilter()->setCurrentIndex(
            std::max(0, window.bidderFilter()->findText(QStringLiteral("乙"), Qt::MatchContains)));
        window.deviationsView()->selectRow(0);
        QApplication::processEvents();
        // save() stands before && ok, so the second picture is written even if the first one
        // failed.
        ok = window.grab().save(QString::fromLocal8Bit(argv[3]), "PNG") && ok;
        // Also demands a result, which the PDF export after the loop dereferences without another
        // check.
        saved = ok && window.result().has_value();
        QApplication::quit();
    });
    // Starts the comparison from inside the event loop: a quit() issued before exec() would be
    // lost and the program would then wait for ever.
    QTimer::singleShot(0, &window, &review::ui::ComparisonWindow::run);
    QApplication::exec();
    if (!saved) {
        std::fprintf(stderr, "no screenshot was taken: %s\n", window.stateText().toStdString().c_str());
        return 1;
    }
    if (argc == 5) review::exportComparisonPdf(*window.result(), argv[4]);
    return 0;
}
