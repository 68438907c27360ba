/*
 * Registers a file type with a freedesktop desktop by writing a MIME package, icon pictures, a
 * desktop entry and a default-application line under the user's folders. registerXdgFileType
 * drives the steps: small builders turn the FileType into text, and writeWhole puts each result on
 * disk. One slug made from the class name or extension ties the files together, since the MIME
 * type, icon name and entry name all derive from it. Nothing is kept in memory between calls, and
 * files written before a failure stay in place.
 */
#include "platform/posix/xdg_file_type.h"

#include "platform/posix/shell_execute.h"
#include "platform/system_error_text.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace qhkj::platform {

namespace {

constexpr std::string_view kDefaultGroup = "[Default Applications]";

// Changes ASCII letters only, so the result does not depend on the locale and UTF-8 bytes pass
// through untouched.
std::string lowered(std::string text) {
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

// "QPX.BSX" → "qpx-bsx": letters, digits and '-' only, as MIME subtypes and icon names like them.
std::string classSlug(const FileType& type) {
    std::string slug;
    // A type without a class name is named after its extension.
    for (char c : lowered(type.className.empty() ? type.extension : type.className)) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // A run of other characters becomes a single '-', and none is put at the front: ".A..B"
        // gives "a-b".
        if (keep)
            slug += c;
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug;
}

// The result is a view into the argument's characters and must not outlive them. A '\r' is dropped
// at the end only, so that lines of a CRLF file compare equal too.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool isGroupHeader(std::string_view line) {
    return trimmed(line).starts_with('[');
}

// The key of a "key=value" line; empty for comments and other lines.
std::string_view keyOf(std::string_view line) {
    // Blanks around the key are dropped as well: " a/b = c" gives "a/b".
    const std::string_view t = trimmed(line);
    if (t.empty() || t.front() == '#') return {};
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return {};
    return trimmed(t.substr(0, eq));
}

// Quotes are escaped too, because the result also goes into double-quoted attributes. The single
// pass never looks at its own output, so the '&' of an inserted entity is not escaped again.
std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A value of type string in a desktop entry: the escapes \s \n \t \r \\ of that format.
std::string desktopString(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

SystemError writeError(const fs::path& file, int error) {
    return SystemError(error, "无法写入文件 " + file.string());
}

void makeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // When create_directories reports no error and the path still is no folder, ec is clear, and
    // not_a_directory stands in for it.
    if (ec || !fs::is_directory(folder))
        throw SystemError(ec ? ec : std::make_error_code(std::errc::not_a_directory),
                          "无法建立文件夹 " + folder.string());
}

// Replaces the file as a whole, so that a reader never sees half of it; a symbolic link (a user's
// dotfiles) keeps pointing at the file it names.
void writeWhole(const fs::path& file, const std::string& content) {
    std::error_code ec;
    fs::path target = file;
    if (fs::is_symlink(file, ec)) {
        // The link is resolved first because a rename over it would replace the link itself.
        // weakly_canonical also accepts a target that does not exist yet.
        target = fs::weakly_canonical(file, ec);
        if (ec) throw writeError(file, ec.value());
    }
    makeFolder(target.parent_path());
    // The temporary file lies beside the target because a rename cannot cross file systems.
    const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".qhkj-new");
    {
        // The enclosing block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        // Buffered bytes are forced out here so that a full disk shows in the stream's state; an
        // error in the destructor would go unnoticed.
        out.flush();
        if (!out) {
            // errno is read before the remove, which may change it.
            const int error = errno ? errno : EIO;
            fs::remove(temporary, ec);
            throw writeError(target, error);
        }
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        // A second error code keeps the rename's own error for the message.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw writeError(target, ec.value());
    }
}

// The extension must come without its dot, since "*." is put in front: "BSX" gives the glob
// "*.bsx".
std::string mimePackage(const FileType& type) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" +
           xmlEscaped(xdgMimeType(type)) + "\">\n    <comment>" + xmlEscaped(type.description) +
           "</comment>\n    <glob pattern=\"*." + xmlEscaped(lowered(type.extension)) +
           "\"/>\n  </mime-type>\n</mime-info>\n";
}

// The Exec value is inserted as it is because desktopExecValue has already escaped it. NoDisplay
// keeps the entry out of menus while it can still open files.
std::string desktopEntry(const FileType& type) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" +
           desktopString(type.programName) + "\nComment=" + desktopString(type.description) +
           "\nExec=" + desktopExecValue(type.program) + "\nIcon=" + xdgIconName(type) +
           "\nMimeType=" + xdgMimeType(type) + ";\nTerminal=false\nNoDisplay=true\n";
}

// Each picture of the icon file as hicolor/<N>x<N>/mimetypes/<icon>.png.
void writeIcons(const FileType& type, const XdgHomes& homes) {
    if (type.icon.empty() || !homes.iconReader) return;
    std::set<int> written;
    for (const IconPicture& picture : homes.iconReader(type.icon)) {
        // The insert comes last, so a picture without data does not claim its size: of 32 (empty),
        // 32, 48, 32 the second and third are written.
        if (picture.size <= 0 || picture.png.empty() || !written.insert(picture.size).second) continue;
        const std::string size = std::to_string(picture.size);
        const fs::path folder = homes.dataHome / "icons" / "hicolor" / (size + "x" + size) / "mimetypes";
        makeFolder(folder);
        writeWhole(folder / (xdgIconName(type) + ".png"),
                   std::string(reinterpret_cast<const char*>(picture.png.data()), picture.png.size()));
    }
}

void updateMimeDatabase(const fs::path& mimeFolder, const SearchPath& searchPath) {
    const auto program = findInPath("update-mime-database", searchPath);
    if (!program) return;
    // The package is in place either way; a failed update only delays the desktop's noticing it.
    // Its notes (a folder outside XDG_DATA_DIRS, for one) have no reader in a window program.
    if (auto child = spawnProcess(*program, {"update-mime-database", mimeFolder.string()}, {}, true)) child->wait();
}

} // namespace

std::string xdgMimeType(const FileType& type) {
    return "application/x-" + classSlug(type);
}

std::string xdgIconName(const FileType& type) {
    return "application-x-" + classSlug(type);
}

std::string xdgDesktopEntryName(const FileType& type) {
    return "qhkj-" + classSlug(type) + ".desktop";
}

// Applies two layers in a fixed order, argument quoting first and string escaping last. A
// backslash in the path is therefore doubled twice: /a\b becomes "/a\\b" in quotes, then "/a\\\\b"
// %f.
std::string desktopExecValue(const fs::path& program) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    const std::string text = program.string();
    std::string argument;
    if (text.find_first_of(kReserved) == std::string::npos) {
        argument = text;
    } else {
        argument = "\"";
        for (char c : text) {
            // Inside double quotes only these four characters need a backslash; the other reserved
            // ones are covered by the quotes.
            if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
            argument += c;
        }
        argument += '"';
    }
    std::string line;
    for (char c : argument) {
        line += c;
        if (c == '%') line += '%'; // a literal percent sign, not a field code
    }
    // The field code is added after the doubling of percent signs, which would otherwise turn it
    // into literal text: /opt/50% gives /opt/50%% %f.
    return desktopString(line + " %f");
}

std::string withDefaultApplication(const std::string& mimeappsText, const std::string& mimeType,
                                   const std::string& desktopEntry) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final newline yields no extra empty line: "a\nb\n" gives two lines. The join below ends
    // each line with a newline, so a text without a final one gains it.
    while (start < mimeappsText.size()) {
        std::size_t end = mimeappsText.find('\n', start);
        if (end == std::string::npos) end = mimeappsText.size();
        lines.push_back(mimeappsText.substr(start, end - start));
        start = end + 1;
    }
    const std::string entry = mimeType + "=" + desktopEntry + ";";

    // lines.size() means that the group was not found.
    std::size_t header = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (trimmed(lines[i]) == kDefaultGroup) {
            header = i;
            break;
        }
    }
    if (header == lines.size()) {
        // An empty line sets the new group apart, unless the text is empty or already ends in one.
        if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
        lines.emplace_back(kDefaultGroup);
        lines.push_back(entry);
    } else {
        std::size_t end = header + 1;
        while (end < lines.size() && !isGroupHeader(lines[end]))
            ++end;
        bool placed = false;
        // Starting at the header puts the entry directly below it when the group is empty.
        std::size_t lastFilled = header;
        for (std::size_t i = header + 1; i < end;) {
            if (keyOf(lines[i]) == mimeType) {
                if (placed) {
                    // A second line for the type would contradict the first.
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                    // The next line has slid into position i, so i stays and only the group's end
                    // moves.
                    --end;
                    continue;
                }
                lines[i] = entry;
                placed = true;
            }
            if (!trimmed(lines[i]).empty()) lastFilled = i;
            ++i;
        }
        // Inserting after the last filled line keeps the blank lines before the next group. With
        // the header at 0, a key at 1, a blank at 2 and "[X]" at 3, the entry goes to 2.
        if (!placed) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1), entry);
    }

    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// mimeapps.list comes last, so the default names a desktop entry that already exists. Repeating
// the call with the same type replaces the same files.
void registerXdgFileType(const FileType& type, const XdgHomes& homes) {
    const std::string entryName = xdgDesktopEntryName(type);
    const fs::path mimeFolder = homes.dataHome / "mime";
    // The 8 characters cut off are ".desktop": "qhkj-qpx-bsx.desktop" gives "qhkj-qpx-bsx.xml".
    writeWhole(mimeFolder / "packages" / (entryName.substr(0, entryName.size() - 8) + ".xml"), mimePackage(type));
    updateMimeDatabase(mimeFolder, homes.searchPath);

    writeIcons(type, homes);
    writeWhole(homes.dataHome / "applications" / entryName, desktopEntry(type));

    const fs::path mimeapps = homes.configHome / "mimeapps.list";
    std::string existing;
    std::error_code ec;
    if (fs::exists(mimeapps, ec)) {
        std::ifstream in(mimeapps, std::ios::binary);
        // Going on with empty text would replace the user's other defaults, so an unreadable file
        // ends the registration here.
        if (!in) throw SystemError(errno ? errno : EIO, "无法读取文件 " + mimeapps.string());
        existing.assign(std::istreambuf_iterator<char>(in), {});
    }
    writeWhole(mimeapps, withDefaultApplication(existing, xdgMimeType(type), entryName));
}

} // namespace qhkj::platform
