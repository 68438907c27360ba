#pragma once

#include "core/services.h"
#include "shell/function_panel.h"

#include <QStyledItemDelegate>

class QTableWidget;
class QToolButton;

namespace qhkj::maintenance::ui {
class SavedListsWindow;
class BatchCopyWindow;
} // namespace qhkj::maintenance::ui

namespace qhkj::shell {

// Function 10: the common software grid and the hidden entrance to the batch copy tool.
class CommonSoftwarePanel : public FunctionPanel {
    Q_OBJECT
public:
    explicit CommonSoftwarePanel(core::Services services, QWidget* parent = nullptr);

    // Creates the batch copy window (which loads the saved state) and the saved-state viewer;
    // done once at start-up, after the main window's own creation.
    void createWindows();

    QTableWidget* grid() const { return m_grid; }
    maintenance::ui::BatchCopyWindow* batchCopyWindow() const { return m_batchCopy; }
    maintenance::ui::SavedListsWindow* savedListsWindow() const { return m_savedLists; }

    // Paints one cell of the grid.
    static void drawCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);
    // The font a cell's text is drawn in, from the grid's font.
    static QFont cellFont(const QFont& gridFont, int row, int column);
    // Where a cell's text goes inside the cell.
    static QRect cellTextRect(const QRect& cell);
    // The font condensed just enough for text to fit width, down to kMinStretch percent.
    static QFont fittedFont(QFont font, const QString& text, int width);
    static constexpr int kMinStretch = 75;

public slots:
    void fillSoftwareGrid();
    void openSoftwareCell(int column, int row);
    void openBatchCopy();

private:
    core::Services m_services;
    QTableWidget* m_grid;
    QToolButton* m_batchCopyButton;
    maintenance::ui::BatchCopyWindow* m_batchCopy = nullptr;
    maintenance::ui::SavedListsWindow* m_savedLists = nullptr;
};

} // namespace qhkj::shell
