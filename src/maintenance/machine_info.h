#pragma once

#include "core/services.h"

#include <span>
#include <string>
#include <string_view>

namespace qhkj::maintenance {

// One of the buttons that start a management console or the registry editor.
struct ConsoleButton {
    std::string_view name;    // "RzBitBtn1"
    std::string_view caption; // "计算机管理"
    std::string_view program; // "compmgmt.msc"
};

// The five buttons, left to right. The last ("regedit") is the tool's own registry viewer, which
// the panel opens itself; started through the shell it starts nothing.
std::span<const ConsoleButton> consoleButtons();

// Function 9: opens installation folders and starts the system's information and management
// programs. Nothing waits for what it starts, and nothing shows a message.
class MachineInfo {
public:
    explicit MachineInfo(core::Services services);

    // Opens the folder that a path label shows in a new file manager window; nothing happens
    // when no folder is there ("未安装", an empty caption, a folder deleted since start-up).
    void openFolder(const std::string& pathText);
    // Starts the system information program.
    void showSystemInformation();
    // Starts the program of a console button.
    void startConsole(const ConsoleButton& button);

private:
    core::Services m_services;
};

} // namespace qhkj::maintenance
