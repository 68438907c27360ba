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
class DefaultPrinterWindow : public QDialog {
    Q_OBJECT
public:
    explicit DefaultPrinterWindow(core::Services services, QWidget* parent = nullptr);

    // Fills the window from the current printers; false (after the message) when there is none.
    bool prepare();
    // prepare() and, when there are printers, the modal window.
    void prepareAndShow();

    widgets::ProgramLauncher& acrobatLauncher() const { return *m_acrobatLauncher; }
    const maintenance::DefaultPrinterSwitch& logic() const { return m_logic; }

public slots:
    void switchInOneStep();
    void switchToChosenPrinter();
    void installAcrobatPrinter();
    void acrobatInstallerFinished();

private:
    QGroupBox* m_oneStepGroup;
    QGroupBox* m_acrobatGroup;
    QGroupBox* m_manualGroup;
    QComboBox* m_printers;
    widgets::ProgramLauncher* m_acrobatLauncher;
    maintenance::DefaultPrinterSwitch m_logic;
};

} // namespace qhkj::maintenance::ui
