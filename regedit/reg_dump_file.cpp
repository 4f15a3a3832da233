#include "regedit/reg_dump_file.h"

#include <fstream>

#include "chip/chip_device.h"
#include "regedit/reg_page_table.h"
#include "ui/log_route.h"

DumpFileStatus ReadDumpFile(const std::string& path, RegImage& image) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return DumpFileStatus::OpenFailed;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    if (length != kRegImageSize) {
        return DumpFileStatus::BadLength;
    }
    file.seekg(0, std::ios::beg);
    RegImage read{};
    file.read(reinterpret_cast<char*>(read.data()), kRegImageSize);
    if (file.gcount() != kRegImageSize) {
        return DumpFileStatus::ShortRead;
    }
    image = read;
    return DumpFileStatus::Ok;
}

int ReadChipImage(ChipDevice& chip, RegImage& image) {
    return chip.ReadRegisters(0, image.data(), kRegImageSize);
}

int WriteImageToChip(ChipDevice& chip, RegImage& image) {
    image[kZeroedRegister] = 0;
    for (const RegPageDesc& page : pagesForChip(chip.chipId)) {
        if (chip.WriteRegisters(page.start, image.data() + page.start, page.end - page.start + 1) ==
            0) {
            return 0;
        }
    }
    return 1;
}

int LoadDumpFile(ChipDevice& chip, const std::string& fullPath, LogRoute* log,
                 const MessageCallback& messages) {
    RegImage image{};
    switch (ReadDumpFile(fullPath, image)) {
        case DumpFileStatus::OpenFailed:
            messages("Open file failed");
            return 0;
        case DumpFileStatus::BadLength:
            messages("Invalid file length.");
            return 0;
        case DumpFileStatus::ShortRead:
            messages("Failed to read file.");
            return 0;
        case DumpFileStatus::Ok:
            break;
    }
    if (WriteImageToChip(chip, image) == 0) {
        messages(chip.GetErrorText());
        return 0;
    }
    LogToMainWindow(log, "Load all reg OK from " + fullPath);
    messages("Load all reg OK.");
    return 1;
}
