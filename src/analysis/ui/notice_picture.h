#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>

namespace qhkj::analysis::ui::pictures {

// The notice that introduced the data-format standard, drawn as a page: the room for the red
// heading at the top, document number and red rule, title, body, attachment line, signature and
// the printing note.
struct NoticePicture {
    QPixmap page;
    QRect heading;        // where the heading label goes
    QPoint attachment;    // top-left of the attachment's file name, after "附件："
    int attachmentHeight; // line height there
};

NoticePicture noticePicture();

} // namespace qhkj::analysis::ui::pictures
