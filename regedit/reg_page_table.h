#pragma once

#include <cstdint>
#include <vector>

// One register page: a contiguous range of register addresses shown under one tab and written
// back as one block from a dump file.
struct RegPageDesc {
    int32_t kind;   // 2 "Scan_result", 3 "Scan_CTRL", 4 "GPIO"
    char name[16];  // the tab label, NUL-padded
    int32_t start;  // first register address
    int32_t end;    // last register address, inclusive
    int32_t base;   // address shown for the first byte
};

// The pages in tab order, which is also the order a dump file is written back in. The
// registers 0x07E, 0x07F and 0x1C0..0x1FF lie in no page.
inline constexpr RegPageDesc kRegPageTable[] = {
    {2, "Scan_result", 0x000, 0x07D, 0x000},
    {3, "Scan_CTRL", 0x080, 0x0FF, 0x080},
    {4, "GPIO", 0x100, 0x1BF, 0x100},
};

// The pages of a chip: every row of the table, in order, for a chip ID of the PV914X family
// (0x9140..0x914F); none for any other ID.
std::vector<RegPageDesc> pagesForChip(uint16_t chipId);
