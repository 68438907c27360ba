#pragma once

#include <QString>

namespace qhkj::test {

// A UTF-8 literal as a QString, for comparing captions and texts of windows.
inline QString q(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace qhkj::test
