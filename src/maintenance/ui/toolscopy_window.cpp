/*
 * Lets the user put together a list of sources and a list of targets and hands them to m_logic for
 * copying, saving and loading. The two list widgets and the check box are the only place where
 * this window keeps that state: lists() reads them afresh for each save or copy, and FormCreate
 * fills them once at the start. The buttons for the two lists share addFolder, exportList,
 * importList and removeSelected, which differ only in the list, filter and title passed in.
 */
#include "maintenance/ui/toolscopy_window.h"

#include "core/titles.h"
#include "maintenance/ui/list_window.h"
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

// The button column ends at 590 + 150 = 740, which leaves 16 pixels to the right edge, the same
// margin as the lists have on the left.
constexpr int kWidth = 756;
constexpr int kHeight = 570;
constexpr int kButtonX = 590;
constexpr int kButtonWidth = 150;
constexpr int kButtonHeight = 26;
constexpr int kButtonStep = 30;

// A filter is a caption and a pattern separated by '|'. Source and target lists use different
// extensions, so the dialogs for one do not offer files of the other.
constexpr const char* kSourceListFilter = "源文件导出(*.YWJ)|*.YWJ";
constexpr const char* kTargetSaveFilter = "目的位置文件导出(*.MWJ)|*.MWJ";
constexpr const char* kTargetOpenFilter = "源文件导出(*.MWJ)|*.MWJ";

// Keeps the order shown and any duplicates, since the result is what gets saved, exported or
// copied.
std::vector<std::string> entriesOf(const QListWidget* list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list->count(); ++i)
        entries.push_back(list->item(i)->text().toStdString());
    return entries;
}

void fill(QListWidget* list, const std::vector<std::string>& entries) {
    list->clear();
    for (const std::string& e : entries)
        list->addItem(QString::fromStdString(e));
}

std::string pathText(const std::filesystem::path& p) {
    return p.string();
}

void showStandardError(platform::Prompts& prompts, const std::exception& e) {
    prompts.message(e.what(), std::string(core::kAppTitle), platform::MsgIcon::Error);
}

} // namespace

// The callback given to m_logic handles pending Qt events, so the logic can keep the window
// responding during its work. buildLayout must come before FormCreate, which writes into the
// widgets it creates.
TF_toolscopy::TF_toolscopy(core::Services services, TF_list* listWindow, QWidget* parent)
    : QDialog(parent), m_services(services), m_listWindow(listWindow),
      m_logic(services, [] { QCoreApplication::processEvents(); }) {
    setObjectName(QStringLiteral("F_toolscopy"));
    setWindowTitle(QStringLiteral("批量复制"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWidth, kHeight);
    setFont(widgets::songti(12));
    buildLayout();
    FormCreate();
}

void TF_toolscopy::buildLayout() {
    QStyle* s = style();
    auto button = [this](const char* name, const char* caption, const QIcon& glyph, QRect geometry,
                         void (TF_toolscopy::*handler)()) {
        auto* b = new QPushButton(glyph, QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(geometry);
        // Push buttons in a QDialog are auto-default, so Enter could press one of them by
        // accident; each button in this window turns that off.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    // Row i of a button column starts at top + i * 30: with top 30, the fourth button (i = 3) is
    // at y = 120.
    auto column = [](int top, int i) { return QRect(kButtonX, top + i * kButtonStep, kButtonWidth, kButtonHeight); };

    auto* sourcesLabel = new QLabel(QStringLiteral("源文件或源位置"), this);
    sourcesLabel->setGeometry(16, 10, 300, 18);
    m_lb1 = new QListWidget(this);
    m_lb1->setObjectName(QStringLiteral("LB1"));
    m_lb1->setFont(widgets::songti(14));
    m_lb1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lb1->setGeometry(16, 30, 560, 180);
    // Equal to the top of the list, so the column lines up with it: the sixth button ends at 30 +
    // 5 * 30 + 26 = 206, just above the list's end at 210.
    constexpr int sourcesTop = 30;
    button("RzBitBtn1", "添加文件(可多选)", s->standardIcon(QStyle::SP_FileIcon), column(sourcesTop, 0),
           &TF_toolscopy::RzBitBtn1Click);
    button("RzBitBtn2", "添加位置", s->standardIcon(QStyle::SP_DirIcon), column(sourcesTop, 1),
           &TF_toolscopy::RzBitBtn2Click);
    button("RzBitBtn3", "移除(可多选)", s->standardIcon(QStyle::SP_DialogDiscardButton), column(sourcesTop, 2),
           &TF_toolscopy::RzBitBtn3Click);
    button("RzBitBtn4", "清空列表", s->standardIcon(QStyle::SP_TrashIcon), column(sourcesTop, 3),
           &TF_toolscopy::RzBitBtn4Click);
    button("RzBitBtn5", "导出列表", s->standardIcon(QStyle::SP_DialogSaveButton), column(sourcesTop, 4),
           &TF_toolscopy::RzBitBtn5Click);
    button("RzBitBtn6", "导入列表", s->standardIcon(QStyle::SP_DialogOpenButton), column(sourcesTop, 5),
           &TF_toolscopy::RzBitBtn6Click);

    auto* targetsLabel = new QLabel(QStringLiteral("目的位置"), this);
    targetsLabel->setGeometry(16, 218, 300, 18);
    m_lb2 = new QListWidget(this);
    m_lb2->setObjectName(QStringLiteral("LB2"));
    m_lb2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lb2->setGeometry(16, 238, 560, 190);
    constexpr int targetsTop = 238;
    button("RzBitBtn7", "添加位置", s->standardIcon(QStyle::SP_DirIcon), column(targetsTop, 0),
           &TF_toolscopy::RzBitBtn7Click);
    button("RzBitBtn8", "移除(可多选)", s->standardIcon(QStyle::SP_DialogDiscardButton), column(targetsTop, 1),
           &TF_toolscopy::RzBitBtn8Click);
    button("RzBitBtn9", "清空列表", s->standardIcon(QStyle::SP_TrashIcon), column(targetsTop, 2),
           &TF_toolscopy::RzBitBtn9Click);
    button("RzBitBtn10", "导出列表", s->standardIcon(QStyle::SP_DialogSaveButton), column(targetsTop, 3),
           &TF_toolscopy::RzBitBtn10Click);
    button("RzBitBtn11", "导入列表", s->standardIcon(QStyle::SP_DialogOpenButton), column(targetsTop, 4),
           &TF_toolscopy::RzBitBtn11Click);
    // Placed from the bottom up instead of in the column: the target list ends at 238 + 190 = 428,
    // and the button ends there too, apart from the list buttons, the last of which ends at 384.
    button("RzBitBtn12", "弹出所有U盘", s->standardIcon(QStyle::SP_DriveFDIcon),
           QRect(kButtonX, 428 - kButtonHeight, kButtonWidth, kButtonHeight), &TF_toolscopy::RzBitBtn12Click);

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
    m_cb1 = new QCheckBox(QStringLiteral("复制时先清空目的位置中的全部文件"), options);
    m_cb1->setObjectName(QStringLiteral("CB1"));
    m_cb1->setGeometry(320, 36, 236, 22);
    auto* save = new QPushButton(QStringLiteral("保存当前所有列表及选项,下次启动软件时自动读取"), options);
    save->setObjectName(QStringLiteral("RzB_save"));
    save->setAutoDefault(false);
    save->setGeometry(10, 84, 300, 28);
    connect(save, &QPushButton::clicked, this, &TF_toolscopy::RzB_saveClick);
    auto* view = new QPushButton(s->standardIcon(QStyle::SP_FileDialogContentsView), QString(), options);
    view->setObjectName(QStringLiteral("RzBitBtn13"));
    view->setAutoDefault(false);
    view->setGeometry(314, 84, 28, 28);
    connect(view, &QPushButton::clicked, this, &TF_toolscopy::RzBitBtn13Click);
    m_lCp = new QLabel(QStringLiteral("文件正在复制中，请稍候..."), options);
    m_lCp->setObjectName(QStringLiteral("L_CP"));
    m_lCp->setFont(widgets::songti(16, true));
    m_lCp->setStyleSheet(QStringLiteral("color: %1;").arg(widgets::kTeal.name()));
    m_lCp->setGeometry(350, 84, 206, 28);
    // Stays hidden until the callback in b_copyClick reports that copying has begun.
    m_lCp->hide();

    auto* start = new QPushButton(s->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("开始复制"), this);
    start->setObjectName(QStringLiteral("b_copy"));
    start->setFont(widgets::songti(13, true));
    start->setAutoDefault(false);
    start->setGeometry(kButtonX, 470, kButtonWidth, 56);
    connect(start, &QPushButton::clicked, this, &TF_toolscopy::b_copyClick);
}

// The result of loadState is not tested: the widgets take whatever state holds afterwards, which
// starts out with empty lists.
void TF_toolscopy::FormCreate() {
    BatchCopyLists state;
    m_logic.loadState(state);
    fill(m_lb1, state.sources);
    fill(m_lb2, state.targets);
    m_cb1->setChecked(state.clearFirst);
}

// The values follow the member order of BatchCopyLists: sources, targets, then clearFirst. The
// result is a copy, so later edits in the window do not reach it.
BatchCopyLists TF_toolscopy::lists() const {
    return {entriesOf(m_lb1), entriesOf(m_lb2), m_cb1->isChecked()};
}

void TF_toolscopy::showModally() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
}

// Adds one folder to the end of the list, or nothing when the dialog is cancelled. source chooses
// the form in which the folder is written, because source and target entries are built by
// different functions. A folder already in the list is added again.
void TF_toolscopy::addFolder(QListWidget* list, const char* title, bool source) {
    FileDialogOptions options;
    options.title = title;
    const auto folder = m_services.prompts.chooseFolder(options);
    if (!folder || folder->empty()) return;
    const std::string text = pathText(*folder);
    list->addItem(QString::fromStdString(source ? sourceEntryForFolder(text) : targetEntryForFolder(text)));
}

void TF_toolscopy::exportList(QListWidget* list, const char* filter) {
    FileDialogOptions options;
    options.filter = filter;
    options.overwritePrompt = true;
    const auto file = m_services.prompts.saveFile(options);
    if (!file) return;
    // A failed write ends in a message here, so the exception does not leave the slot and enter
    // Qt's event loop; the list itself is not changed.
    try {
        writeListFile(*file, entriesOf(list));
    } catch (const std::exception& e) {
        showStandardError(m_services.prompts, e);
    }
}

// Replaces the list instead of adding to it. Cancelling the dialog leaves the old entries alone.
void TF_toolscopy::importList(QListWidget* list, const char* filter, const char* title) {
    FileDialogOptions options;
    options.title = title;
    options.filter = filter;
    const auto file = m_services.prompts.openFile(options);
    if (!file) return;
    // Cleared before the file is read, so when reading fails the list is empty after the message.
    list->clear();
    try {
        fill(list, readListFile(*file));
    } catch (const std::exception& e) {
        showStandardError(m_services.prompts, e);
    }
}

namespace {

// Removes all selected rows, whatever order selectedItems() gives them in.
void removeSelected(QListWidget* list) {
    QList<int> rows;
    for (const QListWidgetItem* item : list->selectedItems())
        rows << list->row(item);
    // Highest row first, because taking a row moves those below it up. With rows 1 and 3 selected,
    // taking 1 first would turn 3 into 2 and the wrong entry would go.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int row : rows)
        delete list->takeItem(row);
}

} // namespace

// Appends the chosen files as plain paths, unlike folders, which go through sourceEntryForFolder.
// An empty choice adds nothing.
void TF_toolscopy::RzBitBtn1Click() {
    FileDialogOptions options;
    options.filter = "所有文件(*.*)|*.*";
    for (const auto& file : m_services.prompts.openFiles(options))
        m_lb1->addItem(QString::fromStdString(pathText(file)));
}

void TF_toolscopy::RzBitBtn2Click() {
    addFolder(m_lb1, "请选择文件夹", true);
}

void TF_toolscopy::RzBitBtn3Click() {
    removeSelected(m_lb1);
}

void TF_toolscopy::RzBitBtn4Click() {
    m_lb1->clear();
}

void TF_toolscopy::RzBitBtn5Click() {
    exportList(m_lb1, kSourceListFilter);
}

void TF_toolscopy::RzBitBtn6Click() {
    importList(m_lb1, kSourceListFilter, "请选择源文件列表");
}

void TF_toolscopy::RzBitBtn7Click() {
    addFolder(m_lb2, "请选择目的位置", false);
}

void TF_toolscopy::RzBitBtn8Click() {
    removeSelected(m_lb2);
}

void TF_toolscopy::RzBitBtn9Click() {
    m_lb2->clear();
}

void TF_toolscopy::RzBitBtn10Click() {
    exportList(m_lb2, kTargetSaveFilter);
}

void TF_toolscopy::RzBitBtn11Click() {
    importList(m_lb2, kTargetOpenFilter, "请选择目的文件列表");
}

void TF_toolscopy::RzBitBtn12Click() {
    m_logic.ejectAllUsbDrives();
}

// Saves what the window shows at this moment; imported or edited lists are not saved until this is
// pressed.
void TF_toolscopy::RzB_saveClick() {
    m_logic.saveState(lists());
}

// Shows the saved state, not the lists in this window, so unsaved changes do not appear there.
// Does nothing without a list window, and does not open it when loadState returns false.
void TF_toolscopy::RzBitBtn13Click() {
    if (!m_listWindow) return;
    BatchCopyLists saved;
    // Set beforehand so that, if loadState leaves the option alone, the list window keeps the one
    // it already shows.
    saved.clearFirst = m_listWindow->shownOption();
    if (!m_logic.loadState(saved)) return;
    m_listWindow->showState(saved);
    m_listWindow->showModally();
}

void TF_toolscopy::b_copyClick() {
    // lists() is read once, before copying starts, so changes made in the window meanwhile do not
    // affect this run. The callback only switches the notice on and off.
    m_logic.copy(lists(), [this](bool busy) {
        m_lCp->setVisible(busy);
        // Shown at once, not at the next repaint.
        if (busy) m_lCp->repaint();
    });
}

} // namespace qhkj::maintenance::ui
