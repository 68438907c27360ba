#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qhkj::platform {

// Application: the program's own icon, as the system's About box shows it.
enum class MsgIcon { None, Information, Warning, Question, Error, Application };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

struct FileDialogOptions {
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
    virtual std::optional<std::filesystem::path> openFile(const FileDialogOptions& options) = 0;
    virtual std::optional<std::filesystem::path> saveFile(const FileDialogOptions& options) = 0;
    // Several existing files at once, in the dialog's order; empty when cancelled. This default
    // asks for one.
    virtual std::vector<std::filesystem::path> openFiles(const FileDialogOptions& options) {
        auto one = openFile(options);
        if (!one) return {};
        return {*one};
    }
    // A folder; of the options only title and initialDir count. This default has no folder dialog.
    virtual std::optional<std::filesystem::path> chooseFolder(const FileDialogOptions& /*options*/) {
        return std::nullopt;
    }
    virtual std::optional<std::string> inputText(const std::string& caption, const std::string& prompt,
                                                 const std::string& initial, bool secret) = 0;
};

} // namespace qhkj::platform
