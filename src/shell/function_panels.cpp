/*
 * Creates the function panels as children of the centre widget and files them by group number.
 * They all leave here hidden and with the same geometry, so showing one is left to the caller.
 */
#include "shell/function_panels.h"

#include "shell/common_software_panel.h"
#include "shell/downloads_panel.h"
#include "shell/inquiry_file_panel.h"
#include "shell/machine_info_panel.h"
#include "shell/pdf_printer_panel.h"
#include "shell/pricing_file_panels.h"
#include "shell/startup.h"
#include "shell/startup_repair_panel.h"
#include "shell/system_files_panel.h"
#include "shell/uninstall_panel.h"

namespace qhkj::shell {

// The directory lambdas keep a reference to the controller and ask it when they are called, not
// now, so the controller must outlive the panels that hold them.
FunctionPanels createFunctionPanels(core::Services services, const MainController& controller,
                                    maintenance::SystemFileRegistration& systemFiles, QWidget* centre) {
    FunctionPanels p;
    // Created in this order so that they stack as they always have.
    p.systemFiles = new SystemFilesPanel(
        systemFiles, [&controller] { return controller.dllSaveDialogDir(); }, centre);
    // The index is the group number, not the order of creation. A later sibling is stacked above
    // an earlier one, so moving these blocks changes the stacking.
    p.byGroup[1] = p.systemFiles;
    p.byGroup[7] = new DownloadsPanel(services.platform, centre);
    p.pricingFile = new PricingFilePanel(
        services, [&controller] { return controller.pricingFileDialogDir(); }, centre);
    p.byGroup[2] = p.pricingFile;
    p.backupRestore = new BackupRestorePanel(
        services, [&controller] { return controller.backupDialogDir(); }, centre);
    p.byGroup[3] = p.backupRestore;
    p.byGroup[6] = new UninstallPanel(services, centre);
    p.byGroup[8] = new StartupRepairPanel(services, centre);
    p.pdfPrinter = new PdfPrinterPanel(services, centre);
    p.byGroup[11] = p.pdfPrinter;
    p.commonSoftware = new CommonSoftwarePanel(services, centre);
    p.byGroup[10] = p.commonSoftware;
    p.byGroup[9] = new MachineInfoPanel(services, centre);
    p.inquiryFile = new InquiryFilePanel(centre);
    p.byGroup[12] = p.inquiryFile;
    for (FunctionPanel* panel : p.byGroup) {
        // Group numbers without a panel are skipped.
        if (!panel) continue;
        // Taken once, from the centre's size at this moment.
        panel->setGeometry(centre->rect());
        panel->hide();
    }
    return p;
}

} // namespace qhkj::shell
