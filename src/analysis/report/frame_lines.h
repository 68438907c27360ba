#pragma once

#include <vector>

// The frame lines of a page, joined before they are stroked: a table's borders come as one side per
// cell, and stroking them one by one costs the PDF export most of its time.
namespace qhkj::analysis::report {

// One straight frame line in points: horizontal at y = `at` from x = `from` to `to`, or vertical at
// x = `at` from y = `from` to `to`; drawn with square caps.
struct FrameSegment {
    bool vertical = false;
    double at = 0;
    double from = 0;
    double to = 0;
    double widthPt = 1;

    bool operator==(const FrameSegment&) const = default;
};

// The same ink in fewer segments: segments of one width on the same line that touch or overlap become
// one, and duplicates vanish. Ordered by width, then horizontals before verticals. Coordinates closer
// than a thousandth of a point count as equal, since neighbouring cells compute their shared border
// from different sums.
std::vector<FrameSegment> mergeFrameSegments(std::vector<FrameSegment> segments);

} // namespace qhkj::analysis::report
