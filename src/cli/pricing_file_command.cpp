#include "cli/pricing_file_command.h"

#include "maintenance/pricing_file.h"

#include <exception>
#include <filesystem>

namespace qhkj::cli {

namespace fs = std::filesystem;

int identifyCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "用法: qhkj identify 文件\n";
        return kPricingFileFailed;
    }
    try {
        const maintenance::Identification id = maintenance::identify(maintenance::readHeaderLine(args[0]));
        out << id.verdict << '\n' << id.typeText << '\n' << id.version << '\n' << id.firstLine << '\n';
        return kPricingFileDone;
    } catch (const std::exception& e) {
        err << "qhkj: " << e.what() << '\n';
        return kPricingFileFailed;
    }
}

int restoreCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "用法: qhkj restore 备份文件.bak\n";
        return kPricingFileFailed;
    }
    try {
        // The folder test needs the backup's real folder, even for a name relative to the caller's folder.
        const fs::path backup = fs::absolute(args[0]).lexically_normal();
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
