/*
 * Makes the system open .bsx files with this program by way of the registry's class entries.
 * ensureRegistered() is the entry point: isRegistered() reads what is there, and if that does not
 * hold up, registerProgram() puts the icon in place, rewrites the entries and announces the
 * change. Errors travel as exceptions and end in a message box.
 */
#include "analysis/file_association.h"

#include "core/payload_store.h"
#include "core/titles.h"
#include "platform/system_error_text.h"

#include <charconv>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::analysis {

namespace {

using platform::RegRoot;

// The shell replaces %1 with the file's path, and the quotes keep a path with blanks in one
// argument. command() appends this text and isRegistered() strips it again.
constexpr std::string_view kQuotedArgument = "\"%1\"";

std::string trimmedBlanks(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool isFile(const fs::path& path) {
    // With ec, a path that cannot be examined counts as no file instead of raising an exception.
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec) && !fs::is_directory(path, ec);
}

} // namespace

int wholeNumber(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) start = text.size();
    std::string_view digits(text);
    digits.remove_prefix(start);
    const bool plus = digits.starts_with('+');
    if (plus) digits.remove_prefix(1);
    int value = 0;
    // from_chars accepts neither leading blanks nor '+', so both are removed above. " +2016" gives
    // 2016, while "2016 ", "+-5", an empty text and a number too large for int all throw.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars takes a leading '-' itself; a second sign after '+' is no number.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        (plus && digits.starts_with('-')))
        throw std::invalid_argument("'" + text + "' 不是有效的整数值");
    return value;
}

FileAssociation::FileAssociation(core::Services services, fs::path program)
    : m_services(services), m_program(std::move(program)) {}

std::string FileAssociation::command() const {
    return m_program.string() + " " + std::string(kQuotedArgument);
}

fs::path FileAssociation::iconFile() const {
    // Both the file written and the path registered come from here, so they agree; the fixed
    // folder serves when the payload table has no entry for the icon.
    const core::PayloadEntry* entry = core::findPayloadEntry("bsxico", "ico");
    if (entry) return core::payloadTarget(*entry, m_services.platform);
    return m_services.platform.windowsDir() / "QHKJQPX" / "bsx.ico";
}

bool FileAssociation::isRegistered() const {
    platform::Registry& registry = m_services.platform.registry();
    const std::string current = registry.readString(RegRoot::ClassesRoot, kBsxCommandKey, "").value_or("");
    if (current.empty()) return false;
    const std::string ver = registry.readString(RegRoot::ClassesRoot, kBsxCommandKey, kBsxVerValue).value_or("");
    // A version equal to or above kBsxVerYear is accepted, so an entry made by a newer program is
    // left alone.
    if (ver.empty() || wholeNumber(ver) < kBsxVerYear) return false;
    std::string program = current;
    // Turns the command back into a path: C:\Q\a.exe "%1" loses the quoted part, the blank left
    // behind is trimmed, and C:\Q\a.exe must still exist. It need not be this program.
    for (std::size_t at; (at = program.find(kQuotedArgument)) != std::string::npos;)
        program.erase(at, kQuotedArgument.size());
    return isFile(trimmedBlanks(program));
}

void FileAssociation::registerProgram() {
    const fs::path icon = iconFile();
    std::error_code ec;
    fs::create_directories(icon.parent_path(), ec);
    // Checked before any key is touched, so a folder that cannot be made leaves the registry as it
    // was.
    if (ec || !fs::is_directory(icon.parent_path()))
        throw platform::SystemError(ec ? ec : std::make_error_code(std::errc::not_a_directory),
                                    "无法建立文件夹 " + icon.parent_path().string());
    // An icon the user or the pricing suite put there is kept; a failed write leaves no icon.
    if (!fs::exists(icon, ec)) core::extractPayloadToFile(m_services.payloads, "bsxico", "ico", icon);

    platform::Registry& registry = m_services.platform.registry();
    registry.createKey(RegRoot::ClassesRoot, kBsxExtensionKey);
    // The extension's default value names the class, and the class carries the command and the
    // icon.
    registry.writeString(RegRoot::ClassesRoot, kBsxExtensionKey, "", kBsxClass);
    registry.createKey(RegRoot::ClassesRoot, kBsxCommandKey);
    registry.writeString(RegRoot::ClassesRoot, kBsxCommandKey, "", command());
    registry.writeString(RegRoot::ClassesRoot, kBsxCommandKey, kBsxVerValue, kBsxVer);
    registry.createKey(RegRoot::ClassesRoot, kBsxIconKey);
    registry.writeString(RegRoot::ClassesRoot, kBsxIconKey, "", icon.string());

    platform::FileType type;
    type.extension = "bsx";
    type.className = kBsxClass;
    type.description = "电子询标文件";
    type.programName = std::string(core::kAppTitle);
    type.program = m_program;
    type.icon = icon;
    // Comes last, so that whoever reacts to the notice finds the entries already written.
    m_services.platform.notifyAssociationChanged(type);
}

void FileAssociation::ensureRegistered() {
    try {
        if (!isRegistered()) registerProgram();
    } catch (const std::exception& e) {
        // The error is shown and goes no further, so a failed registration does not stop the
        // caller.
        m_services.prompts.message(platform::describeError(e), std::string(core::kAppTitle), platform::MsgIcon::Error);
    }
}

} // namespace qhkj::analysis
