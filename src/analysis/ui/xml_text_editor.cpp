/*
 * Creates and configures a QScintilla editor for displaying XML. The parent owns the editor and
 * the editor owns its lexer, so neither needs deleting by the caller. It is returned read-only,
 * and code that loads text has to lift that for the duration of the change.
 */
#include "analysis/ui/xml_text_editor.h"

#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

namespace qhkj::analysis::ui {

namespace {

QFont memoFont() {
    QFont f;
    f.setFamilies(
        {QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSize(15);
    return f;
}

} // namespace

QsciScintilla* makeXmlTextEditor(const QString& name, QWidget* parent) {
    auto* memo = new QsciScintilla(parent);
    memo->setObjectName(name);
    memo->setUtf8(true);
    auto* lexer = new QsciLexerXML(memo);
    const QFont font = memoFont();
    lexer->setDefaultFont(font);
    // Style -1 stands for all styles, so tags, attributes and plain text share one font.
    lexer->setFont(font, -1);
    memo->setLexer(lexer);
    memo->setMarginType(0, QsciScintilla::NumberMargin);
    memo->setMarginLineNumbers(0, true);
    memo->setMarginsFont(font);
    // A starting width of five digits; a caller can set another once the text is known.
    memo->setMarginWidth(0, QStringLiteral("00000"));
    memo->setReadOnly(true);
    // Nothing is ever typed here; an undo history would keep a second copy of every text put in.
    memo->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
    memo->setWrapMode(QsciScintilla::WrapNone);
    return memo;
}

} // namespace qhkj::analysis::ui
