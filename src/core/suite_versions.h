#pragma once

#include <span>
#include <string_view>

namespace qhkj::core {

// One version of the pricing suite that can be installed beside the others.
struct SuiteVersion {
    std::string_view label;          // "V2025"
    std::string_view programFile;    // "qpx2025.exe"; empty for the Ver2000 editions
    std::string_view runningMessage; // empty when the version is not checked at start-up
    std::string_view pathLabel;      // "RL_25"
    std::string_view captionLabel;   // "L_t25"
    std::string_view caption;        // "V2025软件安装路径："
    std::string_view openButton;     // "Rb_op25"
};

inline constexpr std::string_view kNotInstalled = "未安装";
inline constexpr std::string_view kAppPathsKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// Rows in screen order: V2025, V2020, V2016, Ver2012, Ver2008, Ver2004, Ver2000建筑, Ver2000安装.
std::span<const SuiteVersion> suiteVersions();

// The row with this label; throws std::out_of_range for an unknown label.
const SuiteVersion& suiteVersion(std::string_view label);

} // namespace qhkj::core
