#pragma once

#include "core/services.h"

#include <filesystem>
#include <string_view>

namespace qhkj::analysis {

// The data-format standard as the standard-basis window hands it out: file name, and the payload it
// is written from.
inline constexpr std::string_view kStandardDocumentFile = "岚川市施工商务标电子询标文件数据格式标准.docx";
inline constexpr std::string_view kStandardPayloadName = "BZ";
inline constexpr std::string_view kStandardPayloadType = "docx";

// The standard document in the program's folder, from the first click on the link until the
// standard-basis window closes.
class StandardDocument {
public:
    explicit StandardDocument(core::Services services) : m_services(services) {}

    std::filesystem::path path() const;
    // Writes the document (replacing the file there), then opens the file browser selecting it. A
    // failed write is not reported: the browser still selects whatever file is at the path.
    void handOut();
    // Deletes the document; one that cannot be deleted (still open elsewhere) stays.
    void discard() noexcept;

private:
    core::Services m_services;
};

} // namespace qhkj::analysis
