#pragma once

#include <QDialog>

class QLabel;
class QTextEdit;
class QToolButton;

namespace qhkj::shell {

// The release notes window: created once at start-up, shown modally from the top band's
// note button.
class ReleaseNotesWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReleaseNotesWindow(QWidget* parent = nullptr);

    QTextEdit* notes() const { return m_notes; }
    // Shows the window modally, scrolled to the top of the notes.
    void showNotes();

public slots:
    void closeNotes();

private:
    QLabel* m_shape;
    QToolButton* m_closeButton;
    QTextEdit* m_notes;
};

} // namespace qhkj::shell
