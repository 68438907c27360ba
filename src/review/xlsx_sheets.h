#pragma once

#include "platform/native_path.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The workbook writing the review's spreadsheets share: libxlsxwriter in constant-memory mode, a
// bold frozen caption row, widths from the first rows, a filter over each sheet. For this folder only.
namespace qhkj::review::xlsx {

constexpr std::size_t kCellTextMax = 32767; // Excel's limit of a cell's text, in characters
constexpr lxw_row_t kDataRowsMax = LXW_ROW_MAX - 1;
// Column widths follow the captions and the first rows; a long table's later rows do not change them.
constexpr std::size_t kWidthSampleRows = 500;
constexpr double kWidthMin = 6;
constexpr double kWidthMax = 60;

// The code point at `i` of UTF-8 text; advances `i`. A broken sequence counts as one byte.
char32_t nextCodePoint(std::string_view text, std::size_t& i);
// How wide Excel draws the text, in its column units: CJK and other wide characters take two.
double displayWidth(std::string_view text);
// The longest head of `text` of at most `units` UTF-16 units, cut between characters.
std::string_view headInUtf16Units(std::string_view text, std::size_t units);
// A failure of libxlsxwriter; the system's reason when errno still holds one.
[[noreturn]] void throwWorkbookError(lxw_error error, int savedErrno);
// A cell of a numeric column goes out as a number only when a double holds it without change.
std::optional<double> cellNumber(std::string_view text);

// One workbook in constant-memory mode: rows go to a temporary file as soon as the next one starts,
// so they must come in order.
class Workbook {
public:
    Workbook(const std::filesystem::path& file, const std::filesystem::path& tmpdir) : m_tmpdir(tmpdir.string()) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tmpdir.data();
        m_book = workbook_new_opt(platform::pathForLibrary(file).c_str(), &options);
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
            const std::optional<double> number = m_columns[c].numeric ? cellNumber(text) : std::nullopt;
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

} // namespace qhkj::review::xlsx
