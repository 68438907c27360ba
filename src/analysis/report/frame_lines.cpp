#include "analysis/report/frame_lines.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace qhkj::analysis::report {

namespace {

// Well below what cairo resolves (1/256 of a device unit), well above the rounding of the sums.
constexpr double kSteps = 1024;

long long step(double v) {
    return std::llround(v * kSteps);
}

} // namespace

std::vector<FrameSegment> mergeFrameSegments(std::vector<FrameSegment> segments) {
    for (FrameSegment& s : segments)
        if (s.to < s.from) std::swap(s.from, s.to);
    auto line = [](const FrameSegment& s) { return std::make_tuple(step(s.widthPt), s.vertical, step(s.at)); };
    std::sort(segments.begin(), segments.end(), [&](const FrameSegment& a, const FrameSegment& b) {
        const auto la = line(a);
        const auto lb = line(b);
        if (la != lb) return la < lb;
        return a.from < b.from;
    });
    std::vector<FrameSegment> merged;
    for (const FrameSegment& s : segments) {
        if (!merged.empty()) {
            FrameSegment& last = merged.back();
            if (line(last) == line(s) && step(s.from) <= step(last.to)) {
                last.to = std::max(last.to, s.to);
                continue;
            }
        }
        merged.push_back(s);
    }
    return merged;
}

} // namespace qhkj::analysis::report
