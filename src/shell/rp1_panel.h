#pragma once

#include "maintenance/system_files.h"
#include "shell/rz_panel.h"
#include "widgets/busy_cursor.h"

#include <QPointer>

#include <functional>

class QPushButton;
class QLabel;

namespace qhkj::shell {

// Function 1: pictures of the errors that missing system files cause, a button per file
// and the one-click button.
class Rp1Panel : public FunctionPanel {
    Q_OBJECT
public:
    Rp1Panel(maintenance::SystemFileRegistration& logic, std::function<std::filesystem::path()> saveDialogDir,
             QWidget* parent = nullptr);

    // The busy cursor shown over the one-click button; none keeps the normal cursor.
    void setBusyCursor(widgets::BusyCursor* cursor) { m_busyCursor = cursor; }

public slots:
    void Rzdll1Click();
    void Rzdll4Click();
    void Rzdll2Click();
    void Rzdll5Click();
    void Rzdll3Click();
    void RzB_allClick();
    void RzB_allMouseMove();
    void RzB_allMouseLeave();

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
    QPushButton* m_all;
    QLabel* m_arrow;
    QWidget* m_dots;
    int m_frame = 0;
};

} // namespace qhkj::shell
