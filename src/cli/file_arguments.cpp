/*
 * Turns the parsed words into an input path and an absolute output path, and tells whether both
 * name the same file.
 */
#include "cli/file_arguments.h"

#include "platform/native_path.h"

#include <system_error>

namespace qhkj::cli {

namespace fs = std::filesystem;

std::optional<InputAndOutput> inputAndOutput(const std::vector<std::string>& files, const std::string& out) {
    if (files.size() != 1 || out.empty()) return std::nullopt;
    std::error_code ec;
    return InputAndOutput{platform::pathFromUtf8(files.front()), fs::absolute(platform::pathFromUtf8(out), ec)};
}

bool outputIsInput(const InputAndOutput& words, std::ostream& err) {
    std::error_code ec;
    // An output that does not exist yet counts as different: equivalent() then answers false or
    // sets `ec`.
    if (!fs::equivalent(words.file, words.out, ec) || ec) return false;
    err << "qhkj: 输出文件不能是输入文件本身：" << words.out.string() << '\n';
    return true;
}

} // namespace qhkj::cli
