#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qhkj::core {

// Base folder of a payload's target file.
enum class PayloadBase { ProgramDir, SystemDir, WindowsDir, PrinterDir };

// One row of the table of embedded payloads.
struct PayloadEntry {
    std::string_view type;
    std::string_view name;
    PayloadBase base;
    std::string_view target; // relative to the base folder, '/'-separated
    std::string_view usedBy;
};

// Every payload the program writes, in the order of the payload table.
std::span<const PayloadEntry> payloadTable();

// Case-insensitive lookup by name and type; null when absent.
const PayloadEntry* findPayloadEntry(std::string_view name, std::string_view type);

// Where the entry's file goes on this machine.
std::filesystem::path payloadTarget(const PayloadEntry& entry, const platform::Platform& platform);

// The printer folder: PROGRAMFILES/QHKJPrinter.
std::filesystem::path printerDir(const platform::Platform& platform);

// Read-only access to payload bytes by name and type.
class PayloadStore {
public:
    virtual ~PayloadStore() = default;
    // Lookup without regard to case; nullopt when there is no such payload.
    virtual std::optional<std::span<const std::byte>> find(std::string_view name, std::string_view type) const = 0;
};

// The payloads packed into the executable at build time.
const PayloadStore& embeddedPayloads();

// Writes the payload to path, replacing any file there. The folder must exist.
// True when every byte was written; never throws and never shows anything.
bool extractPayloadToFile(const PayloadStore& store, std::string_view name, std::string_view type,
                          const std::filesystem::path& path) noexcept;

// The first line of every placeholder note: the files that only their makers may distribute are
// packed as such notes unless the build is given the real files.
inline constexpr std::string_view kPlaceholderMarker = "QHKJ placeholder payload";

// True when the bytes are one of our placeholder notes, not the file they stand in for.
bool isPlaceholder(std::span<const std::byte> bytes) noexcept;
// True when the store holds the payload and it is a placeholder note.
bool isPlaceholderPayload(const PayloadStore& store, std::string_view name, std::string_view type) noexcept;
// True when the file on disk is a placeholder note (written by a build without the real file).
bool isPlaceholderFile(const std::filesystem::path& file) noexcept;

// One line saying that the real fileName (and count - 1 more files) is missing from this
// installation, that nothing was done, and how a packaged build supplies it.
std::string placeholderMessage(std::string_view fileName, std::size_t count = 1);

// Deletes the folder with its contents. Read-only files and files with attributes beyond
// the ordinary ones stay, and so do the folders that hold them. Reports nothing.
void deleteFolderTree(const std::filesystem::path& folder) noexcept;

} // namespace qhkj::core
