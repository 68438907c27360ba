/*
 * Runs hostile bytes through reading an inquiry file, a pricing file's header and the naming of a
 * restored backup, and throws a Finding as soon as a result breaks a rule. Exceptions that belong
 * to bad input are caught and only their messages are checked; others pass on to the caller.
 * Several expected results are worked out here a second time, in plain code, and compared with the
 * real functions. The inquiry check goes through parsing, structure, content, text page and
 * section loaders in that order and stops early where a stage refuses the document. Scratch,
 * reused between inputs, supplies the folder and the database.
 */
#include "hostile_input.h"

#include "analysis/headless_view.h"
#include "analysis/section_loaders.h"
#include "analysis/text_page.h"
#include "bsx/document.h"
#include "bsx/validation.h"
#include "maintenance/pricing_file.h"
#include "review/content_check.h"

#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace qhkj::fuzz {

namespace {

void expect(bool condition, const std::string& what) {
    if (!condition) throw Finding(what);
}

void expectUtf8(std::string_view text, const std::string& what) {
    expect(isUtf8(text), what + " is no UTF-8");
}

// Stands in for the progress display and checks what the loaders report to it: texts must be UTF-8
// and part counts not negative.
class NoProgress : public analysis::AnalysisProgress {
public:
    void setStage(const std::string& text) override { expectUtf8(text, "a stage text"); }
    void setCurrentPercent(int) override {}
    void setCurrentParts(long long parts) override { expect(parts >= 0, "a negative number of parts"); }
    void stepCurrent() override {}
    void setOverallPercent(int) override {}
    void pump() override {}
};

// Runs the grid's query to the end, as the viewer does when it shows the grid.
void readGrid(analysis::Connection& database, const std::string& sql) {
    analysis::Query query(database);
    query.setSql(sql);
    query.open();
    // The values are fetched and dropped, because the point is that each cell of each row can be
    // read.
    while (query.next())
        for (int c = 0; c < query.columnCount(); ++c)
            (void)query.value(c);
}

// The children of Heading that have a loader, in the analysis' order of comparison.
void loadSections(const bsx::Document& document, analysis::HeadlessView& view, analysis::Connection& database) {
    NoProgress progress;
    analysis::SectionLoaders loaders(view, progress, database);
    const bsx::Node root = document.documentElement();
    loaders.loadFileInformation(root);
    // Children are loaded in document order. Other names are skipped, and a section that appears
    // twice is loaded twice.
    for (const bsx::Node child : root.children()) {
        const std::string_view name = child.name();
        if (name == "工程量清单总价汇总表")
            loaders.loadProjectInformation(child);
        else if (name == "分部分项工程项目清单计价合计表")
            loaders.loadItemTotals(child);
        else if (name == "措施项目清单计价合计表")
            loaders.loadMeasureTotals(child);
        else if (name == "专业工程")
            loaders.loadSpecialty(child);
        else if (name == "计价工料机价格表")
            loaders.loadPriceTable(child);
    }
    // The grids have to be read here, before the caller rolls back the transaction that holds the
    // loaded rows.
    for (const auto& [grid, sql] : view.grids())
        readGrid(database, sql);
}

void checkTextPage(const bsx::Document& document) {
    expectUtf8(document.declarationLine(), "the declaration line");
    std::string text;
    try {
        // The text page is written in GBK, as the analysis does.
        text = document.serialize("gb2312");
    } catch (const std::runtime_error& e) {
        expectUtf8(e.what(), "the serializer's message");
        return;
    }
    // The count covers the whole text while the reader starts after the first line, hence the + 1
    // below: a text of 5 lines must give at least 4 reads. More reads are accepted, fewer are not.
    const std::size_t lines = analysis::countLines(text);
    analysis::GbkLineReader reader(analysis::afterFirstLine(text));
    std::string_view line;
    std::size_t read = 0;
    while (reader.next(line)) {
        ++read;
        expectUtf8(line, "text page line " + std::to_string(read));
    }
    expect(read + 1 >= lines || lines == 0,
           "the text page lost lines: " + std::to_string(read + 1) + " of " + std::to_string(lines));
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first line as the header reader defines it, taken from memory.
std::string expectedHeaderLine(std::string_view bytes) {
    // A line ends at LF, at byte 0x1A or at CR LF; a CR followed by anything else is dropped and
    // the line goes on. "AB\rC\r\nD" therefore gives "ABC".
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\n' || c == '\x1A') break;
        if (c == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') break;
            continue;
        }
        line.push_back(c);
    }
    return line;
}

bool isTypeCode(std::string_view code) {
    return code == "BSY" || code == "BSL" || code == "BSJ";
}

// Changes only a to z, whatever the locale, so bytes of multi-byte characters stay as they are.
char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

} // namespace

bool isUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = characterLength(text, pos);
        // characterLength() also returns 1 for a byte that starts no valid character, so a length
        // of 1 is good only for ASCII.
        if (length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80) return false;
        pos += length;
    }
    return true;
}

// pos must lie inside text. Invalid or cut-off sequences count as one byte, so a caller that steps
// by the result always moves forward and ends at the size of the text.
std::size_t characterLength(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 1;
    }
    if (pos + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(pos + k) & 0xC0) != 0x80) return 1;
        // Each following byte adds six bits: E4 B8 AD gives 0x4, then 0x138, then 0x4E2D.
        code = (code << 6) | (byte(pos + k) & 0x3F);
    }
    // Refuses what the byte patterns alone let through: E0 80 80 is an overlong 0, ED A0 80 is the
    // surrogate 0xD800, and F4 90 80 80 is 0x110000, past the last code point.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 1;
    return length;
}

Scratch::Scratch(const fs::path& schemaSql) {
    // mkdtemp() replaces the XXXXXX in this buffer, so the string has to be writable and holds the
    // real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "qhkj-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), pattern);
    m_dir = pattern;
    // An in-memory database lives as long as its connection, so the schema is loaded once and
    // serves all later inputs.
    m_database.open({":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE});
    const std::string sql = readAll(schemaSql);
    char* message = nullptr;
    if (sqlite3_exec(m_database.handle(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied first because SQLite allocated the message and it must be released
        // with sqlite3_free().
        const std::string text = message != nullptr ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error("detail database schema: " + text);
    }
}

Scratch::~Scratch() {
    m_database.close();
    std::error_code ec;
    // The error_code overload reports failures without throwing, which matters in a destructor.
    fs::remove_all(m_dir, ec);
}

fs::path Scratch::write(std::string_view name, std::string_view bytes) const {
    const fs::path file = m_dir / std::string(name);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the disk only on close, so the stream is checked after it.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file;
}

void checkInquiryFile(std::string_view bytes, Scratch& scratch) {
    const fs::path file = scratch.write("input.bsx", bytes);
    // Optional so that the document can be built inside the try block and still be used after it.
    std::optional<bsx::Document> document;
    try {
        document.emplace(bsx::Document::open(file));
    } catch (const bsx::ParseError& e) {
        expectUtf8(e.what(), "the parse error");
        expect(e.line() >= 0 && e.column() >= 0, "a negative error position");
        return;
    }
    expectUtf8(document->version(), "the version label");
    expectUtf8(document->encoding(), "the encoding label");

    try {
        // Ordinary problems come back as a list and do not stop the check; only a ValidationError
        // does.
        for (const std::string& problem : bsx::validateStructure(*document))
            expectUtf8(problem, "a problem line");
    } catch (const bsx::ValidationError& e) {
        expectUtf8(e.what(), "the validation error");
        return; // the analysis ends here
    }
    for (const review::Finding& finding : review::checkContent(*document)) {
        expectUtf8(finding.message, "a finding's message");
        expectUtf8(review::whereText(finding), "where a finding points");
        // Rows and specialties are counted from 1, and either may be absent from a finding.
        expect(!finding.row || *finding.row >= 1, "a finding on a row before the first");
        expect(!finding.specialty || *finding.specialty >= 1, "a finding on a specialty before the first");
    }

    const bsx::Node root = document->documentElement();
    if (root.name() != "Heading" || !root.hasChildNodes()) return;
    checkTextPage(*document);

    analysis::Connection& database = scratch.database();
    analysis::HeadlessView view;
    // Everything the loaders insert stays in this transaction and is rolled back, also after the
    // two expected errors, so the next input finds the tables as the schema left them.
    database.begin();
    try {
        loadSections(*document, view, database);
    } catch (const analysis::DatabaseError& e) {
        expectUtf8(e.what(), "the database error");
    } catch (const bsx::ChildIndexError& e) {
        expectUtf8(e.what(), "the missing child error");
    }
    database.rollback();
    for (const auto& [name, text] : view.labels())
        expectUtf8(text, "label " + name);
    for (const std::string& tab : view.tabs())
        expectUtf8(tab, "a specialty tab");
}

void checkPricingHeader(std::string_view bytes, Scratch& scratch) {
    const fs::path file = scratch.write("input.bsy", bytes);
    const std::string line = maintenance::readHeaderLine(file);
    expect(line == expectedHeaderLine(bytes), "readHeaderLine differs from the first line");

    const maintenance::Identification id = maintenance::identify(line);
    expect(id.fromSuite == line.starts_with(maintenance::kMakerMarker), "fromSuite does not follow the marker");
    expect(!id.verdict.empty(), "no verdict");
    expectUtf8(id.verdict, "the verdict");
    expectUtf8(id.typeText, "the type text");
    expectUtf8(id.version, "the version");
    expectUtf8(id.firstLine, "the first line");
    if (id.fromSuite) {
        // Bytes 6 to 8 counted from 1 are substr(5, 3), which needs a line of at least 8 bytes.
        const bool known = line.size() >= 8 && isTypeCode(std::string_view(line).substr(5, 3));
        expect(known == !id.typeText.empty(), "the type text does not follow bytes 6-8");
        expect(id.firstLine.starts_with("计价文件首行信息为： "), "the first line lacks its caption");
    } else {
        expect(id.typeText.empty() && id.version.empty() && id.firstLine.empty(), "details of a foreign file");
    }

    // Every field the header can be cut into, including past the end and reversed bounds.
    const std::size_t first = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % 40;
    // The first two input bytes choose the bounds, each from 0 to 39. Input starting with "BS"
    // gives 66 % 40 = 26 and 83 % 40 = 3, reversed bounds that must yield an empty field.
    const std::size_t last = bytes.size() < 2 ? 0 : static_cast<unsigned char>(bytes[1]) % 40;
    const std::string field = maintenance::headerField(line, first, last);
    std::string expected;
    // Positions are 1-based: a field from byte 0 is none.
    for (std::size_t i = first; first >= 1 && i <= last && i <= line.size(); ++i)
        expected.push_back(line[i - 1]);
    expect(field == expected, "headerField(" + std::to_string(first) + ", " + std::to_string(last) + ") is wrong");

    // The whole input is decoded here, not just the header line, so line ends and broken byte
    // pairs are covered too.
    const std::string decoded = maintenance::gbkToUtf8(bytes);
    expectUtf8(decoded, "the GBK decoding");
    bool ascii = true;
    for (const char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) expect(decoded == bytes, "ASCII changed by the GBK decoding");
}

void checkBackupNaming(std::string_view bytes) {
    // The part before the first LF is the path and all the rest is the header; without an LF the
    // header is empty.
    const std::size_t lineEnd = bytes.find('\n');
    const std::string pathText(bytes.substr(0, lineEnd));
    const std::string_view header = lineEnd == std::string_view::npos ? std::string_view() : bytes.substr(lineEnd + 1);
    const fs::path backup(pathText);
    const fs::path target = maintenance::restoreTarget(backup, header);

    fs::path folder = backup.parent_path();
    // A backup in a ProjectBackup folder is restored one level up, next to that folder.
    if (folder.filename() == "ProjectBackup") folder = folder.parent_path();

    // The name loses its last four characters, then the extension of its type code; every other byte stays.
    const std::string name = backup.filename().string();
    // Holds the byte offset of each character, so that the last four can be dropped as characters
    // and not bytes. A byte that is not valid UTF-8 counts as one character.
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < name.size(); pos += characterLength(name, pos))
        starts.push_back(pos);
    std::size_t keep = starts.size() > 4 ? starts.size() - 4 : 0;
    const std::string code = maintenance::headerField(header, 6, 8);
    const bool typed = isTypeCode(code);
    // For "a.BSY.bak" with type code BSY, 9 characters leave keep = 5; characters 1 to 4 are
    // ".BSY", so keep falls to 1 and the result is "恢复_a.BSY". Letter case in the name does not
    // matter, so ".bsy" is removed too.
    if (typed && keep >= 4) {
        bool same = true;
        const std::string extension = "." + code;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t at = starts[keep - 4 + i];
            const std::size_t next = keep - 4 + i + 1 < starts.size() ? starts[keep - 4 + i + 1] : name.size();
            same = same && next - at == 1 && upperAscii(name[at]) == extension[i];
        }
        if (same) keep -= 4;
    }
    // keep counts characters and starts turns it into a byte offset. A name of four characters or
    // fewer leaves an empty stem.
    const std::string stem = name.substr(0, keep < starts.size() ? starts[keep] : name.size());
    const fs::path expected = folder / ("恢复_" + stem + (typed ? "." + code : std::string()));
    expect(target == expected,
           "restore target of \"" + pathText + "\" is \"" + target.string() + "\", not \"" + expected.string() + "\"");
}

} // namespace qhkj::fuzz
