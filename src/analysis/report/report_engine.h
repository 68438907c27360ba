#pragma once

#include "analysis/report/report_document.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qhkj::analysis {
class Query;
}

// The layout model, its XML form and the preparation of pages from layouts and datasets.
namespace qhkj::analysis::report {

// Every failure of the report: a layout that cannot be read, a missing object or dataset.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The XML form's root element and the one version this build reads.
inline constexpr std::string_view kLayoutRootElement = "qhkj-report";
inline constexpr int kLayoutVersion = 1;

// A text object of a band. The text may name fields as [dataset.field] or [field] (the band's own
// dataset) and the variables [Date], [Time], [Page#] and [TotalPages#].
struct TextObject {
    std::string name;
    RectMm rect; // from the band's top-left corner
    std::string text;
    TextStyle style;
    Frame frame;
};

enum class BandKind {
    ReportTitle, // once, at the top of the first page of the layout
    PageHeader,  // at the top of every page
    Header,      // above its data band; reprinted at the top of every page the data band continues on
    Data,        // once per record of its dataset
    PageFooter,  // at the bottom of every page
};

struct Band {
    BandKind kind = BandKind::Data;
    double heightMm = 0;
    std::string dataset = {};     // Data: the records it repeats over
    std::string outline = {};     // added to the outline when the band prints (fields allowed); empty adds none
    bool reprintOnNewPage = true; // Header
    bool canGrow = true;          // Data: grows to hold its texts; a fixed form's band clips them instead
    std::vector<TextObject> objects = {};
};

struct PageSetup {
    double widthMm = 210;
    double heightMm = 297;
    double leftMm = 10;
    double topMm = 10;
    double rightMm = 10;
    double bottomMm = 10;
};

struct Layout {
    int id = -1;
    PageSetup page;
    std::vector<Band> bands; // in layout order

    // The text object of that name in any band, or nullptr.
    TextObject* findObject(std::string_view name);
    const TextObject* findObject(std::string_view name) const;
};

// Reads the XML form; ReportError naming what is wrong when it is malformed, of another version or
// not a layout.
Layout parseLayout(std::string_view xml);
// The XML form of a layout, as parseLayout reads it back.
std::string layoutToXml(const Layout& layout);

// The records of a named data link, read from a query when it is opened. The values sit in one
// buffer: a report keeps every dataset it printed from for as long as its pages may be drawn.
class Dataset {
public:
    Dataset() = default;
    Dataset(std::vector<std::string> columns, const std::vector<std::vector<std::optional<std::string>>>& rows);
    // Every row of an open query, NULL kept apart from "".
    static Dataset fromQuery(Query& query);

    const std::vector<std::string>& columns() const { return m_columns; }
    std::size_t rowCount() const { return m_columns.empty() ? 0 : (m_ends.size() / m_columns.size()); }
    int columnIndex(std::string_view name) const; // -1 when absent; without regard to ASCII case
    // The value in row `row`; "" for NULL or an absent column.
    std::string value(std::size_t row, std::string_view column) const { return std::string(view(row, column)); }
    std::string_view view(std::size_t row, std::string_view column) const;
    std::string_view view(std::size_t row, int column) const;
    bool isNull(std::size_t row, int column) const;

private:
    void append(const std::optional<std::string>& value);

    std::vector<std::string> m_columns;
    std::string m_values;              // every value, row after row
    std::vector<std::uint64_t> m_ends; // where each cell's value ends in m_values; the top bit marks NULL
};

// The datasets a layout reads, by name; shared with the pages prepared from them.
using DatasetMap = std::map<std::string, std::shared_ptr<const Dataset>, std::less<>>;

// The report component: the loaded layout, the datasets by name and the prepared document.
class ReportEngine {
public:
    ReportEngine();
    ~ReportEngine();
    ReportEngine(const ReportEngine&) = delete;
    ReportEngine& operator=(const ReportEngine&) = delete;

    // Loads the layout from the bytes of its XML form (a row's rpt column); ReportError when unreadable.
    void loadLayout(std::string_view xml);
    void setLayout(Layout layout);
    bool hasLayout() const { return m_layout.has_value(); }
    Layout& layout();

    // Binds a dataset name; a layout's reference to a name never bound raises at preparation.
    void setDataset(const std::string& name, Dataset dataset);
    void clearDatasets();
    // The dataset bound to that name, or nullptr.
    const Dataset* dataset(std::string_view name) const;

    // Lays the loaded layout out and appends its pages; with append false the pages of any earlier
    // preparation are dropped first. [TotalPages#] is right on every page of the document. The pages
    // keep a copy of the layout and the datasets as they are now, so both may change for the next run.
    void prepare(bool append);

    const ReportDocument& document() const { return m_document; }
    ReportDocument& document() { return m_document; }
    // Drops the pages; for a new run.
    void clearDocument();

    // [Date] and [Time] as printed; fixed by tests, otherwise the moment of the first preparation.
    void setTimestamp(std::string date, std::string time);

private:
    std::optional<Layout> m_layout;
    DatasetMap m_datasets;
    ReportDocument m_document;
    std::optional<std::pair<std::string, std::string>> m_fixedTimestamp;
    std::pair<std::string, std::string> m_timestamp;
};

} // namespace qhkj::analysis::report
