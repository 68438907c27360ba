#include "platform/posix/usb_drives.h"

#include "platform/posix/shell_execute.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qhkj::platform {

namespace {

using Json = nlohmann::json;

// A member's text; empty when the member is missing or not a string (lsblk writes null for
// a device without a mount point).
std::string text(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto member = object.find(key);
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

// A member that is an array; an empty one otherwise.
const Json& array(const Json& object, const char* key) {
    static const Json kNone = Json::array();
    if (!object.is_object()) return kNone;
    const auto member = object.find(key);
    return member != object.end() && member->is_array() ? *member : kNone;
}

// Every disk on the USB bus counts, whatever its removable flag says: a USB hard disk is
// usually not flagged removable, and it is as much a USB drive as a memory stick.
bool isUsb(const Json& device) {
    return text(device, "type") == "disk" && text(device, "tran") == "usb";
}

void collectMounted(const Json& device, std::vector<std::pair<std::string, std::string>>& found) {
    const std::string mountPoint = text(device, "mountpoint");
    if (!mountPoint.empty()) found.emplace_back(mountPoint, text(device, "name"));
    for (const Json& child : array(device, "children"))
        collectMounted(child, found);
}

struct RunState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int code = 0;
};

class EjectRun final : public ChildProcess {
public:
    explicit EjectRun(std::shared_ptr<RunState> state) : m_state(std::move(state)) {}
    // Dropping the handle leaves the eject running.
    int wait() override {
        std::unique_lock lock(m_state->mutex);
        m_state->done.wait(lock, [this] { return m_state->finished; });
        return m_state->code;
    }
    bool hasFinished() override {
        std::lock_guard lock(m_state->mutex);
        return m_state->finished;
    }

private:
    std::shared_ptr<RunState> m_state;
};

struct Reading {
    pid_t pid;
    int fd;
};

// Starts the program with its standard output going into a pipe that the caller reads.
std::optional<Reading> spawnReading(const fs::path& program, const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    initCleanSpawnAttributes(attributes);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    return Reading{pid, fds[0]};
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return text;
}

int waitFor(pid_t pid) {
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(pid, &status, 0);
    } while (rc < 0 && errno == EINTR);
    return rc == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool runUdisksctl(const fs::path& udisksctl, const char* command, const std::string& device) {
    auto child = spawnProcess(udisksctl, {"udisksctl", command, "-b", device}, {});
    return child && child->wait() == 0;
}

// 0 when every USB disk was powered off. A disk with a device that stays mounted (the system
// runs from it, a program holds it) is not powered off.
int eject(Reading lsblk, const fs::path& udisksctl) {
    const std::string listing = readAll(lsblk.fd);
    if (waitFor(lsblk.pid) != 0) return 1;
    bool all = true;
    for (const UsbDisk& disk : usbDisksFromLsblk(listing)) {
        bool unmounted = true;
        for (const std::string& device : disk.mounted)
            unmounted = runUdisksctl(udisksctl, "unmount", device) && unmounted;
        if (!unmounted || !runUdisksctl(udisksctl, "power-off", disk.device)) all = false;
    }
    return all ? 0 : 1;
}

} // namespace

std::vector<UsbDisk> usbDisksFromLsblk(std::string_view json) {
    std::vector<UsbDisk> disks;
    const Json document = Json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return disks;
    for (const Json& device : array(document, "blockdevices")) {
        if (!isUsb(device)) continue;
        UsbDisk disk;
        disk.device = text(device, "name");
        if (disk.device.empty()) continue;
        std::vector<std::pair<std::string, std::string>> mounted;
        collectMounted(device, mounted);
        // A mount point inside another goes first.
        std::stable_sort(mounted.begin(), mounted.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        for (const auto& [mountPoint, name] : mounted)
            if (std::find(disk.mounted.begin(), disk.mounted.end(), name) == disk.mounted.end())
                disk.mounted.push_back(name);
        disks.push_back(std::move(disk));
    }
    return disks;
}

std::unique_ptr<ChildProcess> ejectUsbDisks(const SearchPath& searchPath) {
    const auto udisksctl = findInPath("udisksctl", searchPath);
    const auto lsblkProgram = findInPath("lsblk", searchPath);
    if (!udisksctl || !lsblkProgram) return nullptr;
    const auto lsblk = spawnReading(*lsblkProgram, {"lsblk", "-J", "-p", "-o", "NAME,TRAN,RM,MOUNTPOINT,TYPE"});
    if (!lsblk) return nullptr;

    auto state = std::make_shared<RunState>();
    auto work = [state, lsblk = *lsblk, udisksctl = *udisksctl] {
        const int code = eject(lsblk, udisksctl);
        std::lock_guard lock(state->mutex);
        state->code = code;
        state->finished = true;
        state->done.notify_all();
    };
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        // No thread to spare: eject here and now.
        work();
    }
    return std::make_unique<EjectRun>(state);
}

} // namespace qhkj::platform
