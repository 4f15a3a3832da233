#pragma once

// Scroll codes the chart's scroll bar sends, as the platform numbers them.
enum ChartScrollCode : int {
    SB_LINELEFT = 0,
    SB_LINERIGHT = 1,
    SB_PAGELEFT = 2,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_LEFT = 6,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};

// Where a scroll event moves the view: position p of limit L (the largest position that still
// shows a full page), a page of `page` columns, the thumb at `thumb`. -1 for the codes the chart
// ignores (thumb released, end of scrolling, others); a dragged thumb is tracked live.
int ScrollTarget(int code, int p, int limit, int page, int thumb);
