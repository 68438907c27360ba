#pragma once

#include "maintenance/system_files.h"
#include "shell/function_panel.h"
#include "widgets/busy_cursor.h"

#include <QPointer>

#include <functional>

class QPushButton;
class QLabel;

namespace qhkj::shell {

// Function 1: pictures of the errors that missing system files cause, a button per file
// and the one-click button.
class SystemFilesPanel : public FunctionPanel {
    Q_OBJECT
public:
    SystemFilesPanel(maintenance::SystemFileRegistration& logic, std::function<std::filesystem::path()> saveDialogDir,
                     QWidget* parent = nullptr);

    // The busy cursor shown over the one-click button; none keeps the normal cursor.
    void setBusyCursor(widgets::BusyCursor* cursor) { m_busyCursor = cursor; }

public slots:
    // The file of one of the five buttons.
    void placeSystemFile(const maintenance::SystemFile& file);
    void placeAllSystemFiles();
    void showBusyCursor();
    void hideBusyCursor();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* makeFileButton(const maintenance::SystemFile& file);
    void layoutTable();
    void animate();

    maintenance::SystemFileRegistration& m_logic;
    std::function<std::filesystem::path()> m_saveDialogDir;
    QPointer<widgets::BusyCursor> m_busyCursor;
    class RuledTable* m_table;
    QLabel* m_pictures[4];
    QPushButton* m_buttons[5];
    QPushButton* m_placeAllButton;
    QLabel* m_arrow;
    QWidget* m_dots;
    int m_frame = 0;
};

} // namespace qhkj::shell
