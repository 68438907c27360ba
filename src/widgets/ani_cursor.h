#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace qhkj::widgets {

// One picture of an animated cursor.
struct AniFrame {
    int width = 0;
    int height = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    std::vector<std::uint32_t> argb; // width * height pixels, top-down rows, 0xAARRGGBB, not premultiplied
};

// An animated cursor (.ani): its pictures and the order and pace in which they show.
struct AniCursor {
    std::vector<AniFrame> frames;
    std::vector<int> sequence; // frame index of each step
    std::vector<int> jiffies;  // duration of each step in 1/60 s, as the file gives it (may be 0)
};

// Reads a RIFF "ACON" file whose frames are icons or cursors with BMP pictures of 1, 4, 8, 24 or
// 32 bits per pixel. PNG-compressed pictures are not supported. Nullopt for anything malformed.
std::optional<AniCursor> parseAniCursor(std::span<const std::byte> data);

// The same for a file; nullopt when it cannot be read.
std::optional<AniCursor> loadAniCursor(const std::filesystem::path& path);

} // namespace qhkj::widgets
