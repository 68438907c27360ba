#include "platform/text_locale.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <initializer_list>

namespace qhkj::platform {

bool textIsUtf8() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "utf8") == 0);
}

bool ensureUtf8Text() {
    if (textIsUtf8()) return true;
    // C.UTF-8 is built into glibc 2.35+ and generated on Debian; the others are for older systems.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name) != nullptr && textIsUtf8()) return true;
    return false;
}

} // namespace qhkj::platform
