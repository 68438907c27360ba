/*
 * Lists the CUPS printers and reads or moves the default printer mark in an lpoptions file. A
 * default recorded in that file wins over the one CUPS reports, so setting it means rewriting the
 * file, and the next query reads it afresh. Callers exchange comma-separated device entries, while
 * the file holds bare names.
 */
#include "platform/posix/cups_printers.h"

#include "platform/system_error_text.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qhkj::platform {

namespace {

// An lpoptions line: "Dest name[/instance] options" or "Default name[/instance] options".
struct LpLine {
    std::string keyword;
    std::string dest;
    std::string rest; // from the blank after the name, as written
};

// "Dest lab/duplex sides=one" splits into "Dest", "lab/duplex" and " sides=one". The instance
// stays part of the name, and a line with another keyword or without a name gives nullopt.
std::optional<LpLine> parseLine(const std::string& line) {
    std::size_t i = line.find_first_of(" \t");
    if (i == std::string::npos) return std::nullopt;
    LpLine parsed;
    parsed.keyword = line.substr(0, i);
    if (parsed.keyword != "Dest" && parsed.keyword != "Default") return std::nullopt;
    const std::size_t start = line.find_first_not_of(" \t", i);
    if (start == std::string::npos) return std::nullopt;
    const std::size_t end = line.find_first_of(" \t", start);
    parsed.dest = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The leading blank is kept because the setter joins name and rest without adding a separator.
    parsed.rest = end == std::string::npos ? std::string() : line.substr(end);
    return parsed;
}

std::vector<std::string> readLines(const fs::path& file) {
    std::vector<std::string> lines;
    // A file that cannot be opened yields no lines, just like an empty one.
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// Written beside the file and renamed over it, so readers never see half a file.
void writeLines(const fs::path& file, const std::vector<std::string>& lines) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) throw SystemError(ec, "无法建立文件夹 " + file.parent_path().string());
    const fs::path temp = file.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
        // Flushing brings a failed write to light before the rename, while the earlier file is
        // still in place.
        out.flush();
        if (!out) {
            const int error = errno ? errno : EIO;
            fs::remove(temp, ec);
            throw SystemError(error, "无法写入文件 " + temp.string());
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        // A second error code keeps the rename's own error in ec for the exception below.
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw SystemError(ec, "无法替换文件 " + file.string());
    }
}

} // namespace

fs::path CupsPrinters::userLpoptionsFile() {
    fs::path home;
    if (const char* h = std::getenv("HOME"); h && *h)
        home = h;
    else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        home = user->pw_dir;
    else
        home = "/";
    return home / ".cups" / "lpoptions";
}

std::vector<std::string> CupsPrinters::printerNames() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        // Instances are option sets of a printer, not printers of their own.
        if (!dests[i].instance) names.emplace_back(dests[i].name);
    }
    // The names were copied into strings, so the array can go.
    cupsFreeDests(count, dests);
    return names;
}

std::optional<std::string> CupsPrinters::lpoptionsDefault() const {
    for (const std::string& line : readLines(m_lpoptions)) {
        if (auto parsed = parseLine(line); parsed && parsed->keyword == "Default") return parsed->dest;
    }
    return std::nullopt;
}

std::string CupsPrinters::defaultPrinterDevice() {
    std::string name = lpoptionsDefault().value_or(std::string());
    if (name.empty()) {
        if (const char* server = cupsGetDefault2(CUPS_HTTP_DEFAULT)) name = server;
    }
    // "lab" becomes "lab,,", with the driver and port fields left empty; the setter cuts at the
    // first comma and gets "lab" back.
    return name.empty() ? std::string() : name + ",,";
}

void CupsPrinters::setDefaultPrinterDevice(const std::string& device) {
    // Without a comma the whole text is the name. An empty name turns every Default line into a
    // Dest line and adds none, which leaves the choice to CUPS.
    const std::string name = device.substr(0, device.find(','));
    std::vector<std::string> lines = readLines(m_lpoptions);
    bool found = false;
    for (std::string& line : lines) {
        auto parsed = parseLine(line);
        // Lines that do not parse are written back as they were read.
        if (!parsed) continue;
        // Options stay with their printer; only the "Default" mark moves.
        const bool isNew = !found && !name.empty() && parsed->dest == name;
        // Only the first match gets the mark. Choosing "b" turns "Default a x=1" and "Dest b" into
        // "Dest a x=1" and "Default b".
        if (isNew) found = true;
        line = (isNew ? "Default " : "Dest ") + parsed->dest + parsed->rest;
    }
    // A printer without a line of its own gets one at the end, with no options.
    if (!found && !name.empty()) lines.push_back("Default " + name);
    writeLines(m_lpoptions, lines);
}

} // namespace qhkj::platform
