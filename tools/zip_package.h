#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qhkj::tools {

struct ZipEntry {
    std::string name; // '/'-separated path inside the archive
    std::string data;
};

// Writes a zip archive (through libzip) with the entries in the given order, each deflated and with
// the same fixed time, so that a rebuild gives the same bytes. Throws std::invalid_argument for an
// empty or duplicate name and std::runtime_error when the archive cannot be written.
void writeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);

// The entries of a zip archive in archive order, each checked against its CRC-32 as it is read.
// Throws std::runtime_error for anything that is not a sound archive.
std::vector<ZipEntry> readZip(const std::string& archive);

} // namespace qhkj::tools
