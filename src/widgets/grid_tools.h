#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractItemModel;
class QCheckBox;
class QLineEdit;
class QMenu;
class QTableView;
class QToolButton;

namespace qhkj::widgets {

// A caption as copied text shows it: the two levels of "upper|lower" joined and the blanks that
// spread a title over its column left out ("专 业 工 程|编　号" → "专业工程编号").
QString plainCaption(const QString& title);

// The visible columns' captions and the cells of the selected rows, tab-separated, one line each;
// only the columns that hold a selected cell. Empty when nothing is selected.
QString selectionText(const QTableView& view);

// The next cell after `from` (row-major over the visible columns, wrapping once) whose text holds
// `text`; `from` itself is looked at last. Nothing when no cell holds it.
std::optional<QModelIndex> findCell(const QTableView& view, const QString& text, const QModelIndex& from, bool forward,
                                    Qt::CaseSensitivity cs);

// A small search bar along the bottom of the widget it searches: the text, next and previous, match
// case (off by default) and a close button. Enter finds the next match, Shift+Enter the previous one.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* searched);

    QString text() const;
    bool matchCase() const;
    QLineEdit* edit() const { return m_edit; }
    // Shows the bar over the bottom of the searched widget, its text selected, the focus in it.
    void open();

signals:
    void findRequested(const QString& text, bool forward, bool matchCase);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();
    void request(bool forward);

    QPointer<QWidget> m_searched;
    QLineEdit* m_edit;
    QToolButton* m_next;
    QToolButton* m_previous;
    QCheckBox* m_matchCase;
    QToolButton* m_close;
};

// What reviewers expect of any grid, added to a table view: Ctrl+F opens a find bar, a click on a
// column title sorts by it (through the model's sort; a second click reverses), Ctrl+C copies the
// selection with its captions, and a context menu offers 复制 and 导出Excel. A cell can be marked
// with a red frame, as a reference to it points at it.
class GridTools : public QObject {
    Q_OBJECT
public:
    explicit GridTools(QTableView* view);

    FindBar* findBar() const { return m_findBar; }
    QMenu* contextMenu() const { return m_menu; }
    // Copies the selection to the clipboard; false when nothing is selected.
    bool copySelection();
    // Looks for the next or previous match from the current cell and makes it current; false, after
    // emitting notFound, when there is none.
    bool find(const QString& text, bool forward, bool matchCase);
    // Sorts by a column as a click on its title does: a new column ascending, the same one reversed.
    void sortByTitle(int column);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    void markCell(int row, int column);
    std::pair<int, int> markedCell() const { return m_marked; }

signals:
    void notFound(const QString& text);
    void exportRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* m_view;
    FindBar* m_findBar;
    QMenu* m_menu;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::pair<int, int> m_marked{-1, -1};
};

} // namespace qhkj::widgets
