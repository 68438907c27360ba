/*
 * Reads an animated cursor (ANI) into ARGB frames, a playing order and a duration for each step.
 * loadAniCursor() reads the file and passes its bytes to parseAniCursor(), which guards parse();
 * that splits the RIFF chunks and sends each icon through decodeIconFile() to decodeDib(). The
 * parsers work on views into the caller's bytes, and only the decoded result is copied out.
 * Malformed input at any level makes the whole cursor fail with an empty result, so no half-read
 * cursor is returned.
 */
#include "widgets/ani_cursor.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <string_view>

namespace qhkj::widgets {

namespace {

using Bytes = std::span<const std::byte>;

// Also keeps the stride and size products in decodeDib() far below overflow.
constexpr int kMaxSide = 256;
// Keeps a hostile file from asking for gigabytes of pixels.
constexpr std::size_t kMaxTotalPixels = 16u * 1024 * 1024;
constexpr std::uintmax_t kMaxFileSize = 16u * 1024 * 1024;
constexpr std::uint32_t kAniFlagIcon = 0x1;
constexpr std::uint32_t kBiRgb = 0;

bool fits(Bytes data, std::size_t offset, std::size_t count) {
    // Subtracts instead of adding offset and count, since a sum of large values from the file
    // could wrap round and pass the test.
    return offset <= data.size() && count <= data.size() - offset;
}

// Callers check fits() first.
std::uint8_t u8(Bytes data, std::size_t offset) {
    return std::to_integer<std::uint8_t>(data[offset]);
}

std::uint16_t u16(Bytes data, std::size_t offset) {
    // The format is little-endian: the bytes 34 12 (hex) give 0x1234, whatever the byte order of
    // the machine.
    return static_cast<std::uint16_t>(u8(data, offset) | u8(data, offset + 1) << 8);
}

std::uint32_t u32(Bytes data, std::size_t offset) {
    return static_cast<std::uint32_t>(u16(data, offset)) | static_cast<std::uint32_t>(u16(data, offset + 2)) << 16;
}

std::int32_t i32(Bytes data, std::size_t offset) {
    std::uint32_t value = u32(data, offset);
    std::int32_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

bool hasTag(Bytes data, std::size_t offset, std::string_view tag) {
    // Checks the length itself, so it may be called on data that is too short.
    if (!fits(data, offset, tag.size())) return false;
    for (std::size_t i = 0; i < tag.size(); ++i) {
        if (u8(data, offset + i) != static_cast<std::uint8_t>(tag[i])) return false;
    }
    return true;
}

// Both members are views, valid only as long as the data they were cut from.
struct Chunk {
    Bytes header; // the four-character id
    Bytes body;
};

// Splits a run of RIFF chunks; false when one runs past the end.
bool splitChunks(Bytes data, std::vector<Chunk>& chunks) {
    std::size_t pos = 0;
    while (pos < data.size()) {
        if (!fits(data, pos, 8)) return false;
        std::uint32_t size = u32(data, pos + 4);
        if (!fits(data, pos + 8, size)) return false;
        chunks.push_back({data.subspan(pos, 4), data.subspan(pos + 8, size)});
        // With a body of 5 bytes at position 0 this gives 13, and the pad step below moves it on
        // to 14.
        pos += 8 + std::size_t{size};
        // Odd sizes are padded to even; writers often leave out the last pad byte.
        if (size % 2 != 0 && pos < data.size()) ++pos;
    }
    return true;
}

std::vector<std::uint32_t> readDwords(Bytes body) {
    std::vector<std::uint32_t> values;
    values.reserve(body.size() / 4);
    // One to three bytes left over at the end are ignored.
    for (std::size_t pos = 0; pos + 4 <= body.size(); pos += 4)
        values.push_back(u32(body, pos));
    return values;
}

std::uint32_t opaque(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

// The picture of one icon image: BITMAPINFOHEADER, palette, colour rows, AND mask rows, bottom-up.
std::optional<AniFrame> decodeDib(Bytes dib) {
    if (!fits(dib, 0, 40)) return std::nullopt;
    std::uint32_t headerSize = u32(dib, 0);
    std::int32_t width = i32(dib, 4);
    std::int32_t doubleHeight = i32(dib, 8);
    std::uint16_t bitCount = u16(dib, 14);
    std::uint32_t compression = u32(dib, 16);
    std::uint32_t coloursUsed = u32(dib, 32);
    // A longer header is accepted; its extra bytes are skipped because the palette is read from
    // headerSize on.
    if (headerSize < 40 || headerSize > dib.size() || compression != kBiRgb) return std::nullopt;
    // The stored height covers the colour rows and the mask rows.
    if (width < 1 || width > kMaxSide || doubleHeight < 2 || doubleHeight > 2 * kMaxSide || doubleHeight % 2 != 0)
        return std::nullopt;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return std::nullopt;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(doubleHeight / 2);

    std::vector<std::uint32_t> palette;
    std::size_t pos = headerSize;
    if (bitCount <= 8) {
        std::size_t maxColours = std::size_t{1} << bitCount;
        // Zero means the full palette, for example 16 colours at 4 bits per pixel.
        std::size_t colours = coloursUsed == 0 ? maxColours : coloursUsed;
        if (colours > maxColours || !fits(dib, pos, colours * 4)) return std::nullopt;
        // Entries are stored as blue, green, red and an unused byte.
        for (std::size_t i = 0; i < colours; ++i, pos += 4)
            palette.push_back(opaque(u8(dib, pos + 2), u8(dib, pos + 1), u8(dib, pos)));
    }

    // Rows are padded to whole 32-bit words: 17 pixels at 4 bits are 68 bits, so 12 bytes, and the
    // mask row of 17 bits takes 4.
    const std::size_t colourStride = (w * bitCount + 31) / 32 * 4;
    const std::size_t maskStride = (w + 31) / 32 * 4;
    const std::size_t colourPos = pos;
    if (!fits(dib, colourPos, colourStride * h)) return std::nullopt;
    const std::size_t maskPos = colourPos + colourStride * h;
    // A 32-bit picture carries its own alpha; some writers leave the mask out then.
    const bool hasMask = fits(dib, maskPos, maskStride * h);
    if (!hasMask && bitCount != 32) return std::nullopt;

    AniFrame frame;
    frame.width = width;
    frame.height = static_cast<int>(h);
    frame.argb.resize(w * h);
    // Some 32-bit pictures leave every alpha byte at zero; they would be invisible if taken as
    // they are, so the mask step below treats them like pictures without alpha.
    bool anyAlpha = false;
    for (std::size_t y = 0; y < h; ++y) {
        // Rows are stored bottom-up, so output row 0 comes from the last stored one.
        const std::size_t row = colourPos + (h - 1 - y) * colourStride;
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t pixel = 0;
            if (bitCount == 32) {
                const std::size_t p = row + x * 4;
                pixel = static_cast<std::uint32_t>(u8(dib, p + 3)) << 24 | u8(dib, p + 2) << 16 | u8(dib, p + 1) << 8 |
                        u8(dib, p);
                anyAlpha = anyAlpha || (pixel >> 24) != 0;
            } else if (bitCount == 24) {
                const std::size_t p = row + x * 3;
                pixel = opaque(u8(dib, p + 2), u8(dib, p + 1), u8(dib, p));
            } else {
                const std::size_t bit = x * bitCount;
                // The leftmost pixel is in the highest bits. At 4 bits, x = 2 starts at bit 8 and
                // is shifted by 4, while x = 3 starts at bit 12 and is shifted by 0; both read
                // byte 1 of the row.
                const unsigned shift = static_cast<unsigned>(8 - bitCount - bit % 8);
                const std::size_t index = (u8(dib, row + bit / 8) >> shift) & ((1u << bitCount) - 1);
                // An index past the palette shows black rather than failing the whole cursor.
                pixel = index < palette.size() ? palette[index] : opaque(0, 0, 0);
            }
            frame.argb[y * w + x] = pixel;
        }
    }

    // Pictures without alpha take their transparency from the AND mask (set bit: transparent).
    if (bitCount != 32 || !anyAlpha) {
        for (std::size_t y = 0; y < h; ++y) {
            const std::size_t row = maskPos + (h - 1 - y) * maskStride;
            for (std::size_t x = 0; x < w; ++x) {
                std::uint32_t& pixel = frame.argb[y * w + x];
                // hasMask is tested first because the mask bytes may lie past the end of the data;
                // without a mask every pixel becomes opaque.
                const bool transparent = hasMask && (u8(dib, row + x / 8) & (0x80u >> (x % 8))) != 0;
                // A masked pixel loses its colour as well, so the screen-inverting pixels of old
                // cursors simply become transparent.
                pixel = transparent ? 0 : (pixel | 0xFF000000u);
            }
        }
    }
    return frame;
}

// One frame: an icon (type 1) or cursor (type 2) file; the largest image in it is used.
std::optional<AniFrame> decodeIconFile(Bytes file) {
    // The file starts with a zero word, the type and the image count, followed by 16-byte
    // directory entries.
    if (!fits(file, 0, 6) || u16(file, 0) != 0) return std::nullopt;
    const std::uint16_t type = u16(file, 2);
    const std::uint16_t count = u16(file, 4);
    if ((type != 1 && type != 2) || count == 0 || !fits(file, 6, std::size_t{count} * 16)) return std::nullopt;

    std::size_t best = 0;
    int bestSide = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + i * 16;
        // The width is a single byte, in which 0 stands for 256.
        const int side = u8(file, entry) == 0 ? 256 : u8(file, entry);
        // Only widths are compared, and the first of equal ones wins. As a side is at least 1, the
        // first entry always replaces the starting value.
        if (side > bestSide) {
            bestSide = side;
            best = entry;
        }
    }
    const std::uint32_t imageSize = u32(file, best + 8);
    const std::uint32_t imageOffset = u32(file, best + 12);
    // Size and offset come from the file, so they are checked before the image is cut out.
    if (!fits(file, imageOffset, imageSize)) return std::nullopt;
    const Bytes image = file.subspan(imageOffset, imageSize);
    // PNG-compressed images would need an inflater; they are not supported.
    if (hasTag(image, 0, "\x89PNG")) return std::nullopt;

    std::optional<AniFrame> frame = decodeDib(image);
    if (frame && type == 2) {
        // Only cursor files hold a hotspot in these fields; icons use them for planes and bit
        // depth. It is clamped into the picture: 40 in a frame 32 wide becomes 31.
        frame->hotspotX = std::min<int>(u16(file, best + 4), frame->width - 1);
        frame->hotspotY = std::min<int>(u16(file, best + 6), frame->height - 1);
    }
    return frame;
}

// A jiffy is 1/60 second. Values above INT_MAX are capped, as they would otherwise turn negative.
int toJiffies(std::uint32_t value) {
    return static_cast<int>(std::min<std::uint32_t>(value, INT_MAX));
}

std::optional<AniCursor> parse(Bytes data) {
    if (!hasTag(data, 0, "RIFF") || !hasTag(data, 8, "ACON")) return std::nullopt;
    const std::uint32_t riffSize = u32(data, 4);
    // The RIFF size counts from offset 8 and includes the four bytes of "ACON", so 4 is the
    // minimum and the chunks take the remaining riffSize - 4 bytes from offset 12. Data after that
    // is ignored.
    if (riffSize < 4 || !fits(data, 8, riffSize)) return std::nullopt;

    std::vector<Chunk> chunks;
    if (!splitChunks(data.subspan(12, riffSize - 4), chunks)) return std::nullopt;

    std::optional<Bytes> header;
    std::optional<std::vector<std::uint32_t>> rates;
    std::optional<std::vector<std::uint32_t>> steps;
    std::vector<Bytes> icons;
    for (const Chunk& chunk : chunks) {
        if (hasTag(chunk.header, 0, "anih")) {
            // A second header is refused, and 36 bytes are needed because the flags are read at
            // offset 32.
            if (header || chunk.body.size() < 36) return std::nullopt;
            header = chunk.body;
        } else if (hasTag(chunk.header, 0, "rate")) {
            // The count can't be checked yet, since chunks may come in any order; that waits until
            // the sequence is known.
            rates = readDwords(chunk.body);
        } else if (hasTag(chunk.header, 0, "seq ")) {
            steps = readDwords(chunk.body);
        } else if (hasTag(chunk.header, 0, "LIST") && hasTag(chunk.body, 0, "fram")) {
            std::vector<Chunk> frames;
            if (!splitChunks(chunk.body.subspan(4), frames)) return std::nullopt;
            for (const Chunk& frame : frames) {
                if (hasTag(frame.header, 0, "icon")) icons.push_back(frame.body);
            }
        }
    }
    // From here on all chunks have been collected, so the counts in the header can be compared
    // with what was found.
    if (!header) return std::nullopt;
    const std::uint32_t frameCount = u32(*header, 4);
    const std::uint32_t stepCount = u32(*header, 8);
    const std::uint32_t displayRate = u32(*header, 28);
    const std::uint32_t flags = u32(*header, 32);
    // Frames stored as bare bitmaps instead of icons are left to other readers.
    if ((flags & kAniFlagIcon) == 0 || frameCount == 0 || icons.size() != frameCount) return std::nullopt;

    AniCursor cursor;
    std::size_t totalPixels = 0;
    for (Bytes icon : icons) {
        std::optional<AniFrame> frame = decodeIconFile(icon);
        if (!frame) return std::nullopt;
        totalPixels += frame->argb.size();
        // Counts over all frames: 256 frames of 256 by 256 reach the limit exactly, and one more
        // pixel fails. Testing inside the loop stops the decoding early.
        if (totalPixels > kMaxTotalPixels) return std::nullopt;
        cursor.frames.push_back(std::move(*frame));
    }

    if (steps) {
        // The list may be longer than the step count, and the surplus is ignored. Three frames may
        // play as 0, 1, 2, 1 with a step count of 4.
        if (stepCount == 0 || steps->size() < stepCount) return std::nullopt;
        for (std::size_t i = 0; i < stepCount; ++i) {
            // Guarantees that every sequence entry is a valid index into frames.
            if ((*steps)[i] >= frameCount) return std::nullopt;
            cursor.sequence.push_back(static_cast<int>((*steps)[i]));
        }
    } else {
        // Without a list the frames play once each in stored order, and the header's step count is
        // not used.
        for (std::uint32_t i = 0; i < frameCount; ++i)
            cursor.sequence.push_back(static_cast<int>(i));
    }

    if (rates) {
        // Rates belong to steps, not frames, so they are measured against the sequence; jiffies
        // always ends up as long as sequence.
        if (rates->size() < cursor.sequence.size()) return std::nullopt;
        for (std::size_t i = 0; i < cursor.sequence.size(); ++i)
            cursor.jiffies.push_back(toJiffies((*rates)[i]));
    } else {
        // Without a rate chunk the header's display rate holds for each step.
        cursor.jiffies.assign(cursor.sequence.size(), toJiffies(displayRate));
    }
    return cursor;
}

} // namespace

std::optional<AniCursor> parseAniCursor(std::span<const std::byte> data) {
    try {
        return parse(data);
    } catch (...) {
        return std::nullopt; // out of memory
    }
}

std::optional<AniCursor> loadAniCursor(const std::filesystem::path& path) {
    try {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        // Tested before the buffer is allocated, so a huge file costs no memory.
        if (ec || size > kMaxFileSize) return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::vector<std::byte> bytes(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Fewer bytes than the measured size, for instance after the file was shortened meanwhile,
        // count as a failure.
        if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
        return parseAniCursor(bytes);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace qhkj::widgets
