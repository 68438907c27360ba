#pragma once

#include <QHeaderView>
#include <QTableView>

namespace qhkj::widgets {
class GridTools;
}

namespace qhkj::analysis::ui {

class LazyQueryModel;

// Column titles in two levels: a title "upper|lower" shows its lower part in the bottom half of its
// section, and one band across the top of all adjacent sections that share the same upper part.
class TwoLevelHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TwoLevelHeader(QWidget* parent = nullptr);

    QString upperText(int logicalIndex) const;
    QString lowerText(int logicalIndex) const;
    // The logical columns under the band above this one; {-1, -1} for a single-level title.
    std::pair<int, int> bandOf(int logicalIndex) const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QString title(int logicalIndex) const;
    void paintCell(QPainter* painter, const QRect& cell, const QString& text) const;
};

// The row indicator at the left of a grid: a small arrow at the current row.
class RowIndicator : public QHeaderView {
    Q_OBJECT
public:
    explicit RowIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// A read-only data grid over a query: whole-row selection, row indicator, two-level titles 30 high,
// the columns (widths, hidden ones) of its model, and the grid tools.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    DataGrid(const QString& name, LazyQueryModel* model, QWidget* parent = nullptr);

    LazyQueryModel* queryModel() const { return m_model; }
    TwoLevelHeader* titles() const { return m_titles; }
    // Search, sorting by a title click, copying and the context menu.
    widgets::GridTools* tools() const { return m_tools; }

private:
    void applyColumns();

    LazyQueryModel* m_model;
    TwoLevelHeader* m_titles;
    widgets::GridTools* m_tools = nullptr;
};

} // namespace qhkj::analysis::ui
