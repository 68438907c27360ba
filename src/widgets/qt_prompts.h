#pragma once

#include "platform/prompts.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QIdentityProxyModel>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace qhkj::widgets {

// Message boxes, file dialogs and input boxes of Qt, owned by one window.
class QtPrompts : public platform::Prompts {
public:
    void setOwner(QWidget* owner) { m_owner = owner; }

    platform::MsgResult message(const std::string& text, const std::string& caption, platform::MsgIcon icon,
                                platform::MsgButtons buttons) override;
    std::optional<std::filesystem::path> openFile(const platform::FileDialogOptions& options) override;
    std::optional<std::filesystem::path> saveFile(const platform::FileDialogOptions& options) override;
    std::vector<std::filesystem::path> openFiles(const platform::FileDialogOptions& options) override;
    std::optional<std::filesystem::path> chooseFolder(const platform::FileDialogOptions& options) override;
    std::optional<std::string> inputText(const std::string& caption, const std::string& prompt,
                                         const std::string& initial, bool secret) override;

private:
    std::optional<std::filesystem::path> runFileDialog(const platform::FileDialogOptions& options, bool save);

    QPointer<QWidget> m_owner;
};

// "描述|*.a;*.b|..." as Qt's file dialogs take it: "描述 (*.a *.b);;...", every description followed
// by its patterns, which a dialog with QFileDialog::HideNameFilterDetails applies without showing.
QString toQtFilter(const std::string& filter);

// Gives a dialog the filter so that it lists each description exactly as the program wrote it
// ("预算文件(*.bsy)", not "预算文件(*.bsy) (*.bsy)") and applies its patterns.
void setFileFilter(QFileDialog& dialog, const std::string& filter);

// A file dialog's list with sizes and dates in the default locale (Chinese) rather than the system's,
// which says "bytes" and "PM" on a machine set to C or English.
class ChineseFileDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

// Qt's own dialog on every desktop, with the Chinese details and the icons below: the prompts' file
// dialogs speak Chinese and show the filters as given wherever they run.
void prepareFileDialog(QFileDialog& dialog);

// Icons and file types by name only. Qt's own provider opens every listed file to sniff its type, and
// closing any descriptor of a file drops every POSIX lock this process holds on it: a dialog that
// lists the registry store's folder would take SQLite's locks away.
class FileIconsByName : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

} // namespace qhkj::widgets
