/*
 * Looks up one suite version by menu item name and derives its information folder, installer path
 * and registry key from the product code in its table row. The regular route only starts that
 * installer, while the forced route works without it, on the folder and the key directly. No
 * result is kept between calls, so the paths are worked out and tested afresh each time.
 */
#include "maintenance/uninstall.h"
#include "core/titles.h"

#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::maintenance {

namespace {

// The product code serves unchanged as a folder name and as the last part of a registry key, so
// its braces must stay. The views point at string literals, which keeps the rows handed out valid
// for the whole run.
constexpr UninstallVersion kVersions[] = {
    {"V2025", "M_25", "Mf_25", "{4A1E7C52-9B3D-4F60-A8E2-5C71D90B3F14}", "未找到V2025安装信息！请执行强力卸载。"},
    {"V2020", "M_20", "Mf_20", "{7F3B2A81-C6D4-4E95-9A07-E2B85F146C3D}", "未找到V2020安装信息！请执行强力卸载。"},
    {"V2016", "M_16", "Mf_16", "{C95D0E37-18A2-4B7C-B3F6-9D04A62E7851}", "未找到V2016安装信息！请执行强力卸载。"},
    {"Ver2012", "M_12", "Mf_12", "{5E2C8F90-D74B-4A31-8C6E-07B9F3A2D465}", "未找到Ver2012安装信息！请执行强力卸载。"},
    {"Ver2008", "M_08", "Mf_08", "{A03D6B18-5F2E-4C97-B1A4-8E6C27D95B03}", "未找到Ver2008安装信息！请执行强力卸载。"},
    {"Ver2004", "M_04", "Mf_04", "{3B8F5D29-E60A-4D12-9F73-B4C1A85E0D26}", "未找到Ver2004安装信息！请执行强力卸载。"},
    {"Ver2000建筑", "M_00jz", "Mf_00jz", "{E6A09C73-2B5F-4E48-A2D9-61F3B07C84E5}",
     "未找到Ver2000(建筑专业)安装信息！请执行强力卸载。"},
    {"Ver2000安装", "M_00az", "Mf_00az", "{9D4E1F6A-83C7-4B25-86B0-F2A5E93D170C}",
     "未找到Ver2000(安装专业)安装信息！请执行强力卸载。"},
};

} // namespace

std::span<const UninstallVersion> uninstallVersions() {
    return kVersions;
}

const UninstallVersion& uninstallVersion(std::string_view item) {
    // Both names of a row lead to it: "M_20" and "Mf_20" each give V2020. The result does not tell
    // which one matched, so the caller has to choose between regular and forced itself.
    for (const auto& v : kVersions)
        if (v.regularItem == item || v.forcedItem == item) return v;
    throw std::out_of_range("unknown uninstall item: " + std::string(item));
}

fs::path installInfoDir(const UninstallVersion& version, const platform::Platform& platform) {
    return platform.programFilesDir() / "InstallShield Installation Information" / std::string(version.productCode);
}

fs::path installerProgram(const UninstallVersion& version, const platform::Platform& platform) {
    return installInfoDir(version, platform) / "setup.exe";
}

std::string uninstallKey(const UninstallVersion& version) {
    return "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::string(version.productCode);
}

void SuiteUninstaller::uninstall(const UninstallVersion& version) {
    const fs::path program = installerProgram(version, m_services.platform);
    std::error_code ec;
    // With the error code overload, a path that cannot be examined counts as missing and brings up
    // the message instead of an exception.
    if (!fs::exists(program, ec)) {
        m_services.prompts.message(std::string(version.missingMessage), core::kCaptionHint,
                                   platform::MsgIcon::Information);
        return;
    }
    platform::ShellRequest request;
    request.verb = "Open";
    request.file = program.string();
    // A refused start and the installer's end both pass without a word.
    m_launch(request);
}

void SuiteUninstaller::forceUninstall(const UninstallVersion& version) {
    const fs::path folder = installInfoDir(version, m_services.platform);
    std::error_code ec;
    // Into the trash, so the user can still get it back; a failure goes unreported.
    if (fs::exists(folder, ec)) m_services.platform.moveToTrash(folder);
    try {
        m_services.platform.registry().deleteKey(platform::RegRoot::LocalMachine, uninstallKey(version));
    } catch (const platform::RegistryError& e) {
        m_services.prompts.message(e.what(), core::kCaptionRegistryError, platform::MsgIcon::Warning);
        // The folder step is already over and is not undone here; returning keeps the success
        // message from following the warning.
        return;
    }
    m_services.prompts.message(kForcedUninstallDone, core::kCaptionHint, platform::MsgIcon::Information);
}

} // namespace qhkj::maintenance
