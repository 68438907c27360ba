/*
 * Reads pictures out of an icon file with readIconPictures and checks that each decodes as a PNG
 * of its stated square size, and that unusable input gives an empty list.
 */
#include "support/temp_dir.h"
#include "widgets/icon_pictures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

namespace fs = std::filesystem;
using qhkj::test::TempDir;
using qhkj::test::writeFile;

namespace {

TEST(IconPictures, EveryPictureOfTheInquiryFileIconAsPng) {
    std::vector<int> sizes;
    for (const qhkj::platform::IconPicture& picture : qhkj::widgets::readIconPictures(QHKJ_BSX_ICON)) {
        sizes.push_back(picture.size);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(picture.png.data()),
                                         static_cast<int>(picture.png.size()), "PNG"))
            << picture.size;
        EXPECT_EQ(decoded.size(), QSize(picture.size, picture.size));
    }
    // The comparison covers order as well as content: the sizes must come out as 16, 32, 48, with
    // none missing or repeated.
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48}));
}

TEST(IconPictures, AFileThatIsNoIconGivesNone) {
    TempDir dir;
    writeFile(dir / "bsx.ico", "not an icon");
    EXPECT_TRUE(qhkj::widgets::readIconPictures(dir / "bsx.ico").empty());
    // A path with no file behind it gives the same empty result as a file with the wrong contents,
    // so callers see one outcome for both.
    EXPECT_TRUE(qhkj::widgets::readIconPictures(dir / "missing.ico").empty());
}

} // namespace
