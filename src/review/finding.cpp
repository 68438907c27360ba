/*
 * Builds the line of text that tells where a finding points, joining with single blanks the parts
 * that are present, from the specialty down to the field.
 */
#include "review/finding.h"

namespace qhkj::review {

std::string whereText(const Finding& finding) {
    std::string text;
    auto add = [&text](const std::string& part) {
        // A specialty without a code would otherwise leave two blanks in a row.
        if (part.empty()) return;
        if (!text.empty()) text += ' ';
        text += part;
    };
    if (finding.specialty) {
        add("专业工程[" + std::to_string(*finding.specialty) + "]");
        add(finding.specialtyCode);
    }
    // A specialty's own attributes are told by the specialty alone.
    if (finding.table && !(finding.specialty && *finding.table == "专业工程")) add(*finding.table);
    if (finding.row) add("第" + std::to_string(*finding.row) + "行");
    if (finding.field) add(*finding.field);
    return text;
}

} // namespace qhkj::review
