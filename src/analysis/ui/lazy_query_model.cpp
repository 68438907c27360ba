/*
 * Serves the rows of an SQL statement to a table view without loading them all. Opening tries to
 * collect row ids first and otherwise counts the rows and keeps a statement to page with limit and
 * offset; whether m_table is empty records which way was taken. A cell request goes from
 * cellText() to the page cache and, on a miss, to the matching fetch function. Sorting only
 * changes the SQL, so it opens the statement again, and the page cache is emptied with every open
 * because page numbers mean something only for one statement in one order.
 */
#include "analysis/ui/lazy_query_model.h"

#include "analysis/detail_database.h"

#include <algorithm>
#include <regex>

namespace qhkj::analysis::ui {

namespace {

// Quotes a field name as an SQL identifier by doubling the quotes inside it: a"b becomes "a""b".
std::string sqlName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

bool sameField(std::string_view a, std::string_view b) {
    // The engine the statements were written for ignores the case of ASCII names.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Parameter numbers start at 0 and follow the order of the list. Each new Query needs its own
// binding.
void bindAll(Query& q, const std::vector<std::optional<std::string>>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i])
            q.setParam(static_cast<int>(i), std::string_view(*params[i]));
        else
            q.setParam(static_cast<int>(i), std::nullopt);
    }
}

// For each result column, the grid column that shows it (-1: none).
std::vector<int> mapColumns(const Query& q, int firstColumn, const std::vector<GridColumn>& columns) {
    // Entry k belongs to result column firstColumn + k, so a caller that skips a leading key
    // column must add it back when reading values. An exact name wins over one that differs only
    // in case.
    std::vector<int> map;
    for (int i = firstColumn; i < q.columnCount(); ++i) {
        const std::string name = q.columnName(i);
        auto it = std::find_if(columns.begin(), columns.end(), [&](const GridColumn& c) { return c.field == name; });
        if (it == columns.end())
            it = std::find_if(columns.begin(), columns.end(),
                              [&](const GridColumn& c) { return sameField(c.field, name); });
        map.push_back(it == columns.end() ? -1 : static_cast<int>(it - columns.begin()));
    }
    return map;
}

Qt::Alignment qtAlign(Align a) {
    switch (a) {
    case Align::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case Align::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case Align::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace

// The connection is held by reference and must outlive the model, since pages are read from it
// long after open() has returned.
LazyQueryModel::LazyQueryModel(Connection& connection, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_connection(connection), m_columns(std::move(columns)) {}

LazyQueryModel::~LazyQueryModel() = default;

// The sort column and order survive from one open to the next and apply to the new statement too.
// On failure the model is left closed and empty, and the exception goes on to the caller.
void LazyQueryModel::open(const std::string& sql, const std::vector<std::optional<std::string>>& params) {
    beginResetModel();
    m_open = false;
    m_rows = 0;
    m_keys.clear();
    m_table.clear();
    m_pages.clear();
    m_lru.clear();
    m_sql = sql;
    m_params = params;
    try {
        if (!tryOpenKeyed()) {
            m_pagedSql = sql;
            // The statement is wrapped as a subquery, so the sort applies to its full result,
            // whatever order or limit it has itself.
            if (m_sortColumn >= 0)
                m_pagedSql = "select * from (" + sql + ") " +
                             orderBy(sqlName(m_columns[static_cast<std::size_t>(m_sortColumn)].field), "");
            Query count(m_connection);
            count.setSql("select count(*) from (" + sql + ")");
            bindAll(count, params);
            count.open();
            if (count.next()) m_rows = std::stoi(count.value(0).value_or("0"));
        }
        m_open = true;
    } catch (...) {
        m_rows = 0;
        m_keys.clear();
        // Each beginResetModel() needs its endResetModel(), on the failing path as well, or
        // attached views would stay in the middle of a reset.
        endResetModel();
        throw;
    }
    endResetModel();
}

// Accepts only a plain ASCII table name after "select * from". For "select * from t where a = :q0"
// the table is "t" and the rest " where a = :q0"; the rest keeps its leading space, so the two can
// simply be joined again.
bool LazyQueryModel::tryOpenKeyed() {
    static const std::regex plainSelect(R"(^\s*select\s+\*\s+from\s+([A-Za-z_][A-Za-z0-9_]*)(\s[\s\S]*)?$)",
                                        std::regex::icase);
    std::smatch m;
    if (!std::regex_match(m_sql, m, plainSelect)) return false;
    const std::string table = m[1].str();
    const std::string rest = m[2].str();
    try {
        Query keys(m_connection);
        // Without a sort, the ids come in the statement's own order. With one, the innermost
        // select runs the statement, the middle one gives key, sort value and row number the short
        // names k, v and n, and orderBy() refers to the last two.
        if (m_sortColumn < 0)
            keys.setSql("select rowid from " + table + rest);
        else
            // The statement's own order numbers the rows, so that ties keep it.
            keys.setSql("select k from (select qhkj_key as k, " +
                        sqlName(m_columns[static_cast<std::size_t>(m_sortColumn)].field) +
                        " as v, row_number() over () as n from (select rowid as qhkj_key, * from " + table + rest +
                        ")) " + orderBy("v", "n"));
        bindAll(keys, m_params);
        keys.open();
        // The ids are gathered in a local list and stored only when all have been read, so a
        // failure halfway leaves m_table empty and the offset path in charge.
        std::vector<std::int64_t> ids;
        while (keys.next())
            ids.push_back(std::stoll(keys.value(0).value_or("0")));
        m_table = table;
        m_keys = std::move(ids);
        m_rows = static_cast<int>(m_keys.size());
        return true;
    } catch (const DatabaseError&) {
        // A table without row ids (a view, say): fall back to paging by offset, which reports the
        // statement's own error if it has one.
        return false;
    }
}

void LazyQueryModel::close() {
    beginResetModel();
    m_open = false;
    m_rows = 0;
    m_keys.clear();
    m_table.clear();
    m_pages.clear();
    m_lru.clear();
    endResetModel();
}

// Reads by id alone: the statement's conditions and parameters have already done their work in
// choosing m_keys.
std::vector<QString> LazyQueryModel::fetchKeyed(int first, int count) const {
    std::string ids;
    for (int i = 0; i < count; ++i) {
        if (i) ids += ',';
        ids += std::to_string(m_keys[static_cast<std::size_t>(first + i)]);
    }
    Query q(m_connection);
    q.setSql("select rowid, * from " + m_table + " where rowid in (" + ids + ")");
    q.open();
    const auto map = mapColumns(q, 1, m_columns);
    // An "in" list does not fix the order of the result, so each row is put in its place by its
    // id. With the ids 7, 3, 9 on the page, the row with id 3 fills the second row of cells,
    // whenever it arrives. A row that has since been deleted stays blank.
    std::unordered_map<std::int64_t, int> position;
    for (int i = 0; i < count; ++i)
        position.emplace(m_keys[static_cast<std::size_t>(first + i)], i);
    const std::size_t width = m_columns.size();
    std::vector<QString> cells(static_cast<std::size_t>(count) * width);
    while (q.next()) {
        auto it = position.find(std::stoll(q.value(0).value_or("0")));
        if (it == position.end()) continue;
        for (std::size_t k = 0; k < map.size(); ++k)
            if (map[k] >= 0)
                if (auto v = q.value(static_cast<int>(k) + 1))
                    cells[static_cast<std::size_t>(it->second) * width + static_cast<std::size_t>(map[k])] =
                        QString::fromStdString(*v);
    }
    return cells;
}

// The parameters must be bound again for each page, because the whole statement runs every time.
// The map starts at result column 0, as no key column precedes the fields.
std::vector<QString> LazyQueryModel::fetchByOffset(int first, int count) const {
    Query q(m_connection);
    q.setSql(m_pagedSql + " limit " + std::to_string(count) + " offset " + std::to_string(first));
    bindAll(q, m_params);
    q.open();
    const auto map = mapColumns(q, 0, m_columns);
    const std::size_t width = m_columns.size();
    std::vector<QString> cells(static_cast<std::size_t>(count) * width);
    for (std::size_t row = 0; row < static_cast<std::size_t>(count) && q.next(); ++row)
        for (std::size_t k = 0; k < map.size(); ++k)
            if (map[k] >= 0)
                if (auto v = q.value(static_cast<int>(k)))
                    cells[row * width + static_cast<std::size_t>(map[k])] = QString::fromStdString(*v);
    return cells;
}

std::vector<QString> LazyQueryModel::fetchPage(int pageIndex) const {
    const int first = pageIndex * kPageRows;
    // The last page may be short. With 300 rows, page 2 starts at 256 and holds min(128, 44) = 44.
    const int count = std::min(kPageRows, m_rows - first);
    if (count <= 0) return {};
    auto cells = m_table.empty() ? fetchByOffset(first, count) : fetchKeyed(first, count);
    m_fetchedRows += static_cast<std::uint64_t>(count);
    return cells;
}

// Returns a page from the cache, fetching it first if needed. The pointer holds only until a later
// call evicts that page or the model is opened or closed, so callers use it at once.
const LazyQueryModel::Page* LazyQueryModel::page(int pageIndex) const {
    if (auto it = m_pages.find(pageIndex); it != m_pages.end()) {
        // Splicing moves the list node without invalidating iterators, so the one stored in the
        // page stays correct.
        m_lru.splice(m_lru.begin(), m_lru, it->second.lru);
        return &it->second;
    }
    std::vector<QString> cells;
    try {
        cells = fetchPage(pageIndex);
    } catch (const std::exception&) {
        // Painting cannot report an error: the page shows empty rows rather than asking again per cell.
        cells.clear();
    }
    // Room is made before inserting, which caps the cache at 32 pages or 4096 rows. m_pages and
    // m_lru must hold the same page numbers, so both lose the oldest one together.
    while (m_pages.size() >= kCachedPages) {
        m_pages.erase(m_lru.back());
        m_lru.pop_back();
    }
    m_lru.push_front(pageIndex);
    auto& p = m_pages[pageIndex];
    p.cells = std::move(cells);
    p.lru = m_lru.begin();
    return &p;
}

QString LazyQueryModel::cellText(int row, int column) const {
    if (!m_open || row < 0 || row >= m_rows || column < 0 || column >= columnCount()) return {};
    const Page* p = page(row / kPageRows);
    // With 6 columns, row 299 and column 2 lie on page 2 at 43 * 6 + 2 = 260. The check against
    // the size covers a page whose fetch failed: it has no cells, so its texts are empty.
    const std::size_t index =
        static_cast<std::size_t>(row % kPageRows) * m_columns.size() + static_cast<std::size_t>(column);
    return index < p->cells.size() ? p->cells[index] : QString();
}

// A table has no child rows, so a valid parent gives 0, here and in columnCount().
int LazyQueryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int LazyQueryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant LazyQueryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Only the display role touches the database; alignment comes from the column list.
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return qtAlign(m_columns[static_cast<std::size_t>(index.column())].align).toInt();
    default:
        return {};
    }
}

QVariant LazyQueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    // The title goes out with its bar; splitting it into two levels is left to the header that
    // paints it.
    if (role == Qt::DisplayRole) return QString::fromStdString(m_columns[static_cast<std::size_t>(section)].title);
    if (role == Qt::TextAlignmentRole) return Qt::Alignment(Qt::AlignCenter).toInt();
    return {};
}

// Requires a sort column of 0 or more. The direction is appended to each key separately, because
// in SQL it applies only to the key it follows.
std::string LazyQueryModel::orderBy(const std::string& value, const std::string& tieBreak) const {
    const std::string direction = m_sortOrder == Qt::AscendingOrder ? " asc" : " desc";
    std::string keys;
    if (m_columns[static_cast<std::size_t>(m_sortColumn)].numeric) {
        // Numbers by value and before anything that is not a number (blank, "12a").
        const std::string t = "trim(" + value + ")";
        // A number here has at least one digit and otherwise only digits, dots and signs.
        // Ascending, "10", "9" and "" come out as 9, 10, blank, where comparing text would put 10
        // before 9; descending reverses this fully, with the blank first.
        const std::string number = "(" + t + " glob '*[0-9]*' and " + t + " not glob '*[^0-9.+-]*')";
        keys = "case when " + number + " then 0 else 1 end" + direction + ", case when " + number + " then cast(" + t +
               " as real) end" + direction + ", ";
    }
    keys += value + direction;
    if (!tieBreak.empty()) keys += ", " + tieBreak + direction;
    return "order by " + keys;
}

// Any negative column means the statement's own order. On a closed model the choice is only
// remembered for the next open.
void LazyQueryModel::sort(int column, Qt::SortOrder order) {
    if (column >= columnCount()) return;
    m_sortColumn = column;
    m_sortOrder = order;
    if (m_open) reopen();
}

// Works on copies, because open() assigns to m_sql and m_params while still reading its arguments.
void LazyQueryModel::reopen() {
    const std::string sql = m_sql;
    const auto params = m_params;
    open(sql, params);
}

// Takes the n-th smallest row id and looks up where it is shown. With m_keys 7, 3, 9 and n = 2
// that id is 7, which is in row 0. The search runs on a copy, since m_keys itself must keep the
// display order.
int LazyQueryModel::rowOfRecord(int n) const {
    if (m_table.empty() || n < 1 || n > m_rows) return -1;
    std::vector<std::int64_t> sorted = m_keys;
    auto nth = sorted.begin() + (n - 1);
    std::nth_element(sorted.begin(), nth, sorted.end());
    auto it = std::find(m_keys.begin(), m_keys.end(), *nth);
    return static_cast<int>(it - m_keys.begin());
}

Qt::ItemFlags LazyQueryModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace qhkj::analysis::ui
