#pragma once

#include "core/services.h"
#include "maintenance/pdf_printer.h"
#include "shell/function_panel.h"

namespace qhkj::widgets {
class ProgramLauncher;
}

namespace qhkj::shell {

class BusyWheel;

// Function 11: maintenance of the PDF virtual printer.
class PdfPrinterPanel : public FunctionPanel {
    Q_OBJECT
public:
    explicit PdfPrinterPanel(core::Services services, QWidget* parent = nullptr);

    widgets::ProgramLauncher& pdfLauncher() const { return *m_pdfLauncher; }
    widgets::ProgramLauncher& glyphLauncher() const { return *m_glyphLauncher; }
    const maintenance::PdfPrinter& logic() const { return m_logic; }

    // The Shift state of the click; the default reads the modifiers of the event being handled.
    void install(bool shift) { m_logic.install(shift); }
    void uninstall(bool shift) { m_logic.uninstall(shift); }

signals:
    // Rzbtn_dprinter asks for the default-printer window.
    void defaultPrinterRequested();

public slots:
    void installPrinter();
    void uninstallPrinter();
    void pdfInstallerFinished();
    void repairPrintEnvironment();
    void cleanPrinterInstallEnvironment();
    void runGraphicalInstaller();
    void requestDefaultPrinterWindow();

private:
    widgets::ProgramLauncher* m_pdfLauncher;
    widgets::ProgramLauncher* m_glyphLauncher;
    BusyWheel* m_busyWheel;
    maintenance::PdfPrinter m_logic;
};

} // namespace qhkj::shell
