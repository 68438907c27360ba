#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qhkj::platform {

enum class MsgIcon { None, Information, Warning, Question, Error };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

struct FileDialogSpec {
    std::string title;
    // "描述(*.ext)|*.ext|..." pairs, as the system's file dialogs take them.
    std::string filter;
    std::string defaultExt; // without the dot
    std::filesystem::path initialDir;
    std::string fileName;
    bool overwritePrompt = false;
};

// Every message box, file dialog and input box goes through this service, so that
// tests can answer them and read what was asked.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual MsgResult message(const std::string& text, const std::string& caption, MsgIcon icon,
                              MsgButtons buttons = MsgButtons::Ok) = 0;
    virtual std::optional<std::filesystem::path> openFile(const FileDialogSpec& options) = 0;
    virtual std::optional<std::filesystem::path> saveFile(const FileDialogSpec& options) = 0;
    virtual std::optional<std::string> inputText(const std::string& caption, const std::string& prompt,
                                                 const std::string& initial, bool secret) = 0;
};

} // namespace qhkj::platform
