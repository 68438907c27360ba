#pragma once

#include <string_view>

namespace qhkj::core {

// The program's name as windows and messages show it.
inline constexpr std::string_view kAppTitle = "《启衡科技岚川建设工程计价系统》- 维护工具";
inline constexpr std::string_view kProgramVersion = "2.9";

// Captions shared by the messages of several functions.
inline constexpr const char* kCaptionHint = "提示";
inline constexpr const char* kCaptionRegistryError = "注册表读写时错误！";

} // namespace qhkj::core
