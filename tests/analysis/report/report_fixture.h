#pragma once

#include "analysis/detail_database.h"
#include "analysis/report/report_builder.h"
#include "support/analysis_rig.h"
#include "support/bsx_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qhkj::analysis::report::test {

using analysis::test::DriverRig;

// A generated inquiry file analysed headless; the working copy as the viewer showed it stays open on its connection.
struct AnalysedFile {
    DriverRig rig;
    Connection connection;
    std::string edition;

    explicit AnalysedFile(const bsx::gen::GeneratorOptions& options) {
        const auto file = rig.write("file.bsx", bsx::gen::inquiryFileText(options));
        open(file);
    }
    explicit AnalysedFile(const std::filesystem::path& file) { open(file); }

    ReportDocument build(const ReportItems& items, std::string_view baseEdition) {
        ReportEngine engine;
        engine.setTimestamp("2024-05-09", "10:27:45");
        buildReport(engine, connection, items, baseEdition);
        return engine.document();
    }
    ReportDocument build(const ReportItems& items) { return build(items, edition); }

private:
    void open(const std::filesystem::path& file) {
        EXPECT_EQ(rig.analyse(file), AnalysisOutcome::ViewerShown);
        const auto& shown = rig.viewers.m_shown.at(0);
        edition = shown.baseEdition;
        connection.open(BuildConnectionString(shown.database));
    }
};

// A generated file's options: specialties, rows per table and the deviations it carries.
inline bsx::gen::GeneratorOptions generated(std::size_t specialties, std::size_t rows = 3,
                                            std::vector<bsx::gen::Fault> faults = {}) {
    bsx::gen::GeneratorOptions options;
    options.specialties = specialties;
    options.rows = rows;
    options.faults = std::move(faults);
    return options;
}

inline ReportItems only(int item) {
    ReportItems items = ReportItems::none();
    items.checked.at(static_cast<std::size_t>(item - 1)) = true;
    return items;
}

// The layout of every page, in order.
inline std::vector<int> layoutsOf(const ReportDocument& document) {
    std::vector<int> ids;
    for (const Page& page : document.pages())
        ids.push_back(page.layoutId);
    return ids;
}

// The text of the object named `name` on a page, or "<none>".
inline std::string textNamed(const Page& page, std::string_view name) {
    for (const PlacedText& t : page.texts)
        if (t.name == name) return t.text;
    return "<none>";
}

inline bool pageHas(const Page& page, std::string_view text) {
    return std::any_of(page.texts.begin(), page.texts.end(), [&](const PlacedText& t) { return t.text == text; });
}

inline std::vector<std::string> outlineTexts(const ReportDocument& document) {
    std::vector<std::string> texts;
    for (const OutlineEntry& e : document.outline())
        texts.push_back(e.text);
    return texts;
}

} // namespace qhkj::analysis::report::test
