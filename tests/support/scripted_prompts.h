#pragma once

#include "platform/prompts.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qhkj::test {

// Answers prompts from queues filled by the test and records every question.
// A prompt with no queued answer fails the test and answers "cancel".
class ScriptedPrompts : public platform::Prompts {
public:
    struct Message {
        std::string text;
        std::string caption;
        platform::MsgIcon icon;
        platform::MsgButtons buttons;
    };
    struct Dialog {
        bool save;
        platform::FileDialogOptions options;
        bool folder = false;   // a folder picker
        bool multiple = false; // several files at once
    };
    struct Input {
        std::string caption;
        std::string prompt;
        std::string initial;
        bool secret;
    };

    void answerMessage(platform::MsgResult r) { m_messageAnswers.push_back(r); }
    void answerFile(std::optional<std::filesystem::path> p) { m_fileAnswers.push_back(std::move(p)); }
    // For a dialog of several files; an empty list is a cancel. Folder pickers take answerFile.
    void answerFiles(std::vector<std::filesystem::path> p) { m_filesAnswers.push_back(std::move(p)); }
    void answerInput(std::optional<std::string> s) { m_inputAnswers.push_back(std::move(s)); }

    const std::vector<Message>& messages() const { return m_messages; }
    const std::vector<Dialog>& dialogs() const { return m_dialogs; }
    const std::vector<Input>& inputs() const { return m_inputs; }
    std::vector<std::string> messageTexts() const;
    void clear();
    // True when every queued answer was used.
    bool allAnswered() const;

    platform::MsgResult message(const std::string& text, const std::string& caption, platform::MsgIcon icon,
                                platform::MsgButtons buttons) override;
    std::optional<std::filesystem::path> openFile(const platform::FileDialogOptions& options) override;
    std::optional<std::filesystem::path> saveFile(const platform::FileDialogOptions& options) override;
    std::vector<std::filesystem::path> openFiles(const platform::FileDialogOptions& options) override;
    std::optional<std::filesystem::path> chooseFolder(const platform::FileDialogOptions& options) override;
    std::optional<std::string> inputText(const std::string& caption, const std::string& prompt,
                                         const std::string& initial, bool secret) override;

private:
    std::optional<std::filesystem::path> nextFile(bool save, const platform::FileDialogOptions& options);

    std::deque<platform::MsgResult> m_messageAnswers;
    std::deque<std::optional<std::filesystem::path>> m_fileAnswers;
    std::deque<std::optional<std::string>> m_inputAnswers;
    std::deque<std::vector<std::filesystem::path>> m_filesAnswers;
    std::vector<Input> m_inputs;
    std::vector<Message> m_messages;
    std::vector<Dialog> m_dialogs;
};

} // namespace qhkj::test
