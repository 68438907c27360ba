#pragma once

#include "core/services.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace qhkj::maintenance {

// One version of the suite that the uninstall menus offer, in menu order.
struct UninstallVersion {
    std::string_view caption;        // "V2025"
    std::string_view regularItem;    // "M_25"
    std::string_view forcedItem;     // "Mf_25"
    std::string_view productCode;    // with braces
    std::string_view missingMessage; // shown when its installer program is missing
};

std::span<const UninstallVersion> uninstallVersions();
// By menu item name, regular or forced; throws std::out_of_range for an unknown one.
const UninstallVersion& uninstallVersion(std::string_view item);

// PROGRAMFILES/InstallShield Installation Information/{code}
std::filesystem::path installInfoDir(const UninstallVersion& version, const platform::Platform& platform);
// installInfoDir/setup.exe
std::filesystem::path installerProgram(const UninstallVersion& version, const platform::Platform& platform);
// Under HKEY_LOCAL_MACHINE.
std::string uninstallKey(const UninstallVersion& version);

inline constexpr const char* kForcedUninstallDone = "强力卸载成功！";

// Regular and forced uninstall of one suite version; asks nothing before it acts.
class SuiteUninstaller {
public:
    // Starts a program and waits for it (the launcher RzL4); false when not started.
    using Launch = std::function<bool(const platform::ShellRequest&)>;

    SuiteUninstaller(core::Services services, Launch launch) : m_services(services), m_launch(std::move(launch)) {}

    // Runs the version's installer and waits; nothing is shown when it ends.
    void uninstall(const UninstallVersion& version);
    // Trashes the installation-information folder and deletes the uninstall key.
    void forceUninstall(const UninstallVersion& version);

private:
    core::Services m_services;
    Launch m_launch;
};

} // namespace qhkj::maintenance
