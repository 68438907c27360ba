#pragma once

#include "core/services.h"
#include "platform/registry.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qhkj::maintenance {

// Where the batch copy tool keeps its lists and option (under HKEY_CURRENT_USER).
inline constexpr std::string_view kBatchCopySourcesKey = "\\Software\\QHKJ\\KL\\batchcopyS";
inline constexpr std::string_view kBatchCopyTargetsKey = "\\Software\\QHKJ\\KL\\batchcopyT";
inline constexpr std::string_view kBatchCopyOptionKey = "\\Software\\QHKJ\\KL\\batchcopy";
inline constexpr std::string_view kBatchCopyOptionValue = "OptA";

inline constexpr const char* kCaptionOptionReadError = "注册表(OptA)读取时错误！";
inline constexpr const char* kCaptionOptionWriteError = "注册表(OptA)写入时错误！";
// Follows the error when the option could not be written: the lists were not saved either.
inline constexpr const char* kNothingSavedNote = "\n列表及选项均未保存。";

// The separator that ends a destination entry and comes before "*.*" in a folder source entry.
inline constexpr char kEntrySeparator = static_cast<char>(std::filesystem::path::preferred_separator);
inline constexpr std::string_view kAllFiles = "*.*";

// Entries of the two lists as the folder pickers make them: a source folder stands for its
// contents ("/media/kit/*.*"), a destination ends with the separator ("/media/usb/").
std::string sourceEntryForFolder(const std::string& folder);
std::string targetEntryForFolder(const std::string& folder);

// The path without one trailing separator, if it has one.
std::string stripTrailingSeparator(const std::string& path);

// Replaces the key with one that holds the entries as string values "0", "1", ….
// Raises platform::RegistryError.
void saveListToRegistry(platform::Registry& registry, platform::RegRoot root, const std::string& key,
                        const std::vector<std::string>& list);
// Clears the list and fills it from the values "0" … "N-1" of the key (N the number of values the
// key holds; a missing one reads as empty), creating the key when it is missing.
// Raises platform::RegistryError.
void loadListFromRegistry(platform::Registry& registry, platform::RegRoot root, const std::string& key,
                          std::vector<std::string>& list);

// List files (".YWJ", ".MWJ"): GBK text, one entry a line, each line ended by CR LF. A character
// that GBK has not becomes '?'. Raise std::system_error when the file cannot be written or read.
void writeListFile(const std::filesystem::path& file, const std::vector<std::string>& entries);
std::vector<std::string> readListFile(const std::filesystem::path& file);

// A source folder that cannot be entered; it ends the whole copy run.
class CopyRunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lists and the option of the batch copy window.
struct BatchCopyLists {
    std::vector<std::string> sources; // LB1
    std::vector<std::string> targets; // LB2
    bool clearFirst = false;          // CB1
};

// What the batch copy window does, without the window: the saved state, the copy run and the
// USB eject. processEvents lets the window handle pending events during a copy run.
class BatchCopy {
public:
    BatchCopy(core::Services services, std::function<void()> processEvents);

    // Reads the saved lists and option into `lists`, all in one read. A registry error
    // while reading a list ends the loading (false) and shows the standard error box; one while
    // reading the option shows its own box and leaves lists.clearFirst as it was.
    bool loadState(BatchCopyLists& lists);
    // saveLists: both lists and the option in one transaction, saved all or not at all. The
    // completion message comes only when everything was saved.
    void saveState(const BatchCopyLists& lists);

    enum class RunEnd { NothingToCopy, Busy, Completed, Failed };
    // startCopy. setBusy shows and hides the busy label: shown for the run, hidden after the
    // completion message has been closed; a failed run leaves it shown. A run asked for while
    // one is going is refused (Busy).
    RunEnd copy(const BatchCopyLists& lists, const std::function<void(bool)>& setBusy);
    bool running() const { return m_running; }

    // Copies the file into the destination folder of the entry, never over an existing file.
    void copyFileInto(const std::string& source, const std::string& target);
    // Copies the source folder's contents into the destination folder, which is created when it
    // is missing. False when the source cannot be listed; raises CopyRunError when the source
    // cannot be entered.
    bool copyFolderTree(const std::string& source, const std::string& destination);

    // "弹出所有U盘". True (with the message) when the eject could be started.
    bool ejectAllUsbDrives();

private:
    core::Services m_services;
    std::function<void()> m_processEvents;
    bool m_running = false;
};

// The access code that opens the batch copy tool: a setting (HKEY_CURRENT_USER
// "\Software\QHKJ\Settings", string value "BatchCopyAccessCode"), with a built-in default.
inline constexpr std::string_view kSettingsKey = "\\Software\\QHKJ\\Settings";
inline constexpr std::string_view kAccessCodeValue = "BatchCopyAccessCode";
// True only when the text is exactly the configured code.
bool accessCodeMatches(platform::Platform& platform, const std::string& text);

// The input box of the entrance: caption, prompt and the text it starts with.
inline constexpr const char* kAccessPrompt = "密码";
inline constexpr const char* kAccessPromptInitial = "hsbbrqua";

} // namespace qhkj::maintenance
