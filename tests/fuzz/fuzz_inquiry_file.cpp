// libFuzzer target: an inquiry file through parsing, structure check, text page and section loaders.
#include "hostile_input.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qhkj::fuzz::Scratch scratch(QHKJ_DETAIL_SQL);
    try {
        qhkj::fuzz::checkInquiryFile({reinterpret_cast<const char*>(data), size}, scratch);
    } catch (const qhkj::fuzz::Finding& finding) {
        std::fprintf(stderr, "FINDING: %s\n", finding.what());
        std::abort();
    }
    return 0;
}
