#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qhkj::tools {

// CRC-32 as zip archives carry it (the IEEE polynomial, reflected, inverted at both ends).
std::uint32_t crc32(std::string_view bytes);

struct ZipEntry {
    std::string name; // '/'-separated path inside the archive
    std::string data;
};

// A zip archive whose entries are stored without compression, each with its CRC-32, in the given
// order. Every entry carries the same fixed time, so that a rebuild gives the same bytes. Throws
// std::invalid_argument for an empty or duplicate name and for an archive that zip's 32-bit sizes
// cannot describe.
std::string storedZip(const std::vector<ZipEntry>& entries);

} // namespace qhkj::tools
