#pragma once

#include "core/services.h"
#include "shell/rz_panel.h"

#include <QStyledItemDelegate>

class QTableWidget;
class QToolButton;

namespace qhkj::maintenance::ui {
class TF_list;
class TF_toolscopy;
}

namespace qhkj::shell {

// Function 10: the common software grid and the hidden entrance to the batch copy tool.
class Rp10Panel : public FunctionPanel {
    Q_OBJECT
public:
    explicit Rp10Panel(core::Services services, QWidget* parent = nullptr);

    // Creates the batch copy window (which loads the saved state) and the saved-state viewer;
    // done once at start-up, after the main window's own creation.
    void createWindows();

    QTableWidget* grid() const { return m_rzsd1; }
    maintenance::ui::TF_toolscopy* toolscopy() const { return m_toolscopy; }
    maintenance::ui::TF_list* listWindow() const { return m_list; }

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
    core::Services m_services;
    QTableWidget* m_rzsd1;
    QToolButton* m_rzShapeButton1;
    maintenance::ui::TF_toolscopy* m_toolscopy = nullptr;
    maintenance::ui::TF_list* m_list = nullptr;
};

} // namespace qhkj::shell
