/*
 * Turns the program's toolkit-neutral prompt requests into modal Qt dialogs and their outcomes
 * back into standard C++ values. Text is UTF-8 on the program's side and QString on Qt's,
 * converted on the way in and out. A cancelled file, folder or text dialog comes back as an empty
 * optional or an empty list, which callers have to check. The dialogs take m_owner as parent, and
 * it may be null before the main window exists.
 */
#include "app/qt_prompts.h"

#include "app/pictures.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

namespace qhkj::app {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Goes through UTF-8 bytes, which a POSIX path stores unchanged, so Chinese file names survive
// whatever the locale is.
std::filesystem::path toPath(const QString& s) {
    const QByteArray bytes = s.toUtf8();
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace

// The input alternates descriptions and patterns between bars: "Text|*.txt;*.log" becomes "Text
// (*.txt *.log)", and several pairs are joined with ";;".
QString toQtFilter(const std::string& filter) {
    const QStringList parts = qs(filter).split(QLatin1Char('|'));
    QStringList out;
    // Works in pairs, so a last description without patterns is dropped; an empty filter splits
    // into one part and yields an empty result.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString& desc = parts[i];
        // Qt reads the patterns from the last parenthesised group of the description.
        if (desc.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            out << desc;
        else
            out << desc + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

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
        // QMessageBox has no standard icon for the application itself, so the window icon is drawn
        // at 48 pixels instead.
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
    // Closing the box without a choice returns its escape button: Ok when that is the only one, No
    // for a Yes/No box, and Cancel where there is one.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MsgResult::Ok;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    default:
        return MsgResult::Cancel;
    }
}

// Shared by openFile() and saveFile(). Empty options are skipped, which leaves Qt's own defaults
// in force.
std::optional<std::filesystem::path> QtPrompts::runFileDialog(const platform::FileDialogOptions& options, bool save) {
    QFileDialog dialog(m_owner, qs(options.title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile accepts a name that does not exist yet, as saving needs; ExistingFile does not.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!options.filter.empty()) dialog.setNameFilter(toQtFilter(options.filter));
    if (!options.defaultExt.empty()) dialog.setDefaultSuffix(qs(options.defaultExt));
    if (!options.initialDir.empty()) dialog.setDirectory(QString::fromStdString(options.initialDir.string()));
    if (!options.fileName.empty()) dialog.selectFile(qs(options.fileName));
    // Qt's option is a negative, hence the inversion: overwritePrompt true keeps the question
    // about replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.overwritePrompt);
    // An accepted dialog without a file counts as cancelled, so constFirst() below has an element
    // to return.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return toPath(dialog.selectedFiles().constFirst());
}

std::optional<std::filesystem::path> QtPrompts::openFile(const platform::FileDialogOptions& options) {
    return runFileDialog(options, false);
}

std::optional<std::filesystem::path> QtPrompts::saveFile(const platform::FileDialogOptions& options) {
    return runFileDialog(options, true);
}

// Sets up its own dialog for multiple selection and reads only the title, filter and initial
// folder from the options. Cancelling gives an empty list.
std::vector<std::filesystem::path> QtPrompts::openFiles(const platform::FileDialogOptions& options) {
    QFileDialog dialog(m_owner, qs(options.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (!options.filter.empty()) dialog.setNameFilter(toQtFilter(options.filter));
    if (!options.initialDir.empty()) dialog.setDirectory(QString::fromStdString(options.initialDir.string()));
    std::vector<std::filesystem::path> files;
    if (dialog.exec() != QDialog::Accepted) return files;
    for (const QString& file : dialog.selectedFiles())
        files.push_back(toPath(file));
    return files;
}

std::optional<std::filesystem::path> QtPrompts::chooseFolder(const platform::FileDialogOptions& options) {
    const QString folder = QFileDialog::getExistingDirectory(m_owner, qs(options.title),
                                                             QString::fromStdString(options.initialDir.string()));
    // Qt reports a cancelled folder choice as an empty string.
    if (folder.isEmpty()) return std::nullopt;
    return toPath(folder);
}

std::optional<std::string> QtPrompts::inputText(const std::string& caption, const std::string& prompt,
                                                const std::string& initial, bool secret) {
    bool ok = false;
    const QString text = QInputDialog::getText(m_owner, qs(caption), qs(prompt),
                                               secret ? QLineEdit::Password : QLineEdit::Normal, qs(initial), &ok);
    // Only ok tells a cancel from an empty answer: confirming an empty field returns an empty
    // string, not nullopt.
    if (!ok) return std::nullopt;
    return text.toStdString();
}

} // namespace qhkj::app
