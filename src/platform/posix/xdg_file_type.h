#pragma once

#include "platform/platform.h"
#include "platform/posix/shell_execute.h"

#include <filesystem>
#include <string>

namespace qhkj::platform {

// The user's XDG base folders that a desktop registration goes to.
struct XdgHomes {
    std::filesystem::path dataHome;   // ${XDG_DATA_HOME:-~/.local/share}
    std::filesystem::path configHome; // ${XDG_CONFIG_HOME:-~/.config}
    IconReader iconReader;            // unset: no icon pictures are installed
    SearchPath searchPath;            // where update-mime-database is found
};

// Names derived from the type's class: "QPX.BSX" gives the MIME type "application/x-qpx-bsx",
// its icon "application-x-qpx-bsx" and the desktop entry "qhkj-qpx-bsx.desktop".
std::string xdgMimeType(const FileType& type);
std::string xdgIconName(const FileType& type);
std::string xdgDesktopEntryName(const FileType& type);

// The Exec value of a desktop entry that starts the program with one file: the program quoted
// as the desktop entry format asks, then " %f", escaped as a string value of that format.
std::string desktopExecValue(const std::filesystem::path& program);

// mimeapps.list text in which the [Default Applications] group maps mimeType to desktopEntry
// alone; every other line stays as it was, and the group is added when it is missing.
std::string withDefaultApplication(const std::string& mimeappsText, const std::string& mimeType,
                                   const std::string& desktopEntry);

// Registers the type with the desktop for the current user, as xdg-utils would:
// - a shared-mime-info package dataHome/mime/packages/<entry>.xml with the glob "*.<extension>"
//   (globs match without regard to case), then update-mime-database on dataHome/mime when it is
//   installed;
// - the pictures of the icon as PNG files dataHome/icons/hicolor/<N>x<N>/mimetypes/<icon>.png,
//   the first of each size;
// - a desktop entry dataHome/applications/<entry> that opens a file with the program;
// - that entry as the type's default application in configHome/mimeapps.list.
// Throws std::system_error when a folder or file cannot be written; an icon that cannot be read
// is left out.
void registerXdgFileType(const FileType& type, const XdgHomes& homes);

} // namespace qhkj::platform
