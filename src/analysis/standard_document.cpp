/*
 * Writes the standard document from its stored payload to one path in the program's folder, shows
 * it selected in Explorer and removes it again; all steps take the location from path(), so they
 * act on the same file.
 */
#include "analysis/standard_document.h"

#include <system_error>

namespace qhkj::analysis {

std::filesystem::path StandardDocument::path() const {
    return m_services.platform.programDir() / std::string(kStandardDocumentFile);
}

void StandardDocument::handOut() {
    const std::filesystem::path file = path();
    core::extractPayloadToFile(m_services.payloads, kStandardPayloadName, kStandardPayloadType, file);
    platform::ShellRequest request;
    request.verb = "open";
    request.file = "Explorer.exe";
    request.arguments = {"/n,/select," + file.string()};
    request.show = platform::ShowWindow::Normal;
    m_services.platform.shellStart(request);
}

void StandardDocument::discard() noexcept {
    std::error_code ec;
    std::filesystem::remove(path(), ec);
}

} // namespace qhkj::analysis
