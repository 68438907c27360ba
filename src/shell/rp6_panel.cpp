/*
 * Offers two menu buttons, one for regular and one for forced uninstall of a suite version.
 * makeMenu fills both menus from the same version list and ties each entry to a slot by its
 * position. The slot hands its item name to regular or forced, which looks up the version and
 * calls m_logic. Launch requests from the logic go to m_rzL4 through a callback.
 */
#include "shell/rp6_panel.h"

#include "widgets/cjk_fonts.h"
#include "widgets/program_launcher.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

namespace qhkj::shell {

namespace {

// Passes the length along, because a string_view need not end in a null character.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The button only refers to the menu and does not take ownership; the menu belongs to the panel
// that made it.
QPushButton* menuButton(const QString& name, const QString& caption, QMenu* menu, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFont(widgets::songti(14, true));
    b->setMenu(menu);
    return b;
}

} // namespace

Rp6Panel::Rp6Panel(core::Services services, QWidget* parent)
    : FunctionPanel(QStringLiteral("RP6"), QStringLiteral("RzL_all6"),
                    QStringLiteral("常规卸载以及强力卸载计价软件功能。"), Qt::black, parent),
      m_rzL4(new widgets::ProgramLauncher(services.platform, QStringLiteral("RzL4"), this)),
      m_logic(services, [this](const platform::ShellRequest& r) { return m_rzL4->launch(r); }) {
    auto* regularButton = menuButton(QStringLiteral("RzMenuB_uninstall"), QStringLiteral("常规卸载"),
                                     makeMenu(QStringLiteral("PopupMenu_un"), false), this);
    regularButton->setGeometry(40, 110, 160, 40);

    auto* hint = new QLabel(QStringLiteral("   若常规卸载不成功可尝试强力卸载。"), this);
    hint->setObjectName(QStringLiteral("RzLabel1"));
    hint->setFont(widgets::songti(14, true));
    // Raised text, like the description label.
    auto* raised = new QGraphicsDropShadowEffect(hint);
    // With no blur, a white copy shifted by one pixel right and down looks like a lit edge.
    raised->setOffset(1, 1);
    raised->setBlurRadius(0);
    raised->setColor(Qt::white);
    hint->setGraphicsEffect(raised);
    hint->setGeometry(20, 180, 560, 30);

    auto* forcedButton = menuButton(QStringLiteral("RzMenuB_uninstallfull"), QStringLiteral("强力卸载"),
                                    makeMenu(QStringLiteral("PopupMenu_fullun"), true), this);
    forcedButton->setGeometry(40, 230, 160, 40);
}

QMenu* Rp6Panel::makeMenu(const QString& name, bool forced) {
    using Handler = void (Rp6Panel::*)();
    // Entry i of the version list is tied to element i here, without a bounds check. The list must
    // therefore keep this order and hold no more than eight versions; a changed order would make
    // an entry uninstall a different version.
    static constexpr Handler kRegular[] = {&Rp6Panel::M_25Click,   &Rp6Panel::M_20Click,  &Rp6Panel::M_16Click,
                                           &Rp6Panel::M_12Click,   &Rp6Panel::M_08Click,  &Rp6Panel::M_04Click,
                                           &Rp6Panel::M_00jzClick, &Rp6Panel::M_00azClick};
    // Must follow the same order as kRegular, since both tables are indexed by the same list.
    static constexpr Handler kForced[] = {&Rp6Panel::Mf_25Click,   &Rp6Panel::Mf_20Click,  &Rp6Panel::Mf_16Click,
                                          &Rp6Panel::Mf_12Click,   &Rp6Panel::Mf_08Click,  &Rp6Panel::Mf_04Click,
                                          &Rp6Panel::Mf_00jzClick, &Rp6Panel::Mf_00azClick};
    auto* menu = new QMenu(this);
    menu->setObjectName(name);
    const QIcon icon = style()->standardIcon(forced ? QStyle::SP_TrashIcon : QStyle::SP_ComputerIcon);
    std::size_t i = 0;
    for (const auto& v : maintenance::uninstallVersions()) {
        QAction* item = menu->addAction(icon, qs(v.caption));
        // The two menus show the same captions, so the object name is what tells a forced entry
        // from a regular one.
        item->setObjectName(qs(forced ? v.forcedItem : v.regularItem));
        connect(item, &QAction::triggered, this, forced ? kForced[i] : kRegular[i]);
        ++i;
    }
    return menu;
}

// The name is the lookup key for the version, so the literals in the slots below must match the
// version list.
void Rp6Panel::regular(const char* item) {
    m_logic.uninstall(maintenance::uninstallVersion(item));
}

void Rp6Panel::forced(const char* item) {
    m_logic.forceUninstall(maintenance::uninstallVersion(item));
}

// Choosing the first regular entry runs kRegular[0], which is this slot; it looks up "M_25" and
// passes that version to uninstall.
void Rp6Panel::M_25Click() {
    regular("M_25");
}
void Rp6Panel::M_20Click() {
    regular("M_20");
}
void Rp6Panel::M_16Click() {
    regular("M_16");
}
void Rp6Panel::M_12Click() {
    regular("M_12");
}
void Rp6Panel::M_08Click() {
    regular("M_08");
}
void Rp6Panel::M_04Click() {
    regular("M_04");
}
void Rp6Panel::M_00jzClick() {
    regular("M_00jz");
}
void Rp6Panel::M_00azClick() {
    regular("M_00az");
}
// The forced slots differ in both key and call: the first forced entry looks up "Mf_25" and goes
// to forceUninstall.
void Rp6Panel::Mf_25Click() {
    forced("Mf_25");
}
void Rp6Panel::Mf_20Click() {
    forced("Mf_20");
}
void Rp6Panel::Mf_16Click() {
    forced("Mf_16");
}
void Rp6Panel::Mf_12Click() {
    forced("Mf_12");
}
void Rp6Panel::Mf_08Click() {
    forced("Mf_08");
}
void Rp6Panel::Mf_04Click() {
    forced("Mf_04");
}
void Rp6Panel::Mf_00jzClick() {
    forced("Mf_00jz");
}
void Rp6Panel::Mf_00azClick() {
    forced("Mf_00az");
}

} // namespace qhkj::shell
