/*
 * Holds the help texts of the commands and the pieces their implementations share: the parser, the
 * exit status of a failed parse and the progress bar. A command builds its parser with makeParser,
 * adds its own options and hands its words to parseWords, which lets it run or answers the status
 * to leave with. Help and usage lines are looked up by name in one table, so a command has to pass
 * the name it has there. StepProgress rewrites a single line of the error stream in place and has
 * to be cleared before other text goes to that stream.
 */
#include "cli/command_line.h"

#include "platform/this_process.h"

#include <algorithm>
#include <cstdio>

namespace qhkj::cli {

namespace {

// The views point at string literals, which live for the whole run, so pointers to entries and
// views of their texts can be handed out freely.
struct CommandText {
    std::string_view name;
    std::string_view synopsis;    // after "qhkj "
    std::string_view description; // lines; indented by the overview and by the command's help
};

// The order here is the order in the overview. A name that differs from the one a command passes
// to usageLine is not an error: that command's usage line and help just come out empty.
constexpr CommandText kCommands[] = {
    {"validate", "validate 文件... [--json] [--progress]",
     "校验电子询标文件(.bsx)的数据结构，发现的问题逐行写到标准输出（UTF-8）；\n"
     "给出多个文件时，每个文件的结果前都有一行“== 文件路径”。\n"
     "退出码：0 没有问题，1 发现问题，2 XML语法错误或用法错误，\n"
     "3 校验无法完成（文件无法读取等）；多个文件取其中最大者。\n"
     "--json 改为每个文件输出一行JSON：{\"file\",\"status\",\"problems\"}，\n"
     "无法校验时另有\"error\"（此时标准错误上没有输出）。\n"
     "--progress 在终端上逐个文件显示进度条（标准错误）。\n"},
    {"check", "check 文件... [--json] [--progress]",
     "先如同 validate 写出数据结构问题，再复核文件中的数据（规则K01～K19：属性值为空或\n"
     "不在取值范围内，数值、小数位数与长度，合价与工程量×单价，记录数与工程量合计，\n"
     "合计表金额与明细合价之和，专业工程编号与序号重复等），每条结果一行：规则编号、\n"
     "位置（如“专业工程[2] 01 分部分项工程项目清单计价表 第3行 c8”）和说明。\n"
     "--json 改为每个文件输出一行JSON：{\"file\",\"structure\",\"findings\"}，每条结果含\n"
     "\"rule\",\"specialty\",\"table\",\"row\",\"field\",\"message\"（不适用者为null）；\n"
     "无法读取或解析的文件另有\"error\"。--progress 同 validate。\n"
     "退出码：0 没有发现，1 有结构问题或复核结果，2 XML语法错误或用法错误，\n"
     "3 文件无法读取或结构校验无法完成（此时不复核数据）；多个文件取其中最大者。\n"},
    {"compare", "compare [--control 控制价文件] [--band 百分比] [--same-share 百分比] [--json] [--progress] 文件...",
     "比对多个投标文件和控制价文件：相同的运行机器CPUID号、网卡地址、计价文件名称、\n"
     "计价文件大小与修改时间、编制单位或完全相同的文件（F1～F6），单价或工料机报价雷同\n"
     "（至少10项中相同者达到--same-share，默认80%）及相同的合价错误（P1～P3），\n"
     "与控制价相比工程量不同、漏项、增项和单价偏离超过--band（默认15%）（U1～U4）。\n"
     "文件按命令行上的位置编号（控制价文件也计在内）。--json 改为输出一个JSON对象：\n"
     "{\"files\":[{\"n\",\"path\",\"type\",\"unit\",\"role\"}],\"findings\":[…]}。\n"
     "--progress 在终端上显示已读取的文件数。\n"
     "相同的特征只是需要复核的迹象，不是串标的证据。\n"
     "退出码：0 没有发现，1 有发现，2 有文件无法使用或用法错误，3 可比对的文件不足两个；\n"
     "多种情况时取其中最大者。\n"},
    {"analyze", "analyze 文件 --db 输出.sqlite [--progress]",
     "解析电子询标文件，如同在解析中对发现的问题选择“继续解析”（问题逐行写到标准错误），\n"
     "再把填好的明细数据库写到输出文件；--progress 在终端上显示进度条。\n"
     "输出文件一次写成：写入失败时原有的输出文件保持不变。输出文件不能是输入文件本身。\n"
     "退出码：0 完成，2 XML语法错误、用法错误或输出文件就是输入文件，\n"
     "3 解析中出错或无法写入输出文件，4 文件中没有Heading节点或没有任何信息节点。\n"},
    {"report", "report 文件 --pdf 输出.pdf [--items 1,2,3,4,5,6] [--specialty 01,03] [--progress]",
     "解析电子询标文件（同 analyze），再生成所选信息的解析报告并导出为PDF；\n"
     "--items 默认为 1,2,3,4,5。--specialty 只输出这些专业工程编号的信息5（默认全部），\n"
     "须与信息5一起使用。--progress 显示解析进度（同 analyze），并在导出时逐个百分点\n"
     "写出已导出的页数。退出码同 analyze，另有 5 生成或写入报告时出错\n"
     "（原有的PDF文件保持不变），64 --specialty 格式不正确、编号不存在或未选信息5。\n"},
    {"export", "export 文件 --xlsx 输出.xlsx [--with-check] [--progress]",
     "把电子询标文件的每张表导出为Excel工作簿的一个工作表（汇总表、分部分项合计、措施合计、\n"
     "各专业工程的分部分项与措施、工料机价格表），另有“文件信息”；--with-check 再加上\n"
     "内容复核的结果（“复核结果”）。数据结构问题逐行写到标准错误。输出文件一次写成：\n"
     "写入失败时原有的输出文件保持不变。输出文件不能是输入文件本身。\n"
     "--progress 在终端上显示读取、复核和写出的进度条。\n"
     "退出码同 analyze，另有 5 无法生成或写入Excel文件。\n"},
    {"identify", "identify 文件",
     "识别计价文件(.bsy/.bsl/.bsj)的首行，如同“查看计价文件版本”：逐行写出结论、\n"
     "文件类型、版本和首行信息（UTF-8，空项为空行）。退出码：0 完成，2 文件无法读取。\n"},
    {"restore", "restore 备份文件.bak",
     "如同“提取备份文件”恢复备份，写出恢复后文件的完整路径。\n"
     "退出码：0 完成，1 不是启衡科技的备份文件（不写任何文件），2 无法读取或复制失败\n"
     "（此前恢复的文件保持不变）。\n"},
};

// Compares whole names, case included. The answer points into the static table, or is null for an
// unknown name, which callers turn into an empty text.
const CommandText* findCommand(std::string_view name) {
    const auto found = std::ranges::find(kCommands, name, &CommandText::name);
    return found == std::end(kCommands) ? nullptr : &*found;
}

// Each line of `text` after `indent`.
std::string indented(std::string_view text, std::string_view indent) {
    std::string result;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // With no line break left, `end` is npos and substr takes the rest, so a last line without
        // a break is still written and gains one.
        result.append(indent).append(text.substr(0, end)).push_back('\n');
        // Needed for termination: npos + 1 wraps to 0, so the step below would remove nothing and
        // the loop would repeat the last line forever.
        if (end == std::string_view::npos) break;
        // A text that ends in a line break is empty after this step, so no indented blank line
        // follows: "a\nb\n" after two spaces becomes "  a\n  b\n".
        text.remove_prefix(end + 1);
    }
    return result;
}

// Quotes each word, which also keeps the text from being empty after the first one, so the
// separator test holds even for an empty word: --x and --y become “--x”、“--y”.
std::string join(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : "、") + ("“" + word + "”");
    return text;
}

} // namespace

std::string overviewHelp() {
    std::string text = "用法: qhkj <命令> [参数]\n"
                       "\n"
                       "《启衡科技岚川建设工程计价系统》维护工具的命令行。\n"
                       "\n"
                       "命令:\n"
                       "  --help       显示本帮助\n"
                       "  --version    显示程序版本\n";
    // Descriptions are indented by 15 columns, where the texts of --help and --version above
    // begin; change both together.
    for (const CommandText& command : kCommands)
        text.append("  ")
            .append(command.synopsis)
            .append("\n")
            .append(indented(command.description, "               "));
    text += "\n"
            "每个命令都可用 --help 显示它自己的说明，如 qhkj validate --help。\n"
            "未知的选项：退出码 64，标准错误上写出原因和该命令的用法。\n";
    return text;
}

std::string commandHelp(std::string_view command) {
    const CommandText* found = findCommand(command);
    if (!found) return {};
    // The usage line ends in its own line break, so the added one makes a blank line before the
    // description.
    return usageLine(command) + "\n" + indented(found->description, "  ") +
           "\n"
           "选项:\n"
           "  -h, --help   显示本帮助\n";
}

std::string usageLine(std::string_view command) {
    const CommandText* found = findCommand(command);
    return found ? "用法: qhkj " + std::string(found->synopsis) + "\n" : std::string();
}

// The parser keeps a reference to `files` and fills it while parsing, so the vector has to outlive
// the parse. The same holds for the variables a command binds to its options.
std::unique_ptr<CLI::App> makeParser(std::string_view command, std::vector<std::string>& files) {
    auto parser = std::make_unique<CLI::App>("", "qhkj " + std::string(command));
    parser->set_help_flag("-h,--help");
    // Unknown options are found among the words left over, so that they get their own status.
    parser->allow_extras();
    // A name without dashes makes this a positional, and a vector lets it take several words. It
    // is not marked as required, so a command has to check the number of files itself.
    parser->add_option("files", files);
    return parser;
}

std::optional<int> parseWords(CLI::App& parser, std::string_view command, std::span<const std::string> args,
                              int usageStatus, std::ostream& out, std::ostream& err) {
    // CLI11 takes the words last first.
    std::vector<std::string> words(args.rbegin(), args.rend());
    // CallForHelp is itself a ParseError and has to be caught first; in the other order --help
    // would end as a usage error.
    try {
        parser.parse(words);
    } catch (const CLI::CallForHelp&) {
        out << commandHelp(command);
        return 0;
    } catch (const CLI::ParseError&) {
        // A missing or repeated value: CLI11's own English text is not shown.
        return usageError(command, usageStatus, err);
    }
    // Plain words have gone to the positional, so what remains is what the parser could not place.
    // A bare "--" is skipped because it only separates options from files.
    std::vector<std::string> unknown;
    for (const std::string& word : parser.remaining())
        if (word != "--") unknown.push_back(word);
    if (unknown.empty()) return std::nullopt;
    // All unknown words are named in one line, and the status is kUnknownOption whatever
    // `usageStatus` the command uses for its other errors.
    err << "qhkj " << command << ": 未知的选项" << join(unknown) << '\n' << usageLine(command);
    return kUnknownOption;
}

int usageError(std::string_view command, int usageStatus, std::ostream& err) {
    err << usageLine(command);
    return usageStatus;
}

std::string progressBar(int percent) {
    constexpr int kWidth = 20;
    // Integer division rounds down, so a cell fills only when its whole 5 percent are reached: 33
    // gives 660 / 100 = 6 cells, 99 gives 19, and only 100 or more fills all 20. The clamp also
    // keeps both counts below from going negative, which the casts would turn into huge lengths.
    const int filled = std::clamp(percent, 0, 100) * kWidth / 100;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kWidth - filled), '.') + "]";
}

bool stderrIsTerminal() {
    return platform::standardErrorIsTerminal();
}

void StepProgress::show(int done, const std::string& what) {
    // Without drawing, m_drawn stays false too, so clear() writes no control sequence into a
    // redirected stream.
    if (!m_draw) return;
    // The multiplication is done in long long so that large counts cannot overflow int, and a
    // total of 0 shows a full bar instead of dividing by zero. Step 1 of 3 gives 33 percent.
    const int percent = m_total > 0 ? static_cast<int>(100LL * done / m_total) : 100;
    // The carriage return goes back to the first column and the escape sequence erases to the end
    // of the line, so a shorter text leaves no rest of a longer one.
    m_err << "\r\033[K" << progressBar(percent) << ' ' << done << '/' << m_total << ' ' << what;
    // No line break is written, so the flush makes the bar appear at once even on a buffered
    // stream.
    m_err.flush();
    m_drawn = true;
}

void StepProgress::clear() {
    // Makes repeated calls harmless: commands clear explicitly before their messages, and the
    // destructor clears again on every way out.
    if (!m_drawn) return;
    m_err << "\r\033[K";
    m_err.flush();
    m_drawn = false;
}

} // namespace qhkj::cli
