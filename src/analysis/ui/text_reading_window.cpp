#include "analysis/ui/text_reading_window.h"

#include "analysis/ui/xml_text_editor.h"

#include <Qsci/qsciscintilla.h>

#include <QScreen>
#include <QVBoxLayout>

namespace qhkj::analysis::ui {

TF_ReadTXT::TF_ReadTXT(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_ReadTXT"));
    setWindowTitle(QStringLiteral("文本阅读"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(1104, 693);
    m_memo = makeXmlTextEditor(QStringLiteral("RzMemo_txt1"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);
}

void TF_ReadTXT::setText(const std::string& utf8) {
    // Appended as bytes: a large file goes in at once, and a NUL in it does not end the text.
    m_memo->setReadOnly(false);
    m_memo->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    m_memo->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.data());
    m_memo->setReadOnly(true);
    m_memo->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    m_memo->SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
    m_memo->setMarginWidth(0, QString(QString::number(m_memo->lines()).size() + 1, QLatin1Char('0')));
}

void TF_ReadTXT::showModal() {
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    exec();
}

} // namespace qhkj::analysis::ui
