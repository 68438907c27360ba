#include "review/spreadsheet_export.h"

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

constexpr std::size_t kSheetNameMax = 31;   // Excel's limit, in UTF-16 units
constexpr std::size_t kCellTextMax = 32767; // Excel's limit of a cell's text, in characters
constexpr lxw_row_t kDataRowsMax = LXW_ROW_MAX - 1;
// Column widths follow the captions and the first rows; a long table's later rows do not change them.
constexpr std::size_t kWidthSampleRows = 500;
constexpr double kWidthMin = 6;
constexpr double kWidthMax = 60;

constexpr std::string_view kInfoSheet = "文件信息";
constexpr std::string_view kFindingsSheet = "复核结果";

// The code point at `i` of UTF-8 text; advances `i`. A broken sequence counts as one byte.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (i + length > text.size()) length = 1;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return cp;
}

// How wide Excel draws the text, in its column units: CJK and other wide characters take two.
double displayWidth(std::string_view text) {
    double width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = nextCodePoint(text, i);
        width += cp >= 0x1100 && (cp <= 0x115F || cp >= 0x2E80) ? 2 : 1;
    }
    return width;
}

// The longest head of `text` of at most `units` UTF-16 units, cut between characters.
std::string_view headInUtf16Units(std::string_view text, std::size_t units) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        used += nextCodePoint(text, i) > 0xFFFF ? 2 : 1;
        if (used > units) return text.substr(0, start);
    }
    return text;
}

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// A table of the file that has rows to export.
struct TableSheet {
    std::string name;
    const bsx::TableEntry* entry = nullptr;
    Node data;
};

Node firstElementNamed(Node parent, std::string_view name) {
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
        taken.push_back(name);
        sheets.push_back({std::move(name), &entry, data});
    };
    add("汇总表", TableKind::ProjectTotal, root);
    add("分部分项合计", TableKind::ItemAmount, root);
    add("措施合计", TableKind::MeasureAmount, root);
    for (const Node specialty : root.children()) {
        if (specialty.type() != bsx::NodeType::Element || specialty.name() != bsx::kSpecialtyElement) continue;
        const std::string code(specialty.attribute("专业工程编号").value_or(""));
        const std::string prefix = code.empty() ? std::string() : code + " ";
        add(prefix + "分部分项", TableKind::Items, specialty);
        add(prefix + "措施", TableKind::Measures, specialty);
    }
    add("工料机价格表", TableKind::Price, root);
    return sheets;
}

std::string lxwPhrase(lxw_error error) {
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return "内存不足";
    case LXW_ERROR_CREATING_XLSX_FILE:
        return "无法创建文件";
    case LXW_ERROR_CREATING_TMPFILE:
        return "无法创建临时文件";
    case LXW_ERROR_READING_TMPFILE:
        return "无法读取临时文件";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return "压缩写入文件时出错";
    default:
        return "内部错误 " + std::to_string(static_cast<int>(error));
    }
}

// A failure of libxlsxwriter; the system's reason when errno still holds one.
[[noreturn]] void throwWorkbookError(lxw_error error, int savedErrno) {
    const std::string context = "无法生成Excel文件";
    if (savedErrno != 0) throw platform::SystemError(savedErrno, context);
    throw std::runtime_error(context + "：" + lxwPhrase(error));
}

// One workbook in constant-memory mode: rows go to a temporary file as soon as the next one starts,
// so they must come in order.
class Workbook {
public:
    Workbook(const fs::path& file, const fs::path& tmpdir) : m_tmpdir(tmpdir.string()) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tmpdir.data();
        m_book = workbook_new_opt(file.c_str(), &options);
        if (m_book == nullptr) throwWorkbookError(LXW_ERROR_MEMORY_MALLOC_FAILED, 0);
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
    }
    ~Workbook() {
        if (m_book != nullptr) lxw_workbook_free(m_book);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return m_book; }
    lxw_format* bold() const { return m_bold; }

    void close() {
        // libxlsxwriter does not check its writes to the rows' temporary files; a full disk there
        // would give a sheet cut short, so their state is asked before the workbook is put together.
        lxw_worksheet* sheet = nullptr;
        LXW_FOREACH_WORKSHEET(sheet, m_book) {
            if (sheet->optimize_tmpfile == nullptr) continue;
            errno = 0;
            if (std::fflush(sheet->optimize_tmpfile) != 0 || std::ferror(sheet->optimize_tmpfile) != 0)
                throwWorkbookError(LXW_ERROR_CREATING_TMPFILE, errno);
        }
        errno = 0;
        lxw_workbook* book = m_book;
        m_book = nullptr; // workbook_close frees it whatever it answers
        const lxw_error error = workbook_close(book);
        const int savedErrno = errno;
        if (error != LXW_NO_ERROR) throwWorkbookError(error, savedErrno);
    }

private:
    std::string m_tmpdir;
    lxw_workbook* m_book = nullptr;
    lxw_format* m_bold = nullptr;
};

struct Column {
    std::string_view caption;
    bool numeric = false;
};

// One sheet: the captions in row 1, then the rows in order; widths, the frozen header and the
// filter are set once the rows are in.
class SheetWriter {
public:
    SheetWriter(Workbook& book, const std::string& name, std::vector<Column> columns)
        : m_book(book), m_columns(std::move(columns)), m_widths(m_columns.size(), kWidthMin) {
        m_sheet = workbook_add_worksheet(book.get(), name.c_str());
        if (m_sheet == nullptr) throw std::runtime_error("无法生成Excel文件：工作表名称“" + name + "”无效");
        m_name = name;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            writeText(0, c, m_columns[c].caption, m_book.bold());
            m_widths[c] = std::max(m_widths[c], displayWidth(m_columns[c].caption) + 2);
        }
    }

    // The next row's cells; nullopt and empty cells are left blank.
    void addRow(std::span<const std::optional<std::string_view>> cells) {
        if (m_rows == kDataRowsMax)
            throw std::runtime_error("无法生成Excel文件：工作表“" + m_name + "”的行数超过Excel的上限" +
                                     std::to_string(kDataRowsMax) + "行");
        ++m_rows;
        for (std::size_t c = 0; c < m_columns.size() && c < cells.size(); ++c) {
            if (!cells[c] || cells[c]->empty()) continue;
            const std::string_view text = *cells[c];
            const std::optional<double> number = m_columns[c].numeric ? spreadsheetNumber(text) : std::nullopt;
            if (number)
                check(worksheet_write_number(m_sheet, m_rows, static_cast<lxw_col_t>(c), *number, nullptr));
            else
                writeText(m_rows, c, text, nullptr);
            if (m_rows <= kWidthSampleRows) m_widths[c] = std::max(m_widths[c], displayWidth(text) + 2);
        }
    }

    void finish() {
        const auto last = static_cast<lxw_col_t>(m_columns.size() - 1);
        for (std::size_t c = 0; c < m_columns.size(); ++c)
            check(worksheet_set_column(m_sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                       std::min(m_widths[c], kWidthMax), nullptr));
        worksheet_freeze_panes(m_sheet, 1, 0);
        check(worksheet_autofilter(m_sheet, 0, 0, m_rows, last));
    }

private:
    void writeText(lxw_row_t row, std::size_t column, std::string_view text, lxw_format* format) {
        // Longer than a cell can hold: the head that fits, rather than no workbook at all.
        if (text.size() > kCellTextMax) {
            std::size_t i = 0;
            for (std::size_t chars = 0; i < text.size() && chars < kCellTextMax; ++chars)
                nextCodePoint(text, i);
            text = text.substr(0, i);
        }
        m_buffer.assign(text);
        lxw_error error =
            worksheet_write_string(m_sheet, row, static_cast<lxw_col_t>(column), m_buffer.c_str(), format);
        if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
            m_buffer.resize(kCellTextMax);
            while (!m_buffer.empty() && (static_cast<unsigned char>(m_buffer.back()) & 0xC0) == 0x80)
                m_buffer.pop_back();
            if (!m_buffer.empty() && static_cast<unsigned char>(m_buffer.back()) >= 0xC0) m_buffer.pop_back();
            error = worksheet_write_string(m_sheet, row, static_cast<lxw_col_t>(column), m_buffer.c_str(), format);
        }
        check(error);
    }
    void check(lxw_error error) {
        if (error != LXW_NO_ERROR) throwWorkbookError(error, 0);
    }

    Workbook& m_book;
    lxw_worksheet* m_sheet = nullptr;
    std::string m_name;
    std::vector<Column> m_columns;
    std::vector<double> m_widths;
    lxw_row_t m_rows = 0;
    std::string m_buffer;
};

void writeTable(Workbook& book, const TableSheet& table) {
    std::vector<Column> columns;
    std::vector<std::string_view> codes;
    for (const bsx::ColumnDecl& column : table.entry->columns) {
        columns.push_back({column.name, column.datatype == "numeric"});
        codes.push_back(column.code);
    }
    SheetWriter sheet(book, table.name, std::move(columns));
    std::vector<std::optional<std::string_view>> values(codes.size());
    for (const Node row : table.data.children()) {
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
        const std::string where = whereText(finding);
        const std::optional<std::string_view> cells[] = {finding.rule, where, finding.message};
        sheet.addRow(cells);
    }
    sheet.finish();
}

} // namespace

std::string uniqueSheetName(std::string_view wanted, std::span<const std::string> taken) {
    std::string base;
    for (const char c : wanted)
        base += std::string_view("[]:*?/\\").find(c) == std::string_view::npos ? c : '_';
    while (!base.empty() && base.front() == '\'')
        base.erase(base.begin());
    while (!base.empty() && base.back() == '\'')
        base.pop_back();
    if (base.empty()) base = "Sheet";
    const auto isTaken = [&taken](const std::string& name) {
        const std::string lower = asciiLower(name);
        return std::ranges::any_of(taken, [&lower](const std::string& t) { return asciiLower(t) == lower; });
    };
    std::string name(headInUtf16Units(base, kSheetNameMax));
    for (int n = 2; isTaken(name); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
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
    if (intEnd == i) return std::nullopt;
    std::size_t end = intEnd;
    if (end < text.size() && text[end] == '.') {
        end = digitsFrom(intEnd + 1);
        if (end == intEnd + 1) return std::nullopt;
    }
    if (end != text.size()) return std::nullopt;
    // Significant digits: a double keeps 15 of them exactly; more would change the value shown.
    std::size_t significant = 0;
    bool leading = true;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] == '.') continue;
        if (leading && text[k] == '0') continue;
        leading = false;
        ++significant;
    }
    // Trailing zeros of a fraction add no digit of the value.
    if (intEnd != text.size())
        for (std::size_t k = text.size() - 1; k > intEnd && text[k] == '0' && significant > 0; --k)
            --significant;
    if (significant > 15) return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value == 0 ? 0.0 : value; // "-0" is a plain zero
}

std::vector<std::string> spreadsheetSheetNames(const bsx::Document& document, bool withFindings) {
    std::vector<std::string> taken;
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
        Workbook book(built, folder.path());
        std::vector<std::string> taken;
        for (const TableSheet& table : planTables(document, taken))
            writeTable(book, table);
        const std::string info = uniqueSheetName(kInfoSheet, taken);
        taken.push_back(info);
        writeFileInfo(book, document, info);
        if (findings) writeFindings(book, *findings, uniqueSheetName(kFindingsSheet, taken));
        book.close();
    }
    platform::copyFileAtomically(built, target);
}

} // namespace qhkj::review
