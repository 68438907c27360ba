/*
 * Turns an XML report template plus named datasets into numbered pages. parseLayout and
 * layoutToXml convert between XML and a Layout, and Dataset stores query results compactly.
 * ReportEngine::prepare snapshots the layout, datasets and timestamp into a PreparedPages, then a
 * Preparation walks the bands once to record where each page starts and what the outline holds. A
 * page is later rebuilt by a fresh Preparation that replays the same flow from its recorded start
 * to the next one. Both passes must therefore compute identical heights, headers and current
 * records, or pages would lose or repeat bands.
 */
#include "analysis/report/report_engine.h"

#include "analysis/detail_database.h"
#include "analysis/report/text_measure.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>

namespace qhkj::analysis::report {

namespace {

// Bands shorter than this still print; it keeps a zero-height band from dividing by nothing later.
constexpr double kEpsilonMm = 1e-6;

// Spelled with its brackets because fill strips them from the name it reads, and the walk has to
// put the variable back exactly as it was written.
constexpr std::string_view kTotalPagesVariable = "[TotalPages#]";

// ---------------------------------------------------------------------------------------------------------------
// XML form

struct XmlDocFree {
    // Frees the document with its whole tree, so a throw halfway through parsing releases it and
    // node pointers never need freeing on their own.
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The view points into the libxml2 tree, so it holds only while the document is alive.
std::string_view nameOf(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

// Returns nullopt for a missing attribute and an empty string for one that is present but empty;
// callers use the difference to choose between a fallback and an error.
std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    // xmlGetProp hands back an allocated copy, which is why it is copied into a string and
    // released with xmlFree.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// Being noreturn lets the value-returning parsers below end with a call to it instead of a dummy
// return.
[[noreturn]] void malformed(const std::string& what) {
    throw ReportError("报表模板格式错误：" + what);
}

// A missing attribute yields the fallback, while one that is present but unreadable throws, so a
// typing error in a template cannot turn silently into a default.
double number(const xmlNode* node, const char* name, double fallback) {
    const auto text = attribute(node, name);
    if (!text) return fallback;
    double value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    // from_chars ignores the locale, so the decimal separator is a point on every machine.
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole attribute must be consumed: "12.5" gives 12.5, but "12.5mm" stops at the m and is
    // rejected, as is an empty value.
    if (ec != std::errc() || ptr != end)
        malformed("元素<" + std::string(nameOf(node)) + ">的属性" + name + "不是数值：\"" + *text + "\"");
    return value;
}

bool flag(const xmlNode* node, const char* name, bool fallback) {
    const auto text = attribute(node, name);
    if (!text) return fallback;
    if (*text == "true" || *text == "1") return true;
    if (*text == "false" || *text == "0") return false;
    malformed("元素<" + std::string(nameOf(node)) + ">的属性" + name + "应为true或false：\"" + *text + "\"");
}

// Packs the colour as 0xRRGGBB, so "#0000FF" becomes 255.
Colour colour(const xmlNode* node, const char* name, Colour fallback) {
    const auto text = attribute(node, name);
    if (!text) return fallback;
    unsigned value = 0;
    // The length check comes first, so short forms such as "#FFF" fall through to the error and
    // the fixed offsets 1 and 7 stay inside the string.
    if (text->size() == 7 && (*text)[0] == '#') {
        const auto [ptr, ec] = std::from_chars(text->data() + 1, text->data() + 7, value, 16);
        if (ec == std::errc() && ptr == text->data() + 7) return value;
    }
    malformed("颜色应写作#RRGGBB：\"" + *text + "\"");
}

// Looks a word up in a table of allowed spellings. Matching is exact and case sensitive; a missing
// attribute gives the fallback and an unknown word throws.
template <typename E, std::size_t N>
E choice(const xmlNode* node, const char* name, const std::pair<std::string_view, E> (&options)[N], E fallback) {
    const auto text = attribute(node, name);
    if (!text) return fallback;
    for (const auto& [word, value] : options)
        if (*text == word) return value;
    malformed("元素<" + std::string(nameOf(node)) + ">的属性" + name + "取值未知：\"" + *text + "\"");
}

// These tables serve both directions, choice when reading and wordOf when writing, so a new enum
// value needs one entry here to survive a save and reload.
constexpr std::pair<std::string_view, BandKind> kBandKinds[] = {
    {"report-title", BandKind::ReportTitle},
    {"page-header", BandKind::PageHeader},
    {"header", BandKind::Header},
    {"data", BandKind::Data},
    {"page-footer", BandKind::PageFooter},
};
constexpr std::pair<std::string_view, HAlign> kHAligns[] = {
    {"left", HAlign::Left}, {"center", HAlign::Center}, {"right", HAlign::Right}};
constexpr std::pair<std::string_view, VAlign> kVAligns[] = {
    {"top", VAlign::Top}, {"center", VAlign::Center}, {"bottom", VAlign::Bottom}};

// The reverse of choice. A value absent from the table gives an empty word, which choice would
// refuse on reading.
template <typename E, std::size_t N>
std::string_view wordOf(const std::pair<std::string_view, E> (&options)[N], E value) {
    for (const auto& [word, v] : options)
        if (v == value) return word;
    return {};
}

// Returns the child elements in document order, which for bands is also print order. Comments are
// skipped.
std::vector<const xmlNode*> elements(const xmlNode* parent) {
    std::vector<const xmlNode*> found;
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            found.push_back(child);
        else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            // Indentation between elements is accepted, but stray words are an error, since they
            // would otherwise vanish from the report unnoticed.
            const std::string_view text = reinterpret_cast<const char*>(child->content);
            if (text.find_first_not_of(" \t\r\n") != std::string_view::npos)
                malformed("元素<" + std::string(nameOf(parent)) + ">中有多余的文字");
        }
    }
    return found;
}

// Attributes that are left out take the defaults of a freshly built TextObject or the fallbacks
// given here; layoutToXml relies on the same fallbacks when it omits attributes, so the two must
// change together.
TextObject parseText(const xmlNode* node) {
    TextObject object;
    object.name = attribute(node, "name").value_or("");
    object.rect = {number(node, "x", 0), number(node, "y", 0), number(node, "w", 0), number(node, "h", 0)};
    if (object.rect.width < 0 || object.rect.height < 0) malformed("文字对象的宽度或高度为负");
    // Collects the element's text with its spaces and line breaks intact. The result is allocated
    // by libxml2 and has to be freed here.
    xmlChar* content = xmlNodeGetContent(node);
    object.text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    object.style.font.family = attribute(node, "font").value_or(object.style.font.family);
    object.style.font.sizePt = number(node, "size", object.style.font.sizePt);
    object.style.font.bold = flag(node, "bold", false);
    object.style.colour = colour(node, "colour", kBlack);
    object.style.hAlign = choice(node, "halign", kHAligns, HAlign::Left);
    object.style.vAlign = choice(node, "valign", kVAligns, VAlign::Top);
    object.style.wordWrap = flag(node, "wrap", true);
    if (const auto sides = attribute(node, "frame")) {
        // Sides may come in any order and may repeat, so "bt" and "tb" mean the same; an empty
        // value draws no side.
        if (sides->find_first_not_of("ltrb") != std::string::npos)
            malformed("frame只能由l、t、r、b组成：\"" + *sides + "\"");
        object.frame.left = sides->find('l') != std::string::npos;
        object.frame.top = sides->find('t') != std::string::npos;
        object.frame.right = sides->find('r') != std::string::npos;
        object.frame.bottom = sides->find('b') != std::string::npos;
    }
    object.frame.widthPt = number(node, "frame-width", object.frame.widthPt);
    return object;
}

Band parseBand(const xmlNode* node) {
    Band band;
    // Checked separately because choice would treat a missing kind as its fallback, Data.
    if (!attribute(node, "kind")) malformed("<band>缺少kind属性");
    band.kind = choice(node, "kind", kBandKinds, BandKind::Data);
    // The fallback of -1 lets one test catch both a missing and a negative height; a height of 0
    // is accepted.
    band.heightMm = number(node, "height", -1);
    if (band.heightMm < 0) malformed("<band>缺少height属性或其值为负");
    band.dataset = attribute(node, "dataset").value_or("");
    // Only data bands iterate over records, so only they must name a dataset. Whether that dataset
    // exists is checked when the report is prepared.
    if (band.kind == BandKind::Data && band.dataset.empty()) malformed("数据带缺少dataset属性");
    band.outline = attribute(node, "outline").value_or("");
    band.reprintOnNewPage = flag(node, "reprint", true);
    band.canGrow = flag(node, "grow", true);
    for (const xmlNode* child : elements(node)) {
        if (nameOf(child) != "text") malformed("<band>中有未知元素<" + std::string(nameOf(child)) + ">");
        band.objects.push_back(parseText(child));
    }
    return band;
}

std::string format(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

void setAttribute(xmlNode* node, const char* name, const std::string& value) {
    xmlSetProp(node, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(value.c_str()));
}

xmlNode* addElement(xmlNode* parent, const char* name) {
    return xmlNewChild(parent, nullptr, reinterpret_cast<const xmlChar*>(name), nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Fields and variables

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The four-iterator form of std::equal also compares lengths, so a prefix does not match.
    // Bytes outside A to Z must be identical, which leaves UTF-8 names untouched.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string_view unquote(std::string_view text) {
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

} // namespace

// Returns the first match in band order, so a later object with the same name is unreachable here.
// The pointer is lost once the band or object vectors reallocate.
TextObject* Layout::findObject(std::string_view name) {
    for (Band& band : bands)
        for (TextObject& object : band.objects)
            if (object.name == name) return &object;
    return nullptr;
}

const TextObject* Layout::findObject(std::string_view name) const {
    // The cast is sound because the non-const search changes nothing; the result is const again on
    // return.
    return const_cast<Layout*>(this)->findObject(name);
}

// Builds a Layout or throws ReportError; there is no partial result. Element order matters only
// among bands.
Layout parseLayout(std::string_view xml) {
    if (xml.empty()) throw ReportError("报表模板为空");
    // NONET keeps the parser from fetching anything over the network, and the other two flags stop
    // it printing to stderr; the error text is picked up below through xmlGetLastError.
    std::unique_ptr<xmlDoc, XmlDocFree> doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "layout.xml",
                                                          nullptr,
                                                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* error = xmlGetLastError();
        std::string message = error && error->message ? error->message : "不是XML文档";
        // libxml2 messages end with a newline, which would break up the text of the exception.
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        malformed(message);
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || nameOf(root) != kLayoutRootElement) malformed("根元素应为<" + std::string(kLayoutRootElement) + ">");
    const auto version = attribute(root, "version");
    if (!version) malformed("缺少版本号");
    // The version is compared as text, so it must be spelled exactly as std::to_string writes it.
    if (*version != std::to_string(kLayoutVersion))
        throw ReportError("报表模板的版本" + *version + "不受支持（本程序读取版本" + std::to_string(kLayoutVersion) +
                          "）");
    Layout layout;
    // A template without an id gets -1.
    layout.id = static_cast<int>(number(root, "id", -1));
    bool pageSeen = false;
    for (const xmlNode* child : elements(root)) {
        const std::string_view name = nameOf(child);
        if (name == "page") {
            if (pageSeen) malformed("<page>出现了两次");
            pageSeen = true;
            PageSetup& p = layout.page;
            // Each value falls back to the one already in PageSetup, so a partial <page> overrides
            // only what it names.
            p.widthMm = number(child, "width", p.widthMm);
            p.heightMm = number(child, "height", p.heightMm);
            p.leftMm = number(child, "left", p.leftMm);
            p.topMm = number(child, "top", p.topMm);
            p.rightMm = number(child, "right", p.rightMm);
            p.bottomMm = number(child, "bottom", p.bottomMm);
            // Equality is refused too: a 210 mm wide sheet with side margins of 105 mm each has no
            // width left to print on.
            if (p.widthMm <= p.leftMm + p.rightMm || p.heightMm <= p.topMm + p.bottomMm)
                malformed("纸张尺寸小于页边距");
        } else if (name == "band") {
            layout.bands.push_back(parseBand(child));
        } else {
            malformed("未知元素<" + std::string(name) + ">");
        }
    }
    return layout;
}

// Writes what parseLayout reads. Optional attributes are left out when they equal the value the
// parser would assume, which keeps templates short.
std::string layoutToXml(const Layout& layout) {
    std::unique_ptr<xmlDoc, XmlDocFree> doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlNode* root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(std::string(kLayoutRootElement).c_str()));
    // From here the document owns the root and everything added below it, so the raw node pointers
    // need no cleanup.
    xmlDocSetRootElement(doc.get(), root);
    setAttribute(root, "version", std::to_string(kLayoutVersion));
    setAttribute(root, "id", std::to_string(layout.id));
    xmlNode* page = addElement(root, "page");
    setAttribute(page, "width", format(layout.page.widthMm));
    setAttribute(page, "height", format(layout.page.heightMm));
    setAttribute(page, "left", format(layout.page.leftMm));
    setAttribute(page, "top", format(layout.page.topMm));
    setAttribute(page, "right", format(layout.page.rightMm));
    setAttribute(page, "bottom", format(layout.page.bottomMm));
    for (const Band& band : layout.bands) {
        xmlNode* b = addElement(root, "band");
        setAttribute(b, "kind", std::string(wordOf(kBandKinds, band.kind)));
        setAttribute(b, "height", format(band.heightMm));
        if (!band.dataset.empty()) setAttribute(b, "dataset", band.dataset);
        if (!band.outline.empty()) setAttribute(b, "outline", band.outline);
        if (!band.reprintOnNewPage) setAttribute(b, "reprint", "false");
        if (!band.canGrow) setAttribute(b, "grow", "false");
        for (const TextObject& o : band.objects) {
            xmlNode* t = addElement(b, "text");
            // xmlNodeAddContent takes raw text, so characters such as & and < in a caption are
            // escaped when the document is written.
            xmlNodeAddContent(t, reinterpret_cast<const xmlChar*>(o.text.c_str()));
            if (!o.name.empty()) setAttribute(t, "name", o.name);
            setAttribute(t, "x", format(o.rect.x));
            setAttribute(t, "y", format(o.rect.y));
            setAttribute(t, "w", format(o.rect.width));
            setAttribute(t, "h", format(o.rect.height));
            // Font and size are written even when they are the defaults, so a saved template keeps
            // its look if those defaults change.
            setAttribute(t, "font", o.style.font.family);
            setAttribute(t, "size", format(o.style.font.sizePt));
            if (o.style.font.bold) setAttribute(t, "bold", "true");
            if (o.style.colour != kBlack) {
                // Eight bytes fit "#", six digits and the terminator; the mask below guarantees
                // that there are no more than six digits.
                char c[8];
                std::snprintf(c, sizeof c, "#%06X", o.style.colour & 0xFFFFFFu);
                setAttribute(t, "colour", c);
            }
            if (o.style.hAlign != HAlign::Left)
                setAttribute(t, "halign", std::string(wordOf(kHAligns, o.style.hAlign)));
            if (o.style.vAlign != VAlign::Top) setAttribute(t, "valign", std::string(wordOf(kVAligns, o.style.vAlign)));
            if (!o.style.wordWrap) setAttribute(t, "wrap", "false");
            // The line width is saved only together with at least one side.
            if (o.frame.any()) {
                std::string sides;
                if (o.frame.left) sides += 'l';
                if (o.frame.top) sides += 't';
                if (o.frame.right) sides += 'r';
                if (o.frame.bottom) sides += 'b';
                setAttribute(t, "frame", sides);
                setAttribute(t, "frame-width", format(o.frame.widthPt));
            }
        }
    }
    xmlChar* bytes = nullptr;
    int size = 0;
    // The final 1 asks for indentation, which the parser's elements() tolerates between elements.
    // The buffer belongs to the caller and is freed after copying.
    xmlDocDumpFormatMemoryEnc(doc.get(), &bytes, &size, "UTF-8", 1);
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// Dataset

namespace {
// The top bit of a cell's end offset marks NULL, so the flag costs no extra storage; offsets must
// be masked before use.
constexpr std::uint64_t kNullBit = std::uint64_t{1} << 63;
}

// Each record is brought to the column count: missing trailing cells become NULL and surplus ones
// are dropped. The offset arithmetic in view depends on every record having the same number of
// cells.
Dataset::Dataset(std::vector<std::string> columns, const std::vector<std::vector<std::optional<std::string>>>& rows)
    : m_columns(std::move(columns)) {
    for (const auto& row : rows)
        for (std::size_t c = 0; c < m_columns.size(); ++c)
            append(c < row.size() ? row[c] : std::nullopt);
}

// Cells are stored record by record in one string, with the end of each kept in m_ends. The record
// "ab", NULL, "c" gives the values "abc" and the ends 2, 2 with the NULL bit, and 3.
void Dataset::append(const std::optional<std::string>& value) {
    if (value) m_values.append(*value);
    m_ends.push_back(m_values.size() | (value ? 0 : kNullBit));
}

// Reads the query to its end, starting with the next record it delivers, so the query is used up
// afterwards.
Dataset Dataset::fromQuery(Query& query) {
    Dataset dataset;
    const int count = query.columnCount();
    for (int c = 0; c < count; ++c)
        dataset.m_columns.push_back(query.columnName(c));
    while (query.next())
        for (int c = 0; c < count; ++c)
            dataset.append(query.value(c));
    dataset.m_values.shrink_to_fit();
    dataset.m_ends.shrink_to_fit();
    return dataset;
}

// When two columns differ only in ASCII case, the first one wins; -1 means there is none, and view
// and isNull accept that value.
int Dataset::columnIndex(std::string_view name) const {
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        if (equalsIgnoringAsciiCase(m_columns[c], name)) return static_cast<int>(c);
    return -1;
}

// Returns an empty view for NULL, for empty text and for a position out of range alike; isNull
// tells NULL from empty text. The view points into the dataset and must not outlive it.
std::string_view Dataset::view(std::size_t row, int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= m_columns.size() || row >= rowCount()) return {};
    const std::size_t cell = row * m_columns.size() + static_cast<std::size_t>(column);
    // A cell begins where the previous one ends, even across records. With ends 2, 2 and 3, cell 2
    // spans offsets 2 to 3. The mask is needed because the previous cell may be NULL.
    const std::uint64_t begin = cell == 0 ? 0 : (m_ends[cell - 1] & ~kNullBit);
    const std::uint64_t end = m_ends[cell] & ~kNullBit;
    return std::string_view(m_values).substr(begin, end - begin);
}

std::string_view Dataset::view(std::size_t row, std::string_view column) const {
    return view(row, columnIndex(column));
}

bool Dataset::isNull(std::size_t row, int column) const {
    // A cell that does not exist counts as NULL, matching the empty text that view gives for it.
    if (column < 0 || static_cast<std::size_t>(column) >= m_columns.size() || row >= rowCount()) return true;
    return (m_ends[row * m_columns.size() + static_cast<std::size_t>(column)] & kNullBit) != 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Preparation

namespace {

// Where a page's flow of bands begins: the band of the layout, its record for a data band, and the
// header in effect, which the page reprints.
struct PageStart {
    // The defaults describe the first page: first band, first record, no header in effect.
    std::uint32_t band = 0;
    std::uint32_t row = 0;
    // An index into the layout's bands, or -1 for none.
    std::int32_t header = -1;

    bool at(std::size_t b, std::size_t r) const { return band == b && row == r; }
};

// One preparation's pages: the layout and datasets it read and where each page starts. A page is
// laid out again from its start up to the next page's start, by the same code that found the breaks.
class PreparedPages final : public PageSource {
public:
    PreparedPages(Layout layout, DatasetMap datasets, std::pair<std::string, std::string> timestamp)
        : layout(std::move(layout)), datasets(std::move(datasets)), timestamp(std::move(timestamp)) {}

    // Never 0 once walked, because the walk records the first page before it visits a band; an
    // empty report still has one page.
    int pageCount() const override { return static_cast<int>(starts.size()); }
    PageShape shape() const override { return {layout.page.widthMm, layout.page.heightMm, layout.id}; }
    Page page(int index, int firstPage, int totalPages, bool fitted) const override;

    // The data is const because Preparation keeps references and band pointers into it, and a
    // replay is only right if it reads exactly what the walk read.
    const Layout layout;
    const DatasetMap datasets;
    const std::pair<std::string, std::string> timestamp;
    std::vector<PageStart> starts; // filled by the walk, then left alone
};

// The measuring of the thread that lays pages out; pango's font map is per thread.
TextMeasure& threadMeasure() {
    // Built on a thread's first use and kept until the thread ends, so drawing many pages does not
    // set up the font machinery each time.
    thread_local TextMeasure measure;
    return measure;
}

// The band walk of one layout over its datasets: either the whole report, finding where pages
// break and what the outline holds, or one page again.
class Preparation {
public:
    // Keeps references to pages, which must outlive this object, and pointers into its band
    // vector. A null measure asks for texts without growth or fitting.
    Preparation(const PreparedPages& pages, int firstPage, TextMeasure* measure)
        : m_layout(pages.layout), m_datasets(pages.datasets), m_timestamp(pages.timestamp), m_firstPage(firstPage),
          m_measure(measure) {
        for (const Band& band : m_layout.bands) {
            if (band.kind == BandKind::PageHeader) m_pageHeaders.push_back(&band);
            if (band.kind == BandKind::PageFooter) {
                m_pageFooters.push_back(&band);
                m_footerHeight += band.heightMm;
            }
        }
        // The lowest point for flowing bands, with the footers' space already taken off. A 297 mm
        // page with a 10 mm bottom margin and one 8 mm footer gives 279.
        m_bottom = m_layout.page.heightMm - m_layout.page.bottomMm - m_footerHeight;
    }

    // The whole layout: every page's start, and the outline entries.
    void walk(std::vector<PageStart>& starts, std::vector<OutlineEntry>& outline) {
        // Must come first: flow and currentDataset dereference the lookup of a data band's dataset
        // without testing it. A replay can skip the check because it reads the same const
        // datasets.
        checkDatasets();
        // Setting m_starts is what puts this object in walk mode; layOut, place and fill all
        // branch on it.
        m_starts = &starts;
        m_outline = &outline;
        starts.push_back({});
        startPage();
        flow(0, 0, [this](const Band& band, std::size_t b, std::size_t row) {
            printBand(band, b, row);
            return true;
        });
        finishPage();
    }

    // Page `index` of the walk, with its texts; fitted to their rects unless only the texts are wanted.
    Page replay(const std::vector<PageStart>& starts, int index, int totalPages) {
        // The index must lie between 0 and pageCount() - 1. The total is known by now, so
        // [TotalPages#] can be filled in.
        m_total = std::to_string(totalPages);
        m_pageIndex = index;
        m_page.widthMm = m_layout.page.widthMm;
        m_page.heightMm = m_layout.page.heightMm;
        m_page.layoutId = m_layout.id;
        const PageStart& start = starts[static_cast<std::size_t>(index)];
        // Null for the last page, whose flow then runs to the end of the layout.
        const PageStart* next = static_cast<std::size_t>(index) + 1 < starts.size()
                                    ? &starts[static_cast<std::size_t>(index) + 1]
                                    : nullptr;
        m_header = start.header < 0 ? nullptr : &m_layout.bands[static_cast<std::size_t>(start.header)];
        // The walk broke the page with the record that opens this one current.
        if (const Band& first = m_layout.bands[start.band]; first.kind == BandKind::Data)
            m_current[first.dataset] = start.row;
        // The order matches printBand after a break: page headers, then the reprinted header, then
        // the band that opens the page.
        startPage();
        if (index > 0 && m_header && m_header->reprintOnNewPage) place(*m_header, layOut(*m_header, nullptr, 0));
        flow(start.band, start.row, [&](const Band& band, std::size_t b, std::size_t row) {
            // Stops before the band that opens the next page. By then flow has made that record
            // current, so this page's footer reads the same record as it did during the walk.
            if (next && next->at(b, row)) return false;
            place(band, layOut(band, currentDataset(band), row));
            return true;
        });
        finishPage();
        return std::move(m_page);
    }

private:
    void checkDatasets() const {
        for (const Band& band : m_layout.bands)
            if (band.kind == BandKind::Data && !m_datasets.contains(band.dataset))
                throw ReportError("报表模板" + std::to_string(m_layout.id) + "使用的数据集“" + band.dataset +
                                  "”不存在");
    }

    const Dataset* currentDataset(const Band& band) const {
        if (band.kind != BandKind::Data) return nullptr;
        return m_datasets.find(band.dataset)->second.get();
    }

    // Visits the bands in layout order from band `fromBand`, record `fromRow`, as the report prints
    // them: a data band once per record. Stops when visit returns false.
    template <typename Visit> void flow(std::size_t fromBand, std::size_t fromRow, const Visit& visit) {
        for (std::size_t b = fromBand; b < m_layout.bands.size(); ++b) {
            const Band& band = m_layout.bands[b];
            switch (band.kind) {
            case BandKind::ReportTitle:
                if (!visit(band, b, 0)) return;
                break;
            case BandKind::Header:
                if (!visit(band, b, 0)) return;
                // Set only after the visit, so a header that itself moves to a new page is not
                // also reprinted above itself. With several headers in a row, the last one stays
                // in effect.
                m_header = &band;
                break;
            case BandKind::Data: {
                const Dataset& dataset = *m_datasets.find(band.dataset)->second;
                // Only the first band resumes mid-way. From a start of band 3, record 41, band 3
                // continues at 41 and a later data band begins at 0.
                for (std::size_t row = b == fromBand ? fromRow : 0; row < dataset.rowCount(); ++row) {
                    // Recorded before the visit because headers, footers and outline texts printed
                    // during it look the record up.
                    m_current[band.dataset] = row;
                    if (!visit(band, b, row)) return;
                }
                // Bands after this one read the dataset's first record again, through the fallback
                // in field. The header is dropped as well, as it applies only up to the end of its
                // data band.
                m_current.erase(band.dataset);
                m_header = nullptr;
                break;
            }
            case BandKind::PageHeader:
            case BandKind::PageFooter:
                break;
            }
        }
    }

    double contentTop() const { return m_layout.page.topMm; }
    // Counts from 1 over the whole document: with 3 pages already there, the first new page is 4.
    int pageNumber() const { return m_firstPage + m_pageIndex + 1; }

    void startPage() {
        m_y = contentTop();
        // Page headers do not set this flag when placed, so a page holding nothing else still
        // counts as empty.
        m_pageHasBands = false;
        for (const Band* band : m_pageHeaders)
            place(*band, layOut(*band, nullptr, 0));
    }

    void finishPage() {
        // Footers are stacked downwards from the space reserved for them, wherever the bands
        // ended. place works at m_y, so each footer borrows it and gives it back.
        double y = m_bottom;
        for (const Band* band : m_pageFooters) {
            const double saved = m_y;
            m_y = y;
            place(*band, layOut(*band, nullptr, 0));
            m_y = saved;
            y += band->heightMm;
        }
    }

    void printBand(const Band& band, std::size_t b, std::size_t row) {
        const Dataset* dataset = currentDataset(band);
        LaidOut laid = layOut(band, dataset, row);
        // A band taller than the free space moves to the next page, unless nothing else is on this one.
        if (m_y + laid.heightMm > m_bottom + kEpsilonMm && m_pageHasBands) {
            // The footer has to be finished before m_pageIndex changes, or its [Page#] would show
            // the next page's number.
            finishPage();
            // m_header always points into the layout's band vector, so the difference is its
            // index, which a replay can turn back into a pointer.
            const auto header = m_header ? static_cast<std::int32_t>(m_header - m_layout.bands.data()) : -1;
            m_starts->push_back({static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(row), header});
            ++m_pageIndex;
            startPage();
            if (m_header && m_header->reprintOnNewPage) place(*m_header, layOut(*m_header, nullptr, 0));
            laid = layOut(band, dataset, row); // [Page#] and the free height changed
        }
        place(band, std::move(laid));
    }

    // A band's texts filled in and fitted, with rects from the band's top; its height once grown.
    struct LaidOut {
        std::vector<PlacedText> texts;
        // Runs parallel to texts: entry i tells whether text i contains [TotalPages#].
        std::vector<bool> hasTotal;
        double heightMm = 0;
    };

    // The tallest a band may grow to: what a new page leaves under its page headers and reprinted header.
    double bodyHeight() const {
        // With m_bottom at 279, a 10 mm top margin, a 15 mm page header and a 7 mm reprinted
        // header, this gives 279 - 32 = 247. Layout heights are enough, because only data bands
        // grow.
        double top = contentTop();
        for (const Band* band : m_pageHeaders)
            top += band->heightMm;
        if (m_header && m_header->reprintOnNewPage) top += m_header->heightMm;
        return m_bottom - top;
    }

    LaidOut layOut(const Band& band, const Dataset* dataset, std::size_t row) {
        LaidOut laid;
        laid.heightMm = band.heightMm;
        const double left = m_layout.page.leftMm;
        for (const TextObject& object : band.objects) {
            PlacedText placed;
            placed.name = object.name;
            // The left margin is added here, but y stays relative to the band until place knows
            // where the band lands.
            placed.rect = {left + object.rect.x, object.rect.y, object.rect.width, object.rect.height};
            bool hasTotal = false;
            placed.text = fill(object.text, band, dataset, row, hasTotal);
            placed.style = object.style;
            placed.frame = object.frame;
            laid.texts.push_back(std::move(placed));
            laid.hasTotal.push_back(hasTotal);
        }
        // Rects keep their template heights in this case, yet the page holds the same records,
        // because a replay follows the recorded starts and not the heights.
        if (!m_measure) return laid; // texts only: no growth, no fitting
        auto fitted = [&](std::size_t i) {
            // Captions with the page count are the layout's own and drawn as they are.
            return !laid.hasTotal[i] && laid.texts[i].text.find_first_not_of(' ') != std::string::npos;
        };
        if (band.kind == BandKind::Data && band.canGrow) grow(band, laid, fitted);
        // The walk needs only the heights; the texts are fitted when a page is drawn.
        if (!m_starts)
            for (std::size_t i = 0; i < laid.texts.size(); ++i)
                if (fitted(i)) m_measure->fit(laid.texts[i], laid.texts[i].rect.height);
        return laid;
    }

    // Objects that start at the same height form a row of cells; a row grows to its tallest cell and
    // the rows under it move down, as far as a page body allows.
    template <typename Fitted> void grow(const Band& band, LaidOut& laid, const Fitted& fitted) {
        // The clamp covers a band already taller than the page body, which then gets no extra
        // height.
        double room = std::max(0.0, bodyHeight() - band.heightMm);
        std::vector<double> tops;
        for (const PlacedText& t : laid.texts)
            tops.push_back(t.rect.y);
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
        std::vector<double> rowGrowth(tops.size(), 0.0);
        // Rows are served from the top and share one allowance. With 10 mm of room and needs of 6
        // and 7, the first row gets 6 and the second the remaining 4.
        for (std::size_t r = 0; r < tops.size() && room > kEpsilonMm; ++r) {
            double need = 0;
            for (std::size_t i = 0; i < laid.texts.size(); ++i) {
                PlacedText& t = laid.texts[i];
                // Exact comparison works here because tops holds copies of these same y values.
                if (t.rect.y != tops[r] || !fitted(i)) continue;
                need = std::max(need, m_measure->neededHeight(t, t.rect.height + room) - t.rect.height);
            }
            rowGrowth[r] = std::min(need, room);
            room -= rowGrowth[r];
        }
        double total = 0;
        for (std::size_t r = 0; r < tops.size(); ++r) {
            for (PlacedText& t : laid.texts) {
                if (t.rect.y != tops[r]) continue;
                t.rect.y += total;
                t.rect.height += rowGrowth[r];
            }
            total += rowGrowth[r];
        }
        laid.heightMm += total;
    }

    void place(const Band& band, LaidOut laid) {
        // A replay collects the texts in page coordinates; the walk keeps no texts, only outline
        // entries and the running height.
        if (!m_starts) {
            for (PlacedText& text : laid.texts) {
                text.rect.y += m_y;
                m_page.texts.push_back(std::move(text));
            }
        } else if (!band.outline.empty()) {
            std::size_t row = 0;
            // The entry exists because a data band is placed only from inside flow, which has just
            // set its record.
            if (band.kind == BandKind::Data) row = m_current.at(band.dataset);
            bool hasTotal = false;
            std::string text = fill(band.outline, band, currentDataset(band), row, hasTotal);
            // The outline's page is counted from 0 over the whole document, one less than the
            // printed number, and m_y is still the band's top. A text that comes out empty makes
            // no entry.
            if (!text.empty()) m_outline->push_back({std::move(text), m_firstPage + m_pageIndex, m_y});
        }
        if (band.kind != BandKind::PageHeader && band.kind != BandKind::PageFooter) m_pageHasBands = true;
        m_y += laid.heightMm;
    }

    // The text with its fields and variables filled in. The walk does not know the page count yet and
    // leaves [TotalPages#] as it is; such texts are never measured.
    std::string fill(std::string_view text, const Band& band, const Dataset* dataset, std::size_t row,
                     bool& hasTotal) const {
        // Filled-in values are not scanned again, so a record containing "[Date]" prints just
        // that. An opening bracket without a closing one is copied as plain text with everything
        // after it.
        std::string out;
        out.reserve(text.size());
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t open = text.find('[', pos);
            if (open == std::string_view::npos) {
                out.append(text.substr(pos));
                break;
            }
            const std::size_t close = text.find(']', open + 1);
            if (close == std::string_view::npos) {
                out.append(text.substr(pos));
                break;
            }
            out.append(text.substr(pos, open - pos));
            const std::string_view name = text.substr(open + 1, close - open - 1);
            if (name == "Date")
                out.append(m_timestamp.first);
            else if (name == "Time")
                out.append(m_timestamp.second);
            else if (name == "Page#")
                out.append(std::to_string(pageNumber()));
            else if (name == "TotalPages#") {
                // The count may differ in length from the variable, so a text measured in both
                // passes could grow differently and shift the breaks; the flag keeps it out of
                // measuring in both.
                out.append(m_starts ? kTotalPagesVariable : std::string_view(m_total));
                hasTotal = true;
            } else
                out.append(field(name, band, dataset, row));
            pos = close + 1;
        }
        return out;
    }

    // Resolves "column" against the band's own dataset and "dataset.column" against a named one.
    // The split is at the first dot, so in orders."unit.price" the quoted column keeps its dot.
    std::string_view field(std::string_view reference, const Band& band, const Dataset* dataset,
                           std::size_t row) const {
        std::string_view datasetName;
        std::string_view column = reference;
        if (const std::size_t dot = reference.find('.'); dot != std::string_view::npos) {
            datasetName = reference.substr(0, dot);
            column = reference.substr(dot + 1);
        }
        column = unquote(column);
        const Dataset* source = dataset;
        std::size_t sourceRow = row;
        // Another dataset is read at the record its own band is on, or at its first record when it
        // is not being iterated. If it has no records, view returns empty text.
        if (!datasetName.empty() && (!dataset || datasetName != band.dataset)) {
            const auto found = m_datasets.find(datasetName);
            if (found == m_datasets.end())
                throw ReportError("报表模板" + std::to_string(m_layout.id) + "使用的数据集“" +
                                  std::string(datasetName) + "”不存在");
            source = found->second.get();
            const auto current = m_current.find(datasetName);
            sourceRow = current == m_current.end() ? 0 : current->second;
        }
        // Reached when a band without a dataset, such as a title or footer, uses a field with no
        // dataset name.
        if (!source)
            throw ReportError("报表模板" + std::to_string(m_layout.id) + "中的字段[" + std::string(reference) +
                              "]没有数据集");
        const int c = source->columnIndex(column);
        if (c < 0)
            throw ReportError("报表模板" + std::to_string(m_layout.id) + "中的字段[" + std::string(reference) +
                              "]不存在");
        // This view points into the dataset, which fill copies from at once.
        return source->view(sourceRow, c);
    }

    const Layout& m_layout;
    const DatasetMap& m_datasets;
    const std::pair<std::string, std::string>& m_timestamp;
    const int m_firstPage;
    TextMeasure* const m_measure;                   // null: texts only
    std::vector<PageStart>* m_starts = nullptr;     // the walk's; null when a page is laid out again
    std::vector<OutlineEntry>* m_outline = nullptr; // the walk's
    Page m_page;                                    // the page laid out again
    std::string m_total;                            // the page count, when a page is laid out again
    std::vector<const Band*> m_pageHeaders;
    std::vector<const Band*> m_pageFooters;
    std::map<std::string, std::size_t, std::less<>> m_current; // the record each iterated dataset is on
    const Band* m_header = nullptr;
    double m_footerHeight = 0;
    double m_bottom = 0;
    double m_y = 0;
    int m_pageIndex = 0; // within this preparation
    bool m_pageHasBands = false;
};

Page PreparedPages::page(int index, int firstPage, int totalPages, bool fitted) const {
    // Each call works on its own Preparation and only reads the stored pages; the one thing kept
    // between calls is the thread's measure.
    return Preparation(*this, firstPage, fitted ? &threadMeasure() : nullptr).replay(starts, index, totalPages);
}

std::pair<std::string, std::string> now() {
    // Date and time come from one reading of the clock, so they cannot fall on different sides of
    // midnight.
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char date[16];
    char time[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    return {date, time};
}

} // namespace

ReportEngine::ReportEngine() = default;
ReportEngine::~ReportEngine() = default;

// If parsing throws, the assignment does not happen and the layout loaded before stays in use.
void ReportEngine::loadLayout(std::string_view xml) {
    m_layout = parseLayout(xml);
}

void ReportEngine::setLayout(Layout layout) {
    m_layout = std::move(layout);
}

// Edits made through this reference show up at the next prepare; pages already prepared hold their
// own copy.
Layout& ReportEngine::layout() {
    if (!m_layout) throw ReportError("没有载入报表模板");
    return *m_layout;
}

void ReportEngine::setDataset(const std::string& name, Dataset dataset) {
    // Stores a new object under the name instead of altering the old one, so prepared pages that
    // share the old dataset still replay from the data they were walked with.
    m_datasets.insert_or_assign(name, std::make_shared<const Dataset>(std::move(dataset)));
}

// Null when the name is unknown. The engine may let go of the object when the name is set again or
// the datasets are cleared, so the pointer should not be kept.
const Dataset* ReportEngine::dataset(std::string_view name) const {
    const auto found = m_datasets.find(name);
    return found == m_datasets.end() ? nullptr : found->second.get();
}

void ReportEngine::clearDatasets() {
    // Drops only the engine's references; documents already prepared keep theirs alive and can
    // still be drawn.
    m_datasets.clear();
}

void ReportEngine::clearDocument() {
    m_document.clear();
}

// Takes effect when a new document is started, not for pages appended to an existing one.
void ReportEngine::setTimestamp(std::string date, std::string time) {
    m_fixedTimestamp.emplace(std::move(date), std::move(time));
}

void ReportEngine::prepare(bool append) {
    if (!m_layout) throw ReportError("没有载入报表模板");
    // Appended reports keep the timestamp of the first one, so the whole document shows one date
    // and time.
    if (!append || m_document.empty()) {
        clearDocument();
        m_timestamp = m_fixedTimestamp ? *m_fixedTimestamp : now();
    }
    // Copies the layout but shares the datasets through their pointers, so the snapshot stays
    // cheap with large results.
    auto pages = std::make_shared<PreparedPages>(*m_layout, m_datasets, m_timestamp);
    std::vector<OutlineEntry> outline;
    // The pages already in the document become the offset for numbering. If the walk throws,
    // addPages is not reached, though a call that starts a new document has already emptied the
    // old one.
    Preparation(*pages, m_document.pageCount(), &threadMeasure()).walk(pages->starts, outline);
    pages->starts.shrink_to_fit();
    m_document.addPages(std::move(pages));
    for (OutlineEntry& entry : outline)
        m_document.outline().push_back(std::move(entry));
}

} // namespace qhkj::analysis::report
