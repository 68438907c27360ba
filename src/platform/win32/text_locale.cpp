#include "platform/text_locale.h"

#include <clocale>

namespace qhkj::platform {

// Our text reaches the system only through the wide (UTF-16) interfaces, converted from UTF-8, so it
// is UTF-8 whatever the ANSI code page; the C runtime is told so where it can be (the universal one).
bool textIsUtf8() {
    return true;
}

bool ensureUtf8Text() {
    (void)std::setlocale(LC_CTYPE, ".UTF-8");
    return true;
}

} // namespace qhkj::platform
