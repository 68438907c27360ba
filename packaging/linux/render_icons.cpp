// Draws the PNG icons of the desktop theme from one Windows icon, so that the program's icon, the
// inquiry files' icon in the file manager and the icon of the Windows file association stay alike.
// Usage: render_icons ICON.ico OUTPUT_DIR SIZE... ; writes OUTPUT_DIR/SIZE.png for each size.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <vector>

namespace {

// The smallest picture at least as large as the wanted size, else the largest: scaling down
// keeps more detail than scaling up.
const QImage* bestSource(const std::vector<QImage>& pictures, int size) {
    const QImage* best = nullptr;
    for (const QImage& picture : pictures) {
        const int side = picture.width();
        if (!best) {
            best = &picture;
        } else if (side >= size) {
            if (best->width() < size || side < best->width()) best = &picture;
        } else if (best->width() < size && side > best->width()) {
            best = &picture;
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_icons ICON.ico OUTPUT_DIR SIZE...\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]), "ico");
    std::vector<QImage> pictures;
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        QImage picture = reader.read();
        if (!picture.isNull()) pictures.push_back(picture.convertToFormat(QImage::Format_ARGB32));
    }
    if (pictures.empty()) {
        std::fprintf(stderr, "render_icons: no picture in %s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    if (!output.mkpath(".")) return 1;
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "render_icons: not a size: %s\n", argv[i]);
            return 2;
        }
        const QImage* source = bestSource(pictures, size);
        const QImage picture = source->width() == size && source->height() == size
                                   ? *source
                                   : source->scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!picture.save(output.filePath(QString::number(size) + ".png"), "PNG")) {
            std::fprintf(stderr, "render_icons: cannot write %d.png\n", size);
            return 1;
        }
    }
    return 0;
}
