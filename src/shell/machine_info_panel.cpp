/*
 * Builds the panel that lists the installation folder of each suite version and offers system
 * information, management consoles and the registry viewer. The rows and the console buttons are
 * generated from the tables core::suiteVersions() and maintenance::consoleButtons(), and their
 * widgets take their object names from there. Those names are the link to other code: the main
 * window finds the path labels by name at start-up and fills them, and a folder button reads its
 * label again when clicked. The actions themselves are done by MachineInfo, apart from the
 * registry viewer, which is opened here.
 */
#include "shell/machine_info_panel.h"

#include "core/suite_versions.h"
#include "maintenance/ui/registry_viewer_window.h"
#include "widgets/cjk_fonts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace qhkj::shell {

namespace {

constexpr int kRowsTop = 86;
constexpr int kRowStep = 47;
constexpr int kRowsLeft = 42;
// Has to agree with the main window's client width less function bar and splitter, 859 - 185 - 2;
// the centring of the information button depends on it.
constexpr int kPanelWidth = 672; // the centre band of the main window
const QColor kNavy(0, 0, 128);

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

enum class Picture { Folder, SystemInfo, Computer, Devices, Services, Events, Registry };

// The button pictures, drawn in the colours of the program's other glyphs.
QIcon picture(Picture which, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // All shapes below use a 32 by 32 grid, whatever size is asked for; at 24 the factor is 0.75.
    p.scale(size / 32.0, size / 32.0);
    const QColor ink(30, 70, 170);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Draws a monitor with the current pen and leaves its face colour set as the brush, so a
    // picture that adds filled shapes must set its own brush afterwards.
    auto screen = [&p](const QColor& face) {
        p.setBrush(face);
        p.drawRoundedRect(QRectF(3, 4, 26, 18), 2, 2);
        p.drawLine(QPointF(16, 22), QPointF(16, 26));
        p.drawLine(QPointF(10, 27), QPointF(22, 27));
    };
    switch (which) {
    case Picture::Folder: {
        QPainterPath folder;
        folder.moveTo(3, 9);
        folder.lineTo(3, 26);
        folder.lineTo(29, 26);
        folder.lineTo(29, 11);
        folder.lineTo(15, 11);
        folder.lineTo(12, 7);
        folder.lineTo(5, 7);
        folder.closeSubpath();
        p.setPen(QPen(QColor(170, 120, 20), 1.4));
        p.setBrush(QColor(255, 210, 90));
        p.drawPath(folder);
        p.setBrush(QColor(255, 228, 140));
        // The front flap is painted over the back and leans out to x = 31, which makes the folder
        // look open.
        p.drawPolygon(QPolygonF({QPointF(6, 14), QPointF(31, 14), QPointF(28, 26), QPointF(3, 26)}));
        break;
    }
    case Picture::SystemInfo:
        screen(QColor(220, 235, 255));
        p.setBrush(ink);
        p.drawEllipse(QPointF(16, 8.5), 1.4, 1.4);
        p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 12), QPointF(16, 19));
        break;
    case Picture::Computer:
        screen(QColor(200, 230, 200));
        for (int y = 9; y <= 17; y += 4)
            p.drawLine(QPointF(8, y), QPointF(24, y));
        break;
    case Picture::Devices:
        p.setBrush(QColor(200, 210, 230));
        p.drawRect(QRectF(9, 9, 14, 14));
        for (int i = 0; i < 3; ++i) {
            // Pins at 12, 16 and 20 on each of the four sides of the chip.
            const qreal at = 12 + i * 4;
            p.drawLine(QPointF(at, 4), QPointF(at, 9));
            p.drawLine(QPointF(at, 23), QPointF(at, 28));
            p.drawLine(QPointF(4, at), QPointF(9, at));
            p.drawLine(QPointF(23, at), QPointF(28, at));
        }
        break;
    case Picture::Services: {
        p.setBrush(QColor(230, 230, 230));
        for (int i = 0; i < 8; ++i) {
            // Restoring after each tooth makes every turn start from the unrotated grid; otherwise
            // the shifts to the centre would add up.
            p.save();
            p.translate(16, 16);
            p.rotate(i * 45);
            p.drawRect(QRectF(-2.5, -13, 5, 6));
            p.restore();
        }
        // Drawn after the teeth, so the disc of radius 9 covers their inner ends, which reach in
        // to 7.
        p.drawEllipse(QPointF(16, 16), 9, 9);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 16), 3.5, 3.5);
        break;
    }
    case Picture::Events:
        p.setBrush(QColor(255, 250, 220));
        p.drawRect(QRectF(6, 3, 20, 26));
        p.setPen(QPen(QColor(200, 60, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
        // A line this short with round caps comes out as a dot as wide as the pen.
        p.drawLine(QPointF(10, 9), QPointF(10, 9.1));
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Rows at 9, 14 and 19; the next would be 24, past the limit. The first is level with the
        // red dot.
        for (int y = 9; y <= 23; y += 5)
            p.drawLine(QPointF(13, y), QPointF(22, y));
        break;
    case Picture::Registry:
        for (const QPointF& at : {QPointF(4, 4), QPointF(17, 4), QPointF(4, 17), QPointF(17, 17)}) {
            // The upper right block is shifted by (2, -2) and darker, as if lifted out of the
            // group; at 19 + 11 = 30 it still fits the grid.
            const bool lifted = at == QPointF(17, 4);
            p.setBrush(lifted ? QColor(120, 170, 240) : QColor(200, 220, 250));
            p.drawRect(QRectF(at + (lifted ? QPointF(2, -2) : QPointF()), QSizeF(11, 11)));
        }
        break;
    }
    return QIcon(pm);
}

// An empty caption gives a button with a picture alone. The picture is drawn at 32 and callers
// choose the shown size with setIconSize().
QPushButton* pictureButton(const QString& name, const QString& caption, Picture glyph, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setIcon(picture(glyph, 32));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

MachineInfoPanel::MachineInfoPanel(core::Services services, QWidget* parent)
    : FunctionPanel(QStringLiteral("RP9"), QStringLiteral("RzL_all9"),
                    QStringLiteral("检测计价软件安装路径及本机系统信息。"), Qt::black, parent),
      m_services(services), m_logic(services) {
    int row = 0;
    for (const core::SuiteVersion& v : core::suiteVersions()) {
        // Versions without a path label get no row. The separate row counter keeps the list free
        // of gaps, which the loop position would not.
        if (v.pathLabel.empty()) continue;
        // The third row, for example, starts at 86 + 2 * 47 = 180.
        const int top = kRowsTop + row * kRowStep;
        ++row;

        auto* caption = new QLabel(qs(v.caption), this);
        caption->setObjectName(qs(v.captionLabel));
        caption->setFont(widgets::songti(13, true));
        caption->setGeometry(kRowsLeft, top + 8, 152, 20);

        auto* path = new QLabel(this);
        path->setObjectName(qs(v.pathLabel));
        path->setFont(widgets::songti(12, true));
        path->setStyleSheet(
            QStringLiteral("QLabel { color: %1; border: none; border-bottom: 1px solid #808080; }").arg(kNavy.name()));
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        path->setGeometry(kRowsLeft + 156, top + 6, 350, 23);

        auto* open = pictureButton(qs(v.openButton), QString(), Picture::Folder, this);
        open->setIconSize(QSize(24, 24));
        open->setToolTip(QStringLiteral("打开文件夹"));
        open->setGeometry(kRowsLeft + 156 + 350 + 12, top, 32, 32);
        // The click handler keeps this view and not a copy of the text, so the strings behind
        // core::suiteVersions() must live as long as the panel.
        const std::string_view pathLabelName = v.pathLabel;
        connect(open, &QPushButton::clicked, this, [this, pathLabelName] { openFolderOf(pathLabelName); });
    }

    auto* info = pictureButton(QStringLiteral("RzB_info"), QStringLiteral("获取系统信息"), Picture::SystemInfo, this);
    info->setFont(widgets::songti(16, true));
    QPalette navyText = info->palette();
    navyText.setColor(QPalette::ButtonText, kNavy);
    info->setPalette(navyText);
    info->setIconSize(QSize(32, 32));
    // Placed below six rows, at 86 + 6 * 47 + 18 = 386, and ending at 460, above the console
    // buttons at 478. A seventh row would start at 368 and run into it.
    info->setGeometry((kPanelWidth - 221) / 2, kRowsTop + 6 * kRowStep + 18, 221, 74);
    connect(info, &QPushButton::clicked, this, &MachineInfoPanel::showSystemInformation);

    // Matched to consoleButtons() by position, so both must keep the same order, and a further
    // console needs a further picture here.
    const Picture glyphs[] = {Picture::Computer, Picture::Devices, Picture::Services, Picture::Events,
                              Picture::Registry};
    const auto consoles = maintenance::consoleButtons();
    for (std::size_t i = 0; i < consoles.size(); ++i) {
        auto* button = pictureButton(qs(consoles[i].name), qs(consoles[i].caption), glyphs[i], this);
        button->setFont(widgets::songti(13, true));
        button->setIconSize(QSize(24, 24));
        // Five buttons start at 12, 144, 276, 408 and 540; the last ends at 660, leaving the same
        // margin of 12 on the right.
        button->setGeometry(12 + static_cast<int>(i) * 132, 478, 120, 57);
        // The last button opens the tool's own registry viewer, the others a console.
        if (i + 1 == consoles.size())
            connect(button, &QPushButton::clicked, this, &MachineInfoPanel::openRegistryViewer);
        else
            connect(button, &QPushButton::clicked, this, [this, i] { startConsole(i); });
    }
}

QLabel* MachineInfoPanel::pathLabel(std::string_view name) const {
    // Null when no direct child has that name; openFolderOf() then does nothing.
    return findChild<QLabel*>(qs(name), Qt::FindDirectChildrenOnly);
}

maintenance::ui::RegistryViewerWindow* MachineInfoPanel::registryViewer() const {
    // The QPointer turns null by itself once the window has been deleted.
    return m_registryViewer;
}

void MachineInfoPanel::openFolderOf(std::string_view pathLabelName) {
    if (const QLabel* label = pathLabel(pathLabelName)) m_logic.openFolder(label->text().toStdString());
}

void MachineInfoPanel::showSystemInformation() {
    m_logic.showSystemInformation();
}

void MachineInfoPanel::startConsole(std::size_t index) {
    // The index is not checked here and must be below the number of console buttons, as it is for
    // the row's own connections.
    m_logic.startConsole(maintenance::consoleButtons()[index]);
}

void MachineInfoPanel::openRegistryViewer() {
    // The tool's registry is its own store, so its own viewer shows it; a second click brings
    // the open viewer up to date and to the front.
    if (m_registryViewer) {
        m_registryViewer->refresh();
    } else {
        m_registryViewer = new maintenance::ui::RegistryViewerWindow(m_services, window());
        // Closing deletes the viewer and so empties m_registryViewer, and the next click builds a
        // new one. The parent is the top-level window, so an open viewer goes down with it.
        m_registryViewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_registryViewer->show();
    m_registryViewer->raise();
    m_registryViewer->activateWindow();
}

} // namespace qhkj::shell
