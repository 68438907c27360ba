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

QFont songti(int pixelSize) {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

TF_err::TF_err(QLineEdit* abortMarker, std::function<void()> closeDocument, QWidget* parent)
    : QDialog(parent), m_abortMarker(abortMarker), m_closeDocument(std::move(closeDocument)) {
    setObjectName(QStringLiteral("F_err"));
    setWindowTitle(QStringLiteral("解析过程中发现问题"));
    // No close box: the two buttons are the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(708, 365);
    setModal(true);

    m_err = new QPlainTextEdit(this);
    m_err->setObjectName(QStringLiteral("M_err"));
    m_err->setGeometry(0, 0, 708, 312);
    m_err->setReadOnly(true);
    m_err->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_err->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_err->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_err->setFont(songti(16));

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("Panel1"));
    strip->setGeometry(0, 312, 708, 53);

    auto* cont = new QPushButton(QStringLiteral("继续解析"), strip);
    cont->setObjectName(QStringLiteral("RzB_continue"));
    cont->setGeometry(193, 6, 137, 42);
    cont->setFont(songti(13));
    cont->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    connect(cont, &QPushButton::clicked, this, &TF_err::RzB_continueClick);

    auto* stop = new QPushButton(QStringLiteral("终止解析"), strip);
    stop->setObjectName(QStringLiteral("RzB_exit"));
    stop->setGeometry(377, 5, 137, 42);
    stop->setFont(songti(13));
    stop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    connect(stop, &QPushButton::clicked, this, &TF_err::RzB_exitClick);
}

void TF_err::setProblems(const std::vector<std::string>& lines) {
    QString text;
    for (const auto& line : lines) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += QString::fromStdString(line);
    }
    m_err->setPlainText(text);
}

void TF_err::showProblems(const std::vector<std::string>& lines) {
    setProblems(lines);
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    exec();
}

void TF_err::RzB_continueClick() {
    accept();
}

void TF_err::RzB_exitClick() {
    if (m_abortMarker) m_abortMarker->setText(QStringLiteral("abort"));
    if (m_closeDocument) m_closeDocument();
    reject();
}

} // namespace qhkj::bsx
