/*
 * Turns a scroll code into the view's next position, stopping line and page steps at 0 and limit.
 */
#include "scan/chart_scroll_rules.h"

#include <algorithm>

int ScrollTarget(int code, int p, int limit, int page, int thumb) {
    switch (code) {
        case SB_LINELEFT:
            return std::max(p - 1, 0);
        case SB_LINERIGHT:
            return std::min(p + 1, limit);
        case SB_PAGELEFT:
            return std::max(p - page, 0);
        case SB_PAGERIGHT:
            return std::min(p + page, limit);
        // Returned as given: unlike the steps above, it is not clamped to limit.
        case SB_THUMBTRACK:
            return thumb;
        case SB_LEFT:
            return 0;
        case SB_RIGHT:
            return limit;
        default:
            return -1;
    }
}
