#pragma once

#include <exception>
#include <string>
#include <system_error>

namespace qhkj::platform {

// The user reads Chinese; system and library texts arrive in English. Every message that shows
// why a file or system operation failed takes its reason from here.

// A short Chinese phrase for a system error ("磁盘空间不足"). Codes without a phrase of their own
// give "系统错误 N" with the system's text; a zero code (an errno that was overwritten) gives
// "未知错误", never "Success".
std::string errorPhrase(const std::error_code& ec);
std::string errorPhrase(int errnoValue);

// A failed system operation told in Chinese: what() is "<context>：<phrase>". Callers that catch
// std::system_error still see the code.
class SystemError : public std::system_error {
public:
    SystemError(std::error_code ec, const std::string& context);
    SystemError(int errnoValue, const std::string& context);
    // A reason of the caller's own in place of the code's phrase; empty: the phrase.
    SystemError(int errnoValue, const std::string& context, const std::string& reason);
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

// The text to show for any exception: std::filesystem errors become "<operation>失败：<path>：<phrase>",
// other system errors "<their own context>：<phrase>", the rest their own what().
std::string describeError(const std::exception& error);

} // namespace qhkj::platform
