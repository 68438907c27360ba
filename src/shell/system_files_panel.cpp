/*
 * Shows a ruled table of error pictures with file buttons beside them, plus one tall button that
 * handles all files at once. Clicks go to the registration logic, which the panel only refers to,
 * so that object must outlive it. The constructor creates the widgets and then calls
 * layoutTable(), which runs again on each resize. A timer swaps two of the pictures, and an event
 * filter on the tall button turns mouse movement into showing or hiding the busy cursor.
 */
#include "shell/system_files_panel.h"

#include "widgets/busy_cursor.h"
#include "widgets/cjk_fonts.h"
#include "widgets/pictures.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace qhkj::shell {

namespace {

constexpr int kHeaderHeight = 28;
constexpr int kPictureColumn = 400;
constexpr int kButtonColumn = 136;
// The table's fixed height in the constructor repeats these four numbers, so both places have to
// change together.
constexpr int kRowHeights[4] = {96, 90, 132, 90};
constexpr QSize kFileButton{106, 41};

// Buttons in table order; row 2 holds two.
constexpr const char* kButtonOrder[5] = {"Rzdll1", "Rzdll4", "Rzdll2", "Rzdll5", "Rzdll3"};

} // namespace

// The ruled two-column table behind the pictures and buttons.
class RuledTable : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QPen(Qt::black, 1));
        // A one-pixel outline is drawn one pixel beyond the rectangle's size, hence the -1 to keep
        // it inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.drawLine(kPictureColumn, 0, kPictureColumn, height());
        p.setFont(widgets::songti(14, true));
        p.fillRect(QRect(1, 1, width() - 2, kHeaderHeight - 1), QColor(230, 236, 250));
        p.drawText(QRect(0, 0, kPictureColumn, kHeaderHeight), Qt::AlignCenter, QStringLiteral("错  误  图  示"));
        p.drawText(QRect(kPictureColumn, 0, kButtonColumn, kHeaderHeight), Qt::AlignCenter,
                   QStringLiteral("单 击 解 决"));
        // Each line lies at the bottom of its row: 28 first, then 124, 214, 346 and 436.
        int y = kHeaderHeight;
        p.drawLine(0, y, width(), y);
        for (int h : kRowHeights) {
            y += h;
            p.drawLine(0, y, width(), y);
        }
    }
};

SystemFilesPanel::SystemFilesPanel(maintenance::SystemFileRegistration& logic,
                                   std::function<std::filesystem::path()> saveDialogDir, QWidget* parent)
    : FunctionPanel(QStringLiteral("RP1"), QStringLiteral("RzL_all1"),
                    QStringLiteral("由于频繁安装卸载各种软件，可能使计价系统缺少必备的系统文件，导致出现如下错误。"
                                   "单击相应的文件按钮即可注册修复。"),
                    widgets::kTeal, parent),
      m_logic(logic), m_saveDialogDir(std::move(saveDialogDir)) {
    m_table = new RuledTable(this);
    // This gives 536 by 437; the extra pixel makes room for the last line at y = 436.
    m_table->setFixedSize(kPictureColumn + kButtonColumn, kHeaderHeight + 96 + 90 + 132 + 90 + 1);
    for (int row = 0; row < 4; ++row) {
        m_pictures[row] = new QLabel(m_table);
        m_pictures[row]->setObjectName(QStringLiteral("Image_err%1").arg(row + 1));
    }
    for (int i = 0; i < 5; ++i)
        m_buttons[i] = makeFileButton(maintenance::systemFile(kButtonOrder[i]));
    for (int i = 0; i < 5; ++i) {
        const maintenance::SystemFile& file = maintenance::systemFile(kButtonOrder[i]);
        // The lambda holds a reference to the file entry, so what systemFile() answers has to live
        // as long as the button.
        connect(m_buttons[i], &QPushButton::clicked, this, [this, &file] { placeSystemFile(file); });
    }

    m_dots = new QWidget(this);
    m_dots->setFixedWidth(2);
    m_dots->setStyleSheet(QStringLiteral("border-left: 2px dotted #2a5bda;"));
    m_arrow = new QLabel(this);
    m_arrow->setPixmap(widgets::pictures::downArrow(QSize(24, 120)));
    m_arrow->setFixedSize(24, 120);

    m_placeAllButton = new QPushButton(QStringLiteral("一\n\n键\n\n智\n\n能"), this);
    m_placeAllButton->setObjectName(QStringLiteral("RzB_all"));
    m_placeAllButton->setToolTip(QStringLiteral("一键智能处理"));
    m_placeAllButton->setFont(widgets::songti(16, true));
    m_placeAllButton->setFixedSize(39, 182);
    m_placeAllButton->setStyleSheet(QStringLiteral("QPushButton { padding-bottom: 16px; }"));
    // The glyph stands below the caption.
    auto* allGlyph = new QLabel(m_placeAllButton);
    allGlyph->setPixmap(widgets::pictures::glyph(widgets::pictures::Glyph::OneClick).pixmap(20, 20));
    // Centres the glyph at x = 9 and puts it at y = 156, six pixels above the lower edge; the
    // style's bottom padding moves the caption up to make room.
    allGlyph->setGeometry((39 - 20) / 2, 182 - 26, 20, 20);
    // Without this the glyph would take the mouse events, and clicks on it would miss the button.
    allGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt sends move events without a pressed button only when tracking is on; eventFilter() relies
    // on them.
    m_placeAllButton->setMouseTracking(true);
    m_placeAllButton->installEventFilter(this);
    connect(m_placeAllButton, &QPushButton::clicked, this, &SystemFilesPanel::placeAllSystemFiles);

    // Rows 1 and 3 show animated pictures.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SystemFilesPanel::animate);
    timer->start(700);
    // Comes last because it uses the table, pictures, buttons, dots and arrow created above.
    layoutTable();
}

QPushButton* SystemFilesPanel::makeFileButton(const maintenance::SystemFile& file) {
    // The caption is a view that need not end in a zero byte, so its length is passed along.
    auto* b =
        new QPushButton(QString::fromUtf8(file.caption.data(), static_cast<qsizetype>(file.caption.size())), m_table);
    b->setObjectName(QString::fromUtf8(file.button.data(), static_cast<qsizetype>(file.button.size())));
    b->setFixedSize(kFileButton);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(widgets::songti(10, true));
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 0 2px; }"));
    // The icon follows the same flag by which placeSystemFile() chooses between registering a
    // control and placing a DLL.
    b->setIcon(widgets::pictures::glyph(file.registered ? widgets::pictures::Glyph::Control
                                                        : widgets::pictures::Glyph::Library));
    b->setIconSize(QSize(14, 14));
    return b;
}

void SystemFilesPanel::layoutTable() {
    // The table starts ten pixels below the description, but never above y = 96, so a description
    // that wraps to more lines pushes it down.
    const int top = descriptionLabel()->geometry().bottom() + 10;
    m_table->move(10, std::max(top, 96));
    int y = kHeaderHeight;
    // Runs through m_buttons in kButtonOrder; row 2 uses up two entries, so the row number can't
    // serve as the index.
    int buttonIndex = 0;
    for (int row = 0; row < 4; ++row) {
        const int h = kRowHeights[row];
        const QSize pic(kPictureColumn - 16, h - 10);
        m_pictures[row]->setGeometry(8, y + 5, pic.width(), pic.height());
        // Each layout puts frame 0 back at the new size; animate() reads that size from the label
        // later.
        m_pictures[row]->setPixmap(widgets::pictures::systemFileError(row, 0, pic));
        const int x = kPictureColumn + (kButtonColumn - kFileButton.width()) / 2;
        if (row == 2) {
            // The two buttons sit evenly about the row's middle: with h = 132 and a height of 41
            // they start at y + 19 and y + 72, twelve pixels apart.
            m_buttons[buttonIndex++]->move(x, y + h / 2 - kFileButton.height() - 6);
            m_buttons[buttonIndex++]->move(x, y + h / 2 + 6);
        } else {
            m_buttons[buttonIndex++]->move(x, y + (h - kFileButton.height()) / 2);
        }
        y += h;
    }
    const QRect t = m_table->geometry();
    m_dots->setGeometry(t.right() + 14, t.top(), 2, t.height());
    m_placeAllButton->move(t.right() + 70, t.top() + (t.height() - m_placeAllButton->height()) / 2);
    // The arrow is 24 wide and starts 34 to the left, which leaves a gap of ten pixels before the
    // button.
    m_arrow->move(m_placeAllButton->x() - 34,
                  m_placeAllButton->y() + (m_placeAllButton->height() - m_arrow->height()) / 2);
}

void SystemFilesPanel::resizeEvent(QResizeEvent* event) {
    // The base class goes first, because layoutTable() reads the description label's geometry.
    FunctionPanel::resizeEvent(event);
    layoutTable();
}

void SystemFilesPanel::animate() {
    // Flips between 0 and 1, the two frames of each animated picture.
    m_frame ^= 1;
    for (int row : {0, 2}) {
        const QSize size = m_pictures[row]->size();
        m_pictures[row]->setPixmap(widgets::pictures::systemFileError(row, m_frame, size));
    }
}

// The two DLLs may go elsewhere when one is in place already; the controls are registered.
void SystemFilesPanel::placeSystemFile(const maintenance::SystemFile& file) {
    // The folder is asked for at the click rather than stored, so a later change of it is picked
    // up.
    if (file.registered)
        m_logic.placeControl(file);
    else
        m_logic.placeDll(file, m_saveDialogDir());
}
void SystemFilesPanel::placeAllSystemFiles() {
    m_logic.placeAll();
}

void SystemFilesPanel::showBusyCursor() {
    // The pointer is null when no cursor was set and also once the cursor object has been deleted.
    if (m_busyCursor) m_busyCursor->showOn(m_placeAllButton);
}

void SystemFilesPanel::hideBusyCursor() {
    if (m_busyCursor) m_busyCursor->hideFrom(m_placeAllButton);
}

bool SystemFilesPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_placeAllButton) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)
            showBusyCursor();
        else if (event->type() == QEvent::Leave)
            hideBusyCursor();
    }
    // The event is not swallowed, so the button still handles its own hover and movement.
    return FunctionPanel::eventFilter(watched, event);
}

} // namespace qhkj::shell
