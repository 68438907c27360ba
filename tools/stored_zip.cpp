/*
 * Builds a zip archive in memory without a zip library, storing each entry uncompressed. storedZip
 * makes one pass over the entries, appending header, name and data to the output while collecting
 * the matching central directory records in a second string. That directory and the end record
 * follow the last entry, because they need the final offsets and sizes. Helpers write numbers in
 * little-endian order and refuse sizes that do not fit 32 bits.
 */
#include "stored_zip.h"

#include <array>
#include <limits>
#include <set>
#include <stdexcept>

namespace qhkj::tools {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr std::uint16_t kVersion = 20; // 2.0: folders and stored entries
// 2025-12-01 12:00:00 in MS-DOS form.
constexpr std::uint16_t kDosDate = ((2025 - 1980) << 9) | (12 << 5) | 1;
constexpr std::uint16_t kDosTime = 12 << 11;

// Each entry is the CRC step for one byte value, worked out bit by bit from the low end. For n =
// 128, seven shifts bring the bit down to 1 and the eighth gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr auto kCrcTable = makeCrcTable();

// Low byte first, keeping only the low 16 bits; callers make sure that the value fits. Through
// put32, 0x04034b50 comes out as the bytes 50 4B 03 04.
void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::uint32_t size32(std::size_t size, const char* what) {
    // The largest 32-bit value is refused too, since zip64 uses it to mark a size held elsewhere.
    if (size >= std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument(std::string(what) + " too large for a zip archive without zip64");
    return static_cast<std::uint32_t>(size);
}

// The fields that the local and the central header share, from "version needed" to the name length.
void putCommon(std::string& out, const ZipEntry& entry, std::uint32_t crc) {
    put16(out, kVersion);
    put16(out, 0); // flags: no data descriptor, names are ASCII
    put16(out, 0); // stored
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    // Compressed and uncompressed size are the same number, because the data is stored as it is.
    put32(out, size32(entry.data.size(), "entry"));
    put32(out, size32(entry.data.size(), "entry"));
    put16(out, static_cast<std::uint16_t>(entry.name.size()));
    put16(out, 0); // extra field length
}

} // namespace

std::uint32_t crc32(std::string_view bytes) {
    // Starting from all ones and inverting at the end gives 0 for empty input.
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = kCrcTable[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string storedZip(const std::vector<ZipEntry>& entries) {
    if (entries.size() > 0xFFFF) throw std::invalid_argument("too many entries for a zip archive");
    std::set<std::string> names;
    std::string out;
    std::string central;
    for (const ZipEntry& entry : entries) {
        if (entry.name.empty() || entry.name.size() > 0xFFFF || !names.insert(entry.name).second)
            throw std::invalid_argument("bad or repeated entry name: " + entry.name);
        const std::uint32_t crc = crc32(entry.data);
        // Taken before anything of this entry is appended, so it points at the entry's local
        // header. A first entry "a" holding "hi" takes 30 + 1 + 2 bytes, which puts the second at
        // offset 33.
        const std::uint32_t offset = size32(out.size(), "archive");

        put32(out, kLocalHeader);
        putCommon(out, entry, crc);
        out += entry.name;
        out += entry.data;

        put32(central, kCentralHeader);
        put16(central, kVersion); // made by: MS-DOS, 2.0
        putCommon(central, entry, crc);
        put16(central, 0); // comment length
        put16(central, 0); // disk number
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, offset);
        central += entry.name;
    }
    const std::uint32_t centralOffset = size32(out.size(), "archive");
    out += central;
    put32(out, kEndOfCentralDirectory);
    put16(out, 0); // this disk
    put16(out, 0); // disk of the central directory
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, size32(central.size(), "central directory"));
    put32(out, centralOffset);
    put16(out, 0); // comment length
    // Called only for its check: the finished archive must stay within the limit as well.
    size32(out.size(), "archive");
    return out;
}

} // namespace qhkj::tools
