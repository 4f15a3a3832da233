#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One device the adapter library lists, as PVTool's adapter search sees it.
struct AdapterInfo {
    int index;
    bool opened;     // false: busy with another program or gone, so nothing more is known
    bool described;  // the library told its type and description
    uint32_t type;
    std::string description;
    bool accepted;  // PVTool would use it (the first accepted one, by index)
};

// Lists the devices the way the adapter search walks them: each opened, described and closed
// again. False, with the reason in the error text ("ERROR: No USB to SPI/I2C device(s)
// found" after any library load failures), when the library lists none. Must not run while an
// adapter is open.
bool ListAdapters(std::vector<AdapterInfo>* adapters);
