/*
 * Wraps one read-only XML editor in a dialog that fills itself with it, replaces the editor's text
 * on request and runs modally. Loading sends raw UTF-8 bytes to Scintilla, which refuses changes
 * while read-only, so the editor is unlocked for the load and locked again after it. Loading and
 * showing are separate steps: setText() shows nothing by itself, and showModal() returns only when
 * the dialog closes.
 */
#include "analysis/ui/text_reading_window.h"

#include "analysis/ui/xml_text_editor.h"

#include <Qsci/qsciscintilla.h>

#include <QScreen>
#include <QVBoxLayout>

namespace qhkj::analysis::ui {

TextReadingWindow::TextReadingWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_ReadTXT"));
    setWindowTitle(QStringLiteral("文本阅读"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(1104, 693);
    m_textEditor = makeXmlTextEditor(QStringLiteral("RzMemo_txt1"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textEditor);
}

void TextReadingWindow::setText(const std::string& utf8) {
    // Appended as bytes: a large file goes in at once, and a NUL in it does not end the text.
    m_textEditor->setReadOnly(false);
    m_textEditor->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    m_textEditor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()),
                                utf8.data());
    m_textEditor->setReadOnly(true);
    m_textEditor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    m_textEditor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
    // Room for one digit more than the line count has: 1234 lines give "00000". This follows the
    // append because lines() must count the new text.
    m_textEditor->setMarginWidth(0, QString(QString::number(m_textEditor->lines()).size() + 1, QLatin1Char('0')));
}

void TextReadingWindow::showModal() {
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    exec();
}

} // namespace qhkj::analysis::ui
