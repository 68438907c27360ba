// Compiled into every test program. In a sanitizer build the leak checker skips the leaks listed in
// tests/sanitizer/lsan.supp, in the test program and in the programs it starts.
#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define QHKJ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QHKJ_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef QHKJ_ADDRESS_SANITIZER
extern "C" const char* __lsan_default_options() {
    return "suppressions=" QHKJ_LSAN_SUPPRESSIONS;
}

namespace {
// Children read only the environment; options the caller gave come after ours and win.
const bool kChildrenSuppressToo = [] {
    std::string options = "suppressions=" QHKJ_LSAN_SUPPRESSIONS;
    if (const char* given = std::getenv("LSAN_OPTIONS"); given != nullptr && *given != 0)
        options += std::string(":") + given;
    return ::setenv("LSAN_OPTIONS", options.c_str(), 1) == 0;
}();
} // namespace
#endif
