/*
 * Checks the grid of recommended programs from its texts to the browser that a click starts. Row 0
 * is the header and rows 1 to 5 are programs; column 2 holds the download link and column 3 the
 * official site. Addresses come from the registry when configured there and from built-in defaults
 * otherwise. The click and style tests need no machine, while the others build one with its own
 * registry.
 */
#include "maintenance/software_list.h"

#include "support/test_services.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qhkj;
using maintenance::SoftwareClick;
using platform::RegRoot;

namespace {

TEST(SoftwareGrid, HeaderAndRows) {
    test::AppMachine m;
    m.registry().createKey(RegRoot::CurrentUser, std::string(core::kLinksKey));
    // Replaces the site of the fifth program only, so the other rows show that their built-in
    // addresses still apply.
    m.registry().writeString(RegRoot::CurrentUser, std::string(core::kLinksKey), "Rzsd1_site5",
                             "https://mirror.example/dbf");
    const auto texts = maintenance::softwareGridTexts(*m.platform);
    EXPECT_EQ(texts[0], (std::array<std::string, 4>{"软 件 名 称", "功 能 简 介", "下载链接", "官　方　网　站"}));
    const char* names[] = {" WinRAR", " Adobe Reader", " XmlNotepad", " Windows Media Player", " DBF Viewer Plus"};
    const char* descriptions[] = {" 常用压缩软件", " 查看PDF文件软件", " 微软阅读编辑XML文件软件",
                                  " 多媒体播放软件，可播放WMV文件", " DBF文件阅读软件"};
    // Starts at 1 to skip the header, so row r belongs to entry r - 1 of the arrays and of
    // softwareRows.
    for (std::size_t r = 1; r < texts.size(); ++r) {
        EXPECT_EQ(texts[r][0], names[r - 1]) << r;
        EXPECT_EQ(texts[r][1], descriptions[r - 1]) << r;
        EXPECT_EQ(texts[r][2], "点击下载") << r;
        // The site as configured, else its built-in address.
        const std::string site =
            r == 5 ? "https://mirror.example/dbf" : std::string(maintenance::softwareRows()[r - 1].site.defaultAddress);
        EXPECT_EQ(texts[r][3], site) << r;
    }
    // Every default address lies in the reserved example domain.
    for (const auto& row : maintenance::softwareRows())
        for (const auto& link : {row.site, row.download})
            EXPECT_NE(link.defaultAddress.find(".example/"), std::string_view::npos) << link.id;
}

TEST(SoftwareGrid, WhatAClickOpens) {
    struct Case {
        int row;
        int column;
        SoftwareClick click;
    };
    // Only the two link columns of the program rows react. Row 6 is just past the last program and
    // row -1 lies before the grid; both are accepted and open nothing.
    const Case cases[] = {
        {0, 0, SoftwareClick::Nothing},      {0, 2, SoftwareClick::Nothing},  {0, 3, SoftwareClick::Nothing},
        {1, 0, SoftwareClick::Nothing},      {1, 1, SoftwareClick::Nothing},  {1, 2, SoftwareClick::Download},
        {2, 3, SoftwareClick::ShownAddress}, {5, 2, SoftwareClick::Download}, {5, 3, SoftwareClick::ShownAddress},
        {6, 2, SoftwareClick::Nothing},      {-1, 2, SoftwareClick::Nothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maintenance::softwareClick(c.row, c.column), c.click) << c.row << "," << c.column;
}

TEST(SoftwareGrid, HowCellsArePainted) {
    struct Case {
        int row;
        int column;
        bool plain;
        bool link;
        bool header;
        bool centred;
    };
    // The header and the download column are centred, but the site column is a link that is not.
    // Cell 1,0 alone has the plain background; its neighbours 1,1 and 2,0 do not.
    const Case cases[] = {
        {0, 0, false, false, true, true},  {0, 2, false, false, true, true},   {0, 3, false, false, true, true},
        {1, 0, true, false, false, false}, {1, 1, false, false, false, false}, {1, 2, false, true, false, true},
        {1, 3, false, true, false, false}, {2, 0, false, false, false, false}, {5, 2, false, true, false, true},
    };
    for (const auto& c : cases) {
        const auto s = maintenance::softwareCellStyle(c.row, c.column);
        const std::string cell = std::to_string(c.row) + "," + std::to_string(c.column);
        EXPECT_EQ(s.plainBackground, c.plain) << cell;
        EXPECT_EQ(s.link, c.link) << cell;
        EXPECT_EQ(s.header, c.header) << cell;
        EXPECT_EQ(s.centred, c.centred) << cell;
    }
}

// The browser is a recording xdg-open on PATH.
TEST(SoftwareGrid, ClicksOpenTheBrowser) {
    struct Case {
        const char* name;
        int row;
        int column;
        std::string cellText;
        const char* opened; // null: nothing starts
    };
    // The download cell shows the same caption in each row, so its address is looked up by row:
    // configured for row 1, built in for row 2. A site cell opens the text it is given, here an
    // address that is not the row's own.
    const Case cases[] = {
        {"adobe_download", 2, 2, "点击下载", "https://get.adobe.example/reader/otherversions"},
        {"configured_download", 1, 2, "点击下载", "https://mirror.example/winrar.exe"},
        {"shown_site", 3, 3, "https://shown.example/xml", "https://shown.example/xml"},
        {"header", 0, 2, "下载链接", nullptr},
        {"name", 1, 0, " WinRAR", nullptr},
    };
    for (const auto& c : cases) {
        // A new machine for each case also means a new log, so a line from an earlier case cannot
        // count for this one.
        test::AppMachine m;
        m.registry().createKey(RegRoot::CurrentUser, std::string(core::kLinksKey));
        m.registry().writeString(RegRoot::CurrentUser, std::string(core::kLinksKey), "Rzsd1_down1",
                                 "https://mirror.example/winrar.exe");
        const fs::path bin = m.bin();
        const fs::path log = m.dir / "browser.log";
        fs::create_directories(bin);
        // The script appends its arguments as one line, so the log shows both that it was started
        // and with which address.
        test::writeScript(bin / "xdg-open", "echo \"$*\" >> '" + log.string() + "'\n");
        EXPECT_EQ(maintenance::openSoftwareCell(*m.platform, c.row, c.column, c.cellText), c.opened != nullptr)
            << c.name;
        // The script runs as a process of its own and may write after the call has returned, so
        // the test waits for the line.
        if (c.opened)
            EXPECT_EQ(test::waitForLines(log, 1), std::vector<std::string>{c.opened}) << c.name;
        else
            EXPECT_FALSE(fs::exists(log)) << c.name;
    }
}

} // namespace
