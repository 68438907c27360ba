/*
 * Decodes an icon file image by image with QImageReader and re-encodes the square ones as PNG
 * bytes in memory, each tagged with its width.
 */
#include "widgets/icon_pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>

namespace qhkj::widgets {

std::vector<platform::IconPicture> readIconPictures(const std::filesystem::path& iconFile) {
    std::vector<platform::IconPicture> pictures;
    QImageReader reader(QString::fromStdString(iconFile.string()));
    // A count of 0 or less, which Qt gives when it cannot tell, still earns one read attempt.
    for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
        // The reader already stands at image 0.
        if (i > 0 && !reader.jumpToImage(i)) break;
        const QImage picture = reader.read();
        if (picture.isNull() || picture.width() != picture.height()) continue;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG")) continue;
        const auto* bytes = reinterpret_cast<const std::byte*>(png.constData());
        pictures.push_back({picture.width(), std::vector<std::byte>(bytes, bytes + png.size())});
    }
    return pictures;
}

} // namespace qhkj::widgets
