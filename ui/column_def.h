#pragma once

#include <string>
#include <string_view>
#include <vector>

// Column alignment, also the third field of the column specification string.
enum ColumnAlign : int {
    ALIGN_LEFT = 0,
    ALIGN_CENTRE = 1,
    ALIGN_RIGHT = 2,
};

// One column of a list's column specification string.
struct ColumnDef {
    std::string heading;
    int width = 100;  // pixels
    ColumnAlign align = ALIGN_LEFT;
};

// Parses "heading,width,align;heading,width,align;...". Entries are split at ';' and fields at
// ','; empty pieces are dropped before counting, blanks are kept (a heading of one blank is
// common). The width is read like atoi (100 when absent); alignment 1 is centre, 2 right,
// anything else left. Fields after the third are ignored. Because empty fields are dropped, an
// entry ",30,1" reads "30" as its heading.
std::vector<ColumnDef> ParseColumnDefs(std::string_view text);
