#include "platform/system_error_text.h"

#include <cerrno>
#include <filesystem>

namespace qhkj::platform {

namespace {

const char* phraseOf(int value) {
    switch (value) {
    case ENOENT:
        return "文件或文件夹不存在";
    case EACCES:
    case EPERM:
        return "没有访问权限";
    case EISDIR:
        return "这是一个文件夹，不是文件";
    case ENOTDIR:
        return "路径中有一部分不是文件夹";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return "磁盘空间不足";
    case EROFS:
        return "文件系统是只读的";
    case EIO:
        return "读写设备时出错";
    case EFBIG:
        return "文件太大";
    case EEXIST:
        return "文件已经存在";
    case ENOTEMPTY:
        return "文件夹不是空的";
    case EBUSY:
    case ETXTBSY:
        return "文件正被占用";
    case ENAMETOOLONG:
        return "文件名太长";
    case ELOOP:
        return "符号链接层数太多或指向自身";
    case EMFILE:
    case ENFILE:
        return "打开的文件太多";
    case EXDEV:
        return "不能跨磁盘移动";
    case EINVAL:
        return "参数无效";
    case ENOMEM:
        return "内存不足";
    case EAGAIN:
        return "资源暂时不可用";
    case EINTR:
        return "操作被中断";
    case ECANCELED:
        return "操作已取消";
    case ENOEXEC:
        return "不是可以运行的程序";
    case ENXIO:
    case ENODEV:
        return "设备不存在";
    case EILSEQ:
        return "文字编码无效";
    case ETIMEDOUT:
        return "操作超时";
    default:
        return nullptr;
    }
}

std::string fromGeneric(const std::error_code& ec) {
    if (!ec) return "未知错误";
    // A system-specific code (a Windows error, say) is told by its portable equivalent.
    const std::error_condition condition = ec.default_error_condition();
    if (condition.category() == std::generic_category()) {
        if (const char* phrase = phraseOf(condition.value())) return phrase;
    }
    return "系统错误 " + std::to_string(ec.value()) + "（" + ec.message() + "）";
}

} // namespace

std::string errorPhrase(const std::error_code& ec) {
    return fromGeneric(ec);
}

std::string errorPhrase(int errnoValue) {
    return fromGeneric(std::error_code(errnoValue, std::generic_category()));
}

SystemError::SystemError(std::error_code ec, const std::string& context)
    : std::system_error(ec, context), m_text(context + "：" + errorPhrase(ec)) {}

SystemError::SystemError(int errnoValue, const std::string& context)
    : SystemError(std::error_code(errnoValue, std::generic_category()), context) {}

SystemError::SystemError(int errnoValue, const std::string& context, const std::string& reason)
    : SystemError(std::error_code(errnoValue, std::generic_category()), context) {
    if (!reason.empty()) m_text = context + "：" + reason;
}

std::string describeError(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const SystemError*>(&error)) return ours->what();
    if (const auto* fsError = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        std::string text = "文件操作失败";
        if (!fsError->path1().empty()) text += "：" + fsError->path1().string();
        if (!fsError->path2().empty()) text += " → " + fsError->path2().string();
        return text + "：" + errorPhrase(fsError->code());
    }
    if (const auto* systemError = dynamic_cast<const std::system_error*>(&error)) {
        // libstdc++ appends ": <English message>" to the context; keep the context only.
        std::string text = systemError->what();
        const std::string english = ": " + systemError->code().message();
        if (text.size() >= english.size() && text.compare(text.size() - english.size(), english.size(), english) == 0)
            text.erase(text.size() - english.size());
        return (text.empty() ? std::string("操作失败") : text) + "：" + errorPhrase(systemError->code());
    }
    return error.what();
}

} // namespace qhkj::platform
