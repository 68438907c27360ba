/*
 * Writes five runtime files from the payload store into the system folder and has the ActiveX
 * controls among them registered. The fixed table kFiles drives the work: a button name leads to
 * an entry, and the entry supplies the payload, the target name and whether regsvr32 is needed.
 * The placing methods resolve the target with targetOf, extract through write and register a
 * control after that, because regsvr32 loads the file from disk. A failed extraction ends in a
 * warning that names the path.
 */
#include "maintenance/system_files.h"
#include "core/titles.h"

#include <array>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace qhkj::maintenance {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// The order here is the order in which placeAll works. The string views point at literals and the
// table is static, so entries handed out by reference or span stay valid for the whole run.
constexpr std::array<SystemFile, 5> kFiles{{
    {"Rzdll1", "MSVCR71.DLL", "msvcr71DLL", "dll", "msvcr71.DLL", false},
    {"Rzdll4", "GDIPLUS.DLL", "GDIPLUSDLL", "dll", "GDIPLUS.DLL", false},
    {"Rzdll2", "MSCOMCTL.OCX", "MSCOMCTLOCX", "ocx", "MSCOMCTL.OCX", true},
    {"Rzdll5", "MSCOMCT2.OCX", "MSCOMCT2OCX", "ocx", "MSCOMCT2.OCX", true},
    {"Rzdll3", "COMDLG32.OCX", "COMDLG32OCX", "ocx", "COMDLG32.OCX", true},
}};

constexpr const char* kPlaced = "文件已放置！";
constexpr const char* kWriteFailed = "文件放置失败，请检查目标位置是否可以写入：\n";

} // namespace

std::span<const SystemFile> systemFiles() {
    return kFiles;
}

// Exact, case-sensitive search: "Rzdll4" gives the GDIPLUS.DLL entry, while "rzdll4" throws.
const SystemFile& systemFile(std::string_view button) {
    for (const auto& f : kFiles)
        if (f.button == button) return f;
    throw std::out_of_range("unknown system file button " + std::string(button));
}

fs::path SystemFileRegistration::targetOf(const SystemFile& file) const {
    return m_services.platform.systemDir() / file.fileName;
}

bool SystemFileRegistration::write(const SystemFile& file, const fs::path& path) {
    return core::extractPayloadToFile(m_services.payloads, file.payloadName, file.payloadType, path);
}

void SystemFileRegistration::registerControl(const fs::path& path) {
    platform::ShellRequest request;
    // The full path selects the regsvr32 in the folder that targetOf uses, independent of the
    // search path.
    request.file = (m_services.platform.systemDir() / "regsvr32.exe").string();
    request.arguments = {"/s", path.string()};
    request.show = platform::ShowWindow::Hidden;
    // Not waited for and not examined: regsvr32 runs silently either way.
    m_services.platform.shellStart(request);
}

void SystemFileRegistration::reportWriteFailure(const fs::path& path) {
    m_services.prompts.message(kWriteFailed + path.string(), core::kCaptionHint, MsgIcon::Warning);
}

void SystemFileRegistration::placeDll(const SystemFile& file, const fs::path& saveDialogDir) {
    fs::path path = targetOf(file);
    std::error_code ec;
    // With an error code exists does not throw; a check that fails counts as "not there" and leads
    // on to the write.
    if (fs::exists(path, ec)) {
        auto answer = m_services.prompts.message("该文件在系统路径下已存在，是否保存到其他路径？", core::kCaptionHint,
                                                 MsgIcon::Question, MsgButtons::YesNo);
        // Declining here or cancelling the dialog below ends the action without writing or
        // reporting anything.
        if (answer != MsgResult::Yes) return;
        platform::FileDialogOptions options;
        options.defaultExt = "dll";
        options.filter = "数据文件(*.dll)|*.dll";
        options.initialDir = saveDialogDir;
        options.fileName = std::string(file.fileName);
        options.overwritePrompt = true;
        auto chosen = m_services.prompts.saveFile(options);
        if (!chosen) return;
        path = *chosen;
    }
    if (!write(file, path)) {
        reportWriteFailure(path);
        return;
    }
    m_services.prompts.message(kPlaced, core::kCaptionHint, MsgIcon::Information);
}

// Unlike placeAll, this leaves the content of an existing control alone.
void SystemFileRegistration::placeControl(const SystemFile& file) {
    const fs::path path = targetOf(file);
    std::error_code ec;
    if (fs::exists(path, ec)) {
        registerControl(path);
        m_services.prompts.message("文件存在并已重新注册！", core::kCaptionHint, MsgIcon::Information);
        return;
    }
    if (!write(file, path)) {
        reportWriteFailure(path);
        return;
    }
    registerControl(path);
    m_services.prompts.message("文件已放置并注册！", core::kCaptionHint, MsgIcon::Information);
}

// A failed write does not stop the loop; its path is collected so that one message at the end
// covers the whole run.
void SystemFileRegistration::placeAll() {
    std::vector<std::string> failed;
    for (const auto& file : kFiles) {
        const fs::path path = targetOf(file);
        if (!write(file, path)) failed.push_back(path.string());
        // A file in use keeps its old content and is registered all the same.
        if (file.registered) registerControl(path);
    }
    if (failed.empty()) {
        m_services.prompts.message("一键智能处理已完成！", core::kCaptionHint, MsgIcon::Information);
        return;
    }
    std::string text = "一键智能处理已完成，但以下文件未能放置，请检查目标位置是否可以写入：\n";
    for (const auto& f : failed)
        text += f + "\n";
    // The list is not empty here, so the text ends with the line break added by the loop, and
    // dropping it avoids a blank last line.
    text.pop_back();
    m_services.prompts.message(text, core::kCaptionHint, MsgIcon::Warning);
}

} // namespace qhkj::maintenance
