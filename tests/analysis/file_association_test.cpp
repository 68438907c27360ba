/*
 * Checks when FileAssociation takes over .BSX files, when it leaves an earlier registration alone
 * and how it reports a failure. The tests that register something build an AssociationMachine, put
 * registry values or files in place, call select() and read back the registry, the icon file and
 * the desktop entry. Arranging has to come before select(), because the decision rests on what is
 * already there. The last test covers wholeNumber by itself, with the forms of number that a ver
 * text may take.
 */
#include "analysis/file_association.h"

#include "core/titles.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace qhkj;
using analysis::FileAssociation;
using platform::MsgIcon;
using platform::RegRoot;

namespace {

// The key's default value holds the command line, and its value named ver holds the version text.
constexpr const char* kCommandKey = "QPX.BSX\\shell\\open\\command";

// A machine with this program's executable and the pricing suite's program.
struct AssociationMachine {
    // Must stay the first member: the paths below start from m.dir, and members are initialised in
    // the order of their declaration.
    test::AppMachine m;
    fs::path program = m.dir / "program" / "qhkj-tool";
    fs::path suiteProgram = m.dir / "QHKJ V2025" / "qpx2025.exe";
    // The constructor does not create the icon or the desktop entry, so finding them after
    // select() shows that a registration ran.
    fs::path icon = m.dir / "windows" / "QHKJQPX" / "bsx.ico";
    fs::path desktopEntry = m.dir / "xdg-data" / "applications" / "qhkj-qpx-bsx.desktop";

    AssociationMachine() {
        test::writeFile(program, "#!/bin/sh\n");
        fs::create_directories(suiteProgram.parent_path());
        test::writeFile(suiteProgram, "MZ");
    }

    // Builds a new FileAssociation for each call, so what one call passes on to the next lies in
    // the machine and not in the object.
    void select() { FileAssociation(m.services(), program).ensureRegistered(); }

    // An empty name reads the key's default value. The result is nullopt when the value does not
    // exist, which keeps a missing value apart from an empty one.
    std::optional<std::string> value(const char* key, const char* name = "") {
        return m.registry().readString(RegRoot::ClassesRoot, key, name);
    }
    bool keyExists(const char* key) { return m.registry().keyExists(RegRoot::ClassesRoot, key); }

    // A registration as another program (or an older version of this one) left it.
    void registered(const std::optional<std::string>& command, const std::optional<std::string>& ver) {
        // The key is created even if one of the texts is nullopt; that text's value then stays
        // unwritten, so "no ver" and "an empty ver" are different states.
        m.registry().createKey(RegRoot::ClassesRoot, kCommandKey);
        if (command) m.registry().writeString(RegRoot::ClassesRoot, kCommandKey, "", *command);
        if (ver) m.registry().writeString(RegRoot::ClassesRoot, kCommandKey, "ver", *ver);
    }

    std::string ourCommand() const { return program.string() + " \"%1\""; }
    // The folder name has a blank and the path is not quoted, so cutting the command at its first
    // blank would not give the program.
    std::string suiteCommand() const { return suiteProgram.string() + " \"%1\""; }

    // This program's registration is in place, in the registry and on the desktop.
    void expectOurs(const std::string& label) {
        EXPECT_EQ(value(".BSX"), "QPX.BSX") << label;
        EXPECT_EQ(value(kCommandKey), ourCommand()) << label;
        // A ver of 2020 with an existing program is also what the table below expects to be kept,
        // so a registration made here satisfies the next check.
        EXPECT_EQ(value(kCommandKey, "ver"), "2020") << label;
        EXPECT_EQ(value("QPX.BSX\\DefaultIcon"), icon.string()) << label;
        // ASSERT leaves this function before readFile is tried on a missing icon; the calling test
        // carries on.
        ASSERT_TRUE(fs::exists(icon)) << label;
        EXPECT_EQ(test::readFile(icon), test::payloadBytes("bsxico", "ico")) << label;
        EXPECT_TRUE(fs::exists(desktopEntry)) << label;
    }
};

// A registration stays when its program exists as a file and its ver is recent enough: 2020, 2021
// and 2025 pass, 2016 does not. A folder at the program's path counts as no program.
TEST(FileAssociation, RegistersUnlessASuitableRegistrationIsInPlace) {
    struct Case {
        const char* label;
        // The command as "suite", "missing", "folder", another literal text, or nullopt for no key.
        std::optional<std::string> command;
        std::optional<std::string> ver;
        // If true, the earlier values survive and nothing is added; if false, this program's
        // registration replaces them.
        bool kept;
    };
    const Case cases[] = {
        {"nothing registered", std::nullopt, std::nullopt, false},
        {"the suite's V2025 registration", "suite", "2025", true},
        {"a registration of 2020", "suite", "2020", true},
        {"blanks around the program and the ver", "  suite  ", " 2025", true},
        {"the program without %1", "suite alone", "2021", true},
        {"an older version", "suite", "2016", false},
        {"the registered program deleted", "missing", "2025", false},
        {"a folder instead of a program", "folder", "2025", false},
        {"no ver", "suite", std::nullopt, false},
        {"an empty ver", "suite", "", false},
        {"an empty command", "", "2025", false},
    };
    for (const Case& c : cases) {
        AssociationMachine a;
        // The words in the table become real paths only here, because they depend on the folder of
        // the machine just built.
        std::optional<std::string> command = c.command;
        if (command) {
            const std::string suite = a.suiteCommand();
            // The words are compared whole, so the padded one needs its own branch. An empty
            // command matches none of them and is written as an empty value.
            if (*command == "suite")
                command = suite;
            else if (*command == "  suite  ")
                command = "  " + suite + "  ";
            else if (*command == "suite alone")
                command = a.suiteProgram.string();
            else if (*command == "missing")
                command = (a.m.dir / "gone" / "qpx2025.exe").string() + " \"%1\"";
            else if (*command == "folder")
                command = a.suiteProgram.parent_path().string() + " \"%1\"";
        }
        // With neither text the key itself stays absent, as in the first row; an empty command
        // still creates it.
        if (command || c.ver) a.registered(command, c.ver);

        a.select();

        if (c.kept) {
            EXPECT_EQ(a.value(kCommandKey), command) << c.label;
            EXPECT_EQ(a.value(kCommandKey, "ver"), c.ver) << c.label;
            // Keeping means adding nothing either: .BSX was not set beforehand and must not appear
            // now.
            EXPECT_FALSE(a.keyExists(".BSX")) << c.label;
            EXPECT_FALSE(a.keyExists("QPX.BSX\\DefaultIcon")) << c.label;
            EXPECT_FALSE(fs::exists(a.icon)) << c.label;
            EXPECT_FALSE(fs::exists(a.desktopEntry)) << c.label;
        } else {
            a.expectOurs(c.label);
        }
        // Replacing an unsuitable registration is no error, so neither outcome shows a message.
        EXPECT_TRUE(a.m.prompts.messages().empty()) << c.label;
    }
}

// The first call leaves a registration that the second one finds suitable, so the second must not
// write.
TEST(FileAssociation, SelectingTwiceWritesOnce) {
    AssociationMachine a;
    a.select();
    a.expectOurs("first");
    // Marks that only a second registration would overwrite.
    a.m.registry().writeString(RegRoot::ClassesRoot, ".BSX", "", "marked");
    fs::remove(a.desktopEntry);

    a.select();

    EXPECT_EQ(a.value(".BSX"), "marked");
    EXPECT_FALSE(fs::exists(a.desktopEntry));
}

// The ver of 2016 forces a new registration. The icon file already there must survive it, while
// the registry values are still rewritten.
TEST(FileAssociation, KeepsAnExistingIcon) {
    AssociationMachine a;
    fs::create_directories(a.icon.parent_path());
    test::writeFile(a.icon, "the suite's own icon");
    a.registered(a.suiteCommand(), "2016");

    a.select();

    EXPECT_EQ(test::readFile(a.icon), "the suite's own icon");
    EXPECT_EQ(a.value("QPX.BSX\\DefaultIcon"), a.icon.string());
    EXPECT_EQ(a.value(kCommandKey), a.ourCommand());
}

// The cases stop the registration at successive points: reading ver, making the icon folder,
// writing the icon's value after .BSX and the command, and writing the desktop files last. What
// was written before the failure stays, and the two flags tell how far it got.
TEST(FileAssociation, FailuresGoToTheErrorBoxAndLeaveWhatWasWritten) {
    struct Case {
        const char* label;
        std::function<void(AssociationMachine&)> arrange;
        std::string messageStart;
        bool keysWritten;    // .BSX and the command, before the failure
        bool iconKeyWritten; // the icon's value and all after it
    };
    // A plain file placed where a folder is needed makes creating that folder fail.
    const Case cases[] = {
        {"a ver that is not a number", [](AssociationMachine& a) { a.registered(a.suiteCommand(), "20x5"); },
         "'20x5' 不是有效的整数值", false, false},
        {"a ver with a second sign", [](AssociationMachine& a) { a.registered(a.suiteCommand(), "+-2025"); },
         "'+-2025' 不是有效的整数值", false, false},
        {"the icon folder cannot be made",
         [](AssociationMachine& a) { test::writeFile(a.m.dir / "windows" / "QHKJQPX", "a file"); }, "无法建立文件夹 ",
         false, false},
        {"a registry value cannot be written",
         [](AssociationMachine& a) { a.m.platform->registryFaults().failWrite = "QPX.BSX\\DefaultIcon"; }, "拒绝访问。",
         true, false},
        {"the desktop registration cannot be written",
         [](AssociationMachine& a) { test::writeFile(a.m.dir / "xdg-config", "a file"); }, "无法建立文件夹 ", true,
         true},
    };
    for (const Case& c : cases) {
        AssociationMachine a;
        c.arrange(a);

        a.select();

        // ASSERT, because the next line reads the first message.
        ASSERT_EQ(a.m.prompts.messages().size(), 1u) << c.label;
        const auto& box = a.m.prompts.messages()[0];
        EXPECT_TRUE(box.text.starts_with(c.messageStart)) << c.label << ": " << box.text;
        EXPECT_EQ(box.caption, core::kAppTitle) << c.label;
        EXPECT_EQ(box.icon, MsgIcon::Error) << c.label;
        EXPECT_EQ(a.keyExists(".BSX"), c.keysWritten) << c.label;
        // Before the keys are written the command is either absent or still the suite's; both
        // compare unequal to ours.
        EXPECT_EQ(a.value(kCommandKey) == a.ourCommand(), c.keysWritten) << c.label;
        EXPECT_EQ(a.value("QPX.BSX\\DefaultIcon").has_value(), c.iconKeyWritten) << c.label;
        // The desktop entry comes before mimeapps.list, which is what fails in the last case.
        EXPECT_EQ(fs::exists(a.desktopEntry), c.iconKeyWritten) << c.label;
    }
}

// Leading blanks and one sign are accepted, but a trailing blank, a second sign or a sign without
// digits is not. 99999999999 is rejected because it exceeds the range of a 32-bit int.
TEST(FileAssociation, VerIsReadAsAWholeNumber) {
    struct Case {
        const char* text;
        std::optional<int> value; // nullopt: not a number
    };
    const Case cases[] = {
        {"2020", 2020},
        {" 2025", 2025},
        {"+2016", 2016},
        {"-1", -1},
        {"2025 ", std::nullopt},
        {"20x5", std::nullopt},
        {"+-1", std::nullopt},
        {"-", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.value)
            EXPECT_EQ(analysis::wholeNumber(c.text), *c.value) << c.text;
        else
            EXPECT_THROW(analysis::wholeNumber(c.text), std::invalid_argument) << c.text;
    }
}

} // namespace
