#pragma once

#include "review/finding.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QSortFilterProxyModel;
class QTableView;

namespace qhkj::widgets {
class GridTools;
}

namespace qhkj::review::ui {

// What the 复核 page lists in its grid: the structure problems the user continued past, then the
// findings of the content check.
struct ReviewEntry {
    QString rule;  // "K07"; "结构" for a structure problem
    QString where; // whereText of the finding; empty for a structure problem
    QString message;
    std::optional<Finding> finding;
};

// The rule id a structure problem is listed under.
QString structureRule();

class ReviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setEntries(std::vector<ReviewEntry> entries);
    const std::vector<ReviewEntry>& entries() const { return m_entries; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<ReviewEntry> m_entries;
};

// The 复核 page: the findings in a grid (规则, 位置, 说明) that sorts by a title click and filters by
// rule. The check runs elsewhere; the page shows that it runs, then what it found. A double click on
// a finding asks for the cell it points at.
class ReviewPage : public QWidget {
    Q_OBJECT
public:
    explicit ReviewPage(QWidget* parent = nullptr);

    void setStructureProblems(std::vector<std::string> problems);
    void setChecking();
    void setFindings(std::vector<Finding> findings);
    void setCheckFailed(const QString& message);

    bool checkFinished() const { return m_finished; }
    const std::vector<Finding>& findings() const { return m_findings; }
    QTableView* grid() const { return m_grid; }
    widgets::GridTools* tools() const { return m_tools; }
    QComboBox* ruleFilter() const { return m_ruleFilter; }
    QString stateText() const;
    // The entry a grid row shows (after sorting and filtering).
    const ReviewEntry* entryAt(int row) const;

signals:
    void findingActivated(const qhkj::review::Finding& finding);

private:
    void refill();
    void applyFilter();

    std::vector<std::string> m_problems;
    std::vector<Finding> m_findings;
    bool m_finished = false;
    ReviewModel* m_model;
    QSortFilterProxyModel* m_proxy;
    QComboBox* m_ruleFilter;
    QLabel* m_state;
    QTableView* m_grid;
    widgets::GridTools* m_tools;
};

} // namespace qhkj::review::ui
