#include "cli/validate_command.h"

#include "bsx/document.h"
#include "bsx/validation.h"

#include <algorithm>
#include <exception>

namespace qhkj::cli {

namespace {

int validateFile(const std::string& file, std::ostream& out, std::ostream& err) {
    try {
        const bsx::Document document = bsx::Document::open(file);
        const std::vector<std::string> problems = bsx::validateStructure(document);
        for (const std::string& line : problems)
            out << line << '\n';
        return problems.empty() ? kValidateClean : kValidateProblems;
    } catch (const bsx::ParseError& e) {
        err << "qhkj: " << file << ": XML语法错误，" << e.what() << '\n';
        return kValidateNotWellFormed;
    } catch (const std::exception& e) {
        err << "qhkj: " << file << ": " << e.what() << '\n';
        return kValidateFailed;
    }
}

} // namespace

int validateCommand(std::span<const std::string> files, std::ostream& out, std::ostream& err) {
    int status = kValidateClean;
    for (const std::string& file : files) {
        if (files.size() > 1) out << "== " << file << '\n';
        // Keep the order of stdout and stderr lines when both go to one terminal.
        out.flush();
        status = std::max(status, validateFile(file, out, err));
        out.flush();
    }
    return status;
}

} // namespace qhkj::cli
