/*
 * Starts a process, polls for its end and collects it. m_collected records that the exit status
 * has been taken; kill then does nothing, since the system may have given the pid to another
 * process.
 */
#include "support/test_child.h"

#include <csignal>
#include <stdexcept>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qhkj::test {

TestChild::TestChild(const std::filesystem::path& program, const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // After a throw here the destructor does not run, and there is no child to collect.
    if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start " + program.string());
}

TestChild::~TestChild() {
    kill();
}

std::optional<int> TestChild::waitFor(std::chrono::seconds limit) {
    int status = 0;
    const bool ended = waitUntil(
        [&] {
            // With WNOHANG, waitpid returns 0 while the child is running, which keeps the poll
            // going.
            const pid_t rc = ::waitpid(m_pid, &status, WNOHANG);
            return rc == m_pid || rc < 0;
        },
        limit);
    // The child stays uncollected, so a later waitFor or kill can still deal with it.
    if (!ended) return std::nullopt;
    m_collected = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void TestChild::kill() {
    if (m_collected) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_collected = true;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so even a zero limit checks it once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool processEntryExists(pid_t pid) {
    return std::filesystem::exists("/proc/" + std::to_string(pid));
}

} // namespace qhkj::test
