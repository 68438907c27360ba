#pragma once

#include <QColor>
#include <QFont>

namespace qhkj::widgets {

// Maps the Chinese font names the windows use ("宋体", "黑体") to the installed CJK families.
void installCjkFontSubstitutes();

// A font by its Chinese name at a size in pixels.
QFont chineseFont(const char* family, int pixelSize, bool bold = false);
inline QFont songti(int pixelSize, bool bold = false) {
    return chineseFont("宋体", pixelSize, bold);
}
inline QFont heiti(int pixelSize, bool bold = false) {
    return chineseFont("黑体", pixelSize, bold);
}

// Colours the windows share.
inline const QColor kBandBlue{42, 91, 218}; // 14310186 in the system's BGR notation
inline const QColor kMaroon{128, 0, 0};
inline const QColor kTeal{0, 128, 128};
inline const QColor kPurple{128, 0, 128};

} // namespace qhkj::widgets
