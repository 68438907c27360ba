/*
 * Offers regular and forced uninstall as two buttons, each opening a menu with one item per suite
 * version. A chosen item passes its name to uninstall() or uninstallForced(), which looks up the
 * version and hands it to the uninstall logic. That logic starts programs through a callback into
 * the panel's launcher.
 */
#include "shell/uninstall_panel.h"

#include "widgets/cjk_fonts.h"
#include "widgets/program_launcher.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

namespace qhkj::shell {

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A button with a menu opens it when pressed, so no click handler is connected. The button does
// not own the menu; makeMenu() makes it a child of the panel.
QPushButton* menuButton(const QString& name, const QString& caption, QMenu* menu, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFont(widgets::songti(14, true));
    b->setMenu(menu);
    return b;
}

} // namespace

// The launcher is declared before m_logic and so exists first; the logic's callback reaches it
// through this.
UninstallPanel::UninstallPanel(core::Services services, QWidget* parent)
    : FunctionPanel(QStringLiteral("RP6"), QStringLiteral("RzL_all6"),
                    QStringLiteral("常规卸载以及强力卸载计价软件功能。"), Qt::black, parent),
      m_uninstallerLauncher(new widgets::ProgramLauncher(services.platform, QStringLiteral("RzL4"), this)),
      m_logic(services, [this](const platform::ShellRequest& r) { return m_uninstallerLauncher->launch(r); }) {
    auto* regularButton = menuButton(QStringLiteral("RzMenuB_uninstall"), QStringLiteral("常规卸载"),
                                     makeMenu(QStringLiteral("PopupMenu_un"), false), this);
    regularButton->setGeometry(40, 110, 160, 40);

    auto* hint = new QLabel(QStringLiteral("   若常规卸载不成功可尝试强力卸载。"), this);
    hint->setObjectName(QStringLiteral("RzLabel1"));
    hint->setFont(widgets::songti(14, true));
    // Raised text, like the description label.
    auto* raised = new QGraphicsDropShadowEffect(hint);
    // With no blur and an offset of one pixel, the shadow is a sharp white copy below and to the
    // right of the text.
    raised->setOffset(1, 1);
    raised->setBlurRadius(0);
    raised->setColor(Qt::white);
    hint->setGraphicsEffect(raised);
    hint->setGeometry(20, 180, 560, 30);

    auto* forcedButton = menuButton(QStringLiteral("RzMenuB_uninstallfull"), QStringLiteral("强力卸载"),
                                    makeMenu(QStringLiteral("PopupMenu_fullun"), true), this);
    forcedButton->setGeometry(40, 230, 160, 40);
}

// Both menus list the same versions; forced selects the icon, the item names and the method that a
// choice calls.
QMenu* UninstallPanel::makeMenu(const QString& name, bool forced) {
    auto* menu = new QMenu(this);
    menu->setObjectName(name);
    const QIcon icon = style()->standardIcon(forced ? QStyle::SP_TrashIcon : QStyle::SP_ComputerIcon);
    for (const auto& v : maintenance::uninstallVersions()) {
        QAction* item = menu->addAction(icon, qs(v.caption));
        item->setObjectName(qs(forced ? v.forcedItem : v.regularItem));
        // The lambda copies this view, not its characters, so the text in the version list has to
        // outlive the menu.
        const std::string_view name = forced ? v.forcedItem : v.regularItem;
        connect(item, &QAction::triggered, this, [this, forced, name] {
            if (forced)
                uninstallForced(name);
            else
                uninstall(name);
        });
    }
    return menu;
}

void UninstallPanel::uninstall(std::string_view item) {
    // The item's own name is the lookup key, so it must be one that the version list knows.
    m_logic.uninstall(maintenance::uninstallVersion(item));
}

void UninstallPanel::uninstallForced(std::string_view item) {
    m_logic.forceUninstall(maintenance::uninstallVersion(item));
}

} // namespace qhkj::shell
