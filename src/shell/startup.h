#pragma once

#include "core/services.h"
#include "core/titles.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qhkj::shell {

// What the command line decided; lives for the whole run.
struct StartupState {
    std::string firstParam; // the first parameter as given, empty when there is none
    bool pureMode = false;
};

// Reads the first parameter (args excludes the program name), adjusts the locale for
// "lm1"/"lm2"/"all" and complains about anything that is neither a known word nor an
// existing file. Runs before any window exists.
StartupState runCommandLineStep(const std::vector<std::string>& args, platform::Platform& platform,
                                platform::Prompts& prompts);

// The main window's start-up, activation and close logic, without the window.
class MainController {
public:
    MainController(core::Services services, StartupState state);

    // Single-instance rule, running-program warnings, installation paths, busy cursor
    // payload and title. False when this instance must end (another one runs).
    bool start();
    // False when the stop key asks the program to end silently.
    bool mayRun();
    // The file to analyse now, when the command line handed one over and nothing blocks it.
    // Sets the auto-open flag when it answers a file.
    std::optional<std::filesystem::path> takeHandedOverFile();
    // Deletes the files the program leaves behind; failures are ignored.
    void removeLeftoverFiles();

    const StartupState& startup() const { return m_state; }
    const std::string& title() const { return m_title; }
    // The path label's text: a folder, "未安装", or empty when it was never set.
    std::string pathText(std::string_view label) const;

    // Start folders of the file dialogs; empty keeps the dialog's own default.
    const std::filesystem::path& pricingFileDialogDir() const { return m_pricingFileDir; }
    const std::filesystem::path& backupDialogDir() const { return m_backupDir; }
    const std::filesystem::path& dllSaveDialogDir() const { return m_dllSaveDir; }

    // The animated busy cursor file, when it could be written.
    const std::optional<std::filesystem::path>& busyCursorFile() const { return m_cursorFile; }

    bool autoOpenBlocked() const { return m_autoOpenBlocked; }
    void blockAutoOpen() { m_autoOpenBlocked = true; }
    bool autoOpen() const { return m_autoOpen; }
    void clearAutoOpen() { m_autoOpen = false; }

private:
    void readInstallPathsAndCursor();
    void buildTitle();

    core::Services m_services;
    StartupState m_state;
    std::unique_ptr<platform::NamedMutex> m_instanceMutex;
    std::vector<std::pair<std::string, std::string>> m_pathTexts;
    std::filesystem::path m_pricingFileDir;
    std::filesystem::path m_backupDir;
    std::filesystem::path m_dllSaveDir;
    std::optional<std::filesystem::path> m_cursorFile;
    std::string m_title;
    bool m_autoOpenBlocked = false;
    bool m_autoOpen = false;
};

} // namespace qhkj::shell
