#pragma once

#include "platform/platform.h"

#include <string_view>

namespace qhkj::core {

// The two compiled help files; both lie directly in the program folder while a viewer shows them.
inline constexpr std::string_view kSystemHelpFile = "系统帮助.chm";
inline constexpr std::string_view kManualHelpFile = "手动修复帮助.chm";

// Deletes both help files from the program folder; whichever viewer ended, neither stays.
// Missing or locked files are ignored.
void deleteHelpFiles(const platform::Platform& platform);

} // namespace qhkj::core
