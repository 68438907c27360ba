/*
 * Puts the platform's questions to the user through Qt dialogs and turns the answers back into
 * platform types. The file functions each build a dialog, pass it to prepareFileDialog before
 * setting anything else, and run it modally; cancelling gives an empty optional or an empty list.
 * Two helper classes shape what those dialogs list: a proxy model rewrites sizes and dates, and an
 * icon provider goes by file name. Filters arrive as description and pattern pairs and pass
 * through toQtFilter on their way to the dialog.
 */
#include "widgets/qt_prompts.h"

#include "widgets/pictures.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QStringList>

namespace qhkj::widgets {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The reverse of the fromStdString(path.string()) calls below: both directions take the narrow
// string of a path as UTF-8.
std::filesystem::path toPath(const QString& s) {
    const QByteArray bytes = s.toUtf8();
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace

QString toQtFilter(const std::string& filter) {
    const QStringList parts = qs(filter).split(QLatin1Char('|'));
    QStringList out;
    // Takes the parts two at a time, so a last description without patterns is dropped:
    // "A|*.a;*.b|B" gives just "A (*.a *.b)". An empty filter has a single part and gives an empty
    // string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Squeezes repeated blanks, so "*.a; *.b" becomes "*.a *.b".
        patterns = patterns.simplified();
        // Qt reads the patterns from the last parenthesised group, and hiding the details drops
        // exactly that group: the description itself stays whole, whatever brackets it has.
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

// Replaces only the displayed text of the size and date columns. Other roles and columns, and a
// source model that is not a QFileSystemModel, get the unchanged answer of the base class.
QVariant ChineseFileDetails::data(const QModelIndex& index, int role) const {
    // The columns of QFileSystemModel: name, size, type, date modified.
    constexpr int kSizeColumn = 1;
    constexpr int kDateColumn = 3;
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files == nullptr || role != Qt::DisplayRole || (index.column() != kSizeColumn && index.column() != kDateColumn))
        return QIdentityProxyModel::data(index, role);
    // The index belongs to this proxy; the file model understands only its own indexes, so it has
    // to be mapped first.
    const QModelIndex source = mapToSource(index);
    // A default-constructed QLocale is the application's default locale, not necessarily the
    // system's.
    const QLocale locale;
    if (index.column() == kDateColumn) return locale.toString(files->lastModified(source), QLocale::ShortFormat);
    // Folders show an empty size.
    if (files->isDir(source)) return QString();
    // "kB" as file managers write it, not "KiB".
    return locale.formattedDataSize(files->size(source), 2, QLocale::DataSizeTraditionalFormat);
}

namespace {

// An extension that the MIME database does not know yields the general application/octet-stream
// type, so callers still have a name to work with.
QMimeType typeByName(const QFileInfo& info) {
    return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}

} // namespace

// Regular files are judged by name alone; folders and whatever else is not a file keep the icon of
// the base class.
QIcon FileIconsByName::icon(const QFileInfo& info) const {
    if (!info.isFile()) return QFileIconProvider::icon(info);
    const QMimeType mime = typeByName(info);
    // Tries the icon of the exact type in the theme, then the one of its general kind, and at last
    // Qt's plain file icon, so a sparse theme still leaves files with an icon.
    return QIcon::fromTheme(mime.iconName(),
                            QIcon::fromTheme(mime.genericIconName(), QFileIconProvider::icon(QFileIconProvider::File)));
}

QString FileIconsByName::type(const QFileInfo& info) const {
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType mime = typeByName(info);
    // The comment is the readable description of the type; without one the bare MIME name stands
    // in, which keeps the type column filled.
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

// Call this right after constructing the dialog. The icon provider and the proxy model take effect
// only in Qt's own dialog, so the native one must be switched off before they are set.
void prepareFileDialog(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The dialog does not own its icon provider; a child made after its file model outlives that.
    struct IconsOfDialog : QObject {
        using QObject::QObject;
        FileIconsByName icons;
    };
    dialog.setIconProvider(&(new IconsOfDialog(&dialog))->icons);
    // The dialog does not take ownership of a proxy model, so the parent given here is what
    // deletes it.
    dialog.setProxyModel(new ChineseFileDetails(&dialog));
}

void setFileFilter(QFileDialog& dialog, const std::string& filter) {
    // Without a filter the dialog keeps Qt's default, which lists all files.
    if (filter.empty()) return;
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilter(toQtFilter(filter));
}

// Blocks until the box is answered. The owner is held by a QPointer, so it reads as null both
// before setOwner and after the window is destroyed; the box then has no parent.
MsgResult QtPrompts::message(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons) {
    QMessageBox box(m_owner);
    // Before the main window exists nothing lends the box the program's icon.
    const QIcon programIcon = m_owner ? m_owner->windowIcon() : pictures::applicationIcon();
    box.setWindowIcon(programIcon);
    box.setWindowTitle(qs(caption));
    box.setText(qs(text));
    switch (icon) {
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Application:
        // This kind has no counterpart among Qt's standard icons, so the program's own icon is
        // shown in that place at 48 by 48.
        box.setIconPixmap(programIcon.pixmap(48, 48));
        break;
    }
    switch (buttons) {
    case MsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MsgResult::Ok;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    // Covers the Cancel button and any result that is not one of the three above.
    default:
        return MsgResult::Cancel;
    }
}

// Common part of openFile and saveFile. Gives nullopt when the user cancels, so callers need no
// separate flag for that.
std::optional<std::filesystem::path> QtPrompts::runFileDialog(const platform::FileDialogOptions& options, bool save) {
    QFileDialog dialog(m_owner, qs(options.title));
    prepareFileDialog(dialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet, while opening insists on a file that
    // does.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    setFileFilter(dialog, options.filter);
    // Qt appends this suffix to a typed name that has none, so "plan" with "bsx" comes back as
    // "plan.bsx".
    if (!options.defaultExt.empty()) dialog.setDefaultSuffix(qs(options.defaultExt));
    if (!options.initialDir.empty()) dialog.setDirectory(QString::fromStdString(options.initialDir.string()));
    if (!options.fileName.empty()) dialog.selectFile(qs(options.fileName));
    // The option is worded the other way round from overwritePrompt, hence the negation: true here
    // means that Qt does not ask.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.overwritePrompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return toPath(dialog.selectedFiles().constFirst());
}

std::optional<std::filesystem::path> QtPrompts::openFile(const platform::FileDialogOptions& options) {
    return runFileDialog(options, false);
}

std::optional<std::filesystem::path> QtPrompts::saveFile(const platform::FileDialogOptions& options) {
    return runFileDialog(options, true);
}

// Uses only the title, filter and initial folder of the options; defaultExt, fileName and
// overwritePrompt have no effect here. An empty list means that the user cancelled.
std::vector<std::filesystem::path> QtPrompts::openFiles(const platform::FileDialogOptions& options) {
    QFileDialog dialog(m_owner, qs(options.title));
    prepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    setFileFilter(dialog, options.filter);
    if (!options.initialDir.empty()) dialog.setDirectory(QString::fromStdString(options.initialDir.string()));
    std::vector<std::filesystem::path> files;
    if (dialog.exec() != QDialog::Accepted) return files;
    for (const QString& file : dialog.selectedFiles())
        files.push_back(toPath(file));
    return files;
}

// Only the title and the initial folder of the options count. An empty initial folder leaves the
// starting place to Qt.
std::optional<std::filesystem::path> QtPrompts::chooseFolder(const platform::FileDialogOptions& options) {
    QFileDialog dialog(m_owner, qs(options.title), QString::fromStdString(options.initialDir.string()));
    prepareFileDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return toPath(dialog.selectedFiles().constFirst());
}

// Cancelling gives nullopt, while confirming an empty box gives an empty string, so callers must
// test the optional and not the text. With secret set the typed characters are masked, and so is
// the initial text.
std::optional<std::string> QtPrompts::inputText(const std::string& caption, const std::string& prompt,
                                                const std::string& initial, bool secret) {
    bool ok = false;
    const QString text = QInputDialog::getText(m_owner, qs(caption), qs(prompt),
                                               secret ? QLineEdit::Password : QLineEdit::Normal, qs(initial), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
}

} // namespace qhkj::widgets
