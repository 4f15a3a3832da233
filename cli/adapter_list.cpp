/*
 * Walks the adapter library's device indexes in order, opening each device just long enough to ask
 * for its type and description. A device that cannot be opened or described still gets an entry,
 * its flags showing how far the query came.
 */
#include "cli/adapter_list.h"

#include "link/error_text.h"
#include "link/ftd2xx_binding.h"
#include "link/my_ft_spi.h"

namespace {

// The buffers the adapter search hands FT_GetDeviceInfo.
constexpr int kInfoTextSize = 260;

}  // namespace

bool ListAdapters(std::vector<AdapterInfo>* adapters) {
    adapters->clear();
    FT_DWORD count = 0;
    if (FtListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK || count == 0) {
        ReportError("ERROR: No USB to SPI/I2C device(s) found\n");
        return false;
    }
    for (FT_DWORD index = 0; index < count; ++index) {
        AdapterInfo info{static_cast<int>(index), false, false, 0, {}, false};
        FT_HANDLE handle = nullptr;
        if (FtOpen(static_cast<int>(index), &handle) == FT_OK) {
            info.opened = true;
            FT_DWORD type = 0;
            FT_DWORD id = 0;
            char serial[kInfoTextSize] = {};
            char description[kInfoTextSize] = {};
            if (Ftd2xx().FT_GetDeviceInfo(handle, &type, &id, serial, description, nullptr) ==
                FT_OK) {
                // Bounds the text before the std::string below reads it up to the first zero byte.
                description[kInfoTextSize - 1] = '\0';
                info.described = true;
                info.type = type;
                info.description = description;
                info.accepted = CMyFtSpi::IsAcceptedAdapter(description) != 0;
            }
            // Closed whether or not the description was read, so the handle is released before the
            // next index.
            Ftd2xx().FT_Close(handle);
        }
        adapters->push_back(info);
    }
    return true;
}
