/*
 * Supplies the texts, click behaviour and cell styles of a fixed grid of recommended programs.
 * Grid row 0 is the header, so row n shows table entry n - 1, and the functions here share that
 * offset. A click is first classified by its position; then either the configured download address
 * or the text of the cell itself goes to the shell.
 */
#include "maintenance/software_list.h"

namespace qhkj::maintenance {

namespace {

// The order here is the order on screen. A sixth entry also needs kSoftwareGridRows raised, since
// the text array and the row check depend on it.
constexpr std::array<SoftwareRow, 5> kRows{{
    {" WinRAR",
     " 常用压缩软件",
     {"Rzsd1_site1", "WinRAR", "https://www.winrar.example/"},
     {"Rzsd1_down1", "点击下载", "https://www.winrar.example/download"}},
    {" Adobe Reader",
     " 查看PDF文件软件",
     {"Rzsd1_site2", "Adobe", "https://www.adobe.example/"},
     {"Rzsd1_down2", "点击下载", "https://get.adobe.example/reader/otherversions"}},
    {" XmlNotepad",
     " 微软阅读编辑XML文件软件",
     {"Rzsd1_site3", "XML Notepad", "https://xmlnotepad.example/"},
     {"Rzsd1_down3", "点击下载", "https://download.microsoft.example/xmlnotepad"}},
    {" Windows Media Player",
     " 多媒体播放软件，可播放WMV文件",
     {"Rzsd1_site4", "Windows Media Player", "https://wmp.microsoft.example/download"},
     {"Rzsd1_down4", "点击下载", "https://wmp.microsoft.example/download"}},
    {" DBF Viewer Plus",
     " DBF文件阅读软件",
     {"Rzsd1_site5", "DBF Viewer Plus", "https://dbfviewerplus.example/"},
     {"Rzsd1_down5", "点击下载", "https://dbfviewerplus.example/"}},
}};

bool isBodyRow(int row) {
    return row >= 1 && row < kSoftwareGridRows;
}

} // namespace

std::span<const SoftwareRow> softwareRows() {
    return kRows;
}

SoftwareGridTexts softwareGridTexts(platform::Platform& platform) {
    SoftwareGridTexts texts;
    texts[0] = {"软 件 名 称", "功 能 简 介", "下载链接", "官　方　网　站"};
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const SoftwareRow& row = kRows[i];
        texts[i + 1] = {std::string(row.name), std::string(row.description), "点击下载",
                        core::linkAddress(platform, row.site)};
    }
    return texts;
}

// The first two columns, the header and rows outside the grid open nothing.
SoftwareClick softwareClick(int row, int column) {
    if (!isBodyRow(row)) return SoftwareClick::Nothing;
    if (column == 2) return SoftwareClick::Download;
    if (column == 3) return SoftwareClick::ShownAddress;
    return SoftwareClick::Nothing;
}

bool openSoftwareCell(platform::Platform& platform, int row, int column, const std::string& cellText) {
    platform::ShellRequest request;
    request.verb.clear(); // the default verb
    request.show = platform::ShowWindow::Normal;
    switch (softwareClick(row, column)) {
    case SoftwareClick::Nothing:
        return false;
    case SoftwareClick::Download:
        // Only rows 1 to 5 are classified as Download, so the index stays within 0 to 4.
        request.file = core::linkAddress(platform, kRows[static_cast<std::size_t>(row - 1)].download);
        break;
    case SoftwareClick::ShownAddress:
        // Opens what the user sees, even if the setting has changed since the grid was filled.
        request.file = cellText;
        break;
    }
    // An empty address is not passed to the shell and counts as nothing started.
    if (request.file.empty()) return false;
    return platform.shellStart(request);
}

SoftwareCellStyle softwareCellStyle(int row, int column) {
    SoftwareCellStyle style;
    // The grid starts with this cell selected; it never shows the highlight.
    style.plainBackground = row == 1 && column == 0;
    // The header cells of the two link columns are excluded, matching softwareClick, which opens
    // nothing there.
    style.link = (column == 2 || column == 3) && row != 0;
    style.header = row == 0;
    style.centred = column == 2 || row == 0;
    return style;
}

} // namespace qhkj::maintenance
