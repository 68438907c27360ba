#include "cli/file_arguments.h"

#include <algorithm>
#include <system_error>

namespace qhkj::cli {

namespace fs = std::filesystem;

std::optional<InputAndOutput> parseInputAndOutput(std::span<const std::string> args, std::string_view outOption,
                                                  std::span<const CommandOption> options, std::string_view usage,
                                                  std::ostream& err) {
    std::optional<fs::path> file;
    std::optional<fs::path> out;
    bool ok = true;
    for (std::size_t i = 0; ok && i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool hasNext = i + 1 < args.size();
        const auto option = std::ranges::find(options, arg, &CommandOption::word);
        if (arg == outOption && hasNext && !out)
            out = args[++i];
        else if (option != options.end() && !option->hasValue)
            ok = option->take({});
        else if (option != options.end() && hasNext)
            ok = option->take(args[++i]);
        else if (!arg.starts_with("-") && !file)
            file = args[i];
        else
            ok = false;
    }
    if (!ok || !file || !out || out->empty()) {
        err << usage;
        return std::nullopt;
    }
    std::error_code ec;
    return InputAndOutput{*file, fs::absolute(*out, ec)};
}

bool outputIsInput(const InputAndOutput& words, std::ostream& err) {
    std::error_code ec;
    if (!fs::equivalent(words.file, words.out, ec) || ec) return false;
    err << "qhkj: 输出文件不能是输入文件本身：" << words.out.string() << '\n';
    return true;
}

} // namespace qhkj::cli
