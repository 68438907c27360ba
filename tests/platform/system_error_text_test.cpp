/*
 * Checks how error numbers, error codes and exceptions turn into the Chinese text a user reads.
 * errorPhrase words a single number, SystemError joins its context and that phrase with a
 * full-width colon, and describeError builds the same form from standard exceptions. Most expected
 * strings are compared whole, so the punctuation and the order of the parts count as well as the
 * words.
 */
#include "platform/system_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace qhkj::platform {
namespace {

TEST(SystemErrorTextTest, PhrasesAreChinese) {
    struct Case {
        int value;
        const char* phrase;
    };
    const Case cases[] = {
        {ENOENT, "文件或文件夹不存在"}, {EACCES, "没有访问权限"},     {EISDIR, "这是一个文件夹，不是文件"},
        {ENOSPC, "磁盘空间不足"},       {EROFS, "文件系统是只读的"}, {EIO, "读写设备时出错"},
        {EFBIG, "文件太大"},            {0, "未知错误"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorPhrase(c.value), c.phrase) << "errno " << c.value;
    // Codes without a phrase keep their number so support staff can look them up.
    EXPECT_EQ(errorPhrase(EDOM).rfind("系统错误 " + std::to_string(EDOM), 0), 0u);
}

TEST(SystemErrorTextTest, SystemErrorSaysContextAndPhrase) {
    const SystemError error(ENOSPC, "无法写入文件 /tmp/a.pdf");
    EXPECT_STREQ(error.what(), "无法写入文件 /tmp/a.pdf：磁盘空间不足");
    EXPECT_EQ(error.code().value(), ENOSPC);
    EXPECT_EQ(describeError(error), "无法写入文件 /tmp/a.pdf：磁盘空间不足");
}

TEST(SystemErrorTextTest, DescribesLibraryErrorsWithoutEnglish) {
    const std::system_error plain(std::error_code(EISDIR, std::generic_category()), "无法写入 /tmp");
    // The standard library adds the category's own message to what(), so an exact match shows that
    // none of it gets through.
    EXPECT_EQ(describeError(plain), "无法写入 /tmp：这是一个文件夹，不是文件");

    const std::filesystem::filesystem_error fsError("copy_file", "/a/b", "/c/d",
                                                    std::error_code(ENOENT, std::generic_category()));
    // Both paths appear, source before target, while the operation name copy_file is left out.
    EXPECT_EQ(describeError(fsError), "文件操作失败：/a/b → /c/d：文件或文件夹不存在");

    EXPECT_EQ(describeError(std::runtime_error("解析失败")), "解析失败");
}

} // namespace
} // namespace qhkj::platform
