#include "core/payload_store.h"

#include "platform/atomic_file.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace qhkj::core {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

fs::path utf8Path(std::string_view text) {
    std::u8string u8;
    u8.reserve(text.size());
    for (char c : text)
        u8.push_back(static_cast<char8_t>(c));
    return fs::path(u8);
}

// Without the owner's write bit a file counts as read-only, like the system's read-only attribute.
// Checked by hand because the super-user may write and delete such files anyway.
bool isReadOnly(const fs::file_status& status) {
    return (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Written beside and renamed: a cut-off write never leaves half a file, a planted link is not followed.
bool writeAll(const fs::path& path, std::span<const std::byte> bytes) {
    try {
        platform::writeFileAtomically(path,
                                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

void deleteTree(const fs::path& folder) {
    std::error_code ec;
    // Collect first: removing entries while iterating would make the iteration unreliable.
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);

    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        std::string_view trimmed = trimBlanks(name);
        if (trimmed == "." || trimmed == "..") continue;
        fs::file_status status = fs::symlink_status(entry.path(), ec);
        if (ec) continue;
        switch (status.type()) {
        case fs::file_type::directory:
            deleteTree(entry.path());
            break;
        case fs::file_type::symlink:
            // The link goes, never what it points at.
            fs::remove(entry.path(), ec);
            break;
        case fs::file_type::regular:
            if (!isReadOnly(status)) fs::remove(entry.path(), ec);
            break;
        default:
            // Pipes, sockets and devices are more than ordinary files: they stay.
            break;
        }
    }
    // Fails, as it should, when something stayed behind.
    fs::remove(folder, ec);
}

} // namespace

const PayloadEntry* findPayloadEntry(std::string_view name, std::string_view type) {
    for (const PayloadEntry& entry : payloadTable()) {
        if (equalsIgnoringCase(entry.name, name) && equalsIgnoringCase(entry.type, type)) return &entry;
    }
    return nullptr;
}

fs::path printerDir(const platform::Platform& platform) {
    return platform.programFilesDir() / "QHKJPrinter";
}

fs::path payloadTarget(const PayloadEntry& entry, const platform::Platform& platform) {
    fs::path base;
    switch (entry.base) {
    case PayloadBase::ProgramDir:
        base = platform.programDir();
        break;
    case PayloadBase::SystemDir:
        base = platform.systemDir();
        break;
    case PayloadBase::WindowsDir:
        base = platform.windowsDir();
        break;
    case PayloadBase::PrinterDir:
        base = printerDir(platform);
        break;
    }
    return base / utf8Path(entry.target);
}

bool extractPayloadToFile(const PayloadStore& store, std::string_view name, std::string_view type,
                          const fs::path& path) noexcept {
    try {
        std::optional<std::span<const std::byte>> bytes = store.find(name, type);
        if (!bytes) return false;
        std::error_code ec;
        fs::file_status status = fs::status(path, ec);
        if (fs::is_regular_file(status) && isReadOnly(status)) return false;
        return writeAll(path, *bytes);
    } catch (...) {
        return false;
    }
}

bool isPlaceholder(std::span<const std::byte> bytes) noexcept {
    // The marker line, ended like any line of the notes: a real file never starts so.
    const std::size_t n = kPlaceholderMarker.size();
    if (bytes.size() <= n) return false;
    if (std::memcmp(bytes.data(), kPlaceholderMarker.data(), n) != 0) return false;
    const auto next = static_cast<char>(bytes[n]);
    return next == '\n' || next == '\r';
}

bool isPlaceholderPayload(const PayloadStore& store, std::string_view name, std::string_view type) noexcept {
    try {
        const std::optional<std::span<const std::byte>> bytes = store.find(name, type);
        return bytes && isPlaceholder(*bytes);
    } catch (...) {
        return false;
    }
}

bool isPlaceholderFile(const fs::path& file) noexcept {
    try {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) return false;
        std::ifstream in(file, std::ios::binary);
        std::array<char, kPlaceholderMarker.size() + 1> head{};
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        return isPlaceholder(std::as_bytes(std::span<const char>(head.data(), got)));
    } catch (...) {
        return false;
    }
}

std::string placeholderMessage(std::string_view fileName, std::size_t count) {
    std::string files = "“" + std::string(fileName) + "”";
    if (count > 1) files += "等" + std::to_string(count) + "个文件";
    return "缺少真实文件" + files +
           "：本安装只带有占位说明，因此未执行任何操作。请使用正式打包的版本（构建时以 "
           "QHKJ_PAYLOAD_DIR 提供真实文件）。";
}

void deleteFolderTree(const fs::path& folder) noexcept {
    try {
        // "a/b/" names the same folder as "a/b"; without the separator a link is not followed.
        fs::path path = folder;
        while (path.has_relative_path() && !path.has_filename())
            path = path.parent_path();
        std::error_code ec;
        if (fs::symlink_status(path, ec).type() != fs::file_type::directory) return;
        deleteTree(path);
    } catch (...) {
        // Nothing to report: whatever could not go stays.
    }
}

} // namespace qhkj::core
