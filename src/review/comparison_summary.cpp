/*
 * Puts the findings of a comparison into the words a reviewer reads and finds the places they
 * point at. One table of rules supplies both the titles and the order of strength, so a pair
 * summary sorts and labels from the same source. Two further functions go to the tender files
 * themselves: one streams through a file only as far as a single attribute, the other walks a
 * parsed document to turn a specialty code, an item code and an occurrence into a row number.
 */
#include "review/comparison_summary.h"

#include "bsx/catalogue.h"
#include "bsx/document.h"
#include "platform/gbk_text.h"
#include "platform/native_path.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace qhkj::review {

namespace {

struct RuleName {
    std::string_view rule;
    std::string_view title;
};

// In order of strength: a byte-identical file first, the looser fingerprints after.
constexpr std::array kRuleNames{
    RuleName{"F6", "文件完全相同"},
    RuleName{"F1", "同一CPU号"},
    RuleName{"F2", "同一网卡地址"},
    RuleName{"F4", "同一计价文件大小和时间"},
    RuleName{"F3", "同一计价文件名称"},
    RuleName{"F5", "同一编制单位"},
    RuleName{"P3", "相同计算错误"},
    RuleName{"P1", "单价雷同"},
    RuleName{"P2", "报价雷同"},
    RuleName{"U1", "工程量不同"},
    RuleName{"U2", "漏项"},
    RuleName{"U3", "增项"},
    RuleName{"U4", "单价偏离"},
};

// The position in kRuleNames is the sort key, so moving an entry changes the order of titles in a
// pair summary. An unknown rule gets the table size, which sorts it last and tells
// compareRuleTitle that there is no title.
std::size_t rank(std::string_view rule) {
    for (std::size_t i = 0; i < kRuleNames.size(); ++i)
        if (kRuleNames[i].rule == rule) return i;
    return kRuleNames.size();
}

bool names(const CompareFinding& finding, int file) {
    return std::ranges::find(finding.files, file) != finding.files.end();
}

// "0.9200" → "92.00%": the share as the reviewer reads it; shown only, never compared.
std::string percentOfShare(const std::string& share) {
    double value = 0;
    const auto [end, ec] = std::from_chars(share.data(), share.data() + share.size(), value);
    // Text that is not a number to its very end comes back unchanged: for "0.92x" the parse stops
    // at the x and end falls short.
    if (ec != std::errc() || end != share.data() + share.size()) return share;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", value * 100);
    return text;
}

} // namespace

std::string compareRuleTitle(std::string_view rule) {
    const std::size_t i = rank(rule);
    return std::string(i < kRuleNames.size() ? kRuleNames[i].title : rule);
}

// Looks at the first letter alone, so a rule that is not in kRuleNames still gets a strength.
int compareRuleStrength(std::string_view rule) {
    if (rule.starts_with('F')) return 2;
    if (rule.starts_with('P')) return 1;
    return 0;
}

std::string fileRoleText(FileRole role) {
    return role == FileRole::Control ? "控制价" : "投标";
}

std::string findingFilesText(const CompareFinding& finding) {
    std::string text;
    for (const int file : finding.files) {
        if (!text.empty()) text += "、";
        text += std::to_string(file);
    }
    return text;
}

PairSummary pairSummary(const ComparisonResult& result, int a, int b) {
    std::vector<const CompareFinding*> shared;
    // Rules of strength 0, the U rules among them, never enter a pair summary.
    for (const CompareFinding& finding : result.findings)
        if (compareRuleStrength(finding.rule) > 0 && names(finding, a) && names(finding, b)) shared.push_back(&finding);
    // The sort is stable, so findings of the same rule keep the order they have in the result.
    std::ranges::stable_sort(shared, {}, [](const CompareFinding* f) { return rank(f->rule); });
    PairSummary summary;
    std::vector<std::string> titles;
    for (const CompareFinding* finding : shared) {
        summary.strength = std::max(summary.strength, compareRuleStrength(finding->rule));
        std::string title = compareRuleTitle(finding->rule);
        // The share joins the title before the duplicate check, so one rule with shares 0.92 and
        // 0.95 is listed twice, as 92.00% and 95.00%.
        if (finding->share) title += " " + percentOfShare(*finding->share);
        // P3 comes once per row; the cell names it once.
        if (std::ranges::find(titles, title) == titles.end()) titles.push_back(std::move(title));
        // The details keep each shared finding, even when its title is already listed.
        if (!summary.details.empty()) summary.details += "\n";
        summary.details += finding->rule + " " + finding->message;
    }
    for (const std::string& title : titles) {
        if (!summary.text.empty()) summary.text += "、";
        summary.text += title;
    }
    return summary;
}

std::optional<std::string> peekInquiryType(const std::filesystem::path& file) {
    platform::registerGbkXmlEncodings();
    // XML_PARSE_NONET bars network fetches and the other two flags silence parser messages, so a
    // bad file shows only as a null reader or as a status other than 1.
    const std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> reader(
        xmlReaderForFile(platform::pathForLibrary(file).c_str(), nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeTextReader);
    if (!reader) return std::nullopt;
    const std::string root(bsx::kRootElement);
    const std::string total(bsx::tableEntry(bsx::TableKind::ProjectTotal).element);
    const auto nameIs = [&reader](const std::string& wanted) {
        const xmlChar* name = xmlTextReaderConstName(reader.get());
        return name != nullptr && wanted == reinterpret_cast<const char*>(name);
    };
    // The status is 1 for a node, 0 at the end and -1 on a parse error; a broken file thus leaves
    // the loop the same way as one that lacks the table.
    int status = xmlTextReaderRead(reader.get());
    while (status == 1) {
        const int depth = xmlTextReaderDepth(reader.get());
        // The root has to be entered with xmlTextReaderRead, since xmlTextReaderNext would jump
        // over all its children. Text, comments and end tags are passed one by one as well.
        if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT || depth == 0) {
            if (depth == 0 && xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_ELEMENT && !nameIs(root))
                return std::nullopt;
            status = xmlTextReaderRead(reader.get());
            continue;
        }
        // The type sits on 工程量清单总价汇总表, a child of the root; other children are skipped whole.
        if (nameIs(total)) {
            // libxml2 allocates this copy, so it is released with xmlFree once the string holds
            // the text. An attribute that is present but empty gives an empty string, not nullopt.
            xmlChar* value = xmlTextReaderGetAttribute(reader.get(), reinterpret_cast<const xmlChar*>("询标文件类型"));
            if (value == nullptr) return std::nullopt;
            std::string type(reinterpret_cast<const char*>(value));
            xmlFree(value);
            return type;
        }
        status = xmlTextReaderNext(reader.get());
    }
    return std::nullopt;
}

std::optional<Finding> compareFindingLocation(const bsx::Document& document, const CompareFinding& finding) {
    // All three are needed, because a code may stand in several rows and only the occurrence tells
    // them apart.
    if (!finding.specialty || !finding.code || !finding.occurrence) return std::nullopt;
    const bsx::Node root = document.documentElement();
    if (!root || root.name() != bsx::kRootElement) return std::nullopt;
    const std::string_view items = bsx::tableEntry(bsx::TableKind::Items).element;
    const auto child = [](bsx::Node parent, std::string_view name) {
        for (const bsx::Node node : parent.children())
            if (node.type() == bsx::NodeType::Element && node.name() == name) return node;
        return bsx::Node();
    };
    int specialty = 0;
    for (const bsx::Node node : root.children()) {
        if (node.type() != bsx::NodeType::Element || node.name() != bsx::kSpecialtyElement) continue;
        // Counted before the code is compared, so the number is the 1-based position among all
        // specialty elements, not among the matching ones.
        ++specialty;
        if (node.attribute("专业工程编号").value_or("") != *finding.specialty) continue;
        const bsx::Node table = child(node, items);
        const bsx::Node data = table ? child(table, bsx::kDataElement) : bsx::Node();
        // The first specialty with the code decides: if its table or row is missing, the search
        // ends here and does not go on to a later one with the same code.
        if (!data) return std::nullopt;
        int row = 0;
        int seen = 0;
        for (const bsx::Node r : data.children()) {
            if (r.type() != bsx::NodeType::Element || r.name() != bsx::kRowElement) continue;
            ++row;
            // The right side of || runs only when the code matches, so seen counts matching rows
            // alone. For occurrence 2 and codes A, B, A, seen goes 1, 1, 2 and the result is row
            // 3.
            if (r.attribute("c2").value_or("") != *finding.code || ++seen != *finding.occurrence) continue;
            Finding located;
            located.rule = finding.rule;
            located.specialty = specialty;
            located.specialtyCode = *finding.specialty;
            located.table = std::string(items);
            located.row = row;
            located.field = finding.rule == "U1" ? "c6" : finding.rule == "U4" ? "c7" : "c2";
            located.message = finding.message;
            return located;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace qhkj::review
