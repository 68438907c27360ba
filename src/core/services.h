#pragma once

#include "core/payload_store.h"
#include "platform/platform.h"
#include "platform/prompts.h"

namespace qhkj::core {

// The services that logic classes receive instead of looking them up.
struct Services {
    platform::Platform& platform;
    const PayloadStore& payloads;
    platform::Prompts& prompts;
};

} // namespace qhkj::core
