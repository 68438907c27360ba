#pragma once

#include "core/services.h"
#include "maintenance/system_files.h"

#include <array>

class QWidget;

namespace qhkj::shell {

class MainController;
class FunctionPanel;
class SystemFilesPanel;
class PricingFilePanel;
class BackupRestorePanel;
class CommonSoftwarePanel;
class PdfPrinterPanel;
class InquiryFilePanel;

// The function panels of the main window, by group number; groups 4 and 5 have none. The
// typed pointers are the panels the main window talks to beyond showing them.
struct FunctionPanels {
    std::array<FunctionPanel*, 13> byGroup{};
    SystemFilesPanel* systemFiles = nullptr;
    PricingFilePanel* pricingFile = nullptr;
    BackupRestorePanel* backupRestore = nullptr;
    CommonSoftwarePanel* commonSoftware = nullptr;
    PdfPrinterPanel* pdfPrinter = nullptr;
    InquiryFilePanel* inquiryFile = nullptr;
};

// Creates the panels hidden in centre, each filling it. Their file dialogs start in the folders
// that controller reads at start-up, so it must outlive them.
FunctionPanels createFunctionPanels(core::Services services, const MainController& controller,
                                    maintenance::SystemFileRegistration& systemFiles, QWidget* centre);

} // namespace qhkj::shell
