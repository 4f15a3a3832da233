/*
 * Keeps a list of markers sorted by sample index, finds those in a span of samples, and words them
 * for the log. The sorting rests on the order of the Add calls, and both RemoveFirst and InRange
 * depend on it.
 */
#include "scan/chart_markers.h"

#include <algorithm>

#include "link/format_text.h"

void ChartMarkers::Add(int sample, ChartMarkerKind kind) {
    markers_.push_back({sample, kind});
}

void ChartMarkers::RemoveFirst(int k) {
    if (k <= 0) {
        return;
    }
    // A marker at k itself survives: with k = 10, markers at 3, 10 and 15 become 0 and 5.
    const auto kept = std::find_if(markers_.begin(), markers_.end(),
                                   [k](const ChartMarker& marker) { return marker.sample >= k; });
    markers_.erase(markers_.begin(), kept);
    for (ChartMarker& marker : markers_) {
        marker.sample -= k;
    }
}

std::pair<std::size_t, std::size_t> ChartMarkers::InRange(int first, int count) const {
    const auto bySample = [](const ChartMarker& marker, int sample) {
        return marker.sample < sample;
    };
    const auto begin = std::lower_bound(markers_.begin(), markers_.end(), first, bySample);
    // Searching on from begin keeps end from falling before it, so a span without markers gives
    // two equal indices.
    const auto end = std::lower_bound(begin, markers_.end(), first + count, bySample);
    return {static_cast<std::size_t>(begin - markers_.begin()),
            static_cast<std::size_t>(end - markers_.begin())};
}

const char* MarkerName(ChartMarkerKind kind) {
    switch (kind) {
        case MARKER_START:
            return "Start";
        case MARKER_REBASELINE:
            return "Re-baseline";
        case MARKER_REGISTER_WRITE:
            return "Register write";
    }
    return "";
}

std::string MarkerLogLine(const ChartMarker& marker, const std::string& origin) {
    if (origin.empty()) {
        return FormatText("Marker at sample %d: %s", marker.sample, MarkerName(marker.kind));
    }
    return FormatText("Marker at sample %d: %s (%s)", marker.sample, MarkerName(marker.kind),
                      origin.c_str());
}
