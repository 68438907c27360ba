/*
 * Drives the default-printer switch on a test machine whose printer list, default device, registry
 * and message boxes live in test-owned state. Apart from the pure parsing check, a test builds its
 * own SwitchMachine, seeds that state, usually calls prepare() and then one action, and reads the
 * results back from the same state. Adding the AcroPDF printer takes two calls:
 * installAcrobatPrinter() launches and waits through the launch callback, and
 * acrobatInstallerFinished(), called by the test itself, does the switching. Checks cover what
 * must stay untouched as well as what changes.
 */
#include "maintenance/default_printer.h"

#include "support/test_services.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;
using platform::MsgIcon;
using platform::RegRoot;

namespace {

const std::string kTitle = "《启衡科技岚川建设工程计价系统》- 维护工具";
const std::string kPdf = "PDF 虚拟打印机";
const std::string kLegacyKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// The switch on a machine whose printers the test lists; the AcroPDF installer is a stand-in
// script started through the real platform and waited for, as the launcher does.
struct SwitchMachine : test::AppMachine {
    test::StubPayloads payloads;
    // The base class is constructed before this initialiser runs, so dir is already valid here.
    fs::path log = dir / "acropdf.log";
    // Answer of the busy callback. Only a test sets it; the launch callback leaves it alone.
    bool busy = false;
    // Counts calls of the launch callback, including one whose child could not be started, because
    // it is raised before shellExecute().
    int launches = 0;
    // Declared last so that it is destroyed first: its callbacks reach the members above through
    // this.
    std::unique_ptr<maintenance::DefaultPrinterSwitch> sw;

    // The callbacks capture this, so a machine has to stay where it was built; a moved one would
    // leave them pointing at the old object.
    SwitchMachine() {
        sw = std::make_unique<maintenance::DefaultPrinterSwitch>(
            core::Services{*platform, payloads, prompts},
            [this](const platform::ShellRequest& r) {
                ++launches;
                auto child = platform->shellExecute(r);
                if (!child) return false;
                // Waiting here means the script has ended and its log is complete when
                // installAcrobatPrinter() returns, so tests can read the log at once. The exit
                // code plays no part in the result.
                child->wait();
                return true;
            },
            [this] { return busy; });
    }
    // An installer that records its arguments and folder, and adds a printer when asked to.
    void acroInstaller(bool addsPrinter) {
        // "$*" joins the arguments with blanks and $(pwd) adds the working folder, giving one line
        // such as "/A /B|/folder". Appending keeps one line for each run.
        std::string body = "echo \"$*|$(pwd)\" >> '" + log.string() + "'\n";
        // The new printer enters the list file only when the script runs, hence after prepare()
        // has looked at the list.
        if (addsPrinter) body += "echo AcroPDF >> '" + printers().listFile().string() + "'\n";
        payloads.put("acropdf", "exe", "#!/bin/sh\n" + body);
    }
    std::string device() { return printers().defaultPrinterDevice(); }
    std::optional<std::int64_t> legacyMode() {
        return registry().readInteger(RegRoot::CurrentUser, kLegacyKey, "LegacyDefaultPrinterMode");
    }
    fs::path installer() const { return settings.programDir / "acropdf.exe"; }
};

// Demands exactly one message since the last clear(), so a test that checks two actions on one
// machine must clear the prompts in between. A failed ASSERT leaves only this helper, not the
// calling test.
void expectOnlyHint(const test::ScriptedPrompts& prompts, const std::string& text, const std::string& name) {
    ASSERT_EQ(prompts.messages().size(), 1u) << name;
    EXPECT_EQ(prompts.messages()[0].text, text) << name;
    EXPECT_EQ(prompts.messages()[0].caption, "提示") << name;
    EXPECT_EQ(prompts.messages()[0].icon, MsgIcon::Information) << name;
}

TEST(DefaultPrinterWindow, PrinterOfDeviceIsThePartBeforeTheFirstComma) {
    struct Case {
        std::string device, printer;
    };
    // Without a comma the result is empty, not the whole text: "打印机A" gives "", while "打印机A,,"
    // gives "打印机A". A leading comma also gives an empty name.
    const Case cases[] = {
        {"打印机A,winspool,Ne01:", "打印机A"}, {"打印机A,,", "打印机A"}, {"打印机A", ""}, {"", ""}, {",,", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maintenance::printerOfDevice(c.device), c.printer) << c.device;
}

TEST(DefaultPrinterWindow, PreparationDecidesTheOneKeyGroup) {
    struct Case {
        const char* name;
        std::vector<std::string> printers;
        std::string device;
        bool showOneKey;
    };
    // The one-key group needs both a default that can be parsed and a printer whose name is not
    // exactly kPdf. "打印机A" without a comma parses to an empty name, so that row ends up like the
    // one with no default, although another printer is there.
    const Case cases[] = {
        {"only the PDF printer", {kPdf}, kPdf + ",winspool,Ne00:", false},
        {"one other printer, the default", {"打印机A"}, "打印机A,,", true},
        {"PDF printer and another", {kPdf, "打印机A"}, kPdf + ",winspool,Ne00:", true},
        {"no default set", {kPdf, "打印机A"}, "", false},
        {"default without a comma", {kPdf, "打印机A"}, "打印机A", false},
        {"case-different name is an ordinary printer", {kPdf, "pdf 虚拟打印机"}, kPdf + ",,", true},
    };
    for (const Case& c : cases) {
        SwitchMachine m;
        m.printers().setPrinters(c.printers);
        m.printers().setDevice(c.device);
        const auto choice = m.sw->prepare();
        ASSERT_TRUE(choice.has_value()) << c.name;
        EXPECT_EQ(choice->showOneKey, c.showOneKey) << c.name;
        // The list comes back in full and in its original order, with the PDF printer still in it.
        EXPECT_EQ(choice->printers, c.printers) << c.name;
        EXPECT_TRUE(m.prompts.messages().empty()) << c.name;
    }
}

// The list is left empty here. prepare() shows the hint itself and returns no value, so the caller
// only has to refrain from opening the window.
TEST(DefaultPrinterWindow, NoPrinterMeansNoWindow) {
    SwitchMachine m;
    EXPECT_FALSE(m.sw->prepare().has_value());
    expectOnlyHint(m.prompts, "系统没有安装打印机，请先安装虚拟打印机！", "no printer");
}

TEST(DefaultPrinterWindow, OneKeyTakesTheFirstPrinterThatIsNotThePdfPrinter) {
    struct Case {
        const char* name;
        std::vector<std::string> printers;
        std::string written; // empty: nothing happens
    };
    // The pick follows list order, and the device is written as the name plus two commas with
    // driver and port left empty: {kPdf, 打印机A, 打印机B} gives "打印机A,,". Names are compared exactly,
    // so a lower-case "pdf" is a different printer.
    const Case cases[] = {
        {"the other default comes back", {"打印机A"}, "打印机A,,"},
        {"first after the PDF printer", {kPdf, "打印机A", "打印机B"}, "打印机A,,"},
        {"case-different name counts", {kPdf, "pdf 虚拟打印机"}, "pdf 虚拟打印机,,"},
        {"only PDF printers", {kPdf}, ""},
    };
    for (const Case& c : cases) {
        SwitchMachine m;
        m.printers().setPrinters(c.printers);
        // The PDF printer is the default in each row, even where the list lacks it, so that a
        // switch shows up as a changed device.
        m.printers().setDevice(kPdf + ",winspool,Ne00:");
        ASSERT_TRUE(m.sw->prepare()) << c.name;
        m.sw->switchInOneStep();
        // With nothing to pick, the action ends before any side effect: no message, and the
        // registry value is not even created.
        if (c.written.empty()) {
            EXPECT_EQ(m.device(), kPdf + ",winspool,Ne00:") << c.name;
            EXPECT_TRUE(m.prompts.messages().empty()) << c.name;
            EXPECT_FALSE(m.legacyMode().has_value()) << c.name;
            continue;
        }
        EXPECT_EQ(m.device(), c.written) << c.name;
        // Exactly one broadcast, naming the "windows" section; this is how running programs learn
        // that the default printer has changed.
        EXPECT_EQ(m.printers().broadcasts(), std::vector<std::string>{"windows"}) << c.name;
        EXPECT_EQ(m.legacyMode(), 1) << c.name;
        expectOnlyHint(m.prompts, "已成功切换默认打印机！", c.name);
    }
}

TEST(DefaultPrinterWindow, ManualPickOfThePdfPrinterIsRefused) {
    SwitchMachine m;
    m.printers().setPrinters({"打印机A", kPdf, "pdf 虚拟打印机"});
    m.printers().setDevice("打印机A,,");
    ASSERT_TRUE(m.sw->prepare());

    // The numbers passed are the zero-based positions of the names in the list above. A refusal
    // shows its hint and neither writes the device nor broadcasts.
    m.sw->manual(kPdf, 1);
    expectOnlyHint(m.prompts, "请选择其他打印机！", "PDF printer picked");
    EXPECT_EQ(m.device(), "打印机A,,");
    EXPECT_TRUE(m.printers().broadcasts().empty());

    m.prompts.clear();
    m.sw->manual("pdf 虚拟打印机", 2);
    expectOnlyHint(m.prompts, "已成功切换默认打印机！", "case-different name picked");
    EXPECT_EQ(m.device(), "pdf 虚拟打印机,,");
}

// On Windows a value of 1 stops the system from managing the default printer by itself. Each
// starting value is tried with writes allowed and refused; the refused runs reveal whether a write
// was attempted at all.
TEST(DefaultPrinterWindow, LegacyModeBecomesOneAndOneIsNotRewritten) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> integer;
        std::optional<std::string> text;
        bool needsWrite;
    };
    const Case cases[] = {
        {"no value", std::nullopt, std::nullopt, true},
        {"already 1", 1, std::nullopt, false},
        {"0", 0, std::nullopt, true},
        {"2", 2, std::nullopt, true},
        {"text \"1\"", std::nullopt, "1", true},
    };
    for (const Case& c : cases) {
        for (const bool writable : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (writable ? ", writable" : ", write refused"));
            SwitchMachine m;
            m.printers().setPrinters({kPdf, "打印机A"});
            m.printers().setDevice(kPdf + ",,");
            m.registry().createKey(RegRoot::CurrentUser, kLegacyKey);
            if (c.integer)
                m.registry().writeInteger(RegRoot::CurrentUser, kLegacyKey, "LegacyDefaultPrinterMode", *c.integer);
            if (c.text) m.registry().writeString(RegRoot::CurrentUser, kLegacyKey, "LegacyDefaultPrinterMode", *c.text);
            // Set only after the starting value is stored, since the fault would hit that write
            // too.
            if (!writable) m.platform->registryFaults().failWrite = kLegacyKey;
            ASSERT_TRUE(m.sw->prepare());
            m.sw->switchInOneStep();
            // With 1 already stored no write is attempted, so the refusal never takes effect and
            // the switch succeeds even then.
            if (writable || !c.needsWrite) {
                EXPECT_EQ(m.legacyMode(), 1);
                EXPECT_EQ(m.device(), "打印机A,,");
                expectOnlyHint(m.prompts, "已成功切换默认打印机！", c.name);
                continue;
            }
            // The error box, and the profile is left alone.
            ASSERT_EQ(m.prompts.messages().size(), 1u);
            EXPECT_EQ(m.prompts.messages()[0].text, "拒绝访问。");
            EXPECT_EQ(m.prompts.messages()[0].caption, kTitle);
            EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Error);
            // The old device is still there because the mode is written before the device;
            // swapping the two steps would leave a half-done switch after a refusal.
            EXPECT_EQ(m.device(), kPdf + ",,");
            EXPECT_TRUE(m.printers().broadcasts().empty());
        }
    }
}

TEST(DefaultPrinterWindow, UnwritableDefaultIsAnErrorNotASuccess) {
    SwitchMachine m;
    m.printers().setPrinters({kPdf, "打印机A"});
    ASSERT_TRUE(m.sw->prepare());
    // A folder under the device file's name makes the write fail whatever rights the test runs
    // with, which permission bits would not do for root.
    fs::create_directories(m.printers().deviceFile());
    m.sw->switchInOneStep();
    ASSERT_EQ(m.prompts.messages().size(), 1u);
    EXPECT_EQ(m.prompts.messages()[0].caption, kTitle);
    EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Error);
    EXPECT_NE(m.prompts.messages()[0].text.find("device.txt"), std::string::npos);
    EXPECT_TRUE(m.printers().broadcasts().empty());
}

TEST(DefaultPrinterWindow, AcroPdfInstalledSilentlyBecomesTheDefault) {
    SwitchMachine m;
    m.printers().setPrinters({kPdf});
    m.acroInstaller(true);
    // At this point the list holds only kPdf. AcroPDF appears during the installation, so the
    // finishing step must read the list again to find it.
    ASSERT_TRUE(m.sw->prepare());
    m.sw->installAcrobatPrinter();
    ASSERT_EQ(m.launches, 1);
    // Silent, no restart, started from the program folder.
    EXPECT_EQ(test::readFile(m.log), "/SP- /VERYSILENT /NORESTART|" + m.settings.programDir.string() + "\n");
    EXPECT_TRUE(fs::exists(m.installer()));

    // The launch callback has already waited, but nothing here reports the end, so the test makes
    // that call itself.
    m.sw->acrobatInstallerFinished();
    EXPECT_EQ(m.device(), "AcroPDF,,");
    EXPECT_EQ(m.legacyMode(), 1);
    expectOnlyHint(m.prompts, "已成功切换默认打印机AcroPDF！", "AcroPDF");
    EXPECT_FALSE(fs::exists(m.installer())); // deleted once the message was closed
}

TEST(DefaultPrinterWindow, AcroPdfNotFoundAfterwardsIsSilent) {
    SwitchMachine m;
    m.printers().setPrinters({kPdf, "acropdf"}); // the name is compared case-sensitively
    m.printers().setDevice(kPdf + ",,");
    // The script adds no printer, which leaves only the lower-case name. The finishing step finds
    // no exact "AcroPDF" and then neither switches, reports nor deletes.
    m.acroInstaller(false);
    ASSERT_TRUE(m.sw->prepare());
    m.sw->installAcrobatPrinter();
    m.sw->acrobatInstallerFinished();
    EXPECT_TRUE(m.prompts.messages().empty());
    EXPECT_EQ(m.device(), kPdf + ",,");
    EXPECT_TRUE(fs::exists(m.installer())); // the installer stays
}

TEST(DefaultPrinterWindow, SecondAcroPdfClickWhileInstallingDoesNothing) {
    SwitchMachine m;
    m.printers().setPrinters({kPdf});
    m.acroInstaller(true);
    // The content differs from the payload, so an installer written before the busy check would
    // show up as changed text.
    test::placeFile(m.installer(), "running installer");
    m.busy = true;
    m.sw->installAcrobatPrinter();
    EXPECT_EQ(m.launches, 0);
    EXPECT_EQ(test::readFile(m.installer()), "running installer");
}

// A note in place of the installer: neither written over an earlier installer nor started.
TEST(DefaultPrinterWindow, PlaceholderAcroPdfInstallerIsNotStarted) {
    for (const bool earlierInstaller : {false, true}) {
        SwitchMachine m;
        m.printers().setPrinters({kPdf});
        m.payloads.put("acropdf", "exe",
                       std::string(core::kPlaceholderMarker) + "\n\nThis file stands in for acropdf.exe.\n");
        if (earlierInstaller) test::placeFile(m.installer(), "earlier installer");
        ASSERT_TRUE(m.sw->prepare());
        m.sw->installAcrobatPrinter();
        EXPECT_EQ(m.launches, 0) << earlierInstaller;
        ASSERT_EQ(m.prompts.messages().size(), 1u) << earlierInstaller;
        EXPECT_EQ(m.prompts.messages()[0].text, core::placeholderMessage("acropdf.exe"));
        EXPECT_EQ(m.prompts.messages()[0].caption, "提示");
        // The caption is the same as for ordinary hints; the Warning icon is what tells this
        // message apart.
        EXPECT_EQ(m.prompts.messages()[0].icon, MsgIcon::Warning);
        if (earlierInstaller)
            EXPECT_EQ(test::readFile(m.installer()), "earlier installer");
        else
            EXPECT_FALSE(fs::exists(m.installer()));
    }
}

} // namespace
