#pragma once

#include "platform/native_path.h"

#include <filesystem>
#include <string>

namespace qhkj::test {

// A fresh folder under the system's temp folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The name is UTF-8, as the tests write it, on every system.
    std::filesystem::path operator/(const std::string& name) const { return m_path / platform::pathFromUtf8(name); }

private:
    std::filesystem::path m_path;
};

void writeFile(const std::filesystem::path& path, const std::string& content);
std::string readFile(const std::filesystem::path& path);
// Writes a "#!" shell script and makes it executable.
void writeScript(const std::filesystem::path& path, const std::string& body);

// Sets an environment variable for the life of the object and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

} // namespace qhkj::test
