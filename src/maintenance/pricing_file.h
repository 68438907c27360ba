#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qhkj::maintenance {

// The first line of a pricing file, as bytes: up to the first LF, CR LF or 0x1A byte, or the end
// of the file; a CR not followed by LF is dropped. Throws std::system_error when the file cannot
// be read.
std::string readHeaderLine(const std::filesystem::path& file);

// Bytes [first, last] of the line, 1-based; whatever exists of them.
std::string headerField(std::string_view line, std::size_t first, std::size_t last);

inline constexpr std::string_view kMakerMarker = "QHKJ";

// What the header line tells about a file. Texts are UTF-8, decoded from the line's GBK bytes.
struct Identification {
    bool fromSuite = false;
    std::string verdict;   // L_all
    std::string typeText;  // L_class; empty for an unknown type code
    std::string version;   // L_ver: bytes 17–21
    std::string firstLine; // L_first: "计价文件首行信息为： " + the line
};

Identification identify(std::string_view headerLine);

// GBK bytes as UTF-8 text; a byte sequence that is no GBK character (such as half of one cut off
// at a field's end) becomes U+FFFD.
std::string gbkToUtf8(std::string_view bytes);

// Where a backup is restored to: its folder (or the parent of a "ProjectBackup" folder), "恢复_",
// the backup's name without its last four characters and the extension the type code calls for.
std::filesystem::path restoreTarget(const std::filesystem::path& backup, std::string_view headerLine);

inline constexpr std::string_view kNotASuiteBackup = "您选择的文件不是启衡科技的备份文件！请重新选择！";

// Restores a backup to its restoreTarget, replacing an earlier restore all or nothing. Answers the
// restored file, or nullopt when the header line lacks the maker marker and nothing was written.
// Throws std::system_error (a platform::SystemError with a Chinese reason) when the backup cannot be
// read or the copy fails; an earlier restore then stays as it was.
std::optional<std::filesystem::path> restoreBackup(const std::filesystem::path& backup);

} // namespace qhkj::maintenance
