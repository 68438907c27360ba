/*
 * Joins frame lines that lie on one another or meet end to end, so that fewer strokes draw the
 * same borders. Coordinates become whole steps first, which makes nearly equal sums comparable.
 * Sorting then brings candidates side by side, and a single pass extends the last merged segment
 * or starts a new one.
 */
#include "analysis/report/frame_lines.h"

#include <algorithm>
#include <cmath>

namespace qhkj::analysis::report {

namespace {

// Well below what cairo resolves (1/256 of a device unit), well above the rounding of the sums.
constexpr double kSteps = 1024;

long long step(double v) {
    return std::llround(v * kSteps);
}

} // namespace

std::vector<FrameSegment> mergeFrameSegments(std::vector<FrameSegment> segments) {
    struct Keyed {
        long long width;
        bool vertical;
        long long at;
        const FrameSegment* segment;
    };
    // The keys point into `segments`, which must not grow or move until the pass is over.
    std::vector<Keyed> keyed;
    keyed.reserve(segments.size());
    for (FrameSegment& s : segments) {
        if (s.to < s.from) std::swap(s.from, s.to);
        keyed.push_back({step(s.widthPt), s.vertical, step(s.at), &s});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.width != b.width) return a.width < b.width;
        if (a.vertical != b.vertical) return b.vertical;
        if (a.at != b.at) return a.at < b.at;
        return a.segment->from < b.segment->from;
    });
    std::vector<FrameSegment> merged;
    const Keyed* line = nullptr;
    long long end = 0;
    for (const Keyed& k : keyed) {
        // Touching counts as overlap: 0–10 followed by 10–20 gives 10240 <= 10240 and becomes
        // 0–20.
        if (line && k.width == line->width && k.vertical == line->vertical && k.at == line->at &&
            step(k.segment->from) <= end) {
            FrameSegment& last = merged.back();
            if (k.segment->to > last.to) {
                last.to = k.segment->to;
                end = step(last.to);
            }
            continue;
        }
        merged.push_back(*k.segment);
        line = &k;
        end = step(k.segment->to);
    }
    return merged;
}

} // namespace qhkj::analysis::report
