#include "maintenance/batch_copy.h"

#include "core/payload_store.h"
#include "core/titles.h"
#include "platform/atomic_file.h"
#include "platform/gbk_text.h"
#include "platform/native_path.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::maintenance {

using platform::MsgIcon;
using platform::RegRoot;

namespace {

fs::path toPath(const std::string& entry) {
    return platform::pathFromUtf8(entry);
}

std::string join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == kEntrySeparator) return folder + name;
    return folder + kEntrySeparator + name;
}

std::string withoutAllFiles(std::string entry) {
    for (std::size_t at; (at = entry.find(kAllFiles)) != std::string::npos;)
        entry.erase(at, kAllFiles.size());
    return entry;
}

void showStandardError(platform::Prompts& prompts, const std::exception& e) {
    prompts.message(e.what(), std::string(core::kAppTitle), MsgIcon::Error);
}

} // namespace

std::string stripTrailingSeparator(const std::string& path) {
    if (!path.empty() && path.back() == kEntrySeparator) return path.substr(0, path.size() - 1);
    return path;
}

std::string sourceEntryForFolder(const std::string& folder) {
    return stripTrailingSeparator(folder) + kEntrySeparator + std::string(kAllFiles);
}

std::string targetEntryForFolder(const std::string& folder) {
    return stripTrailingSeparator(folder) + kEntrySeparator;
}

void saveListToRegistry(platform::Registry& registry, RegRoot root, const std::string& key,
                        const std::vector<std::string>& list) {
    registry.deleteKey(root, key);
    registry.createKey(root, key);
    for (std::size_t i = 0; i < list.size(); ++i)
        registry.writeString(root, key, std::to_string(i), list[i]);
}

void loadListFromRegistry(platform::Registry& registry, RegRoot root, const std::string& key,
                          std::vector<std::string>& list) {
    list.clear();
    registry.createKey(root, key);
    const std::size_t count = registry.valueCount(root, key);
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(registry.readString(root, key, std::to_string(i)).value_or(std::string()));
}

void writeListFile(const fs::path& file, const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries)
        text += platform::utf8ToGbk(entry, "?") + "\r\n";
    // All or nothing: a full disk or a stop keeps the earlier list file.
    platform::writeFileAtomically(file, text);
}

std::vector<std::string> readListFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string text = platform::gbkToUtf8(bytes);
    // Lines end with CR LF, LF or CR; the end of the text ends the last line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

BatchCopy::BatchCopy(core::Services services, std::function<void()> processEvents)
    : m_services(services), m_processEvents(std::move(processEvents)) {}

bool BatchCopy::loadState(BatchCopyLists& lists) {
    platform::Registry& registry = m_services.platform.registry();
    const std::string sourcesKey(kBatchCopySourcesKey);
    const std::string targetsKey(kBatchCopyTargetsKey);
    std::optional<std::string> optionError;
    try {
        // Created first when missing: the reading below takes no write lock, so a store held by
        // another program can still be read.
        registry.createKey(RegRoot::CurrentUser, sourcesKey);
        registry.createKey(RegRoot::CurrentUser, targetsKey);
        // One read of everything, so that a save by another instance is seen whole or not at all.
        registry.snapshot([&] {
            loadListFromRegistry(registry, RegRoot::CurrentUser, sourcesKey, lists.sources);
            loadListFromRegistry(registry, RegRoot::CurrentUser, targetsKey, lists.targets);
            try {
                const std::string key(kBatchCopyOptionKey);
                lists.clearFirst = registry.keyExists(RegRoot::CurrentUser, key) &&
                                   registry.readString(RegRoot::CurrentUser, key, std::string(kBatchCopyOptionValue)) ==
                                       std::optional<std::string>("Checked");
            } catch (const platform::RegistryError& e) {
                optionError = e.what();
            }
        });
    } catch (const platform::RegistryError& e) {
        showStandardError(m_services.prompts, e);
        return false;
    }
    if (optionError) m_services.prompts.message(*optionError, kCaptionOptionReadError, MsgIcon::Warning);
    return true;
}

void BatchCopy::saveState(const BatchCopyLists& lists) {
    platform::Registry& registry = m_services.platform.registry();
    bool optionFailed = false;
    try {
        // One transaction: another instance saving at the same time, or reading, sees the old
        // state or this one, never a mix of both.
        registry.transaction([&] {
            saveListToRegistry(registry, RegRoot::CurrentUser, std::string(kBatchCopySourcesKey), lists.sources);
            saveListToRegistry(registry, RegRoot::CurrentUser, std::string(kBatchCopyTargetsKey), lists.targets);
            try {
                const std::string key(kBatchCopyOptionKey);
                registry.createKey(RegRoot::CurrentUser, key);
                registry.writeString(RegRoot::CurrentUser, key, std::string(kBatchCopyOptionValue),
                                     lists.clearFirst ? "Checked" : "UnChecked");
            } catch (const platform::RegistryError&) {
                optionFailed = true;
                throw;
            }
        });
    } catch (const platform::RegistryError& e) {
        // Nothing was saved, so "all saved" would be untrue; nor were the lists saved without the option.
        if (optionFailed)
            m_services.prompts.message(std::string(e.what()) + kNothingSavedNote, kCaptionOptionWriteError,
                                       MsgIcon::Warning);
        else
            showStandardError(m_services.prompts, e);
        return;
    }
    m_services.prompts.message("当前所有列表及选项均已保存！", core::kCaptionHint, MsgIcon::Information);
}

BatchCopy::RunEnd BatchCopy::copy(const BatchCopyLists& lists, const std::function<void(bool)>& setBusy) {
    if (lists.sources.empty() || lists.targets.empty()) return RunEnd::NothingToCopy;
    // Events are handled during a run, so the start button can be clicked again; one run at a time.
    if (m_running) return RunEnd::Busy;
    m_running = true;
    setBusy(true);
    try {
        for (const std::string& target : lists.targets) {
            std::error_code ec;
            if (target.empty() || !fs::is_directory(toPath(target), ec)) continue;
            if (lists.clearFirst) core::deleteFolderTree(toPath(target));
            for (const std::string& source : lists.sources) {
                if (source.empty()) continue;
                if (!source.ends_with(kAllFiles)) {
                    copyFileInto(source, target);
                } else {
                    m_processEvents();
                    copyFolderTree(withoutAllFiles(source), target);
                }
            }
        }
    } catch (const CopyRunError& e) {
        m_running = false;
        showStandardError(m_services.prompts, e);
        return RunEnd::Failed;
    }
    m_services.prompts.message("文件复制完毕！", core::kCaptionHint, MsgIcon::Information);
    setBusy(false);
    m_running = false;
    return RunEnd::Completed;
}

void BatchCopy::copyFileInto(const std::string& source, const std::string& target) {
    m_processEvents();
    std::error_code ec;
    const std::size_t cut = target.rfind(kEntrySeparator);
    if (cut != std::string::npos && cut > 0) {
        const fs::path folder = toPath(target.substr(0, cut));
        if (!fs::exists(folder, ec)) fs::create_directories(folder, ec);
    }
    const std::size_t slash = source.rfind(kEntrySeparator);
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    // Never over an existing file; failures are silent.
    fs::copy_file(toPath(source), toPath(stripTrailingSeparator(target) + kEntrySeparator + name),
                  fs::copy_options::none, ec);
}

bool BatchCopy::copyFolderTree(const std::string& source, const std::string& destination) {
    // The folder is not made the process's current folder: events are handled during the run,
    // and whatever they start would find itself in the copy's source. What entering it would
    // check is checked instead: a folder that may be searched.
    const fs::path from = toPath(source);
    std::error_code ec;
    const bool isFolder = fs::is_directory(from, ec);
    if (!isFolder || !platform::folderIsSearchable(from)) {
        const int error = !isFolder ? (fs::exists(from, ec) ? ENOTDIR : ENOENT) : errno;
        throw CopyRunError("I/O error: " + source + ": " + std::generic_category().message(error));
    }

    std::vector<fs::directory_entry> entries;
    fs::directory_iterator it(from, ec);
    if (ec) return false;
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);

    const fs::path to = toPath(destination);
    if (!fs::exists(to, ec)) fs::create_directories(to, ec);
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        const std::string target = join(destination, name);
        const fs::file_status status = entry.symlink_status(ec);
        if (fs::is_directory(status)) {
            if (!fs::exists(toPath(target), ec)) fs::create_directory(toPath(target), ec);
            copyFolderTree(join(source, name), target);
        } else if (fs::is_symlink(status) && fs::is_directory(entry.path(), ec)) {
            // A link to a folder is not followed: it may lead back into the tree being copied.
        } else {
            m_processEvents();
            fs::copy_file(entry.path(), toPath(target), fs::copy_options::none, ec);
        }
    }
    return true;
}

bool BatchCopy::ejectAllUsbDrives() {
    // Not waited for: the drives go in the background.
    if (!m_services.platform.ejectUsbDrives()) return false;
    m_services.prompts.message("U盘已全部弹出！", core::kCaptionHint, MsgIcon::Information);
    return true;
}

bool accessCodeMatches(platform::Platform& platform, const std::string& text) {
    std::string code = "vkqm";
    try {
        auto configured = platform.registry().readString(RegRoot::CurrentUser, std::string(kSettingsKey),
                                                         std::string(kAccessCodeValue));
        if (configured && !configured->empty()) code = *configured;
    } catch (const platform::RegistryError&) {
        // An unreadable store falls back to the built-in code.
    }
    return text == code;
}

} // namespace qhkj::maintenance
