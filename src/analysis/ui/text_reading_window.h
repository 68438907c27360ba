#pragma once

#include "analysis/text_reading.h"

#include <QDialog>

class QsciScintilla;

namespace qhkj::analysis::ui {

// The text reading window `TF_ReadTXT`: an inquiry file as raw XML text, read-only. It keeps the
// last file's text until the next one is loaded.
class TF_ReadTXT : public QDialog, public TextReadingView {
    Q_OBJECT
public:
    explicit TF_ReadTXT(QWidget* parent = nullptr);

    void setText(const std::string& utf8) override;
    // Centres the window on the desktop and shows it modally.
    void showModal() override;

    QsciScintilla* memo() const { return m_memo; }

private:
    QsciScintilla* m_memo;
};

} // namespace qhkj::analysis::ui
