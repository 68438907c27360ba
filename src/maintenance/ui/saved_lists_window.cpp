/*
 * Displays two lists of strings and a check box in a dialog of fixed size. The caller passes the
 * data to showState first and then calls showModally, which blocks until the dialog is closed; the
 * widgets keep their contents between showings.
 */
#include "maintenance/ui/saved_lists_window.h"

#include "widgets/cjk_fonts.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>

namespace qhkj::maintenance::ui {

namespace {

QStringList toStrings(const std::vector<std::string>& entries) {
    QStringList list;
    for (const std::string& e : entries)
        list << QString::fromStdString(e);
    return list;
}

} // namespace

SavedListsWindow::SavedListsWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_list"));
    setWindowTitle(QStringLiteral("查看保存列表及选项"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(559, 398);
    setFont(widgets::songti(12));

    auto* label1 = new QLabel(QStringLiteral("源列表"), this);
    label1->setGeometry(12, 8, 200, 18);
    m_sources = new QListWidget(this);
    m_sources->setObjectName(QStringLiteral("ListBox1"));
    m_sources->setGeometry(12, 28, 535, 150);

    auto* label2 = new QLabel(QStringLiteral("目的列表"), this);
    label2->setGeometry(12, 186, 200, 18);
    m_targets = new QListWidget(this);
    m_targets->setObjectName(QStringLiteral("ListBox2"));
    m_targets->setGeometry(12, 206, 535, 150);

    m_option = new QCheckBox(QStringLiteral("复制前清空"), this);
    m_option->setObjectName(QStringLiteral("CBO1"));
    m_option->setGeometry(12, 364, 200, 22);
    // Read-only: it shows the saved option and cannot be changed.
    m_option->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The mouse attribute above stops clicks only; without focus the box cannot be toggled with
    // the space bar either.
    m_option->setFocusPolicy(Qt::NoFocus);
}

bool SavedListsWindow::shownOption() const {
    return m_option->isChecked();
}

// Replaces what an earlier call left, so the same window can be reused without entries piling up.
void SavedListsWindow::showState(const BatchCopyLists& lists) {
    m_sources->clear();
    m_sources->addItems(toStrings(lists.sources));
    m_targets->clear();
    m_targets->addItems(toStrings(lists.targets));
    m_option->setChecked(lists.clearFirst);
}

void SavedListsWindow::showModally() {
    // The size is fixed in the constructor, so rect() is already right before the first show.
    // Without a primary screen the move is skipped and the dialog still opens.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
}

} // namespace qhkj::maintenance::ui
