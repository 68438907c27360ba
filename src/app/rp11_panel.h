#pragma once

#include "app/rz_panel.h"
#include "app/services.h"
#include "maintenance/pdf_printer.h"

namespace qhkj::app {

class BusyWheel;
class ProgramLauncher;

// Function 11: maintenance of the PDF virtual printer.
class Rp11Panel : public FunctionPanel {
    Q_OBJECT
public:
    explicit Rp11Panel(Services services, QWidget* parent = nullptr);

    ProgramLauncher& pdfLauncher() const { return *m_rzLPdf; }
    ProgramLauncher& glyphLauncher() const { return *m_rzLGlyph; }
    const maintenance::PdfPrinter& logic() const { return m_logic; }

    // The Shift state of the click; the default reads the modifiers of the event being handled.
    void installClick(bool shift) { m_logic.install(shift); }
    void uninstallClick(bool shift) { m_logic.uninstall(shift); }

signals:
    // Rzbtn_dprinter asks for the default-printer window.
    void defaultPrinterRequested();

public slots:
    void Rzbtn_installClick();
    void Rzbtn_uninstallClick();
    void RzLPDFFinished();
    void Rzbtn_repairClick();
    void RzBtn_r1003Click();
    void Rzbtn_graphicalClick();
    void Rzbtn_dprinterClick();

private:
    ProgramLauncher* m_rzLPdf;
    ProgramLauncher* m_rzLGlyph;
    BusyWheel* m_rxGifAnimator1;
    maintenance::PdfPrinter m_logic;
};

} // namespace qhkj::app
