/*
 * Runs the two commands that take a single pricing or backup file. Both get their file through
 * oneFile, which deals with help and usage errors, then call the maintenance code and write its
 * result to standard output. Exceptions from that code become one line on the error stream and
 * kPricingFileFailed.
 */
#include "cli/pricing_file_command.h"

#include "cli/command_line.h"
#include "maintenance/pricing_file.h"
#include "platform/native_path.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

namespace qhkj::cli {

namespace fs = std::filesystem;

namespace {

// The one file of "qhkj identify" and "qhkj restore", or the exit status of a usage error or --help.
std::optional<std::string> oneFile(std::string_view command, std::span<const std::string> args, std::ostream& out,
                                   std::ostream& err, int& status) {
    std::vector<std::string> files;
    const auto parser = makeParser(command, files);
    // Each path that answers nullopt sets `status` first, so a caller can return it at once; for
    // --help it is 0.
    if (const auto parsed = parseWords(*parser, command, args, kPricingFileFailed, out, err)) {
        status = *parsed;
        return std::nullopt;
    }
    // No file and several files are both usage errors, since the parser accepts any number.
    if (files.size() == 1) return files.front();
    status = usageError(command, kPricingFileFailed, err);
    return std::nullopt;
}

} // namespace

int identifyCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    int status = kPricingFileFailed;
    const auto file = oneFile("identify", args, out, err, status);
    if (!file) return status;
    try {
        const maintenance::Identification id =
            maintenance::identify(maintenance::readHeaderLine(platform::pathFromUtf8(*file)));
        // Four lines in a fixed order, empty ones included, so a reader can tell the values apart
        // by their position.
        out << id.verdict << '\n' << id.typeText << '\n' << id.version << '\n' << id.firstLine << '\n';
        return kPricingFileDone;
    } catch (const std::exception& e) {
        err << "qhkj: " << e.what() << '\n';
        return kPricingFileFailed;
    }
}

int restoreCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    int status = kPricingFileFailed;
    const auto file = oneFile("restore", args, out, err, status);
    if (!file) return status;
    try {
        // The folder test needs the backup's real folder, even for a name relative to the caller's folder.
        const fs::path backup = fs::absolute(platform::pathFromUtf8(*file)).lexically_normal();
        // The path has lost its "." and ".." parts by spelling alone, without following symlinks.
        // An empty answer means the file is not a backup and gives status 1; failures arrive as
        // exceptions and give status 2.
        const auto target = maintenance::restoreBackup(backup);
        if (!target) {
            err << "qhkj: " << maintenance::kNotASuiteBackup << '\n';
            return kPricingFileNotABackup;
        }
        out << target->string() << '\n';
        return kPricingFileDone;
    } catch (const std::exception& e) {
        err << "qhkj: " << e.what() << '\n';
        return kPricingFileFailed;
    }
}

} // namespace qhkj::cli
