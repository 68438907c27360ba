#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>

#include <utility>
#include <vector>

namespace qhkj::analysis::ui::pictures {

// A page background: a light panel with a heading and the item captions at their places, each in a
// framed cell, so that the value labels can sit beside them.
QPixmap captionBoard(QSize size, const QString& heading, const std::vector<std::pair<QRect, QString>>& captions);

// The toolbar pictures of "标准依据" and "解析报告".
QPixmap bookGlyph(QSize size);
QPixmap reportGlyph(QSize size);

// A small round badge with a short text, the icon beside an item of the file information page.
QPixmap badge(const QString& text, const QColor& colour, QSize size = {24, 24});

// The background of the top strip.
QPixmap topStrip(QSize size);

} // namespace qhkj::analysis::ui::pictures
