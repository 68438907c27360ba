/*
 * Builds a fixed-size dialog that shows the release notes over a picture painted at run time. The
 * constructor stacks its children by hand-computed geometry: the picture label first, then the
 * close button and the read-only text above it. The notes are loaded there once, so showNotes only
 * rewinds, centres and runs the dialog, and closeNotes ends that modal run.
 */
#include "shell/release_notes_window.h"

#include "shell/help_about.h"
#include "widgets/cjk_fonts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>

namespace qhkj::shell {

namespace {

constexpr int kWidth = 359;
constexpr int kHeight = 347;
// Works out as 347 - 300 - 4 = 43. The text box starts at y 43 and is 300 high, so it ends at 343
// and leaves 4 pixels of the picture visible below.
constexpr int kStrip = kHeight - 300 - 4;     // the rich edit sits below it with a small margin
const QColor kNotesBackground{233, 243, 235}; // 15463401 in the system's BGR notation
const QColor kStripDark{46, 110, 72};
const QColor kStripLight{150, 200, 160};

// The window's picture: a green strip with the title on top, a pale frame for the notes.
QPixmap formShape() {
    QPixmap pm(kWidth, kHeight);
    pm.fill(kNotesBackground);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, kWidth, 0);
    g.setColorAt(0, kStripDark);
    g.setColorAt(1, kStripLight);
    p.fillRect(QRect(0, 0, kWidth, kStrip), g);

    // A small sheet of notes in front of the title.
    const QRectF sheet(12, 9, 20, 25);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(sheet, 2, 2);
    // The ruled lines fall at y 15, 20, 25 and 30, inside the sheet, which spans 9 to 34.
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(sheet.left() + 4, sheet.top() + 6 + i * 5),
                   QPointF(sheet.right() - 4, sheet.top() + 6 + i * 5));

    p.setPen(Qt::white);
    p.setFont(widgets::heiti(18, true));
    // The title area runs from x 42 to 311 and so stops short of the close button, which begins at
    // 323.
    p.drawText(QRect(42, 0, kWidth - 90, kStrip), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("更新历史"));
    p.setPen(QPen(kStripDark, 2));
    p.setBrush(Qt::NoBrush);
    // A 2-pixel pen is centred on its path, so the rectangle is inset by 1 to keep the whole
    // stroke inside the picture.
    p.drawRect(QRectF(1, 1, kWidth - 2, kHeight - 2));
    return pm;
}

QIcon closeGlyph() {
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 6), QPointF(16, 16));
    p.drawLine(QPointF(16, 6), QPointF(6, 16));
    return QIcon(pm);
}

} // namespace

ReleaseNotesWindow::ReleaseNotesWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_history"));
    setWindowTitle(QStringLiteral("更新历史"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWidth, kHeight);

    // Created before its siblings so that it lies beneath them; a later creation would cover the
    // button and the notes.
    m_shape = new QLabel(this);
    m_shape->setObjectName(QStringLiteral("RzFormShape1"));
    m_shape->setGeometry(rect());
    m_shape->setPixmap(formShape());

    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("RzRapidFireButton1"));
    m_closeButton->setToolTip(QStringLiteral("关闭"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setIcon(closeGlyph());
    m_closeButton->setIconSize(QSize(22, 22));
    m_closeButton->setGeometry(kWidth - 30 - 6, (kStrip - 30) / 2, 30, 30);
    connect(m_closeButton, &QToolButton::clicked, this, &ReleaseNotesWindow::closeNotes);

    m_notes = new QTextEdit(this);
    m_notes->setObjectName(QStringLiteral("RzRichEdit1"));
    m_notes->setGeometry((kWidth - 351) / 2, kStrip, 351, 300);
    m_notes->setFrameShape(QFrame::NoFrame);
    m_notes->setReadOnly(true);
    m_notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notes->setLineWrapMode(QTextEdit::WidgetWidth);
    m_notes->setFont(widgets::songti(15));
    // The text box takes the same background as the picture, so no edge shows between them.
    QPalette pal = m_notes->palette();
    pal.setColor(QPalette::Base, kNotesBackground);
    pal.setColor(QPalette::Text, widgets::kMaroon);
    m_notes->setPalette(pal);
    const std::string_view notes = releaseNotes();
    m_notes->setPlainText(QString::fromUtf8(notes.data(), static_cast<qsizetype>(notes.size())));
}

// The same window is shown again each time, so the cursor and scroll position of the last reading
// must be reset. The call returns when the dialog is closed.
void ReleaseNotesWindow::showNotes() {
    m_notes->moveCursor(QTextCursor::Start);
    m_notes->verticalScrollBar()->setValue(0);
    // With no screen the window keeps its position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
}

// Closing hides the dialog without deleting it, so showNotes can be called again.
void ReleaseNotesWindow::closeNotes() {
    close();
}

} // namespace qhkj::shell
