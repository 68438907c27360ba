/*
 * Checks CupsPrinters against an lpoptions file in a temporary folder, with no print server to
 * ask. The main test runs a table of rewrites: a row seeds the file, sets a default device,
 * compares the whole text afterwards and reads the default back through the same object. The other
 * tests cover an empty setup, a path that cannot be created and the place of the user's file.
 */
#include "platform/posix/cups_printers.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;

namespace {

// No CUPS server can answer, and no variable names a default: only the file decides.
struct NoServer {
    test::ScopedEnv server{"CUPS_SERVER", "/nonexistent/cups.sock"};
    test::ScopedEnv lpdest{"LPDEST", ""};
    test::ScopedEnv printer{"PRINTER", ""};
};

TEST(CupsPrinters, DefaultIsTheDefaultLineOfTheUsersOptions) {
    struct Case {
        const char* name;
        const char* before; // nullptr: no file
        std::string device;
        const char* after;
    };
    const Case cases[] = {
        {"no file yet", nullptr, "打印机A,,", "Default 打印机A\n"},
        {"mark moves, options stay with their printer",
         "Dest 打印机A sides=two-sided-long-edge\nDefault Office media=A4\n", "打印机A,,",
         "Default 打印机A sides=two-sided-long-edge\nDest Office media=A4\n"},
        {"an instance is not the printer", "Dest 打印机A/draft cpi=12\n", "打印机A,,",
         "Dest 打印机A/draft cpi=12\nDefault 打印机A\n"},
        {"only the name before the first comma", "Default Office\n",
         "Lab,winspool,Ne00:", "Dest Office\nDefault Lab\n"},
        {"other lines kept, CR LF read", "# mine\r\nDefault Office\r\n", "Office,,", "# mine\nDefault Office\n"},
        {"empty name clears the default", "Default Office\n", ",,", "Dest Office\n"},
    };
    NoServer noServer;
    for (const Case& c : cases) {
        test::TempDir dir;
        const fs::path file = dir / ".cups/lpoptions";
        // A null text leaves out the .cups folder as well, so that row passes only if the setter
        // makes the folder itself.
        if (c.before) {
            fs::create_directories(file.parent_path());
            test::writeFile(file, c.before);
        }
        platform::CupsPrinters printers(file);
        printers.setDefaultPrinterDevice(c.device);
        EXPECT_EQ(test::readFile(file), c.after) << c.name;
        // The name ends at the first comma: "Lab,winspool,Ne00:" gives "Lab", read back as
        // "Lab,,". The device ",," gives an empty name, and then the result is empty too, without
        // commas.
        const std::string name = c.device.substr(0, c.device.find(','));
        EXPECT_EQ(printers.defaultPrinterDevice(), name.empty() ? "" : name + ",,") << c.name;
    }
}

TEST(CupsPrinters, NothingSetAndNoServerMeansNoDefaultAndNoPrinters) {
    NoServer noServer;
    test::TempDir dir;
    platform::CupsPrinters printers(dir / "lpoptions");
    EXPECT_EQ(printers.defaultPrinterDevice(), "");
    EXPECT_TRUE(printers.printerNames().empty());
    EXPECT_FALSE(fs::exists(dir / "lpoptions")); // reading writes nothing
}

TEST(CupsPrinters, UnwritableOptionsFileThrows) {
    test::TempDir dir;
    // A plain file stands where a folder is needed. This fails for root as well, which a read-only
    // folder would not.
    test::writeFile(dir / "not-a-folder", "");
    platform::CupsPrinters printers(dir / "not-a-folder" / "lpoptions");
    try {
        printers.setDefaultPrinterDevice("打印机A,,");
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::errc::not_a_directory));
        EXPECT_EQ(std::string(e.what()),
                  "无法建立文件夹 " + (dir / "not-a-folder").string() + "：路径中有一部分不是文件夹");
    }
}

TEST(CupsPrinters, UserFileIsInTheHomeFolder) {
    test::ScopedEnv home("HOME", "/home/estimator");
    EXPECT_EQ(platform::CupsPrinters::userLpoptionsFile(), fs::path("/home/estimator/.cups/lpoptions"));
}

} // namespace
