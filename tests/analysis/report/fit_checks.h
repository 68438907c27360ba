/*
 * Measures the texts placed on a report's pages and records a test failure for those that outgrow
 * their frame.
 */
#pragma once

#include "analysis/report/report_document.h"
#include "analysis/report/text_measure.h"

#include <gtest/gtest.h>

#include <string>

namespace qhkj::analysis::report {

// Every text, as the renderer will shape it, stays inside its rect and padding; numbers on one line.
inline void expectEveryTextInsideItsFrame(const ReportDocument& document) {
    TextMeasure measure;
    for (int p = 0; p < document.pageCount(); ++p) {
        for (const PlacedText& t : document.pages()[static_cast<std::size_t>(p)].texts) {
            // Empty texts and those of blanks alone have nothing to fit.
            if (t.text.find_first_not_of(' ') == std::string::npos) continue;
            SCOPED_TRACE("page " + std::to_string(p + 1) + ": " + t.text.substr(0, 60));
            const TextExtent extent = measure.measure(t);
            // The 1e-6 mm absorbs rounding in the sums.
            EXPECT_LE(extent.heightMm, measure.allowedHeightMm(t) + 1e-6);
            EXPECT_LE(extent.widthMm, t.rect.width - 2 * kTextPaddingMm + 1e-6);
            // The rect itself must end on the page, too.
            EXPECT_LE(t.rect.y + t.rect.height, document.pages()[static_cast<std::size_t>(p)].heightMm);
            if (isNumber(t.text)) {
                EXPECT_TRUE(t.singleLine);
                // A number may not be made to fit by a size below this limit.
                EXPECT_GE(t.style.font.sizePt, kMinNumberSizePt);
            }
        }
    }
}

} // namespace qhkj::analysis::report
