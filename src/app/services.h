#pragma once

#include "app/payload_store.h"
#include "platform/platform.h"
#include "platform/prompts.h"

namespace qhkj::app {

// The services that logic classes receive instead of looking them up.
struct Services {
    platform::Platform& platform;
    const PayloadStore& payloads;
    platform::Prompts& prompts;
};

inline constexpr const char* kCaptionHint = "提示";
inline constexpr const char* kCaptionRegistryError = "注册表读写时错误！";

} // namespace qhkj::app
