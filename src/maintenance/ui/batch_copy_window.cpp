/*
 * Lets the user assemble a list of sources and a list of target folders and starts a batch copy
 * from them. The two list widgets and the clear-first check box are the working state; lists()
 * turns them into a BatchCopyLists value whenever the state is saved or copied. The button slots
 * edit the widgets directly or go through the shared helpers for adding folders, exporting and
 * importing, while saving, copying and ejecting drives are passed to m_logic. The constructor must
 * build the layout before it loads the saved state, since loading fills the widgets.
 */
#include "maintenance/ui/batch_copy_window.h"

#include "core/titles.h"
#include "maintenance/ui/saved_lists_window.h"
#include "widgets/cjk_fonts.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace qhkj::maintenance::ui {

using platform::FileDialogOptions;

namespace {

constexpr int kWidth = 756;
constexpr int kHeight = 570;
// The lists end at x = 16 + 560 = 576, so the buttons begin 14 pixels further right and end at 590
// + 150 = 740, which leaves the same 16 pixel margin as on the left of the 756 wide window.
constexpr int kButtonX = 590;
constexpr int kButtonWidth = 150;
constexpr int kButtonHeight = 26;
// Must stay larger than kButtonHeight: 30 - 26 leaves a gap of 4 pixels between buttons.
constexpr int kButtonStep = 30;

constexpr const char* kSourceListFilter = "源文件导出(*.YWJ)|*.YWJ";
constexpr const char* kTargetSaveFilter = "目的位置文件导出(*.MWJ)|*.MWJ";
// Differs from the save filter only in its caption; the pattern has to stay the same for exported
// target lists to show up when importing.
constexpr const char* kTargetOpenFilter = "源文件导出(*.MWJ)|*.MWJ";

// Reads every row from top to bottom, whether selected or not. The text leaves as UTF-8, the
// encoding that fill expects on the way back.
std::vector<std::string> entriesOf(const QListWidget* list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list->count(); ++i)
        entries.push_back(list->item(i)->text().toStdString());
    return entries;
}

// Replaces the content rather than appending, so an empty vector empties the list.
void fill(QListWidget* list, const std::vector<std::string>& entries) {
    list->clear();
    for (const std::string& e : entries)
        list->addItem(QString::fromStdString(e));
}

std::string pathText(const std::filesystem::path& p) {
    return p.string();
}

// Used by export and import to turn an exception into a message, because exceptions must not
// travel out of a slot into Qt's event loop.
void showStandardError(platform::Prompts& prompts, const std::exception& e) {
    prompts.message(e.what(), std::string(core::kAppTitle), platform::MsgIcon::Error);
}

} // namespace

// The saved-lists window is only borrowed: it is not deleted here, and it must outlive this window
// if it is given. The logic receives a callback that processes pending Qt events, so the window
// can react whenever the logic calls it during longer work.
BatchCopyWindow::BatchCopyWindow(core::Services services, SavedListsWindow* savedLists, QWidget* parent)
    : QDialog(parent), m_services(services), m_savedLists(savedLists),
      m_logic(services, [] { QCoreApplication::processEvents(); }) {
    setObjectName(QStringLiteral("F_toolscopy"));
    setWindowTitle(QStringLiteral("批量复制"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWidth, kHeight);
    setFont(widgets::songti(12));
    buildLayout();
    loadSavedLists();
}

void BatchCopyWindow::buildLayout() {
    QStyle* s = style();
    auto button = [this](const char* name, const char* caption, const QIcon& glyph, QRect geometry,
                         void (BatchCopyWindow::*handler)()) {
        auto* b = new QPushButton(glyph, QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(geometry);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // click one of them, for instance one that clears a list.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    // Gives the place of button i in a column that starts at top: column(30, 5) is y = 30 + 5 * 30
    // = 180 and ends at 206, still within the source list, whose lower edge is at 210.
    auto column = [](int top, int i) { return QRect(kButtonX, top + i * kButtonStep, kButtonWidth, kButtonHeight); };

    auto* sourcesLabel = new QLabel(QStringLiteral("源文件或源位置"), this);
    sourcesLabel->setGeometry(16, 10, 300, 18);
    m_sources = new QListWidget(this);
    m_sources->setObjectName(QStringLiteral("LB1"));
    m_sources->setFont(widgets::songti(14));
    // Extended selection lets Ctrl and Shift pick several rows, which removeSelected then takes
    // out together.
    m_sources->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_sources->setGeometry(16, 30, 560, 180);
    constexpr int sourcesTop = 30;
    button("RzBitBtn1", "添加文件(可多选)", s->standardIcon(QStyle::SP_FileIcon), column(sourcesTop, 0),
           &BatchCopyWindow::addSourceFiles);
    button("RzBitBtn2", "添加位置", s->standardIcon(QStyle::SP_DirIcon), column(sourcesTop, 1),
           &BatchCopyWindow::addSourceFolder);
    button("RzBitBtn3", "移除(可多选)", s->standardIcon(QStyle::SP_DialogDiscardButton), column(sourcesTop, 2),
           &BatchCopyWindow::removeSelectedSources);
    button("RzBitBtn4", "清空列表", s->standardIcon(QStyle::SP_TrashIcon), column(sourcesTop, 3),
           &BatchCopyWindow::clearSources);
    button("RzBitBtn5", "导出列表", s->standardIcon(QStyle::SP_DialogSaveButton), column(sourcesTop, 4),
           &BatchCopyWindow::exportSources);
    button("RzBitBtn6", "导入列表", s->standardIcon(QStyle::SP_DialogOpenButton), column(sourcesTop, 5),
           &BatchCopyWindow::importSources);

    auto* targetsLabel = new QLabel(QStringLiteral("目的位置"), this);
    targetsLabel->setGeometry(16, 218, 300, 18);
    m_targets = new QListWidget(this);
    m_targets->setObjectName(QStringLiteral("LB2"));
    m_targets->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_targets->setGeometry(16, 238, 560, 190);
    constexpr int targetsTop = 238;
    button("RzBitBtn7", "添加位置", s->standardIcon(QStyle::SP_DirIcon), column(targetsTop, 0),
           &BatchCopyWindow::addTargetFolder);
    button("RzBitBtn8", "移除(可多选)", s->standardIcon(QStyle::SP_DialogDiscardButton), column(targetsTop, 1),
           &BatchCopyWindow::removeSelectedTargets);
    button("RzBitBtn9", "清空列表", s->standardIcon(QStyle::SP_TrashIcon), column(targetsTop, 2),
           &BatchCopyWindow::clearTargets);
    button("RzBitBtn10", "导出列表", s->standardIcon(QStyle::SP_DialogSaveButton), column(targetsTop, 3),
           &BatchCopyWindow::exportTargets);
    button("RzBitBtn11", "导入列表", s->standardIcon(QStyle::SP_DialogOpenButton), column(targetsTop, 4),
           &BatchCopyWindow::importTargets);
    // Set apart from the column above and aligned with the bottom of the target list: 238 + 190 =
    // 428, so the top is 428 - 26 = 402, while the fifth button ends at 384.
    button("RzBitBtn12", "弹出所有U盘", s->standardIcon(QStyle::SP_DriveFDIcon),
           QRect(kButtonX, 428 - kButtonHeight, kButtonWidth, kButtonHeight), &BatchCopyWindow::ejectUsbDrives);

    auto* options = new QGroupBox(QStringLiteral("选项"), this);
    options->setGeometry(16, 436, 560, 124);
    // The choices have no effect: an existing file is always kept.
    auto* existing = new QGroupBox(QStringLiteral("目的位置已存在同名文件时："), options);
    existing->setGeometry(10, 20, 300, 52);
    existing->setEnabled(false);
    const char* choices[] = {"覆盖", "跳过", "询问"};
    for (int i = 0; i < 3; ++i) {
        auto* choice = new QRadioButton(QString::fromUtf8(choices[i]), existing);
        choice->setGeometry(12 + i * 90, 22, 80, 22);
        choice->setChecked(i == 0);
    }
    m_clearFirst = new QCheckBox(QStringLiteral("复制时先清空目的位置中的全部文件"), options);
    m_clearFirst->setObjectName(QStringLiteral("CB1"));
    m_clearFirst->setGeometry(320, 36, 236, 22);
    auto* save = new QPushButton(QStringLiteral("保存当前所有列表及选项,下次启动软件时自动读取"), options);
    save->setObjectName(QStringLiteral("RzB_save"));
    save->setAutoDefault(false);
    save->setGeometry(10, 84, 300, 28);
    connect(save, &QPushButton::clicked, this, &BatchCopyWindow::saveLists);
    auto* view = new QPushButton(s->standardIcon(QStyle::SP_FileDialogContentsView), QString(), options);
    view->setObjectName(QStringLiteral("RzBitBtn13"));
    view->setAutoDefault(false);
    view->setGeometry(314, 84, 28, 28);
    connect(view, &QPushButton::clicked, this, &BatchCopyWindow::showSavedLists);
    m_copyingNotice = new QLabel(QStringLiteral("文件正在复制中，请稍候..."), options);
    m_copyingNotice->setObjectName(QStringLiteral("L_CP"));
    m_copyingNotice->setFont(widgets::songti(16, true));
    m_copyingNotice->setStyleSheet(QStringLiteral("color: %1;").arg(widgets::kTeal.name()));
    m_copyingNotice->setGeometry(350, 84, 206, 28);
    // Stays hidden until the busy callback in startCopy shows it.
    m_copyingNotice->hide();

    auto* start = new QPushButton(s->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("开始复制"), this);
    start->setObjectName(QStringLiteral("b_copy"));
    start->setFont(widgets::songti(13, true));
    start->setAutoDefault(false);
    start->setGeometry(kButtonX, 470, kButtonWidth, 56);
    connect(start, &QPushButton::clicked, this, &BatchCopyWindow::startCopy);
}

// The result of loadState is not examined: the widgets take whatever state holds afterwards, which
// replaces their present content.
void BatchCopyWindow::loadSavedLists() {
    BatchCopyLists state;
    m_logic.loadState(state);
    fill(m_sources, state.sources);
    fill(m_targets, state.targets);
    m_clearFirst->setChecked(state.clearFirst);
}

// The values are matched by position, so they must follow the field order of BatchCopyLists. The
// result is a snapshot that later edits in the window do not touch.
BatchCopyLists BatchCopyWindow::lists() const {
    return {entriesOf(m_sources), entriesOf(m_targets), m_clearFirst->isChecked()};
}

// The available area leaves out the taskbar. With 1920 x 1040 available, its centre (959, 519)
// minus the window's own centre (377, 284) puts the corner at (582, 235).
void BatchCopyWindow::showModally() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
}

// Shared by both lists; source selects which of the two conversions turns the chosen folder into a
// list entry. The entry is appended without a check for duplicates.
void BatchCopyWindow::addFolder(QListWidget* list, const char* title, bool source) {
    FileDialogOptions options;
    options.title = title;
    const auto folder = m_services.prompts.chooseFolder(options);
    if (!folder || folder->empty()) return;
    const std::string text = pathText(*folder);
    list->addItem(QString::fromStdString(source ? sourceEntryForFolder(text) : targetEntryForFolder(text)));
}

void BatchCopyWindow::exportList(QListWidget* list, const char* filter) {
    FileDialogOptions options;
    options.filter = filter;
    options.overwritePrompt = true;
    const auto file = m_services.prompts.saveFile(options);
    if (!file) return;
    // Only the writing is guarded; a cancelled dialog has already returned without a message.
    try {
        writeListFile(*file, entriesOf(list));
    } catch (const std::exception& e) {
        showStandardError(m_services.prompts, e);
    }
}

void BatchCopyWindow::importList(QListWidget* list, const char* filter, const char* title) {
    FileDialogOptions options;
    options.title = title;
    options.filter = filter;
    const auto file = m_services.prompts.openFile(options);
    if (!file) return;
    // Cleared before the file is read, so a read that throws leaves the list empty after the error
    // message. Cancelling the dialog returns earlier and keeps the entries.
    list->clear();
    try {
        fill(list, readListFile(*file));
    } catch (const std::exception& e) {
        showStandardError(m_services.prompts, e);
    }
}

namespace {

// Collects the row numbers first and deletes afterwards, so the selection is not walked while the
// list changes. Without a selection nothing happens.
void removeSelected(QListWidget* list) {
    QList<int> rows;
    for (const QListWidgetItem* item : list->selectedItems())
        rows << list->row(item);
    // Highest row first, because taking a row moves up those below it. With rows 1 and 3 selected,
    // removing 1 first would turn row 3 into row 2, and the wrong entry would go next.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // takeItem hands the item over to the caller, so it has to be deleted here.
    for (int row : rows)
        delete list->takeItem(row);
}

} // namespace

void BatchCopyWindow::addSourceFiles() {
    FileDialogOptions options;
    options.filter = "所有文件(*.*)|*.*";
    // Appends to what is already listed; a file chosen twice appears twice.
    for (const auto& file : m_services.prompts.openFiles(options))
        m_sources->addItem(QString::fromStdString(pathText(file)));
}

void BatchCopyWindow::addSourceFolder() {
    addFolder(m_sources, "请选择文件夹", true);
}

void BatchCopyWindow::removeSelectedSources() {
    removeSelected(m_sources);
}

void BatchCopyWindow::clearSources() {
    m_sources->clear();
}

void BatchCopyWindow::exportSources() {
    exportList(m_sources, kSourceListFilter);
}

void BatchCopyWindow::importSources() {
    importList(m_sources, kSourceListFilter, "请选择源文件列表");
}

void BatchCopyWindow::addTargetFolder() {
    addFolder(m_targets, "请选择目的位置", false);
}

void BatchCopyWindow::removeSelectedTargets() {
    removeSelected(m_targets);
}

void BatchCopyWindow::clearTargets() {
    m_targets->clear();
}

void BatchCopyWindow::exportTargets() {
    exportList(m_targets, kTargetSaveFilter);
}

void BatchCopyWindow::importTargets() {
    importList(m_targets, kTargetOpenFilter, "请选择目的文件列表");
}

void BatchCopyWindow::ejectUsbDrives() {
    m_logic.ejectAllUsbDrives();
}

// Saves what the widgets hold at this moment, including edits made since the last load.
void BatchCopyWindow::saveLists() {
    m_logic.saveState(lists());
}

// Shows the stored state, not the current content of this window, so unsaved edits do not appear.
// When loadState reports failure, no window opens.
void BatchCopyWindow::showSavedLists() {
    if (!m_savedLists) return;
    BatchCopyLists saved;
    // Preset with the option that window shows now, so its tick stays as it is if loading does not
    // supply one.
    saved.clearFirst = m_savedLists->shownOption();
    if (!m_logic.loadState(saved)) return;
    m_savedLists->showState(saved);
    m_savedLists->showModally();
}

// The logic drives the notice through the callback: true shows it, false hides it. The callback
// captures this window, which therefore has to exist for as long as the logic may call it.
void BatchCopyWindow::startCopy() {
    m_logic.copy(lists(), [this](bool busy) {
        m_copyingNotice->setVisible(busy);
        // Shown at once, not at the next repaint.
        if (busy) m_copyingNotice->repaint();
    });
}

} // namespace qhkj::maintenance::ui
