#pragma once

#include <QEvent>

// The chart scroll bar's notification (WM_USER + 82), posted to the chart: the scroll code
// (ChartScrollCode) and the thumb position. Also the QEvent type.
inline constexpr int WM_CHART_SCROLL = 0x452;

class ChartScrollEvent : public QEvent {
public:
    ChartScrollEvent(int message, int code, int thumb)
        : QEvent(static_cast<QEvent::Type>(message)), code_(code), thumb_(thumb) {}

    int code() const { return code_; }
    int thumb() const { return thumb_; }

private:
    int code_;
    int thumb_;
};
