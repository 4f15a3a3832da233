/*
 * Picks a chip's register pages by its ID, ignoring the low four bits.
 */
#include "regedit/reg_page_table.h"

std::vector<RegPageDesc> pagesForChip(uint16_t chipId) {
    std::vector<RegPageDesc> pages;
    if ((chipId & 0xFFF0) == 0x9140) {
        pages.assign(std::begin(kRegPageTable), std::end(kRegPageTable));
    }
    return pages;
}
