// libFuzzer target: where a backup is restored to, from its path and header line.
#include "hostile_input.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        qhkj::fuzz::checkBackupNaming({reinterpret_cast<const char*>(data), size});
    } catch (const qhkj::fuzz::Finding& finding) {
        std::fprintf(stderr, "FINDING: %s\n", finding.what());
        std::abort();
    }
    return 0;
}
