#pragma once

#include "analysis/analysis_view.h"
#include "shell/function_panel.h"

#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qhkj::shell {

// A small turning wheel shown in the open button's place while an analysis runs.
class BusyWheel : public QWidget {
    Q_OBJECT
public:
    explicit BusyWheel(QWidget* parent = nullptr);
    void start();
    void stop();
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timer = 0;
    int m_step = 0;
};

// Function 12: opening and analysing an inquiry file, with the two-bar progress display.
class InquiryFilePanel : public FunctionPanel, public analysis::AnalysisProgress {
    Q_OBJECT
public:
    explicit InquiryFilePanel(QWidget* parent = nullptr);

    // Running: the open button gives way to the wheel and the progress display shows.
    void setRunning(bool running);
    bool isRunning() const;

    void setStage(const std::string& text) override;
    void setCurrentPercent(int percent) override;
    void setCurrentParts(long long parts) override;
    void stepCurrent() override;
    void setOverallPercent(int percent) override;
    void pump() override;

    QPushButton* openButton() const { return m_open; }
    QPushButton* standardButton() const { return m_standard; }
    QPushButton* readTextButton() const { return m_readText; }
    QPushButton* compareButton() const { return m_compare; }
    int currentPercent() const;
    int overallPercent() const;
    QString stage() const;

private:
    QPushButton* m_open;
    QPushButton* m_standard;
    QPushButton* m_readText;
    QPushButton* m_compare;
    BusyWheel* m_wheel;
    PanelFrame* m_progress;
    QLabel* m_now;
    QProgressBar* m_current;
    QProgressBar* m_overall;
    long long m_parts = 0;
    long long m_done = 0;
    QElapsedTimer m_sincePump;
};

} // namespace qhkj::shell
