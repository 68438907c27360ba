/*
 * Builds animated cursor files byte by byte in memory and checks what the parser makes of them. A
 * Picture becomes a bitmap in dib(), iconFile() wraps that as a cursor file with a hot spot, and
 * ani() packs such files into a RIFF container with optional sequence and rate chunks. The tests
 * compare the parsed frames with the functions that produced the pixels, or break a good sample at
 * known offsets and expect an empty result. The embedded cursor serves as a real file beside the
 * built ones. Changing the layout in a builder also moves the offsets that the rejection tests
 * patch.
 */
#include "widgets/ani_cursor.h"

#include "core/payload_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace qhkj::widgets {
namespace {

using Bytes = std::vector<std::byte>;

// --- Writing test files ---

void put8(Bytes& out, std::uint32_t value) {
    // The mask lets callers pass a whole shifted value and have its low byte stored.
    out.push_back(static_cast<std::byte>(value & 0xFF));
}

// Low byte first, as RIFF and bitmap files need it; put32() builds on this, so 0x01020304 is
// stored as 04 03 02 01.
void put16(Bytes& out, std::uint32_t value) {
    put8(out, value);
    put8(out, value >> 8);
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, value);
    put16(out, value >> 16);
}

void putTag(Bytes& out, std::string_view tag) {
    for (char c : tag)
        put8(out, static_cast<unsigned char>(c));
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// Overwrites in place and keeps the length, so the sizes stored elsewhere still fit. The four
// bytes from offset must already exist, as std::copy does not check.
void set32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    Bytes encoded;
    put32(encoded, value);
    std::copy(encoded.begin(), encoded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// at() throws if the offset is past the end.
void set16(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    bytes.at(offset) = static_cast<std::byte>(value & 0xFF);
    bytes.at(offset + 1) = static_cast<std::byte>((value >> 8) & 0xFF);
}

// Gives the first match, so "icon" leads to frame 0. A missing tag is reported as a test failure
// and the size of the data is returned.
std::size_t findTag(const Bytes& bytes, std::string_view tag) {
    Bytes pattern;
    putTag(pattern, tag);
    auto it = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    EXPECT_NE(it, bytes.end()) << tag;
    return static_cast<std::size_t>(it - bytes.begin());
}

// The size field counts the body alone, without the eight header bytes or the padding. A body of 5
// bytes stores size 5 but takes up 8 + 5 + 1 = 14 bytes, since RIFF chunks start at even offsets.
Bytes chunk(std::string_view tag, const Bytes& body) {
    Bytes out;
    putTag(out, tag);
    put32(out, static_cast<std::uint32_t>(body.size()));
    append(out, body);
    if (body.size() % 2 != 0) put8(out, 0);
    return out;
}

// Describes an image by functions of x and y, with y = 0 as the top row. Both functions must be
// set before dib() is called, since calling an empty std::function throws.
struct Picture {
    int width = 4;
    int height = 4;
    int bitCount = 32;
    std::vector<std::uint32_t> palette;
    std::uint32_t coloursUsed = 0;
    std::function<std::uint32_t(int x, int y)> pixel; // palette index, or 0xAARRGGBB
    std::function<bool(int x, int y)> masked;         // AND mask bit: transparent
};

// Lays out header, palette, colour rows and AND mask rows in that order. For the 4x4 picture at 32
// bits this gives 40 + 64 + 16 = 120 bytes.
Bytes dib(const Picture& s) {
    Bytes out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(s.width));
    // Icon bitmaps state twice the height, because the colour rows and the mask rows are counted
    // together.
    put32(out, static_cast<std::uint32_t>(2 * s.height));
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(s.bitCount));
    // Compression, image size and the two resolutions; compression 0 means plain pixels.
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    // 0 stands for the full palette of the depth, such as 16 entries at 4 bits.
    put32(out, s.coloursUsed);
    put32(out, 0);
    for (std::uint32_t colour : s.palette) {
        // Palette entries are stored blue, green, red and a zero byte, so the low byte of 0xRRGGBB
        // goes first.
        put8(out, colour);
        put8(out, colour >> 8);
        put8(out, colour >> 16);
        put8(out, 0);
    }
    const auto width = static_cast<std::size_t>(s.width);
    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which round up to 4
    // words or 16 bytes.
    const std::size_t colourStride = (width * static_cast<std::size_t>(s.bitCount) + 31) / 32 * 4;
    // Bitmaps with a positive height store the bottom row first.
    for (int y = s.height - 1; y >= 0; --y) {
        Bytes row(colourStride);
        for (int x = 0; x < s.width; ++x) {
            const std::uint32_t v = s.pixel(x, y);
            const auto ux = static_cast<std::size_t>(x);
            if (s.bitCount >= 24) {
                const std::size_t p = ux * static_cast<std::size_t>(s.bitCount / 8);
                row[p] = static_cast<std::byte>(v & 0xFF);
                row[p + 1] = static_cast<std::byte>((v >> 8) & 0xFF);
                row[p + 2] = static_cast<std::byte>((v >> 16) & 0xFF);
                // Only 32-bit pixels have a fourth byte, the alpha; at 24 bits the next pixel
                // starts there.
                if (s.bitCount == 32) row[p + 3] = static_cast<std::byte>(v >> 24);
            } else {
                const std::size_t bit = ux * static_cast<std::size_t>(s.bitCount);
                // The leftmost pixel takes the highest bits. At 4 bits, x = 0 gives shift 4 and x
                // = 1 gives shift 0. The index must fit the depth, or it would spill into a
                // neighbour's bits.
                const auto shift = static_cast<unsigned>(8 - s.bitCount - static_cast<int>(bit % 8));
                row[bit / 8] |= static_cast<std::byte>(v << shift);
            }
        }
        append(out, row);
    }
    // The mask has one bit per pixel whatever the colour depth, with the same padding to 32 bits.
    const std::size_t maskStride = (width + 31) / 32 * 4;
    for (int y = s.height - 1; y >= 0; --y) {
        Bytes row(maskStride);
        for (int x = 0; x < s.width; ++x) {
            if (s.masked(x, y)) row[static_cast<std::size_t>(x) / 8] |= static_cast<std::byte>(0x80u >> (x % 8));
        }
        append(out, row);
    }
    return out;
}

// A one-image cursor (type 2) or icon (type 1) file.
Bytes iconFile(const Bytes& image, int side, int hotspotX, int hotspotY, std::uint32_t type = 2) {
    // A 6-byte directory header and one 16-byte entry come before the image, hence the image
    // offset 22 written below. In a cursor the two 16-bit fields after the colour count hold the
    // hot spot.
    Bytes out;
    put16(out, 0);
    put16(out, type);
    put16(out, 1);
    put8(out, static_cast<std::uint32_t>(side));
    put8(out, static_cast<std::uint32_t>(side));
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(hotspotX));
    put16(out, static_cast<std::uint32_t>(hotspotY));
    put32(out, static_cast<std::uint32_t>(image.size()));
    put32(out, 22);
    append(out, image);
    return out;
}

// Holds the parts of a file independently of one another, so that a test can make them disagree,
// for example with fewer rates than steps. An empty sequence or rates leaves out that chunk.
struct AniContents {
    std::vector<Bytes> icons;
    std::vector<std::uint32_t> sequence;
    std::vector<std::uint32_t> rates;
    std::uint32_t displayRate = 5;
    std::uint32_t flags = 1;
    std::size_t headerLength = 36;
};

Bytes ani(const AniContents& s) {
    Bytes header;
    put32(header, 36);
    put32(header, static_cast<std::uint32_t>(s.icons.size()));
    // The step count: the length of the sequence, or one step per frame if there is none.
    put32(header, static_cast<std::uint32_t>(s.sequence.empty() ? s.icons.size() : s.sequence.size()));
    for (int i = 0; i < 4; ++i)
        put32(header, 0);
    put32(header, s.displayRate);
    // Bit 0 says that the frames are icon files, bit 1 that a sequence chunk is present.
    put32(header, s.flags | (s.sequence.empty() ? 0 : 2));
    // Cuts or zero-fills the header, while its own first field goes on saying 36.
    header.resize(s.headerLength);

    Bytes body;
    putTag(body, "ACON");
    append(body, chunk("anih", header));
    if (!s.rates.empty()) {
        Bytes rates;
        for (std::uint32_t r : s.rates)
            put32(rates, r);
        append(body, chunk("rate", rates));
    }
    if (!s.sequence.empty()) {
        Bytes sequence;
        for (std::uint32_t i : s.sequence)
            put32(sequence, i);
        append(body, chunk("seq ", sequence));
    }
    Bytes frames;
    putTag(frames, "fram");
    for (const Bytes& icon : s.icons)
        append(frames, chunk("icon", icon));
    append(body, chunk("LIST", frames));

    Bytes out;
    putTag(out, "RIFF");
    // Counts everything after the first eight bytes, including the "ACON" tag.
    put32(out, static_cast<std::uint32_t>(body.size()));
    append(out, body);
    return out;
}

// Alpha grows with x and colour with y, so swapped axes or flipped rows show up: pixel (1, 2) is
// 0x70306090. The mask hides nothing.
Picture alphaPicture() {
    Picture s;
    s.pixel = [](int x, int y) { return static_cast<std::uint32_t>(0x40 + 0x30 * x) << 24 | 0x102030u * (y + 1); };
    s.masked = [](int, int) { return false; };
    return s;
}

// Two 4x4 frames with their own hot spots, played 0, 1, 1.
AniContents sampleContents() {
    AniContents s;
    s.icons = {iconFile(dib(alphaPicture()), 4, 1, 2), iconFile(dib(alphaPicture()), 4, 3, 0)};
    s.sequence = {0, 1, 1};
    s.rates = {2, 3, 4};
    return s;
}

// The directory entry says 4x4 whatever the image is, so a 5x3 picture passed in here disagrees
// with it.
Bytes singleFrame(const Bytes& image) {
    AniContents s;
    s.icons = {iconFile(image, 4, 0, 0)};
    return ani(s);
}

std::optional<AniCursor> parse(const Bytes& bytes) {
    return parseAniCursor(bytes);
}

// A missing payload is recorded as a failure and gives empty bytes. ASSERT_TRUE cannot be used
// here because it returns without a value.
Bytes embeddedCursor() {
    auto bytes = core::embeddedPayloads().find("AppStartingani", "ani");
    EXPECT_TRUE(bytes.has_value());
    return bytes ? Bytes(bytes->begin(), bytes->end()) : Bytes();
}

// --- Tests ---

TEST(AniCursor, ParsesTheEmbeddedBusyCursor) {
    auto cursor = parse(embeddedCursor());
    ASSERT_TRUE(cursor.has_value());
    ASSERT_EQ(cursor->frames.size(), 8u);
    EXPECT_EQ(cursor->sequence, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(cursor->jiffies, std::vector<int>(8, 6));
    // Becomes true once some pixel is neither clear nor opaque, which shows that the alpha channel
    // survives decoding and is not reduced to on and off.
    bool semiTransparent = false;
    for (const AniFrame& frame : cursor->frames) {
        EXPECT_EQ(frame.width, 32);
        EXPECT_EQ(frame.height, 32);
        EXPECT_EQ(frame.hotspotX, 1);
        EXPECT_EQ(frame.hotspotY, 1);
        ASSERT_EQ(frame.argb.size(), 32u * 32u);
        // Row 1, column 1 of a 32-pixel-wide picture, the same point as the hot spot.
        EXPECT_EQ(frame.argb[1 * 32 + 1], 0xFF000000u); // the arrow's tip
        EXPECT_EQ(frame.argb[0], 0u);
        for (std::uint32_t pixel : frame.argb)
            semiTransparent = semiTransparent || (pixel >> 24 != 0 && pixel >> 24 != 0xFF);
    }
    EXPECT_TRUE(semiTransparent);
    EXPECT_NE(cursor->frames[0].argb, cursor->frames[1].argb); // the ring turns
}

// The two frames differ in their hot spots alone, so reading frame 0's entry for both would be
// noticed.
TEST(AniCursor, ReadsEachFramesSizeAndHotspot) {
    auto cursor = parse(ani(sampleContents()));
    ASSERT_TRUE(cursor.has_value());
    ASSERT_EQ(cursor->frames.size(), 2u);
    EXPECT_EQ(cursor->frames[0].hotspotX, 1);
    EXPECT_EQ(cursor->frames[0].hotspotY, 2);
    EXPECT_EQ(cursor->frames[1].hotspotX, 3);
    EXPECT_EQ(cursor->frames[1].hotspotY, 0);
    EXPECT_EQ(cursor->frames[1].width, 4);
    EXPECT_EQ(cursor->frames[1].height, 4);
}

// Draws one 5x3 pattern at each depth and computes the expected pixels from the same functions.
// The size must come from the bitmap header, because singleFrame() writes a side of 4 into the
// directory.
TEST(AniCursor, DecodesEveryPictureDepth) {
    const std::vector<std::uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    struct Case {
        const char* label;
        int bitCount;
        std::size_t paletteSize; // 0: direct colour
        std::uint32_t coloursUsed;
        bool alpha; // 32-bit pixels carry alpha; otherwise the mask decides
    };
    const Case cases[] = {
        {"1 bit", 1, 2, 2, false},
        {"4 bit, full palette implied", 4, 16, 0, false},
        {"8 bit, short palette", 8, 4, 4, false},
        {"24 bit", 24, 0, 0, false},
        {"32 bit with alpha", 32, 0, 0, true},
        {"32 bit without alpha", 32, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // With a palette of 2, indexes stay 0 or 1; elsewhere all four colours are used.
        const std::size_t colourCount = c.paletteSize ? std::min(c.paletteSize, colours.size()) : colours.size();
        auto colourAt = [&](int x, int y) { return colours[static_cast<std::size_t>(x + 2 * y) % colourCount]; };
        // Never 0 in this picture: values run from 0x20 to 0x70, so the alpha case cannot be taken
        // for one without alpha.
        auto alphaAt = [](int x, int y) { return static_cast<std::uint32_t>(0x20 + 0x10 * x + 0x08 * y); };
        auto maskedAt = [](int x, int y) { return (x + y) % 3 == 0; };

        Picture s;
        s.width = 5; // rows need padding at every depth
        s.height = 3;
        s.bitCount = c.bitCount;
        s.coloursUsed = c.coloursUsed;
        // Entries past the four test colours stay black, as in the 16-entry palette.
        s.palette.assign(c.paletteSize, 0);
        std::copy_n(colours.begin(), std::min(c.paletteSize, colours.size()), s.palette.begin());
        s.pixel = [&](int x, int y) -> std::uint32_t {
            if (c.paletteSize) return static_cast<std::uint32_t>(x + 2 * y) % colourCount;
            // Without alpha the top byte stays 0 in every pixel, and the mask has to decide what
            // is transparent.
            return (c.alpha ? alphaAt(x, y) << 24 : 0) | colourAt(x, y);
        };
        s.masked = maskedAt;

        auto cursor = parse(singleFrame(dib(s)));
        ASSERT_TRUE(cursor.has_value());
        const AniFrame& frame = cursor->frames.at(0);
        ASSERT_EQ(frame.width, 5);
        ASSERT_EQ(frame.height, 3);
        ASSERT_EQ(frame.argb.size(), 15u);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                // Masked pixels come out as 0, with the colour gone too. With alpha, (3, 1) gives
                // 0x58 and the colour at index 5 % 4 = 1, so 0x5800FF00.
                std::uint32_t expected = 0;
                if (c.alpha)
                    expected = alphaAt(x, y) << 24 | colourAt(x, y); // the mask no longer counts
                else if (!maskedAt(x, y))
                    expected = 0xFF000000u | colourAt(x, y);
                EXPECT_EQ(frame.argb[static_cast<std::size_t>(y * 5 + x)], expected) << x << "," << y;
            }
        }
    }
}

TEST(AniCursor, AcceptsA32BitPictureWithoutMask) {
    Bytes image = dib(alphaPicture());
    // Drops the mask: 4 rows of 4 bytes. This happens before singleFrame(), so the sizes stored
    // around the image match the shorter data.
    image.resize(image.size() - 4 * 4);
    auto cursor = parse(singleFrame(image));
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->frames[0].argb[0], 0x40102030u);
}

// Rates belong to steps, not frames: a sequence of three steps over two frames needs three of
// them. Without a rate chunk each step takes the header's display rate, and without a sequence the
// frames play in stored order.
TEST(AniCursor, TakesSequenceAndRates) {
    struct Case {
        const char* label;
        std::vector<std::uint32_t> sequence;
        std::vector<std::uint32_t> rates;
        std::vector<int> expectedSequence;
        std::vector<int> expectedJiffies;
    };
    const Case cases[] = {
        {"both given", {1, 0, 1}, {3, 4, 5}, {1, 0, 1}, {3, 4, 5}},
        {"neither given", {}, {}, {0, 1}, {7, 7}},
        {"rates only", {}, {2, 8}, {0, 1}, {2, 8}},
        {"sequence only", {1, 1, 0}, {}, {1, 1, 0}, {7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AniContents s = sampleContents();
        s.sequence = c.sequence;
        s.rates = c.rates;
        // Differs from all the rates in the table, so a step that wrongly falls back to it is
        // seen.
        s.displayRate = 7;
        auto cursor = parse(ani(s));
        ASSERT_TRUE(cursor.has_value());
        EXPECT_EQ(cursor->sequence, c.expectedSequence);
        EXPECT_EQ(cursor->jiffies, c.expectedJiffies);
    }
}

// Each case breaks one thing in a file that otherwise parses. The helpers find offsets by tag and
// skip the 8 bytes of tag and size to reach the chunk's body.
TEST(AniCursor, RejectsBrokenFiles) {
    // Offsets into the sample: the anih body, the first icon file and its picture.
    auto header = [](const Bytes& b) { return findTag(b, "anih") + 8; };
    auto icon = [](const Bytes& b) { return findTag(b, "icon") + 8; };
    // The image follows the 22 bytes that iconFile() writes before it.
    auto picture = [&](const Bytes& b) { return icon(b) + 22; };
    auto mutated = [](std::function<void(Bytes&)> change) {
        Bytes b = ani(sampleContents());
        change(b);
        return b;
    };
    auto pictureWithoutMask = [] {
        Picture s;
        s.bitCount = 8;
        s.palette = {0, 0xFFFFFF};
        s.coloursUsed = 2;
        s.pixel = [](int x, int) { return static_cast<std::uint32_t>(x % 2); };
        s.masked = [](int, int) { return false; };
        Bytes image = dib(s);
        // Takes off the 16 mask bytes. An 8-bit picture has no alpha to fall back on, unlike the
        // 32-bit one that is accepted without a mask.
        image.resize(image.size() - 4 * 4);
        return image;
    };
    struct Case {
        const char* label;
        Bytes data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"RIFF header only", mutated([](Bytes& b) { b.resize(8); })},
        {"not RIFF", mutated([](Bytes& b) { b[3] = std::byte{'X'}; })},
        {"not ACON", mutated([](Bytes& b) { b[11] = std::byte{'X'}; })},
        {"RIFF size past the end", mutated([](Bytes& b) { set32(b, 4, static_cast<std::uint32_t>(b.size())); })},
        {"last byte missing", mutated([](Bytes& b) { b.pop_back(); })},
        {"chunk runs past the end", mutated([](Bytes& b) {
             b.resize(b.size() - 10);
             // The outer size is made to fit the shortened data, so the error has to be found in
             // the chunks inside.
             set32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
         })},
        {"no anih", mutated([&](Bytes& b) { b[header(b) - 5] = std::byte{'x'}; })},
        {"anih too short",
         [] {
             AniContents s = sampleContents();
             // Ends the header before the display rate and flags, which start at offsets 28 and
             // 32.
             s.headerLength = 20;
             return ani(s);
         }()},
        {"no frames announced", mutated([&](Bytes& b) { set32(b, header(b) + 4, 0); })},
        {"more frames announced than stored", mutated([&](Bytes& b) { set32(b, header(b) + 4, 3); })},
        {"frames are bare bitmaps", mutated([&](Bytes& b) { set32(b, header(b) + 32, 2); })},
        {"more steps than the sequence holds", mutated([&](Bytes& b) { set32(b, header(b) + 8, 4); })},
        {"sequence names a missing frame", mutated([](Bytes& b) { set32(b, findTag(b, "seq ") + 8, 2); })},
        {"fewer rates than steps",
         [] {
             AniContents s = sampleContents();
             // Two rates for the sample's three steps.
             s.rates = {2, 3};
             return ani(s);
         }()},
        {"frame is not an icon file", mutated([&](Bytes& b) { set16(b, icon(b) + 2, 3); })},
        {"frame holds no image", mutated([&](Bytes& b) { set16(b, icon(b) + 4, 0); })},
        {"image lies outside the frame", mutated([&](Bytes& b) { set32(b, icon(b) + 18, 1000); })},
        {"bitmap header size 0", mutated([&](Bytes& b) { set32(b, picture(b), 0); })},
        {"bitmap header longer than the image", mutated([&](Bytes& b) { set32(b, picture(b), 4000); })},
        {"width 0", mutated([&](Bytes& b) { set32(b, picture(b) + 4, 0); })},
        {"width 300", mutated([&](Bytes& b) { set32(b, picture(b) + 4, 300); })},
        {"negative height", mutated([&](Bytes& b) { set32(b, picture(b) + 8, 0xFFFFFFF8u); })},
        {"odd height", mutated([&](Bytes& b) { set32(b, picture(b) + 8, 7); })},
        {"16 bits per pixel", mutated([&](Bytes& b) { set16(b, picture(b) + 14, 16); })},
        {"compressed bitmap", mutated([&](Bytes& b) { set32(b, picture(b) + 16, 1); })},
        {"palette larger than the depth allows",
         [] {
             Picture s;
             s.bitCount = 1;
             // One bit per pixel can address two colours, but three are stored and announced.
             s.palette = {0, 0xFFFFFF, 0xFF};
             s.coloursUsed = 3;
             s.pixel = [](int, int) { return 0u; };
             s.masked = [](int, int) { return false; };
             return singleFrame(dib(s));
         }()},
        {"8-bit picture without mask", singleFrame(pictureWithoutMask())},
        {"PNG image",
         [] {
             Bytes image;
             putTag(image, "\x89PNG\r\n\x1a\n");
             // Filled with zeros to 120 bytes, the length of the sample's own bitmap, so the data
             // is not refused merely for being short.
             image.resize(120);
             return singleFrame(image);
         }()},
    };
    // Shows that the untouched sample parses; otherwise the rejections below would prove nothing
    // about the damage.
    ASSERT_TRUE(parse(ani(sampleContents())).has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(parse(c.data).has_value());
    }
}

TEST(AniCursor, RejectsEveryTruncation) {
    const Bytes whole = ani(sampleContents());
    // Covers every length from 0 to one byte short of the whole file, which is 408 bytes long.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        // Claim the shorter size, so that the chunks inside have to notice.
        if (length >= 8) set32(cut, 4, static_cast<std::uint32_t>(length - 8));
        EXPECT_FALSE(parse(cut).has_value()) << "length " << length;
    }
}

// Either outcome is allowed for a damaged file, but a cursor that is returned must be usable: one
// duration per step, steps that name existing frames, full pixel arrays and hot spots inside the
// picture.
TEST(AniCursor, DamagedBytesNeverGiveAnInconsistentCursor) {
    const Bytes whole = ani(sampleContents());
    int parsed = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // Flips the lowest bit, the highest bit and then all bits of the byte, giving small
        // changes as well as very large or negative numbers.
        for (unsigned flip : {0x01u, 0x80u, 0xFFu}) {
            Bytes damaged = whole;
            damaged[i] ^= static_cast<std::byte>(flip);
            auto cursor = parse(damaged);
            if (!cursor) continue;
            ++parsed;
            ASSERT_FALSE(cursor->frames.empty());
            ASSERT_EQ(cursor->jiffies.size(), cursor->sequence.size());
            for (int index : cursor->sequence)
                ASSERT_LT(static_cast<std::size_t>(index), cursor->frames.size());
            for (const AniFrame& frame : cursor->frames) {
                ASSERT_EQ(frame.argb.size(), static_cast<std::size_t>(frame.width * frame.height));
                ASSERT_TRUE(frame.hotspotX >= 0 && frame.hotspotX < frame.width);
                ASSERT_TRUE(frame.hotspotY >= 0 && frame.hotspotY < frame.height);
            }
        }
    }
    EXPECT_GT(parsed, 0); // damage to pixels alone still parses
}

TEST(AniCursor, LoadsFromAFile) {
    test::TempDir dir;
    const Bytes bytes = embeddedCursor();
    // The length is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end.
    test::writeFile(dir / "AppStarting.ani", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    auto cursor = loadAniCursor(dir / "AppStarting.ani");
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->frames.size(), 8u);
    EXPECT_FALSE(loadAniCursor(dir / "missing.ani").has_value());
    // A directory exists but cannot be read as a file; it must give an empty result, just like the
    // missing file.
    EXPECT_FALSE(loadAniCursor(dir.path()).has_value());
}

} // namespace
} // namespace qhkj::widgets
