/*
 * Puts an item into a trash folder in two steps: a record is created in info under a free name,
 * then the item is moved to the same name in files. The record comes first because its exclusive
 * creation decides which program owns the name. When either step fails for a reason other than a
 * taken name, moveToXdgTrash gives up instead of trying the next number.
 */
#include "platform/posix/trash.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qhkj::platform {

namespace {

// The Path key holds the path percent-encoded like a URL path.
std::string encodedPath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes above 0x7F keep c >> 4 within 0 to 15; the UTF-8 byte 0xC3 becomes
    // %C3.
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string localTimestamp(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Creating the record exclusively claims the name against other programs trashing at once.
bool claimRecord(const fs::path& info, const std::string& content) {
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* p = content.data();
    std::size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // close stands first so that it runs even after a failed write, and its own error also spoils
    // the record.
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(info.c_str());
    return ok;
}

// A move across file systems becomes copy and delete.
bool moveAcross(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return false;
    // Symbolic links are copied as links, so the files they point to are not pulled into the
    // trash.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        fs::remove_all(to, ec);
        return false;
    }
    fs::remove_all(from, ec);
    return !ec;
}

} // namespace

bool moveToXdgTrash(const fs::path& path, const fs::path& trashDir, std::chrono::system_clock::time_point when) {
    std::error_code ec;
    fs::path item = fs::absolute(path, ec).lexically_normal();
    if (ec) return false;
    if (!item.has_filename()) item = item.parent_path(); // "folder/" names the folder
    const fs::path name = item.filename();
    // symlink_status does not follow links, so a link whose target is gone can still be trashed.
    if (name.empty() || !fs::exists(fs::symlink_status(item, ec))) return false;

    const fs::path files = trashDir / "files";
    const fs::path info = trashDir / "info";
    fs::create_directories(files, ec);
    fs::create_directories(info, ec);
    if (!fs::is_directory(files, ec) || !fs::is_directory(info, ec)) return false;

    const std::string record =
        "[Trash Info]\nPath=" + encodedPath(item.string()) + "\nDeletionDate=" + localTimestamp(when) + "\n";
    for (int n = 1; n < 10000; ++n) {
        // The second try for a.txt is a.txt.2.
        const std::string trashName = n == 1 ? name.string() : name.string() + "." + std::to_string(n);
        const fs::path infoFile = info / (trashName + ".trashinfo");
        const fs::path target = files / trashName;
        // An item lying here without a record must be skipped too, because rename would replace an
        // existing file.
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        if (!claimRecord(infoFile, record)) {
            // Another program took the name in between, so the next number is tried.
            if (errno == EEXIST) continue;
            return false;
        }
        if (moveAcross(item, target)) return true;
        fs::remove(infoFile, ec);
        return false;
    }
    return false;
}

} // namespace qhkj::platform
