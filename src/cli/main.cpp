#include "cli/analyze_command.h"
#include "cli/check_command.h"
#include "cli/compare_command.h"
#include "cli/export_command.h"
#include "cli/pricing_file_command.h"
#include "cli/report_command.h"
#include "cli/validate_command.h"
#include "platform/atomic_file.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "用法: qhkj <命令> [参数]\n"
    "\n"
    "《启衡科技岚川建设工程计价系统》维护工具的命令行。\n"
    "\n"
    "命令:\n"
    "  --help       显示本帮助\n"
    "  --version    显示程序版本\n"
    "  validate 文件... [--json]\n"
    "               校验电子询标文件(.bsx)的数据结构，发现的问题逐行写到标准输出（UTF-8）；\n"
    "               给出多个文件时，每个文件的结果前都有一行“== 文件路径”。\n"
    "               退出码：0 没有问题，1 发现问题，2 XML语法错误或用法错误，\n"
    "               3 校验无法完成（文件无法读取等）；多个文件取其中最大者。\n"
    "               --json 改为每个文件输出一行JSON：{\"file\",\"status\",\"problems\"}，\n"
    "               无法校验时另有\"error\"（此时标准错误上没有输出）。\n"
    "  check 文件... [--json]\n"
    "               先如同 validate 写出数据结构问题，再复核文件中的数据（规则K01～K19：属性值为空或\n"
    "               不在取值范围内，数值、小数位数与长度，合价与工程量×单价，记录数与工程量合计，\n"
    "               合计表金额与明细合价之和，专业工程编号与序号重复等），每条结果一行：规则编号、\n"
    "               位置（如“专业工程[2] 01 分部分项工程项目清单计价表 第3行 c8”）和说明。\n"
    "               --json 改为每个文件输出一行JSON：{\"file\",\"structure\",\"findings\"}，每条结果含\n"
    "               \"rule\",\"specialty\",\"table\",\"row\",\"field\",\"message\"（不适用者为null）；\n"
    "               无法读取或解析的文件另有\"error\"。\n"
    "               退出码：0 没有发现，1 有结构问题或复核结果，2 XML语法错误或用法错误，\n"
    "               3 文件无法读取或结构校验无法完成（此时不复核数据）；多个文件取其中最大者。\n"
    "  compare [--control 控制价文件] [--band 百分比] [--same-share 百分比] [--json] 文件...\n"
    "               比对多个投标文件和控制价文件：相同的运行机器CPUID号、网卡地址、计价文件名称、\n"
    "               计价文件大小与修改时间、编制单位或完全相同的文件（F1～F6），单价或工料机报价雷同\n"
    "               （至少10项中相同者达到--same-share，默认80%）及相同的合价错误（P1～P3），\n"
    "               与控制价相比工程量不同、漏项、增项和单价偏离超过--band（默认15%）（U1～U4）。\n"
    "               文件按命令行上的位置编号（控制价文件也计在内）。--json 改为输出一个JSON对象：\n"
    "               {\"files\":[{\"n\",\"path\",\"type\",\"unit\",\"role\"}],\"findings\":[…]}。\n"
    "               相同的特征只是需要复核的迹象，不是串标的证据。\n"
    "               退出码：0 没有发现，1 有发现，2 有文件无法使用或用法错误，3 可比对的文件不足两个；\n"
    "               多种情况时取其中最大者。\n"
    "  analyze 文件 --db 输出.sqlite [--progress]\n"
    "               解析电子询标文件，如同在解析中对发现的问题选择“继续解析”（问题逐行写到标准错误），\n"
    "               再把填好的明细数据库写到输出文件；--progress 在终端上显示进度条。\n"
    "               输出文件一次写成：写入失败时原有的输出文件保持不变。输出文件不能是输入文件本身。\n"
    "               退出码：0 完成，2 XML语法错误、用法错误或输出文件就是输入文件，\n"
    "               3 解析中出错或无法写入输出文件，4 文件中没有Heading节点或没有任何信息节点。\n"
    "  report 文件 --pdf 输出.pdf [--items 1,2,3,4,5,6] [--specialty 01,03] [--progress]\n"
    "               解析电子询标文件（同 analyze），再生成所选信息的解析报告并导出为PDF；\n"
    "               --items 默认为 1,2,3,4,5。--specialty 只输出这些专业工程编号的信息5（默认全部），\n"
    "               须与信息5一起使用。--progress 显示解析进度（同 analyze），并在导出时逐个百分点\n"
    "               写出已导出的页数。退出码同 analyze，另有 5 生成或写入报告时出错\n"
    "               （原有的PDF文件保持不变），64 --specialty 格式不正确、编号不存在或未选信息5。\n"
    "  export 文件 --xlsx 输出.xlsx [--with-check]\n"
    "               把电子询标文件的每张表导出为Excel工作簿的一个工作表（汇总表、分部分项合计、措施合计、\n"
    "               各专业工程的分部分项与措施、工料机价格表），另有“文件信息”；--with-check 再加上\n"
    "               内容复核的结果（“复核结果”）。数据结构问题逐行写到标准错误。输出文件一次写成：\n"
    "               写入失败时原有的输出文件保持不变。输出文件不能是输入文件本身。\n"
    "               退出码同 analyze，另有 5 无法生成或写入Excel文件。\n"
    "  identify 文件\n"
    "               识别计价文件(.bsy/.bsl/.bsj)的首行，如同“查看计价文件版本”：逐行写出结论、\n"
    "               文件类型、版本和首行信息（UTF-8，空项为空行）。退出码：0 完成，2 文件无法读取。\n"
    "  restore 备份文件.bak\n"
    "               如同“提取备份文件”恢复备份，写出恢复后文件的完整路径。\n"
    "               退出码：0 完成，1 不是启衡科技的备份文件（不写任何文件），2 无法读取或复制失败\n"
    "               （此前恢复的文件保持不变）。\n";

} // namespace

int main(int argc, char** argv) {
    // Ctrl-C or a kill leaves no temporary file or folder behind.
    qhkj::platform::installCleanupOnSignals();
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string_view cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (cmd == "--version") {
        std::puts(QHKJ_VERSION);
        return 0;
    }
    if (cmd == "validate") {
        std::vector<std::string> files;
        bool json = false;
        for (int i = 2; i < argc; ++i) {
            if (argv[i] == std::string_view("--json"))
                json = true;
            else
                files.emplace_back(argv[i]);
        }
        if (files.empty()) {
            std::fputs("用法: qhkj validate 文件... [--json]\n", stderr);
            return qhkj::cli::kValidateNotWellFormed;
        }
        return qhkj::cli::validateCommand(files, json, std::cout, std::cerr);
    }
    if (cmd == "check") {
        const std::vector<std::string> args(argv + 2, argv + argc);
        return qhkj::cli::checkCommand(args, std::cout, std::cerr);
    }
    if (cmd == "compare") {
        const std::vector<std::string> args(argv + 2, argv + argc);
        return qhkj::cli::compareCommand(args, std::cout, std::cerr);
    }
    if (cmd == "analyze") {
        const std::vector<std::string> args(argv + 2, argv + argc);
        return qhkj::cli::analyzeCommand(args, std::cerr);
    }
    if (cmd == "report") {
        const std::vector<std::string> args(argv + 2, argv + argc);
        return qhkj::cli::reportCommand(args, std::cerr);
    }
    if (cmd == "export") {
        const std::vector<std::string> args(argv + 2, argv + argc);
        return qhkj::cli::exportCommand(args, std::cerr);
    }
    if (cmd == "identify") {
        const std::vector<std::string> args(argv + 2, argv + argc);
        return qhkj::cli::identifyCommand(args, std::cout, std::cerr);
    }
    if (cmd == "restore") {
        const std::vector<std::string> args(argv + 2, argv + argc);
        return qhkj::cli::restoreCommand(args, std::cout, std::cerr);
    }
    std::fprintf(stderr, "qhkj: 未知命令 \"%s\"，请用 qhkj --help 查看可用命令\n", argv[1]);
    return 2;
}
