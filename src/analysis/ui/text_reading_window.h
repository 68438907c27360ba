#pragma once

#include "analysis/text_reading.h"

#include <QDialog>

class QsciScintilla;

namespace qhkj::analysis::ui {

// The text reading window (form F_ReadTXT): an inquiry file as raw XML text, read-only. It keeps the
// last file's text until the next one is loaded.
class TextReadingWindow : public QDialog, public TextReadingView {
    Q_OBJECT
public:
    explicit TextReadingWindow(QWidget* parent = nullptr);

    void setText(const std::string& utf8) override;
    // Centres the window on the desktop and shows it modally.
    void showModal() override;

    QsciScintilla* textEditor() const { return m_textEditor; }

private:
    QsciScintilla* m_textEditor;
};

} // namespace qhkj::analysis::ui
