// Linked only into test builds of the programs: QHKJ_TEST_WRITE_FAULT ("ENOSPC@1000",
// "SIGTERM@1000:out.pdf", ...) makes their output files fail part way.
#include "platform/atomic_file.h"

#include <cstdlib>

namespace {

const bool g_faultInstalled = [] {
    if (const char* text = std::getenv("QHKJ_TEST_WRITE_FAULT"))
        if (auto fault = qhkj::platform::parseWriteFault(text)) {
            qhkj::platform::setWriteFaultForTesting(std::move(fault));
            return true;
        }
    return false;
}();

} // namespace
