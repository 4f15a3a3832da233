/*
 * Finds where a chip's registers and a dump file part. The file is read first, so one that does
 * not read costs no chip transfer; then both whole images are compared byte by byte and each
 * difference is labelled from the chip's page table.
 */
#include "regedit/reg_compare.h"

#include "ui/log_route.h"

#include "chip/chip_device.h"
#include "regedit/reg_page_table.h"

std::vector<RegDifference> CompareImages(uint16_t chipId, const RegImage& chip,
                                         const RegImage& file) {
    const std::vector<RegPageDesc> pages = pagesForChip(chipId);
    std::vector<RegDifference> differences;
    for (int address = 0; address < kRegImageSize; ++address) {
        const size_t i = static_cast<size_t>(address);
        if (chip[i] == file[i]) {
            continue;
        }
        std::string page;
        for (const RegPageDesc& desc : pages) {
            if (address >= desc.start && address <= desc.end) {
                // No break: where pages overlap, the last one in the table gives the name.
                page = desc.name;
            }
        }
        differences.push_back({address, page, chip[i], file[i]});
    }
    return differences;
}

// *differences is replaced only on success; both failures leave it as it was.
bool CompareWithDumpFile(ChipDevice& chip, const std::string& path,
                         std::vector<RegDifference>* differences, const MessageCallback& messages,
                         LogRoute* log) {
    RegImage file{};
    std::string reason;
    const DumpFileStatus status = ReadDumpFile(path, file, &reason);
    if (status != DumpFileStatus::Ok) {
        LogErrorToMainWindow(log, reason);
        messages(DumpFileStatusText(status));
        return false;
    }
    RegImage image{};
    if (ReadChipImage(chip, image) == 0) {
        messages(chip.GetErrorText());
        return false;
    }
    *differences = CompareImages(chip.chipId, image, file);
    return true;
}
