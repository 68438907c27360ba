#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "用法: qhkj <命令> [参数]\n"
    "\n"
    "《启衡科技岚川建设工程计价系统》维护工具的命令行。\n"
    "\n"
    "命令:\n"
    "  --help       显示本帮助\n"
    "  --version    显示程序版本\n";

} // namespace

int main(int argc, char** argv) {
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
    std::fprintf(stderr, "qhkj: 未知命令 \"%s\"，请用 qhkj --help 查看可用命令\n", argv[1]);
    return 2;
}
