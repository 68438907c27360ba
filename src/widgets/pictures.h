#pragma once

#include <QIcon>
#include <QPixmap>

namespace qhkj::widgets::pictures {

// The program's own pictures, drawn rather than shipped as files.
QPixmap topBand(QSize size);
QPixmap bottomBand(QSize size);
QPixmap centreBackground(QSize size);
QPixmap downArrow(QSize size);

// A picture of the error message that a missing system file causes; frame 1 is the
// second picture of the animated ones (rows 0 and 2).
QPixmap systemFileError(int row, int frame, QSize size);

enum class Glyph { Home, Update, Email, About, Note, Help, Library, Control, OneClick };
QIcon glyph(Glyph g);

QIcon applicationIcon();

} // namespace qhkj::widgets::pictures
