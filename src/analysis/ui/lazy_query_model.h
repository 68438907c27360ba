#pragma once

#include "analysis/ui/grid_columns.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qhkj::analysis {
class Connection;
}

namespace qhkj::analysis::ui {

// The rows of a query behind a data grid, read on demand. Opening a plain "select * from <table> …"
// reads only the row ids in query order; the grid's cells are then fetched a page at a time as they
// come into view and kept in a small most-recently-used cache, so a table of several hundred thousand
// rows opens at once. Any other statement is paged with limit/offset. Sorting by a column is done by
// the database (an ORDER BY over the statement; numeric columns by value), so a large table sorts
// without being read into the grid.
class LazyQueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageRows = 128;
    static constexpr std::size_t kCachedPages = 32;

    LazyQueryModel(Connection& connection, std::vector<GridColumn> columns, QObject* parent = nullptr);
    ~LazyQueryModel() override;

    // Runs the statement with parameters :q0, :q1, … (nullopt binds NULL); DatabaseError when the
    // engine rejects it. Replaces whatever was open.
    void open(const std::string& sql, const std::vector<std::optional<std::string>>& params = {});
    // Forgets the rows; nothing of the connection is held afterwards.
    void close();
    bool isOpen() const { return m_open; }
    const std::string& sql() const { return m_sql; }
    const std::vector<GridColumn>& columns() const { return m_columns; }

    // Rows read from the database for display so far (row ids are not counted).
    std::uint64_t fetchedRows() const { return m_fetchedRows; }
    // The text of a cell, fetching its page when needed; empty for NULL.
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Orders the rows by a column and keeps that order for later opens; a column of -1 returns to
    // the statement's own order. Ties keep the statement's order (reversed with the rest).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // The row that shows the n-th (1-based) record of the open rows in the order they were stored,
    // whatever the sort; -1 when there is none or the statement is not read by row ids.
    int rowOfRecord(int n) const;

private:
    struct Page {
        std::vector<QString> cells; // rows × columns
        std::list<int>::iterator lru;
    };

    const Page* page(int pageIndex) const;
    std::vector<QString> fetchPage(int pageIndex) const;
    std::vector<QString> fetchKeyed(int first, int count) const;
    std::vector<QString> fetchByOffset(int first, int count) const;
    bool tryOpenKeyed();
    void reopen();
    std::string orderBy(const std::string& value, const std::string& tieBreak) const;

    Connection& m_connection;
    std::vector<GridColumn> m_columns;
    std::string m_sql;
    std::vector<std::optional<std::string>> m_params;
    bool m_open = false;
    int m_rows = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // The statement the offset paging runs: m_sql, ordered when sorted.
    std::string m_pagedSql;

    // Keyed reading: the table and the row ids in query order.
    std::string m_table;
    std::vector<std::int64_t> m_keys;

    mutable std::unordered_map<int, Page> m_pages;
    mutable std::list<int> m_lru; // most recent first
    mutable std::uint64_t m_fetchedRows = 0;
};

} // namespace qhkj::analysis::ui
