/*
 * Checks how mergeFrameSegments joins the border lines of table cells into longer ones. Each case
 * passes a short list of segments, built with h and v, and compares the result with the expected
 * list, order included.
 */
#include "analysis/report/frame_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qhkj::analysis::report::test {
namespace {

// The first argument is the fixed coordinate; from and to run along the line. The braces follow
// the member order of FrameSegment, vertical first.
FrameSegment h(double y, double from, double to, double width = 1) {
    return {false, y, from, to, width};
}
FrameSegment v(double x, double from, double to, double width = 1) {
    return {true, x, from, to, width};
}

std::string describe(const std::vector<FrameSegment>& segments) {
    std::string out;
    for (const FrameSegment& s : segments)
        out += std::string(s.vertical ? "v" : "h") + std::to_string(s.at) + " " + std::to_string(s.from) + ".." +
               std::to_string(s.to) + " w" + std::to_string(s.widthPt) + "; ";
    return out;
}

TEST(FrameLines, JoinsOnlySegmentsThatShareLineAndWidthAndTouch) {
    struct Case {
        const char* name;
        std::vector<FrameSegment> in;
        std::vector<FrameSegment> out;
    };
    // 0.1 + 0.2 is not exactly 0.3 in doubles: neighbouring cells meet at such sums.
    const double sum = 0.1 + 0.2;
    // Ends that meet join, so 0..10 and 10..20 become 0..20, while a start at 10.5 leaves a gap
    // and both stay. Thinner lines come first in the result, and at equal width horizontals
    // precede verticals.
    const Case cases[] = {
        {"touching", {h(5, 0, 10), h(5, 10, 20)}, {h(5, 0, 20)}},
        {"overlapping", {h(5, 0, 12), h(5, 8, 20)}, {h(5, 0, 20)}},
        {"contained", {h(5, 0, 20), h(5, 4, 6)}, {h(5, 0, 20)}},
        {"duplicate border of neighbouring cells", {v(7, 0, 10), v(7, 0, 10)}, {v(7, 0, 10)}},
        {"gap stays", {h(5, 0, 10), h(5, 10.5, 20)}, {h(5, 0, 10), h(5, 10.5, 20)}},
        {"different widths stay", {h(5, 0, 10, 1), h(5, 10, 20, 2)}, {h(5, 0, 10, 1), h(5, 10, 20, 2)}},
        {"other line stays", {h(5, 0, 10), h(6, 10, 20)}, {h(5, 0, 10), h(6, 10, 20)}},
        {"crossing orientations stay", {h(5, 0, 10), v(5, 0, 10)}, {h(5, 0, 10), v(5, 0, 10)}},
        {"reversed ends", {h(5, 10, 0), h(5, 20, 10)}, {h(5, 0, 20)}},
        {"column through rows, out of order", {v(3, 20, 30), v(3, 0, 10), v(3, 10, 20), v(3, 30, 40)}, {v(3, 0, 40)}},
        {"sums that differ in the last bit", {h(sum, 0, 0.1), h(0.3, 0.1, sum)}, {h(sum, 0, sum)}},
        {"ordered by width, horizontals first",
         {v(1, 0, 5, 2), h(1, 0, 5, 2), v(1, 0, 5, 0.5)},
         {v(1, 0, 5, 0.5), h(1, 0, 5, 2), v(1, 0, 5, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FrameSegment> merged = mergeFrameSegments(c.in);
        EXPECT_EQ(merged, c.out) << describe(merged);
    }
}

} // namespace
} // namespace qhkj::analysis::report::test
