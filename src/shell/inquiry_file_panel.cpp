/*
 * Lays out the panel for analysing inquiry files and shows the progress of a running analysis.
 * setRunning() swaps the open button for the turning wheel and shows the progress frame. The
 * analysis then reports through the AnalysisProgress methods: either setCurrentPercent(), or
 * setCurrentParts() followed by one stepCurrent() per part, with setOverallPercent() for the
 * second bar. Everything happens on the calling thread, so pump() has to be called regularly to
 * keep the window painted and the wheel turning.
 */
#include "shell/inquiry_file_panel.h"

#include "widgets/cjk_fonts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace qhkj::shell {

namespace {

// Repaint at most about once a frame: pumping events per row would cost more than the rows.
constexpr qint64 kPumpIntervalMs = 16;

} // namespace

BusyWheel::BusyWheel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RxGIFAnimator3"));
    setFixedSize(48, 48);
}

void BusyWheel::start() {
    // Zero means no timer. A second start() keeps the running one; starting another would lose the
    // first id, and stop() could no longer end it.
    if (!m_timer) m_timer = startTimer(80);
}

void BusyWheel::stop() {
    if (m_timer) killTimer(m_timer);
    m_timer = 0;
}

bool BusyWheel::isAnimating() const {
    return m_timer != 0;
}

void BusyWheel::timerEvent(QTimerEvent*) {
    // Twelve steps of 80 ms make one turn in a little under a second.
    m_step = (m_step + 1) % 12;
    update();
}

void BusyWheel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
        QColor c = widgets::kBandBlue;
        // The spoke just before m_step is the strongest and the one at m_step the faintest. At
        // step 0 spoke 0 gets 40 and spoke 11 gets 40 + 11 * 18 = 238, still below the limit of
        // 255. Adding 12 keeps the remainder from going negative.
        c.setAlpha(40 + ((i + 12 - m_step) % 12) * 18);
        p.setPen(QPen(c, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -10), QPointF(0, -20));
        // Rotations add up, so each spoke is drawn with the same coordinates, 30 degrees further
        // on.
        p.rotate(30);
    }
}

InquiryFilePanel::InquiryFilePanel(QWidget* parent)
    : FunctionPanel(QStringLiteral("RP12"), QStringLiteral("RzL_all12"),
                    QStringLiteral("针对计价系统生成的商务标电子询标文件(扩展名BSX)进行解析"), Qt::black, parent) {
    auto* tip = new QLabel(QStringLiteral("本功能可以查看计价系统生成的商务标电子询标文件 (*.bsx)，请参考使用。\n"
                                          "本功能与招投标活动无关，且不改动原询标文件，因此本公司不承担任何责任。"),
                           this);
    tip->setObjectName(QStringLiteral("Rz_tip"));
    tip->setFont(widgets::songti(14));
    tip->setStyleSheet(QStringLiteral("color: #a00000;"));
    tip->setWordWrap(true);
    tip->setGeometry(30, 100, 610, 50);

    m_open = new QPushButton(QStringLiteral("打开询标文件"), this);
    m_open->setObjectName(QStringLiteral("Rz_BSX_open"));
    m_open->setFont(widgets::songti(16, true));
    m_open->setGeometry(235, 175, 200, 48);
    m_open->setCursor(Qt::PointingHandCursor);

    m_wheel = new BusyWheel(this);
    // Centred over the open button it replaces: 235 + (200 - 48) / 2 = 311.
    m_wheel->move(311, 175);
    m_wheel->hide();

    m_standard = new QPushButton(QStringLiteral("标准依据"), this);
    m_standard->setObjectName(QStringLiteral("RzB_redfile"));
    m_standard->setFont(widgets::songti(14));
    m_standard->setGeometry(150, 470, 150, 36);
    m_readText = new QPushButton(QStringLiteral("文本阅读"), this);
    m_readText->setObjectName(QStringLiteral("RzB_readtxt"));
    m_readText->setFont(widgets::songti(14));
    m_readText->setGeometry(370, 470, 150, 36);
    m_compare = new QPushButton(QStringLiteral("多文件比对"), this);
    m_compare->setObjectName(QStringLiteral("RzB_compare"));
    m_compare->setFont(widgets::songti(14));
    m_compare->setGeometry(260, 520, 150, 36);

    auto* check = new QPushButton(QStringLiteral("数据结构校验"), this);
    check->setObjectName(QStringLiteral("B_check"));
    check->hide();

    m_progress = new PanelFrame(QStringLiteral("RzP_pro"), this);
    m_progress->setGeometry(40, 245, 590, 200);
    m_now = new QLabel(m_progress);
    m_now->setObjectName(QStringLiteral("RzL_now"));
    m_now->setFont(widgets::songti(15, true));
    m_now->setAlignment(Qt::AlignCenter);
    m_now->setGeometry(10, 14, 570, 30);
    // Label and bar are children of the progress frame, so showing or hiding the frame takes them
    // along.
    auto makeBar = [this](const QString& name, const QString& caption, int y) {
        auto* label = new QLabel(caption, m_progress);
        label->setFont(widgets::songti(14));
        label->setGeometry(20, y, 80, 26);
        auto* bar = new QProgressBar(m_progress);
        bar->setObjectName(name);
        bar->setRange(0, 100);
        bar->setGeometry(100, y, 460, 26);
        return bar;
    };
    m_current = makeBar(QStringLiteral("Pro_d"), QStringLiteral("当前进度"), 70);
    m_overall = makeBar(QStringLiteral("Pro_z"), QStringLiteral("总体进度"), 130);
    m_progress->hide();
}

void InquiryFilePanel::setRunning(bool running) {
    m_open->setVisible(!running);
    m_wheel->setVisible(running);
    m_wheel->setEnabled(running);
    if (running)
        m_wheel->start();
    else
        m_wheel->stop();
    m_progress->setVisible(running);
}

bool InquiryFilePanel::isRunning() const {
    // Asks about the frame relative to this panel, so the answer does not depend on whether the
    // panel itself is on screen; isVisible() would need all its parents shown.
    return m_progress->isVisibleTo(this);
}

void InquiryFilePanel::setStage(const std::string& text) {
    m_now->setText(QString::fromStdString(text));
}

void InquiryFilePanel::setCurrentPercent(int percent) {
    // Zero parts switches stepCurrent() off until setCurrentParts() is called again.
    m_parts = 0;
    m_current->setRange(0, 100);
    m_current->setValue(std::clamp(percent, 0, 100));
}

void InquiryFilePanel::setCurrentParts(long long parts) {
    m_parts = std::max(0LL, parts);
    m_done = 0;
    // A scale of 1000 moves the bar in tenths of a percent; currentPercent() recognises this mode
    // by the maximum.
    m_current->setRange(0, 1000);
    m_current->setValue(0);
}

void InquiryFilePanel::stepCurrent() {
    // Covers percent mode and a stage with no parts, and keeps the division below from dividing by
    // zero.
    if (m_parts <= 0) return;
    ++m_done;
    // Multiplying first keeps the fraction: with 3 parts the values are 333, 666 and 1000. Steps
    // beyond the announced number stay at 1000.
    const int value = static_cast<int>(std::min(1000LL, m_done * 1000 / m_parts));
    // Setting the same value is cheap, but skipping it keeps the per-row cost minimal.
    if (value != m_current->value()) m_current->setValue(value);
}

void InquiryFilePanel::setOverallPercent(int percent) {
    m_overall->setValue(std::clamp(percent, 0, 100));
}

void InquiryFilePanel::pump() {
    // The first call finds the clock not yet started and goes straight through.
    if (m_sincePump.isValid() && m_sincePump.elapsed() < kPumpIntervalMs) return;
    // Restarted before the events run, so a pump() reached from one of their handlers within the
    // interval returns at once.
    m_sincePump.start();
    // User input is handled here too, so button slots and a window close can run in the middle of
    // an analysis.
    QCoreApplication::processEvents();
}

int InquiryFilePanel::currentPercent() const {
    // In parts mode a value of 666 is reported as 66.
    return m_current->maximum() == 100 ? m_current->value() : m_current->value() / 10;
}

int InquiryFilePanel::overallPercent() const {
    return m_overall->value();
}

QString InquiryFilePanel::stage() const {
    return m_now->text();
}

} // namespace qhkj::shell
