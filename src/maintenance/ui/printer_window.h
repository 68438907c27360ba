#pragma once

#include "core/services.h"
#include "maintenance/default_printer.h"

#include <QDialog>

class QComboBox;
class QGroupBox;

namespace qhkj::widgets {
class ProgramLauncher;
}

namespace qhkj::maintenance::ui {

// Makes another printer than the PDF virtual printer the default. Created once, prepared anew
// and shown modally each time it is asked for.
class TF_printer : public QDialog {
    Q_OBJECT
public:
    explicit TF_printer(core::Services services, QWidget* parent = nullptr);

    // Fills the window from the current printers; false (after the message) when there is none.
    bool prepare();
    // prepare() and, when there are printers, the modal window.
    void prepareAndShow();

    widgets::ProgramLauncher& acroLauncher() const { return *m_rzLPrinterAcro; }
    const maintenance::DefaultPrinterSwitch& logic() const { return m_logic; }

public slots:
    void Btn_onekeyClick();
    void Btn_manualClick();
    void Btn_backup_AcroClick();
    void RzL_printer_acroFinished();

private:
    QGroupBox* m_gbP1;
    QGroupBox* m_gbP2;
    QGroupBox* m_gbP3;
    QComboBox* m_cbP1;
    widgets::ProgramLauncher* m_rzLPrinterAcro;
    maintenance::DefaultPrinterSwitch m_logic;
};

} // namespace qhkj::maintenance::ui
