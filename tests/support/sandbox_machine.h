#pragma once

#include "core/payload_store.h"
#include "core/services.h"
#include "platform/platform.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <memory>

namespace qhkj::test {

// A machine of its own for a test on any system: the platform's private form (its registry and
// folders inside a temp folder; on Windows volatile keys of the user's hive), the embedded payloads
// and scripted prompts. For logic that needs a program folder and the registry, not the stand-in
// programs and printers of AppMachine (test_services.h), which are Linux's.
struct SandboxMachine {
    TempDir dir;
    std::unique_ptr<platform::Platform> platform = makePlatform(dir / "machine");
    ScriptedPrompts prompts;

    std::filesystem::path programDir() const { return platform->programDir(); }
    core::Services services() { return {*platform, core::embeddedPayloads(), prompts}; }

private:
    static std::unique_ptr<platform::Platform> makePlatform(const std::filesystem::path& root) {
        std::filesystem::create_directories(root);
        return platform::makePlatformInside(root);
    }
};

} // namespace qhkj::test
