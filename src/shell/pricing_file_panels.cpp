/*
 * Two panels that work on a file the user picks: one identifies a pricing file, the other restores
 * a backup. Both run the same course: hide the old results, ask for a file, call the maintenance
 * function, then fill and show the labels. Cancelling or failing leaves the results hidden. The
 * link label's text is the file's path itself, and clicking it reads that text back to show the
 * file in Explorer.
 */
#include "shell/pricing_file_panels.h"

#include "core/titles.h"
#include "maintenance/pricing_file.h"
#include "platform/system_error_text.h"
#include "widgets/cjk_fonts.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::shell {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

fs::path toPath(const QString& s) {
    return fs::path(s.toStdString());
}

// The label starts hidden and is owned by parent. QColor::name() yields the form a style sheet
// accepts, so QColor(0, 0, 128) becomes "color: #000080;". Selectable text lets the user copy a
// result.
QLabel* resultLabel(const QString& name, QFont font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->hide();
    return label;
}

widgets::ClickLabel* linkLabel(const QString& name, const QColor& colour, QWidget* parent) {
    auto* label = new widgets::ClickLabel(parent);
    label->setObjectName(name);
    QFont font = widgets::songti(14);
    font.setUnderline(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    label->setCursor(Qt::PointingHandCursor);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// The application's standard error box.
void showError(platform::Prompts& prompts, const std::exception& e) {
    prompts.message(platform::describeError(e), std::string(core::kAppTitle), platform::MsgIcon::Error);
}

} // namespace

// Does nothing for an empty path or a file that has gone since its link was shown. The error_code
// overload keeps exists from throwing; if the check itself fails it returns false, and the request
// is dropped too.
void revealFile(platform::Platform& platform, const fs::path& file) {
    std::error_code ec;
    if (file.empty() || !fs::exists(file, ec)) return;
    platform::ShellRequest request;
    request.verb = "open";
    request.file = "Explorer.exe";
    // Switches and path form one argument: for D:\t\a.bsy it is "/n,/select,D:\t\a.bsy". Explorer
    // then opens the folder with the file selected instead of opening the file.
    request.arguments = {"/n,/select," + file.string()};
    platform.shellStart(request);
}

PricingFilePanel::PricingFilePanel(core::Services services, std::function<fs::path()> dialogDir, QWidget* parent)
    : FunctionPanel(QStringLiteral("RP2"), QStringLiteral("RzL_all2"),
                    QStringLiteral("单击按钮选取指定计价文件，查看该文件的类型及版本信息。"), Qt::black, parent),
      m_services(services), m_dialogDir(std::move(dialogDir)) {
    auto* check = new QPushButton(QStringLiteral("查看计价文件信息"), this);
    check->setObjectName(QStringLiteral("RzB_chk"));
    check->setFont(widgets::songti(14, true));
    check->setGeometry(24, 110, 180, 40);
    connect(check, &QPushButton::clicked, this, &PricingFilePanel::checkPricingFile);

    m_url = linkLabel(QStringLiteral("RzURLLabel1"), widgets::kBandBlue, this);
    m_url->setGeometry(220, 110, 430, 44);
    connect(m_url, &widgets::ClickLabel::clicked, this, &PricingFilePanel::revealCheckedFile);

    QFont verdict = widgets::songti(16, true);
    verdict.setItalic(true);
    m_verdict = resultLabel(QStringLiteral("L_all"), verdict, Qt::black, this);
    m_verdict->setGeometry(24, 180, 620, 30);
    m_versionResult = resultLabel(QStringLiteral("L_ver"), widgets::songti(16, true), widgets::kMaroon, this);
    m_versionResult->setGeometry(60, 220, 580, 30);
    m_kindResult = resultLabel(QStringLiteral("L_class"), widgets::songti(16, true), QColor(0, 0, 128), this);
    m_kindResult->setGeometry(60, 260, 580, 30);
    m_firstLine = resultLabel(QStringLiteral("L_first"), widgets::songti(14, true), QColor(0, 128, 0), this);
    m_firstLine->setGeometry(24, 300, 620, 90);

    m_notepad = new QPushButton(QStringLiteral("用记事本打开此文件"), this);
    m_notepad->setObjectName(QStringLiteral("RzB_notepad"));
    m_notepad->setFont(widgets::songti(14));
    m_notepad->setGeometry(24, 410, 200, 36);
    m_notepad->hide();
    connect(m_notepad, &QPushButton::clicked, this, &PricingFilePanel::openInNotepad);

    // This field stays hidden. It keeps the path of the last chosen file for openInNotepad, apart
    // from the visible link.
    m_checkedFile = new QLineEdit(this);
    m_checkedFile->setObjectName(QStringLiteral("E_tfile"));
    m_checkedFile->hide();
}

// Changes visibility alone. The texts and the path in m_checkedFile survive, so a caller that
// needs empty labels must clear them itself.
void PricingFilePanel::hideResults() {
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_verdict, m_kindResult, m_versionResult, m_firstLine, m_url, m_notepad})
        w->hide();
}

void PricingFilePanel::checkPricingFile() {
    hideResults();
    // The braced list needs one common element type, hence the cast of the ClickLabel pointer to
    // QLabel*.
    for (QLabel* l : {m_kindResult, m_versionResult, m_firstLine, static_cast<QLabel*>(m_url)})
        l->clear();
    platform::FileDialogOptions dialog;
    dialog.title = "请选择您要查看的计价文件";
    // The filter is a chain of description and pattern pairs separated by "|", with ";" between
    // the patterns of one pair. There are four pairs here, and the first covers all three
    // extensions.
    dialog.filter =
        "所有启衡计价文件(*.bsy; *.bsl; *.bsj)|*.bsy;*.bsl;*.bsj|预算文件(*.bsy)|*.bsy|量单文件(*.bsl)|*.bsl|"
        "标书文件或标书结算文件(*.bsj)|*.bsj";
    // The callback is asked again on each click, so a changed folder takes effect at once. Calling
    // an empty std::function would throw, so without one the path stays empty.
    dialog.initialDir = m_dialogDir ? m_dialogDir() : fs::path();
    const auto chosen = m_services.prompts.openFile(dialog);
    if (!chosen) return;
    // Stored before the file is read, so after a read error the field already names the new file
    // while the Notepad button remains hidden. After a cancel it still holds the previous path.
    m_checkedFile->setText(qs(chosen->string()));
    maintenance::Identification id;
    // Reading and identifying share one try block, and the labels are filled after it. An
    // exception therefore shows the error box and never leaves a half-filled result on screen.
    try {
        id = maintenance::identify(maintenance::readHeaderLine(*chosen));
    } catch (const std::exception& e) {
        showError(m_services.prompts, e);
        return;
    }
    m_verdict->setText(qs(id.verdict));
    m_kindResult->setText(qs(id.typeText));
    m_versionResult->setText(qs(id.version));
    m_firstLine->setText(qs(id.firstLine));
    // Must stay the bare path, because revealCheckedFile turns this text back into a path. With a
    // caption added, the existence test in revealFile would fail and the click would do nothing.
    m_url->setText(qs(chosen->string()));
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_verdict, m_versionResult, m_kindResult, m_firstLine, m_notepad, m_url})
        w->show();
}

void PricingFilePanel::revealCheckedFile() {
    revealFile(m_services.platform, toPath(m_url->text()));
}

// The button appears after a successful check, but the slot can also run without a click. The test
// then avoids starting Notepad with an empty argument.
void PricingFilePanel::openInNotepad() {
    if (m_checkedFile->text().isEmpty()) return;
    platform::ShellRequest request;
    request.verb = "open";
    request.file = "notepad.exe";
    request.arguments = {m_checkedFile->text().toStdString()};
    m_services.platform.shellStart(request);
}

BackupRestorePanel::BackupRestorePanel(core::Services services, std::function<fs::path()> dialogDir, QWidget* parent)
    : FunctionPanel(
          QStringLiteral("RP3"), QStringLiteral("RzL_all3"),
          QStringLiteral(
              "如果文件操作中发生断电等意外事件，可提取备份文件，将其恢复。（恢复的文件名自动增加“恢复”字样）"),
          Qt::black, parent),
      m_services(services), m_dialogDir(std::move(dialogDir)) {
    auto* bak = new QPushButton(QStringLiteral("选择待恢复的文件"), this);
    bak->setObjectName(QStringLiteral("RzB_bak"));
    bak->setFont(widgets::songti(14, true));
    bak->setGeometry(235, 140, 200, 44);
    connect(bak, &QPushButton::clicked, this, &BackupRestorePanel::restoreBackup);

    m_ok = resultLabel(QStringLiteral("L_ok"), widgets::songti(15, true), widgets::kMaroon, this);
    // This text is fixed for the panel's lifetime. A restore changes the label's visibility and
    // puts the variable part, the path, into m_url.
    m_ok->setText(QStringLiteral("计价文件已成功恢复到以下位置，单击后定位该文件"));
    m_ok->setAlignment(Qt::AlignCenter);
    m_ok->setGeometry(20, 230, 630, 30);
    m_url = linkLabel(QStringLiteral("L_url"), QColor(0, 0, 128), this);
    m_url->setAlignment(Qt::AlignCenter);
    m_url->setGeometry(20, 270, 630, 50);
    connect(m_url, &widgets::ClickLabel::clicked, this, &BackupRestorePanel::revealRestoredFile);
}

void BackupRestorePanel::hideResults() {
    m_ok->hide();
    m_url->hide();
}

// Ends in one of four ways: a cancelled dialog returns silently, an exception shows the error box,
// an empty result shows a warning, and a path fills the link. Hiding first ensures that the first
// three do not leave an earlier success message standing.
void BackupRestorePanel::restoreBackup() {
    hideResults();
    platform::FileDialogOptions dialog;
    dialog.title = "请选择您要恢复的备份文件";
    dialog.filter = "启衡数据备份文件(*.bak)|*.bak";
    dialog.defaultExt = "bak";
    dialog.initialDir = m_dialogDir ? m_dialogDir() : fs::path();
    const auto chosen = m_services.prompts.openFile(dialog);
    if (!chosen) return;
    // Declared outside the try block so that it can be tested afterwards. An empty optional means
    // the chosen file was not accepted as a backup, which is kept apart from a failure reported by
    // exception.
    std::optional<fs::path> target;
    try {
        target = maintenance::restoreBackup(*chosen);
    } catch (const std::exception& e) {
        showError(m_services.prompts, e);
        return;
    }
    if (!target) {
        m_services.prompts.message(std::string(maintenance::kNotASuiteBackup), core::kCaptionHint,
                                   platform::MsgIcon::Warning);
        return;
    }
    // The target returned by the restore, not the chosen .bak file, goes into the link, so a click
    // locates the restored copy.
    m_url->setText(qs(target->string()));
    m_ok->show();
    m_url->show();
}

void BackupRestorePanel::revealRestoredFile() {
    revealFile(m_services.platform, toPath(m_url->text()));
}

} // namespace qhkj::shell
