/*
 * Writes the tables of an inquiry file, its general information and optionally the findings to one
 * workbook. planTables() decides which sheets exist and what they are called, and the writers then
 * fill them one after another through SheetWriter. The list of taken names runs through the whole
 * process, so the order in which names are requested determines who gets a numbered suffix.
 * spreadsheetSheetNames() repeats the same sequence without writing, and the two must be changed
 * together.
 */
#include "review/spreadsheet_export.h"

#include "review/xlsx_sheets.h"

#include "bsx/catalogue.h"
#include "platform/atomic_file.h"
#include "platform/system_error_text.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace qhkj::review {

namespace {

namespace fs = std::filesystem;
using bsx::Node;
using bsx::TableKind;
using xlsx::Column;
using xlsx::headInUtf16Units;
using xlsx::SheetWriter;
using xlsx::Workbook;

constexpr std::size_t kSheetNameMax = 31; // Excel's limit, in UTF-16 units
constexpr std::string_view kInfoSheet = "文件信息";
constexpr std::string_view kFindingsSheet = "复核结果";

// Changes A to Z alone. The bytes of a multi-byte UTF-8 character are all above 0x7F, so Chinese
// names pass through intact.
std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// A table of the file that has rows to export.
struct TableSheet {
    std::string name;
    // Not owned: it points at what tableEntry() returned, which has to outlive the plan.
    const bsx::TableEntry* entry = nullptr;
    Node data;
};

Node firstElementNamed(Node parent, std::string_view name) {
    // An empty parent gives an empty node, which lets planTables() nest two lookups and test just
    // the final result.
    if (!parent) return {};
    for (const Node child : parent.children())
        if (child.type() == bsx::NodeType::Element && child.name() == name) return child;
    return {};
}

// The sheets of the file's tables, named and in order; tables without a data element are left out.
std::vector<TableSheet> planTables(const bsx::Document& document, std::vector<std::string>& taken) {
    std::vector<TableSheet> sheets;
    const Node root = document.documentElement();
    if (!root || root.name() != bsx::kRootElement) return sheets;
    const auto add = [&](std::string_view wanted, TableKind kind, Node parent) {
        const bsx::TableEntry& entry = bsx::tableEntry(kind);
        const Node data = firstElementNamed(firstElementNamed(parent, entry.element), bsx::kDataElement);
        if (!data) return;
        std::string name = uniqueSheetName(wanted, taken);
        // The name is recorded before the next one is requested, so two specialties with the same
        // code get "01 分部分项" and "01 分部分项 (2)".
        taken.push_back(name);
        sheets.push_back({std::move(name), &entry, data});
    };
    add("汇总表", TableKind::ProjectTotal, root);
    add("分部分项合计", TableKind::ItemAmount, root);
    add("措施合计", TableKind::MeasureAmount, root);
    for (const Node specialty : root.children()) {
        if (specialty.type() != bsx::NodeType::Element || specialty.name() != bsx::kSpecialtyElement) continue;
        const std::string code(specialty.attribute("专业工程编号").value_or(""));
        // Without a code the blank is dropped too, so the sheet is called "分部分项" and not " 分部分项".
        const std::string prefix = code.empty() ? std::string() : code + " ";
        add(prefix + "分部分项", TableKind::Items, specialty);
        add(prefix + "措施", TableKind::Measures, specialty);
    }
    add("工料机价格表", TableKind::Price, root);
    return sheets;
}

void writeTable(Workbook& book, const TableSheet& table) {
    std::vector<Column> columns;
    std::vector<std::string_view> codes;
    for (const bsx::ColumnDecl& column : table.entry->columns) {
        columns.push_back({column.name, column.datatype == "numeric"});
        // Captions, codes and the values below share one index: the value of codes[i] belongs
        // under columns[i].
        codes.push_back(column.code);
    }
    SheetWriter sheet(book, table.name, std::move(columns));
    std::vector<std::optional<std::string_view>> values(codes.size());
    for (const Node row : table.data.children()) {
        // Children that are not row elements, such as text between the rows, give no line in the
        // sheet.
        if (row.type() != bsx::NodeType::Element || row.name() != bsx::kRowElement) continue;
        row.attributes(codes, values);
        sheet.addRow(values);
    }
    sheet.finish();
}

// The XML declaration's labels, then the attributes of Heading and of 工程量清单总价汇总表 in the
// standard's order; an attribute the file lacks is listed with nothing beside it.
void writeFileInfo(Workbook& book, const bsx::Document& document, const std::string& name) {
    SheetWriter sheet(book, name, {{"项目", false}, {"内容", false}});
    const auto line = [&sheet](std::string_view item, std::optional<std::string_view> value) {
        const std::optional<std::string_view> cells[] = {item, value};
        sheet.addRow(cells);
    };
    line("XML版本", document.version());
    line("XML编码", document.encoding());
    const Node root = document.documentElement();
    if (root && root.name() == bsx::kRootElement) {
        for (const std::string_view attribute : bsx::headingAttributes())
            line(attribute, root.attribute(attribute));
        if (const Node total = firstElementNamed(root, bsx::tableEntry(TableKind::ProjectTotal).element)) {
            line(bsx::kTableNameAttribute, total.attribute(bsx::kTableNameAttribute));
            for (const std::string_view attribute : bsx::projectAttributes())
                line(attribute, total.attribute(attribute));
        }
    }
    sheet.finish();
}

void writeFindings(Workbook& book, std::span<const Finding> findings, const std::string& name) {
    SheetWriter sheet(book, name, {{"规则", false}, {"位置", false}, {"说明", false}});
    for (const Finding& finding : findings) {
        // The cells hold views, so the text needs a named variable that lives until addRow() is
        // done.
        const std::string where = whereText(finding);
        const std::optional<std::string_view> cells[] = {finding.rule, where, finding.message};
        sheet.addRow(cells);
    }
    sheet.finish();
}

} // namespace

// Replaces forbidden characters, strips apostrophes from both ends, cuts to the limit and then
// counts up from 2 until the name is free. The caller must add the result to its list itself.
std::string uniqueSheetName(std::string_view wanted, std::span<const std::string> taken) {
    std::string base;
    for (const char c : wanted)
        base += std::string_view("[]:*?/\\").find(c) == std::string_view::npos ? c : '_';
    while (!base.empty() && base.front() == '\'')
        base.erase(base.begin());
    while (!base.empty() && base.back() == '\'')
        base.pop_back();
    // Reached for an empty name or one made of apostrophes alone.
    if (base.empty()) base = "Sheet";
    const auto isTaken = [&taken](const std::string& name) {
        const std::string lower = asciiLower(name);
        return std::ranges::any_of(taken, [&lower](const std::string& t) { return asciiLower(t) == lower; });
    };
    std::string name(headInUtf16Units(base, kSheetNameMax));
    for (int n = 2; isTaken(name); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        // The cut starts again from the full base, not from the last attempt, so suffixes do not
        // pile up. " (2)" takes 4 units and leaves 27 for the base; the suffix is ASCII, so its
        // bytes equal its UTF-16 units.
        name = std::string(headInUtf16Units(base, kSheetNameMax - suffix.size())) + suffix;
    }
    return name;
}

std::optional<double> spreadsheetNumber(std::string_view text) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    const auto digitsFrom = [&text](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        return end;
    };
    const std::size_t intEnd = digitsFrom(i);
    // No digit before the point: "", "-" and ".5" stay text.
    if (intEnd == i) return std::nullopt;
    std::size_t end = intEnd;
    if (end < text.size() && text[end] == '.') {
        end = digitsFrom(intEnd + 1);
        // A point with nothing after it, as in "12.", is not a plain number either.
        if (end == intEnd + 1) return std::nullopt;
    }
    if (end != text.size()) return std::nullopt;
    // Significant digits: a double keeps 15 of them exactly; more would change the value shown.
    std::size_t significant = 0;
    bool leading = true;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] == '.') continue;
        // Zeros before the first other digit do not count, even after the point: "0.0012" has two
        // significant digits.
        if (leading && text[k] == '0') continue;
        leading = false;
        ++significant;
    }
    // Trailing zeros of a fraction add no digit of the value.
    if (intEnd != text.size())
        for (std::size_t k = text.size() - 1; k > intEnd && text[k] == '0' && significant > 0; --k)
            --significant;
    // "12.50" counts four digits less one trailing zero, so three. Zeros at the end of an integer
    // do count, so a 16-digit integer stays text whatever its digits are.
    if (significant > 15) return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars() reads the point regardless of the locale; the whole text must be consumed.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value == 0 ? 0.0 : value; // "-0" is a plain zero
}

std::vector<std::string> spreadsheetSheetNames(const bsx::Document& document, bool withFindings) {
    std::vector<std::string> taken;
    // Called for the names it adds to the list; the sheets it returns are not needed here.
    planTables(document, taken);
    taken.push_back(uniqueSheetName(kInfoSheet, taken));
    if (withFindings) taken.push_back(uniqueSheetName(kFindingsSheet, taken));
    return taken;
}

void exportSpreadsheet(const bsx::Document& document, const std::filesystem::path& target,
                       std::optional<std::span<const Finding>> findings) {
    // Built in a private folder, with libxlsxwriter's own temporary files beside it, and then copied
    // to the target all or nothing: the earlier target stays until the new workbook is complete.
    const platform::TemporaryFolder folder(fs::temp_directory_path(), "qhkj-export-");
    const fs::path built = folder.path() / "export.xlsx";
    {
        // The inner block ends the workbook's life before the file is copied.
        Workbook book(built, folder.path());
        std::vector<std::string> taken;
        for (const TableSheet& table : planTables(document, taken))
            writeTable(book, table);
        const std::string info = uniqueSheetName(kInfoSheet, taken);
        taken.push_back(info);
        writeFileInfo(book, document, info);
        // Findings given but empty still produce the sheet, with its captions alone.
        if (findings) writeFindings(book, *findings, uniqueSheetName(kFindingsSheet, taken));
        book.close();
    }
    // Reached after close() has returned; an exception above skips the copy and leaves the target
    // untouched.
    platform::copyFileAtomically(built, target);
}

} // namespace qhkj::review
