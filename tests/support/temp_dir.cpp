/*
 * Gives tests a folder of their own, reading and writing of whole files, and temporary environment
 * variables. TempDir and ScopedEnv make their change in the constructor and undo it in the
 * destructor, so two ScopedEnv objects for one variable must end in reverse order. Setting up a
 * folder or opening a file throws on failure, while removing the folder drops its errors.
 */
#include "support/temp_dir.h"

#include "platform/this_process.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::test {

TempDir::TempDir() {
    const fs::path parent = fs::temp_directory_path();
    std::random_device random;
    // create_directory says false for a name that is taken, so a clash just draws again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = parent / ("qhkj-test-" + std::to_string(random()) + std::to_string(random()));
        // Other errors, such as a parent that cannot be written, throw here at once instead of
        // using up the attempts.
        if (fs::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temp folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; give the owner write access back first.
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator enters a folder only on the next increment, so the access given here comes
        // in time. Links are left out because permissions() would follow them and change a target
        // that may lie outside the temp folder.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_path, ec);
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out << content;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeScript(const fs::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    // Replaces the whole mode, giving 0750.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    // m_had tells a variable that was unset from one set to an empty text. The old value is copied
    // before the change, which may invalidate getenv's pointer.
    if (const char* old = std::getenv(name)) {
        m_had = true;
        m_old = old;
    }
    platform::setEnvironmentVariable(m_name, value);
}

ScopedEnv::~ScopedEnv() {
    platform::setEnvironmentVariable(m_name, m_had ? std::optional(m_old) : std::nullopt);
}

} // namespace qhkj::test
