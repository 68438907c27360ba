/*
 * Turns error codes and exceptions into Chinese text for the user. Codes go through fromGeneric,
 * which looks for a fixed phrase and otherwise shows the number with the system's message.
 * SystemError builds its text from context and phrase when it is constructed, while describeError
 * does the same afterwards for the standard library's exceptions.
 */
#include "platform/system_error_text.h"

#include <cerrno>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qhkj::platform {

namespace {

// Takes errno values; null means that there is no phrase and lets fromGeneric go on to its
// fallback.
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
    // Guarded because not every platform defines EDQUOT.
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

#ifdef _WIN32
// The system's own codes, for those the C++ library tells by no portable equivalent.
const char* windowsPhraseOf(int value) {
    switch (value) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return "文件或文件夹不存在";
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return "没有访问权限";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
        return "文件正被占用";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "磁盘空间不足";
    case ERROR_WRITE_PROTECT:
        return "文件系统是只读的";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return "文件已经存在";
    case ERROR_DIR_NOT_EMPTY:
        return "文件夹不是空的";
    case ERROR_FILENAME_EXCED_RANGE:
        return "文件名太长";
    case ERROR_NOT_SAME_DEVICE:
        return "不能跨磁盘移动";
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
        return "参数无效";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return "内存不足";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "打开的文件太多";
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
        return "读写设备时出错";
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
        return "设备不存在";
    case ERROR_CANCELLED:
    case ERROR_OPERATION_ABORTED:
        return "操作已取消";
    case ERROR_BAD_EXE_FORMAT:
        return "不是可以运行的程序";
    case ERROR_NO_UNICODE_TRANSLATION:
        return "文字编码无效";
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT:
        return "操作超时";
    case ERROR_INVALID_PRINTER_NAME:
        return "打印机不存在";
    case ERROR_NO_ASSOCIATION:
        return "没有程序能打开这种文件";
    default:
        return nullptr;
    }
}
#endif

std::string fromGeneric(const std::error_code& ec) {
    if (!ec) return "未知错误";
#ifdef _WIN32
    // Windows codes are tried by their own numbers first, since some, such as the one for an
    // unknown printer, have no errno counterpart.
    if (ec.category() == std::system_category()) {
        if (const char* phrase = windowsPhraseOf(ec.value())) return phrase;
    }
#endif
    // A system-specific code (a Windows error, say) is told by its portable equivalent.
    const std::error_condition condition = ec.default_error_condition();
    // A code without a portable equivalent keeps its own category. Its number is then no errno
    // value and must not be looked up as one.
    if (condition.category() == std::generic_category()) {
        if (const char* phrase = phraseOf(condition.value())) return phrase;
    }
    // The number is kept in the text so that a code without a phrase can still be identified.
    return "系统错误 " + std::to_string(ec.value()) + "（" + ec.message() + "）";
}

// UTF-8 on every system: string() gives the ANSI code page on Windows.
std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

std::string errorPhrase(const std::error_code& ec) {
    return fromGeneric(ec);
}

// The generic category marks the number as an errno value, also on Windows, where system codes are
// numbered differently.
std::string errorPhrase(int errnoValue) {
    return fromGeneric(std::error_code(errnoValue, std::generic_category()));
}

// The base class keeps the code for handlers that catch std::system_error. ENOSPC with the context
// "无法写入文件 a" gives the text "无法写入文件 a：磁盘空间不足".
SystemError::SystemError(std::error_code ec, const std::string& context)
    : std::system_error(ec, context), m_text(context + "：" + errorPhrase(ec)) {}

SystemError::SystemError(int errnoValue, const std::string& context)
    : SystemError(std::error_code(errnoValue, std::generic_category()), context) {}

SystemError::SystemError(int errnoValue, const std::string& context, const std::string& reason)
    : SystemError(std::error_code(errnoValue, std::generic_category()), context) {
    // A given reason replaces only the phrase; code() still tells the errno value. An empty reason
    // leaves the phrase in place.
    if (!reason.empty()) m_text = context + "：" + reason;
}

// The order of the casts matters: SystemError and filesystem_error both derive from
// std::system_error, so the general case must come after them.
std::string describeError(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const SystemError*>(&error)) return ours->what();
    if (const auto* fsError = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        std::string text = "文件操作失败";
        if (!fsError->path1().empty()) text += "：" + utf8Of(fsError->path1());
        // A second path is present for operations on two files, such as a rename, and reads "a →
        // b".
        if (!fsError->path2().empty()) text += " → " + utf8Of(fsError->path2());
        return text + "：" + errorPhrase(fsError->code());
    }
    if (const auto* systemError = dynamic_cast<const std::system_error*>(&error)) {
        // libstdc++ appends ": <English message>" to the context; keep the context only.
        std::string text = systemError->what();
        const std::string english = ": " + systemError->code().message();
        // The size test keeps the subtraction from wrapping around. "open: No such file or
        // directory" is cut to "open" and becomes "open：文件或文件夹不存在"; text with another ending stays
        // whole.
        if (text.size() >= english.size() && text.compare(text.size() - english.size(), english.size(), english) == 0)
            text.erase(text.size() - english.size());
        // An empty context leaves nothing after the cut, so a general phrase takes its place.
        return (text.empty() ? std::string("操作失败") : text) + "：" + errorPhrase(systemError->code());
    }
    return error.what();
}

} // namespace qhkj::platform
