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

constexpr std::string_view kTotalPagesVariable = "[TotalPages#]";

// ---------------------------------------------------------------------------------------------------------------
// XML form

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::string_view nameOf(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

[[noreturn]] void malformed(const std::string& what) {
    throw ReportError("报表模板格式错误：" + what);
}

double number(const xmlNode* node, const char* name, double fallback) {
    const auto text = attribute(node, name);
    if (!text) return fallback;
    double value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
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

Colour colour(const xmlNode* node, const char* name, Colour fallback) {
    const auto text = attribute(node, name);
    if (!text) return fallback;
    unsigned value = 0;
    if (text->size() == 7 && (*text)[0] == '#') {
        const auto [ptr, ec] = std::from_chars(text->data() + 1, text->data() + 7, value, 16);
        if (ec == std::errc() && ptr == text->data() + 7) return value;
    }
    malformed("颜色应写作#RRGGBB：\"" + *text + "\"");
}

template <typename E, std::size_t N>
E choice(const xmlNode* node, const char* name, const std::pair<std::string_view, E> (&options)[N], E fallback) {
    const auto text = attribute(node, name);
    if (!text) return fallback;
    for (const auto& [word, value] : options)
        if (*text == word) return value;
    malformed("元素<" + std::string(nameOf(node)) + ">的属性" + name + "取值未知：\"" + *text + "\"");
}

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

template <typename E, std::size_t N>
std::string_view wordOf(const std::pair<std::string_view, E> (&options)[N], E value) {
    for (const auto& [word, v] : options)
        if (v == value) return word;
    return {};
}

std::vector<const xmlNode*> elements(const xmlNode* parent) {
    std::vector<const xmlNode*> found;
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            found.push_back(child);
        else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            const std::string_view text = reinterpret_cast<const char*>(child->content);
            if (text.find_first_not_of(" \t\r\n") != std::string_view::npos)
                malformed("元素<" + std::string(nameOf(parent)) + ">中有多余的文字");
        }
    }
    return found;
}

TextObject parseText(const xmlNode* node) {
    TextObject object;
    object.name = attribute(node, "name").value_or("");
    object.rect = {number(node, "x", 0), number(node, "y", 0), number(node, "w", 0), number(node, "h", 0)};
    if (object.rect.width < 0 || object.rect.height < 0) malformed("文字对象的宽度或高度为负");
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
    if (!attribute(node, "kind")) malformed("<band>缺少kind属性");
    band.kind = choice(node, "kind", kBandKinds, BandKind::Data);
    band.heightMm = number(node, "height", -1);
    if (band.heightMm < 0) malformed("<band>缺少height属性或其值为负");
    band.dataset = attribute(node, "dataset").value_or("");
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
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string_view unquote(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

} // namespace

TextObject* Layout::findObject(std::string_view name) {
    for (Band& band : bands)
        for (TextObject& object : band.objects)
            if (object.name == name) return &object;
    return nullptr;
}

const TextObject* Layout::findObject(std::string_view name) const {
    return const_cast<Layout*>(this)->findObject(name);
}

Layout parseLayout(std::string_view xml) {
    if (xml.empty()) throw ReportError("报表模板为空");
    std::unique_ptr<xmlDoc, XmlDocFree> doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "layout.xml",
                                                          nullptr,
                                                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* error = xmlGetLastError();
        std::string message = error && error->message ? error->message : "不是XML文档";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        malformed(message);
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || nameOf(root) != kLayoutRootElement) malformed("根元素应为<" + std::string(kLayoutRootElement) + ">");
    const auto version = attribute(root, "version");
    if (!version) malformed("缺少版本号");
    if (*version != std::to_string(kLayoutVersion))
        throw ReportError("报表模板的版本" + *version + "不受支持（本程序读取版本" + std::to_string(kLayoutVersion) +
                          "）");
    Layout layout;
    layout.id = static_cast<int>(number(root, "id", -1));
    bool pageSeen = false;
    for (const xmlNode* child : elements(root)) {
        const std::string_view name = nameOf(child);
        if (name == "page") {
            if (pageSeen) malformed("<page>出现了两次");
            pageSeen = true;
            PageSetup& p = layout.page;
            p.widthMm = number(child, "width", p.widthMm);
            p.heightMm = number(child, "height", p.heightMm);
            p.leftMm = number(child, "left", p.leftMm);
            p.topMm = number(child, "top", p.topMm);
            p.rightMm = number(child, "right", p.rightMm);
            p.bottomMm = number(child, "bottom", p.bottomMm);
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

std::string layoutToXml(const Layout& layout) {
    std::unique_ptr<xmlDoc, XmlDocFree> doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlNode* root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(std::string(kLayoutRootElement).c_str()));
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
            xmlNodeAddContent(t, reinterpret_cast<const xmlChar*>(o.text.c_str()));
            if (!o.name.empty()) setAttribute(t, "name", o.name);
            setAttribute(t, "x", format(o.rect.x));
            setAttribute(t, "y", format(o.rect.y));
            setAttribute(t, "w", format(o.rect.width));
            setAttribute(t, "h", format(o.rect.height));
            setAttribute(t, "font", o.style.font.family);
            setAttribute(t, "size", format(o.style.font.sizePt));
            if (o.style.font.bold) setAttribute(t, "bold", "true");
            if (o.style.colour != kBlack) {
                char c[8];
                std::snprintf(c, sizeof c, "#%06X", o.style.colour & 0xFFFFFFu);
                setAttribute(t, "colour", c);
            }
            if (o.style.hAlign != HAlign::Left)
                setAttribute(t, "halign", std::string(wordOf(kHAligns, o.style.hAlign)));
            if (o.style.vAlign != VAlign::Top) setAttribute(t, "valign", std::string(wordOf(kVAligns, o.style.vAlign)));
            if (!o.style.wordWrap) setAttribute(t, "wrap", "false");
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
    xmlDocDumpFormatMemoryEnc(doc.get(), &bytes, &size, "UTF-8", 1);
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// Dataset

Dataset::Dataset(std::vector<std::string> columns, std::vector<std::vector<std::optional<std::string>>> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

Dataset Dataset::fromQuery(Query& query) {
    Dataset dataset;
    const int count = query.columnCount();
    for (int c = 0; c < count; ++c)
        dataset.m_columns.push_back(query.columnName(c));
    while (query.next()) {
        std::vector<std::optional<std::string>> row;
        row.reserve(static_cast<std::size_t>(count));
        for (int c = 0; c < count; ++c)
            row.push_back(query.value(c));
        dataset.m_rows.push_back(std::move(row));
    }
    return dataset;
}

int Dataset::columnIndex(std::string_view name) const {
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        if (equalsIgnoringAsciiCase(m_columns[c], name)) return static_cast<int>(c);
    return -1;
}

std::string Dataset::value(std::size_t row, std::string_view column) const {
    const int c = columnIndex(column);
    if (c < 0 || row >= m_rows.size()) return {};
    return m_rows[row][static_cast<std::size_t>(c)].value_or("");
}

// ---------------------------------------------------------------------------------------------------------------
// Preparation

namespace {

// One preparation: the band walk of one layout over the engine's datasets.
class Preparation {
public:
    Preparation(const Layout& layout, const std::map<std::string, Dataset, std::less<>>& datasets,
                ReportDocument& document, const std::pair<std::string, std::string>& timestamp,
                std::vector<std::pair<int, std::size_t>>& totalPagesTexts, TextMeasure& measure)
        : m_layout(layout), m_datasets(datasets), m_document(document), m_timestamp(timestamp),
          m_totalPagesTexts(totalPagesTexts), m_measure(measure) {
        for (const Band& band : layout.bands) {
            if (band.kind == BandKind::PageHeader) m_pageHeaders.push_back(&band);
            if (band.kind == BandKind::PageFooter) {
                m_pageFooters.push_back(&band);
                m_footerHeight += band.heightMm;
            }
        }
        m_bottom = layout.page.heightMm - layout.page.bottomMm - m_footerHeight;
    }

    void run() {
        checkDatasets();
        startPage();
        for (std::size_t b = 0; b < m_layout.bands.size(); ++b) {
            const Band& band = m_layout.bands[b];
            switch (band.kind) {
            case BandKind::ReportTitle:
                printBand(band, nullptr, 0);
                break;
            case BandKind::Header:
                printBand(band, nullptr, 0);
                m_header = &band;
                break;
            case BandKind::Data:
                printData(band);
                m_header = nullptr;
                break;
            case BandKind::PageHeader:
            case BandKind::PageFooter:
                break;
            }
        }
        finishPage();
    }

private:
    void checkDatasets() const {
        for (const Band& band : m_layout.bands)
            if (band.kind == BandKind::Data && !m_datasets.contains(band.dataset))
                throw ReportError("报表模板" + std::to_string(m_layout.id) + "使用的数据集“" + band.dataset +
                                  "”不存在");
    }

    void printData(const Band& band) {
        const Dataset& dataset = m_datasets.find(band.dataset)->second;
        m_current[band.dataset] = 0;
        for (std::size_t row = 0; row < dataset.rowCount(); ++row) {
            m_current[band.dataset] = row;
            printBand(band, &dataset, row);
        }
        m_current.erase(band.dataset);
    }

    double contentTop() const { return m_layout.page.topMm; }

    void startPage() {
        Page page;
        page.widthMm = m_layout.page.widthMm;
        page.heightMm = m_layout.page.heightMm;
        page.layoutId = m_layout.id;
        m_document.pages().push_back(std::move(page));
        m_page = m_document.pageCount() - 1;
        m_y = contentTop();
        m_pageHasBands = false;
        for (const Band* band : m_pageHeaders)
            place(*band, layOut(*band, nullptr, 0));
    }

    void finishPage() {
        double y = m_bottom;
        for (const Band* band : m_pageFooters) {
            const double saved = m_y;
            m_y = y;
            place(*band, layOut(*band, nullptr, 0));
            m_y = saved;
            y += band->heightMm;
        }
    }

    void newPage() {
        finishPage();
        startPage();
        if (m_header && m_header->reprintOnNewPage) place(*m_header, layOut(*m_header, nullptr, 0));
    }

    void printBand(const Band& band, const Dataset* dataset, std::size_t row) {
        LaidOut laid = layOut(band, dataset, row);
        // A band taller than the free space moves to the next page, unless nothing else is on this one.
        if (m_y + laid.heightMm > m_bottom + kEpsilonMm && m_pageHasBands) {
            newPage();
            laid = layOut(band, dataset, row); // [Page#] and the free height changed
        }
        place(band, std::move(laid));
    }

    // A band's texts filled in and fitted, with rects from the band's top; its height once grown.
    struct LaidOut {
        std::vector<PlacedText> texts;
        std::vector<bool> hasTotal;
        double heightMm = 0;
    };

    // The tallest a band may grow to: what a new page leaves under its page headers and reprinted header.
    double bodyHeight() const {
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
            placed.rect = {left + object.rect.x, object.rect.y, object.rect.width, object.rect.height};
            bool hasTotal = false;
            placed.text = fill(object.text, band, dataset, row, hasTotal);
            placed.style = object.style;
            placed.frame = object.frame;
            laid.texts.push_back(std::move(placed));
            laid.hasTotal.push_back(hasTotal);
        }
        auto fitted = [&](std::size_t i) {
            // The page count is not known yet; such captions are the layout's own and drawn as they are.
            return !laid.hasTotal[i] && laid.texts[i].text.find_first_not_of(' ') != std::string::npos;
        };
        if (band.kind == BandKind::Data && band.canGrow) grow(band, laid, fitted);
        for (std::size_t i = 0; i < laid.texts.size(); ++i)
            if (fitted(i)) m_measure.fit(laid.texts[i], laid.texts[i].rect.height);
        return laid;
    }

    // Objects that start at the same height form a row of cells; a row grows to its tallest cell and
    // the rows under it move down, as far as a page body allows.
    template <typename Fitted> void grow(const Band& band, LaidOut& laid, const Fitted& fitted) {
        double room = std::max(0.0, bodyHeight() - band.heightMm);
        std::vector<double> tops;
        for (const PlacedText& t : laid.texts)
            tops.push_back(t.rect.y);
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
        std::vector<double> rowGrowth(tops.size(), 0.0);
        for (std::size_t r = 0; r < tops.size() && room > kEpsilonMm; ++r) {
            double need = 0;
            for (std::size_t i = 0; i < laid.texts.size(); ++i) {
                PlacedText& t = laid.texts[i];
                if (t.rect.y != tops[r] || !fitted(i)) continue;
                need = std::max(need, m_measure.neededHeight(t, t.rect.height + room) - t.rect.height);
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
        Page& page = m_document.pages()[static_cast<std::size_t>(m_page)];
        for (std::size_t i = 0; i < laid.texts.size(); ++i) {
            laid.texts[i].rect.y += m_y;
            page.texts.push_back(std::move(laid.texts[i]));
            if (laid.hasTotal[i]) m_totalPagesTexts.emplace_back(m_page, page.texts.size() - 1);
        }
        const Dataset* dataset = nullptr;
        std::size_t row = 0;
        if (band.kind == BandKind::Data) {
            dataset = &m_datasets.find(band.dataset)->second;
            row = m_current.at(band.dataset);
        }
        if (!band.outline.empty()) {
            bool hasTotal = false;
            std::string text = fill(band.outline, band, dataset, row, hasTotal);
            if (!text.empty()) m_document.outline().push_back({std::move(text), m_page, m_y});
        }
        if (band.kind != BandKind::PageHeader && band.kind != BandKind::PageFooter) m_pageHasBands = true;
        m_y += laid.heightMm;
    }

    // The text with its fields and variables filled in; [TotalPages#] stays for the second pass.
    std::string fill(std::string_view text, const Band& band, const Dataset* dataset, std::size_t row,
                     bool& hasTotal) const {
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
                out.append(std::to_string(m_page + 1));
            else if (name == "TotalPages#") {
                out.append(kTotalPagesVariable);
                hasTotal = true;
            } else
                out.append(field(name, band, dataset, row));
            pos = close + 1;
        }
        return out;
    }

    std::string field(std::string_view reference, const Band& band, const Dataset* dataset, std::size_t row) const {
        std::string_view datasetName;
        std::string_view column = reference;
        if (const std::size_t dot = reference.find('.'); dot != std::string_view::npos) {
            datasetName = reference.substr(0, dot);
            column = reference.substr(dot + 1);
        }
        column = unquote(column);
        const Dataset* source = dataset;
        std::size_t sourceRow = row;
        if (!datasetName.empty() && (!dataset || datasetName != band.dataset)) {
            const auto found = m_datasets.find(datasetName);
            if (found == m_datasets.end())
                throw ReportError("报表模板" + std::to_string(m_layout.id) + "使用的数据集“" +
                                  std::string(datasetName) + "”不存在");
            source = &found->second;
            const auto current = m_current.find(std::string(datasetName));
            sourceRow = current == m_current.end() ? 0 : current->second;
        }
        if (!source)
            throw ReportError("报表模板" + std::to_string(m_layout.id) + "中的字段[" + std::string(reference) +
                              "]没有数据集");
        if (source->columnIndex(column) < 0)
            throw ReportError("报表模板" + std::to_string(m_layout.id) + "中的字段[" + std::string(reference) +
                              "]不存在");
        return source->value(sourceRow, column);
    }

    const Layout& m_layout;
    const std::map<std::string, Dataset, std::less<>>& m_datasets;
    ReportDocument& m_document;
    const std::pair<std::string, std::string>& m_timestamp;
    std::vector<std::pair<int, std::size_t>>& m_totalPagesTexts;
    TextMeasure& m_measure;
    std::vector<const Band*> m_pageHeaders;
    std::vector<const Band*> m_pageFooters;
    std::map<std::string, std::size_t, std::less<>> m_current; // the record each iterated dataset is on
    const Band* m_header = nullptr;
    double m_footerHeight = 0;
    double m_bottom = 0;
    double m_y = 0;
    int m_page = 0;
    bool m_pageHasBands = false;
};

std::pair<std::string, std::string> now() {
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

void ReportEngine::loadLayout(std::string_view xml) {
    m_layout = parseLayout(xml);
}

void ReportEngine::setLayout(Layout layout) {
    m_layout = std::move(layout);
}

Layout& ReportEngine::layout() {
    if (!m_layout) throw ReportError("没有载入报表模板");
    return *m_layout;
}

void ReportEngine::setDataset(const std::string& name, Dataset dataset) {
    m_datasets.insert_or_assign(name, std::move(dataset));
}

const Dataset* ReportEngine::dataset(std::string_view name) const {
    const auto found = m_datasets.find(name);
    return found == m_datasets.end() ? nullptr : &found->second;
}

void ReportEngine::clearDatasets() {
    m_datasets.clear();
}

void ReportEngine::clearDocument() {
    m_document.clear();
    m_totalPagesSlots.clear();
}

void ReportEngine::setTimestamp(std::string date, std::string time) {
    m_fixedTimestamp.emplace(std::move(date), std::move(time));
}

void ReportEngine::prepare(bool append) {
    if (!m_layout) throw ReportError("没有载入报表模板");
    if (!append || m_document.empty()) {
        clearDocument();
        m_timestamp = m_fixedTimestamp ? *m_fixedTimestamp : now();
    }
    std::vector<std::pair<int, std::size_t>> totals;
    if (!m_measure) m_measure = std::make_unique<TextMeasure>();
    Preparation(*m_layout, m_datasets, m_document, m_timestamp, totals, *m_measure).run();
    for (const auto& [page, text] : totals)
        m_totalPagesSlots.push_back({page, text, m_document.pages()[static_cast<std::size_t>(page)].texts[text].text});

    // The second pass: every page learns the count of the whole document so far.
    const std::string total = std::to_string(m_document.pageCount());
    for (const TotalPagesSlot& slot : m_totalPagesSlots) {
        std::string text = slot.pattern;
        for (std::size_t at = text.find(kTotalPagesVariable); at != std::string::npos;
             at = text.find(kTotalPagesVariable, at + total.size()))
            text.replace(at, kTotalPagesVariable.size(), total);
        m_document.pages()[static_cast<std::size_t>(slot.page)].texts[slot.text].text = std::move(text);
    }
}

} // namespace qhkj::analysis::report
