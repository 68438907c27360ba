/*
 * Plays the user's part: a prompt is recorded first, then answered with the oldest entry of the
 * queue for its kind. Open, save and folder dialogs share one queue through nextFile, so their
 * answers must be queued in the order the dialogs appear. Message boxes, text inputs and dialogs
 * of several files have queues of their own. Because recording comes first, a prompt without an
 * answer can still be inspected.
 */
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

namespace qhkj::test {

using platform::MsgButtons;
using platform::MsgResult;

std::vector<std::string> ScriptedPrompts::messageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : m_messages)
        texts.push_back(m.text);
    return texts;
}

// Forgets only the recorded questions; queued answers stay for later prompts.
void ScriptedPrompts::clear() {
    m_messages.clear();
    m_dialogs.clear();
    m_inputs.clear();
}

bool ScriptedPrompts::allAnswered() const {
    return m_messageAnswers.empty() && m_fileAnswers.empty() && m_inputAnswers.empty() && m_filesAnswers.empty();
}

// An OK box is recorded but takes nothing from the queue, so an answer queued for it would go to
// the next real question.
MsgResult ScriptedPrompts::message(const std::string& text, const std::string& caption, platform::MsgIcon icon,
                                   MsgButtons buttons) {
    m_messages.push_back({text, caption, icon, buttons});
    // A plain OK box needs no script.
    if (buttons == MsgButtons::Ok) return MsgResult::Ok;
    if (m_messageAnswers.empty()) {
        // ADD_FAILURE does not stop the test, so the caller still needs an answer to go on with.
        ADD_FAILURE() << "unexpected question: " << text;
        return MsgResult::Cancel;
    }
    MsgResult r = m_messageAnswers.front();
    m_messageAnswers.pop_front();
    return r;
}

// A queued nullopt plays a cancelled dialog and is used up like a path; an empty queue gives the
// same answer but fails the test.
std::optional<std::filesystem::path> ScriptedPrompts::nextFile(bool save, const platform::FileDialogOptions& options) {
    m_dialogs.push_back({save, options});
    if (m_fileAnswers.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << options.title;
        return std::nullopt;
    }
    auto r = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return r;
}

std::optional<std::filesystem::path> ScriptedPrompts::openFile(const platform::FileDialogOptions& options) {
    return nextFile(false, options);
}

std::optional<std::filesystem::path> ScriptedPrompts::saveFile(const platform::FileDialogOptions& options) {
    return nextFile(true, options);
}

std::vector<std::filesystem::path> ScriptedPrompts::openFiles(const platform::FileDialogOptions& options) {
    m_dialogs.push_back({false, options, false, true});
    if (m_filesAnswers.empty()) {
        ADD_FAILURE() << "unexpected dialog of several files: " << options.title;
        return {};
    }
    auto r = m_filesAnswers.front();
    m_filesAnswers.pop_front();
    return r;
}

std::optional<std::filesystem::path> ScriptedPrompts::chooseFolder(const platform::FileDialogOptions& options) {
    auto r = nextFile(false, options);
    // nextFile has added an entry even when no answer was queued, so back() is this dialog.
    m_dialogs.back().folder = true;
    return r;
}

std::optional<std::string> ScriptedPrompts::inputText(const std::string& caption, const std::string& prompt,
                                                      const std::string& initial, bool secret) {
    // `initial` is only recorded; to accept the suggested text, a test must queue that same text.
    m_inputs.push_back({caption, prompt, initial, secret});
    if (m_inputAnswers.empty()) {
        ADD_FAILURE() << "unexpected input box: " << caption;
        return std::nullopt;
    }
    auto r = m_inputAnswers.front();
    m_inputAnswers.pop_front();
    return r;
}

} // namespace qhkj::test
