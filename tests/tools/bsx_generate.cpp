// Writes a generated inquiry file: bsx_generate [--specialties N] [--rows M | --size-mb S] [--no-indent]
// [--consistent-totals] FILE
#include "support/bsx_generator.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace {

// Does not return: the exit with status 2 is what lets number() and main() carry on as if their
// input were good.
void usage() {
    std::fputs(
        "usage: bsx_generate [--specialties N] [--rows M | --size-mb S] [--no-indent] [--consistent-totals] FILE\n",
        stderr);
    std::exit(2);
}

std::size_t number(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // The first test catches text with no number at its start, the second leftovers after it:
    // "12x" stops at the "x" and ends in usage().
    if (end == text || *end != 0) usage();
    return static_cast<std::size_t>(value);
}

} // namespace

int main(int argc, char** argv) {
    qhkj::bsx::gen::GeneratorOptions options;
    std::size_t sizeMb = 0;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A value option in last place fails the bounds check, falls through the chain and ends in
        // usage(), since it starts with "-".
        if (arg == "--specialties" && i + 1 < argc)
            options.specialties = number(argv[++i]);
        else if (arg == "--rows" && i + 1 < argc)
            options.rows = number(argv[++i]);
        else if (arg == "--size-mb" && i + 1 < argc)
            sizeMb = number(argv[++i]);
        else if (arg == "--no-indent")
            options.indent = false;
        else if (arg == "--consistent-totals")
            options.consistentTotals = true;
        else if (!arg.starts_with("-") && file == nullptr)
            file = argv[i];
        else
            usage();
    }
    if (file == nullptr) usage();
    try {
        // Done after the loop, so --size-mb works wherever it stands among the options: 5 asks for
        // 5 * 1024 * 1024 = 5242880 bytes. 0 means no size was asked for.
        if (sizeMb != 0) options = qhkj::bsx::gen::optionsForSize(std::uintmax_t{sizeMb} * 1024 * 1024, options);
        qhkj::bsx::gen::writeInquiryFile(std::string(file), options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bsx_generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
