#include "analysis/ui/standard_basis_window.h"
#include "analysis/ui/text_reading_window.h"
#include "analysis/ui/viewer_factory.h"
#include "core/titles.h"
#include "platform/atomic_file.h"
#include "platform/text_locale.h"
#include "shell/main_window.h"
#include "widgets/cjk_fonts.h"
#include "widgets/icon_pictures.h"
#include "widgets/qt_prompts.h"
#include "widgets/qt_translation.h"
#include "widgets/store_wait_notice.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

using namespace qhkj;

namespace {

// The folders that the program writes into exist on every Windows machine; here they
// are the program's own folders and may be missing on a first start.
void ensureSystemFolders(const platform::Platform& platform) {
    std::error_code ec;
    for (const auto& dir : {platform.windowsDir(), platform.systemDir(), platform.programFilesDir()})
        std::filesystem::create_directories(dir, ec);
}

} // namespace

int main(int argc, char** argv) {
    // Ctrl-C or a logout in the middle of a report export leaves no hidden temporary behind.
    platform::installCleanupOnSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(std::string(core::kAppTitle)));
    QApplication::setQuitOnLastWindowClosed(false);
    widgets::installCjkFontSubstitutes();

    // Standard buttons ("是", "否", "取消") and file dialogs in Chinese.
    widgets::installQtChineseTranslation(application);
    // The window title reaches WM_NAME through the C library's character set: a C locale garbles it.
    platform::ensureUtf8Text();

    // Outlives the platform, whose registry tells it when the store is busy.
    widgets::StoreWaitNotice storeWaitNotice;
    auto platform = platform::makeNativePlatform(widgets::readIconPictures);
    platform->registry().setWaitNotifier([&storeWaitNotice](bool waiting) { storeWaitNotice.setWaiting(waiting); });
    ensureSystemFolders(*platform);
    widgets::QtPrompts prompts;

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    shell::StartupState state = shell::runCommandLineStep(args, *platform, prompts);

    const core::Services services{*platform, core::embeddedPayloads(), prompts};
    analysis::ui::ViewerWindowFactory viewers(services);
    shell::MainWindow mainWindow(services, std::move(state), viewers);
    prompts.setOwner(&mainWindow);
    viewers.setOwner(&mainWindow);
    viewers.setReportExportName([&mainWindow] { return mainWindow.analysisDriver().reportExportName(); });
    analysis::ui::StandardBasisWindow standardBasis(services, &mainWindow);
    analysis::ui::TextReadingWindow textReader(&mainWindow);
    const auto showStandardBasis = [&standardBasis] { standardBasis.showModal(); };
    viewers.options().showStandardBasis = showStandardBasis;
    mainWindow.setReadingWindows(&textReader, showStandardBasis);
    if (mainWindow.terminateRequested()) return 0;
    QObject::connect(&mainWindow, &shell::MainWindow::quitRequested, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    mainWindow.show();
    // For smoke tests of an installed copy: once the window is up, its title goes to standard output
    // and the program ends.
    if (const char* exitAfterShow = std::getenv("QHKJ_EXIT_AFTER_SHOW"); exitAfterShow && *exitAfterShow) {
        QTimer::singleShot(0, &mainWindow, [&mainWindow] {
            std::printf("%s\n", mainWindow.windowTitle().toUtf8().constData());
            std::fflush(stdout);
            QCoreApplication::exit(mainWindow.isVisible() ? 0 : 1);
        });
    }
    return QApplication::exec();
}
