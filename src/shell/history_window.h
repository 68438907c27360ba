#pragma once

#include <QDialog>

class QLabel;
class QTextEdit;
class QToolButton;

namespace qhkj::shell {

// The release notes window: created once at start-up, shown modally from the top band's
// note button.
class TF_history : public QDialog {
    Q_OBJECT
public:
    explicit TF_history(QWidget* parent = nullptr);

    QTextEdit* notes() const { return m_richEdit; }
    // Shows the window modally, scrolled to the top of the notes.
    void showNotes();

public slots:
    void RzRapidFireButton1Click();

private:
    QLabel* m_formShape;
    QToolButton* m_closeButton;
    QTextEdit* m_richEdit;
};

} // namespace qhkj::shell
