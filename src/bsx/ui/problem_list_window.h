#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qhkj::bsx {

// The problem list window (form F_err): lists the problems that the structure check found and lets the user continue or
// stop the analysis. Stopping writes "abort" into the main window's abort marker.
class ProblemListWindow : public QDialog {
    Q_OBJECT
public:
    // closeDocument drops the parsed inquiry file when the user stops.
    ProblemListWindow(QLineEdit* abortMarker, std::function<void()> closeDocument, QWidget* parent = nullptr);

    // Replaces the text box's lines and shows the window modally; returns when it closes.
    void showProblems(const std::vector<std::string>& lines);
    // Fills the text box without showing the window.
    void setProblems(const std::vector<std::string>& lines);

    QPlainTextEdit* problemText() const { return m_problemText; }

public slots:
    void continueAnalysis();
    void stopAnalysis();

private:
    QLineEdit* m_abortMarker;
    std::function<void()> m_closeDocument;
    QPlainTextEdit* m_problemText;
};

} // namespace qhkj::bsx
