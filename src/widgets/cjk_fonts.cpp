/*
 * Builds fonts by Chinese name and gives Qt substitutes to try in order: serif first for 宋体, sans
 * first for 黑体.
 */
#include "widgets/cjk_fonts.h"

#include <QString>

namespace qhkj::widgets {

void installCjkFontSubstitutes() {
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("黑体"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
}

QFont chineseFont(const char* family, int pixelSize, bool bold) {
    QFont font(QString::fromUtf8(family));
    // Pixels, unlike points, do not scale with the screen's DPI.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace qhkj::widgets
