/*
 * Displays a given BatchCopyLists value in two list boxes and a check box that the user cannot
 * change. The caller fills the window with showState and then opens it with showModally;
 * shownOption reads the tick back.
 */
#include "maintenance/ui/list_window.h"

#include "widgets/cjk_fonts.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>

namespace qhkj::maintenance::ui {

namespace {

// Converts from UTF-8 and keeps order and duplicates.
QStringList toStrings(const std::vector<std::string>& entries) {
    QStringList list;
    for (const std::string& e : entries)
        list << QString::fromStdString(e);
    return list;
}

} // namespace

TF_list::TF_list(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_list"));
    setWindowTitle(QStringLiteral("查看保存列表及选项"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(559, 398);
    setFont(widgets::songti(12));

    auto* label1 = new QLabel(QStringLiteral("源列表"), this);
    label1->setGeometry(12, 8, 200, 18);
    m_listBox1 = new QListWidget(this);
    m_listBox1->setObjectName(QStringLiteral("ListBox1"));
    m_listBox1->setGeometry(12, 28, 535, 150);

    auto* label2 = new QLabel(QStringLiteral("目的列表"), this);
    label2->setGeometry(12, 186, 200, 18);
    m_listBox2 = new QListWidget(this);
    m_listBox2->setObjectName(QStringLiteral("ListBox2"));
    m_listBox2->setGeometry(12, 206, 535, 150);

    m_cbo1 = new QCheckBox(QStringLiteral("复制前清空"), this);
    m_cbo1->setObjectName(QStringLiteral("CBO1"));
    m_cbo1->setGeometry(12, 364, 200, 22);
    // Read-only: it shows the saved option and cannot be changed.
    m_cbo1->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Ignoring the mouse is not enough: with focus, the space bar could still toggle the box.
    // Calls to setChecked keep working, and the box is not greyed out as a disabled one would be.
    m_cbo1->setFocusPolicy(Qt::NoFocus);
}

bool TF_list::shownOption() const {
    return m_cbo1->isChecked();
}

// Clears each box first because addItems appends; a second call would otherwise add to the earlier
// lists.
void TF_list::showState(const BatchCopyLists& lists) {
    m_listBox1->clear();
    m_listBox1->addItems(toStrings(lists.sources));
    m_listBox2->clear();
    m_listBox2->addItems(toStrings(lists.targets));
    m_cbo1->setChecked(lists.clearFirst);
}

void TF_list::showModally() {
    // Without a primary screen the window is still opened, just not moved.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
}

} // namespace qhkj::maintenance::ui
