/*
 * Checks what showing the inquiry file panel does to the registered open command of QPX.BSX, using
 * a table of starting registrations with a fresh machine per row. The registry is filled first,
 * then the window is built and the panel shown, and afterwards the command, its ver value, the
 * recorded prompts and the desktop entry are compared. With nothing registered, the running
 * program is entered with ver 2020; the two existing registrations keep their values, and the ver
 * that is not a number also brings up an error box.
 */
#include "shell/main_window.h"

#include "core/titles.h"
#include "support/ui_fixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgIcon;
using platform::RegRoot;

namespace {

constexpr const char* kCommandKey = "QPX.BSX\\shell\\open\\command";

// Selecting function 12 runs the association step after showing the panel.
TEST(AssociationStep, RunsWhenFunction12IsSelected) {
    // The test binary's own path is the running program here, so the second row registers a
    // program that does exist on disk.
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    struct Case {
        const char* label;
        std::optional<std::string> command; // registered beforehand; nullopt: nothing
        std::string ver;
        std::string commandAfter;
        std::optional<std::string> verAfter;
        std::string error; // the error box's text; empty: none
    };
    const Case cases[] = {
        {"nothing registered", std::nullopt, "", program + " \"%1\"", "2020", ""},
        {"a registration of 2025 whose program exists", program + " \"%1\"", "2025", program + " \"%1\"", "2025", ""},
        {"a ver that is not a number", "/opt/qpx2016.exe \"%1\"", "V2016", "/opt/qpx2016.exe \"%1\"", "V2016",
         "'V2016' 不是有效的整数值"},
    };
    for (const Case& c : cases) {
        test::MainWindowMachine m;
        if (c.command) {
            m.registry().createKey(RegRoot::ClassesRoot, kCommandKey);
            m.registry().writeString(RegRoot::ClassesRoot, kCommandKey, "", *c.command);
            m.registry().writeString(RegRoot::ClassesRoot, kCommandKey, "ver", c.ver);
        }
        auto w = m.mainWindow({"cj", true});

        w->showInquiryFilePanel();

        EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("RP12"))->isVisibleTo(w.get())) << c.label;
        EXPECT_EQ(m.registry().readString(RegRoot::ClassesRoot, kCommandKey, ""), c.commandAfter) << c.label;
        EXPECT_EQ(m.registry().readString(RegRoot::ClassesRoot, kCommandKey, "ver"), c.verAfter) << c.label;
        if (c.error.empty()) {
            EXPECT_TRUE(m.prompts.messages().empty()) << c.label;
        } else {
            // Stops the test if the count differs, because the next lines read element 0.
            ASSERT_EQ(m.prompts.messages().size(), 1u) << c.label;
            EXPECT_EQ(m.prompts.messages()[0].text, c.error) << c.label;
            EXPECT_EQ(m.prompts.messages()[0].caption, core::kAppTitle) << c.label;
            EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Error) << c.label;
        }
        // The desktop's registration goes with the registry's, into the machine's own folders.
        EXPECT_EQ(fs::exists(m.settings.xdgDataHome / "applications" / "qhkj-qpx-bsx.desktop"), !c.command) << c.label;
    }
}

} // namespace
