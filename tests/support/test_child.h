#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qhkj::test {

// A process a test starts by itself (not through the code under test). Killed and collected
// when the object goes, so a failing test leaves nothing behind.
class TestChild {
public:
    // argv[0] is passed as given, which need not name the program.
    TestChild(const std::filesystem::path& program, const std::vector<std::string>& argv);
    ~TestChild();
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;

    pid_t pid() const { return m_pid; }
    // Exit code (-1 when killed by a signal); nullopt when it is still running after `limit`.
    std::optional<int> waitFor(std::chrono::seconds limit = std::chrono::seconds(60));
    void kill();

private:
    pid_t m_pid = -1;
    bool m_collected = false;
};

// Polls condition until it holds or limit passes; answers whether it held. A safety net for
// waiting on other processes, not a timing check.
bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60));

// True while the kernel still has an entry for pid (running or not yet collected).
bool processEntryExists(pid_t pid);

} // namespace qhkj::test
