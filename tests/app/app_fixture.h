#pragma once

#include "app/payload_store.h"
#include "app/services.h"
#include "platform/posix/posix_platform.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qhkj::test {

// A machine of its own for each test: program, Windows and program-files folders, a
// registry store file and a lock folder, all in a temp folder.
struct AppMachine {
    TempDir dir;
    platform::PosixSettings settings;
    std::unique_ptr<platform::PosixPlatform> platform;
    ScriptedPrompts prompts;

    explicit AppMachine(bool win64 = true) {
        settings.registryFile = dir / "registry.db";
        settings.programDir = dir / "program";
        settings.windowsDir = dir / "windows";
        settings.programFilesDir = dir / "Program Files";
        settings.runtimeDir = dir / "run";
        settings.desktopDir = dir / "desktop";
        settings.trashDir = dir / "Trash"; // never the user's own trash
        settings.win64 = win64;
        for (const auto& p : {settings.programDir, settings.windowsDir, settings.programFilesDir, settings.runtimeDir,
                              settings.desktopDir})
            std::filesystem::create_directories(p);
        platform = std::make_unique<platform::PosixPlatform>(settings);
        std::filesystem::create_directories(platform->systemDir());
    }

    app::Services services() { return {*platform, app::embeddedPayloads(), prompts}; }
    platform::Registry& registry() { return platform->registry(); }
};

// The bytes of an embedded payload, as a string.
inline std::string payloadBytes(std::string_view name, std::string_view type) {
    auto bytes = app::embeddedPayloads().find(name, type);
    if (!bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// Polls until the file holds at least `lines` lines or about ten seconds have passed;
// answers the lines found. For programs that are started without being waited for.
inline std::vector<std::string> waitForLines(const std::filesystem::path& file, std::size_t lines) {
    std::vector<std::string> found;
    for (int i = 0; i < 1000; ++i) {
        found.clear();
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) {
            std::string text = readFile(file);
            std::size_t start = 0;
            for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
                found.push_back(text.substr(start, nl - start));
        }
        if (found.size() >= lines) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return found;
}

} // namespace qhkj::test
