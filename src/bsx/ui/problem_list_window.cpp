/*
 * Shows a list of problem lines in a fixed-size modal dialog and lets the user go on or stop.
 * showProblems fills the text box, centres the window and blocks in exec() until the dialog
 * closes. It returns no result, so a caller learns of a stop through the side effects of
 * stopAnalysis: the text put in the abort marker and the callback that was run.
 */
#include "bsx/ui/problem_list_window.h"

#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace qhkj::bsx {

namespace {

// Sized in pixels, not points, in keeping with the fixed pixel geometry of the window.
QFont songti(int pixelSize) {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

ProblemListWindow::ProblemListWindow(QLineEdit* abortMarker, std::function<void()> closeDocument, QWidget* parent)
    : QDialog(parent), m_abortMarker(abortMarker), m_closeDocument(std::move(closeDocument)) {
    setObjectName(QStringLiteral("F_err"));
    setWindowTitle(QStringLiteral("解析过程中发现问题"));
    // No close box: the two buttons are the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The text box (312 high) and the button strip (53) add up to these 365 pixels; change them
    // together.
    setFixedSize(708, 365);
    setModal(true);

    m_problemText = new QPlainTextEdit(this);
    m_problemText->setObjectName(QStringLiteral("M_err"));
    m_problemText->setGeometry(0, 0, 708, 312);
    m_problemText->setReadOnly(true);
    m_problemText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_problemText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_problemText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_problemText->setFont(songti(16));

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("Panel1"));
    strip->setGeometry(0, 312, 708, 53);

    auto* cont = new QPushButton(QStringLiteral("继续解析"), strip);
    cont->setObjectName(QStringLiteral("RzB_continue"));
    cont->setGeometry(193, 6, 137, 42);
    cont->setFont(songti(13));
    cont->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    connect(cont, &QPushButton::clicked, this, &ProblemListWindow::continueAnalysis);

    auto* stop = new QPushButton(QStringLiteral("终止解析"), strip);
    stop->setObjectName(QStringLiteral("RzB_exit"));
    stop->setGeometry(377, 5, 137, 42);
    stop->setFont(songti(13));
    stop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    connect(stop, &QPushButton::clicked, this, &ProblemListWindow::stopAnalysis);
}

void ProblemListWindow::setProblems(const std::vector<std::string>& lines) {
    QString text;
    // An empty list leaves the text empty and so clears the box.
    for (const auto& line : lines) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += QString::fromStdString(line);
    }
    m_problemText->setPlainText(text);
}

void ProblemListWindow::showProblems(const std::vector<std::string>& lines) {
    setProblems(lines);
    // rect() is local to the window, so the difference is its top-left corner: centre (959, 519)
    // minus (353, 182) gives (606, 337).
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    exec();
}

void ProblemListWindow::continueAnalysis() {
    accept();
}

void ProblemListWindow::stopAnalysis() {
    // Both targets are optional. They are handled before reject() so that the marker is set and
    // the callback done when exec() returns.
    if (m_abortMarker) m_abortMarker->setText(QStringLiteral("abort"));
    if (m_closeDocument) m_closeDocument();
    reject();
}

} // namespace qhkj::bsx
