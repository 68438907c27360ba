/*
 * Checks how USB disks are found in lsblk's JSON listing and how they are then unmounted and
 * powered off. The listing is tested as a plain function on fixed texts. Ejecting is tested with
 * shell scripts that stand in for lsblk and udisksctl and append each call to one log, so the
 * tests can compare which commands ran and in what order. A script's exit code plays the part of a
 * failed listing or a busy device.
 */
#include "platform/posix/usb_drives.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj::platform;
using qhkj::test::readFile;
using qhkj::test::TempDir;
using qhkj::test::writeScript;

namespace {

// A system disk, a USB stick with two partitions (one mounted inside the other) and an empty
// one, a USB hard disk that is not flagged removable and holds its file system itself, and a
// USB optical drive.
const char* const kMachine = R"({"blockdevices": [
  {"name": "/dev/sda", "tran": "sata", "rm": false, "mountpoint": null, "type": "disk",
   "children": [{"name": "/dev/sda1", "tran": null, "rm": false, "mountpoint": "/", "type": "part"}]},
  {"name": "/dev/sdb", "tran": "usb", "rm": true, "mountpoint": null, "type": "disk",
   "children": [
     {"name": "/dev/sdb1", "tran": null, "rm": true, "mountpoint": "/media/u/KIT", "type": "part"},
     {"name": "/dev/sdb2", "tran": null, "rm": true, "mountpoint": "/media/u/KIT/inner", "type": "part"},
     {"name": "/dev/sdb3", "tran": null, "rm": true, "mountpoint": null, "type": "part"}]},
  {"name": "/dev/sdc", "tran": "usb", "rm": false, "mountpoint": "/media/u/DISK", "type": "disk"},
  {"name": "/dev/sr0", "tran": "usb", "rm": true, "mountpoint": null, "type": "rom"}
]})";

// The flags as older lsblk versions write them, and no USB disk.
const char* const kOldNoUsb = R"({"blockdevices": [
  {"name": "/dev/sda", "tran": "sata", "rm": "0", "mountpoint": null, "type": "disk",
   "children": [{"name": "/dev/sda1", "tran": null, "rm": "0", "mountpoint": "/", "type": "part"}]}
]})";

TEST(UsbDisks, FoundInTheListing) {
    const auto disks = usbDisksFromLsblk(kMachine);
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].device, "/dev/sdb");
    // sdb2 is mounted inside the mount point of sdb1 and so has to be released first, although the
    // listing names it second. sdb3 is not mounted and is left out.
    EXPECT_EQ(disks[0].mounted, (std::vector<std::string>{"/dev/sdb2", "/dev/sdb1"}));
    // sdc is found by its USB transport despite "rm": false. sr0 is on USB as well, but its type
    // is "rom" and not "disk", which leaves two results.
    EXPECT_EQ(disks[1].device, "/dev/sdc");
    EXPECT_EQ(disks[1].mounted, (std::vector<std::string>{"/dev/sdc"}));
    EXPECT_TRUE(usbDisksFromLsblk(kOldNoUsb).empty());
    // Text that is not JSON gives an empty list and not an exception.
    EXPECT_TRUE(usbDisksFromLsblk("lsblk: unknown column").empty());
}

// lsblk and udisksctl are recording scripts, the only programs on the search path.
class EjectTest : public ::testing::Test {
protected:
    EjectTest() { fs::create_directories(m_bin); }

    // Writes an lsblk that logs its arguments, prints the output and ends with the exit code. The
    // output sits between single quotes in the script, so it must not contain one itself.
    void lsblk(const std::string& output, int exitCode = 0) {
        writeScript(m_bin / "lsblk", "echo \"lsblk $*\" >> '" + m_log.string() + "'\nprintf '%s\\n' '" + output +
                                         "'\nexit " + std::to_string(exitCode) + "\n");
    }
    // Unmounting the failing device fails, as it does for a device that a program holds.
    void udisksctl(const std::string& failing = {}) {
        // For "unmount -b /dev/sdb1", $1 is the verb and $3 the device. With nothing set to fail,
        // the comparison is with "unmount " and no device, which matches no call that names one.
        // Power-off always succeeds.
        writeScript(m_bin / "udisksctl", "echo \"udisksctl $*\" >> '" + m_log.string() + "'\n[ \"$1 $3\" = \"unmount " +
                                             failing + "\" ] && exit 1\nexit 0\n");
    }
    // Returns the logged calls in order, one per line. A missing log means that neither script
    // ran.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        if (!fs::exists(m_log)) return lines;
        const std::string text = readFile(m_log);
        for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        return lines;
    }

    // Members are initialized in the order they are declared, so the folder must stay above the
    // paths built from it.
    TempDir m_dir;
    fs::path m_bin = m_dir / "bin";
    fs::path m_log = m_dir / "calls.log";
    SearchPath m_searchPath{m_bin.string()};
};

TEST_F(EjectTest, UnmountsAndPowersOffEveryUsbDisk) {
    const std::string listing = "lsblk -J -p -o NAME,TRAN,RM,MOUNTPOINT,TYPE";
    struct Case {
        const char* name;
        std::string output;
        int lsblkExit;
        std::string failing;
        std::vector<std::string> calls; // after the listing
        int result;
    };
    // When sdb1 cannot be unmounted, sdb2 has already been released, sdb gets no power-off, sdc is
    // still handled and the result is 1. A failed listing also gives 1, even though the script
    // printed usable text, and no device is touched. Finding no USB disk counts as success.
    const Case cases[] = {
        {"all_disks",
         kMachine,
         0,
         "",
         {"udisksctl unmount -b /dev/sdb2", "udisksctl unmount -b /dev/sdb1", "udisksctl power-off -b /dev/sdb",
          "udisksctl unmount -b /dev/sdc", "udisksctl power-off -b /dev/sdc"},
         0},
        {"disk_in_use_stays_on",
         kMachine,
         0,
         "/dev/sdb1",
         {"udisksctl unmount -b /dev/sdb2", "udisksctl unmount -b /dev/sdb1", "udisksctl unmount -b /dev/sdc",
          "udisksctl power-off -b /dev/sdc"},
         1},
        {"no_usb_disk", kOldNoUsb, 0, "", {}, 0},
        {"listing_failed", kMachine, 1, "", {}, 1},
    };
    for (const auto& c : cases) {
        // The scripts only append, so calls from the case before would otherwise be counted again.
        fs::remove(m_log);
        lsblk(c.output, c.lsblkExit);
        udisksctl(c.failing);
        auto run = ejectUsbDisks(m_searchPath);
        // Even a listing that fails gives a run to wait for; the failure shows only in its exit
        // code.
        ASSERT_NE(run, nullptr) << c.name;
        // Waiting comes before the log is read, so that the commands have finished writing to it.
        EXPECT_EQ(run->wait(), c.result) << c.name;
        EXPECT_TRUE(run->hasFinished()) << c.name;
        std::vector<std::string> expected{listing};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(calls(), expected) << c.name;
    }
}

TEST_F(EjectTest, NotStartedWithoutTheTools) {
    struct Case {
        const char* name;
        bool withLsblk;
        bool withUdisksctl;
    };
    const Case cases[] = {{"no_udisks2", true, false}, {"no_lsblk", false, true}};
    for (const auto& c : cases) {
        // Both scripts go first, or the tool written for one case would still be there in the
        // next.
        fs::remove(m_bin / "lsblk");
        fs::remove(m_bin / "udisksctl");
        if (c.withLsblk) lsblk(kMachine);
        if (c.withUdisksctl) udisksctl();
        EXPECT_EQ(ejectUsbDisks(m_searchPath), nullptr) << c.name;
        // The tool that is present must not be called either: no listing is made when udisksctl is
        // missing.
        EXPECT_TRUE(calls().empty()) << c.name;
    }
}

} // namespace
