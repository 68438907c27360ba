#pragma once

#include <QString>

class QWidget;
class QsciScintilla;

namespace qhkj::analysis::ui {

// A read-only text editor for XML as the analysis windows show it: syntax colouring, line numbers
// in a gutter, font size 15, no line wrapping. The text is UTF-8.
QsciScintilla* makeXmlTextEditor(const QString& name, QWidget* parent);

} // namespace qhkj::analysis::ui
