#pragma once

#include "core/services.h"
#include "maintenance/pdf_printer.h"
#include "shell/rz_panel.h"

namespace qhkj::widgets {
class ProgramLauncher;
}

namespace qhkj::shell {

class BusyWheel;

// Function 11: maintenance of the PDF virtual printer.
class Rp11Panel : public FunctionPanel {
    Q_OBJECT
public:
    explicit Rp11Panel(core::Services services, QWidget* parent = nullptr);

    widgets::ProgramLauncher& pdfLauncher() const { return *m_rzLPdf; }
    widgets::ProgramLauncher& glyphLauncher() const { return *m_rzLGlyph; }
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
    widgets::ProgramLauncher* m_rzLPdf;
    widgets::ProgramLauncher* m_rzLGlyph;
    BusyWheel* m_rxGifAnimator1;
    maintenance::PdfPrinter m_logic;
};

} // namespace qhkj::shell
