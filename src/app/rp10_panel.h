#pragma once

#include "app/rz_panel.h"
#include "app/services.h"

#include <QStyledItemDelegate>

class QTableWidget;
class QToolButton;

namespace qhkj::app {

class TF_list;
class TF_toolscopy;

// Function 10: the common software grid and the hidden entrance to the batch copy tool.
class Rp10Panel : public FunctionPanel {
    Q_OBJECT
public:
    explicit Rp10Panel(Services services, QWidget* parent = nullptr);

    // Creates the batch copy window (which loads the saved state) and the saved-state viewer;
    // done once at start-up, after the main window's own creation.
    void createWindows();

    QTableWidget* grid() const { return m_rzsd1; }
    TF_toolscopy* toolscopy() const { return m_toolscopy; }
    TF_list* listWindow() const { return m_list; }

    // Paints one cell of the grid.
    static void Rzsd1DrawCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);
    // The font a cell's text is drawn in, from the grid's font.
    static QFont cellFont(const QFont& gridFont, int row, int column);
    // Where a cell's text goes inside the cell.
    static QRect cellTextRect(const QRect& cell);
    // The font condensed just enough for text to fit width, down to kMinStretch percent.
    static QFont fittedFont(QFont font, const QString& text, int width);
    static constexpr int kMinStretch = 75;

public slots:
    void FillSoftwareGrid();
    void Rzsd1SelectCell(int column, int row);
    void RzShapeButton1Click();

private:
    Services m_services;
    QTableWidget* m_rzsd1;
    QToolButton* m_rzShapeButton1;
    TF_toolscopy* m_toolscopy = nullptr;
    TF_list* m_list = nullptr;
};

} // namespace qhkj::app
