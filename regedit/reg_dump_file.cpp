/*
 * Moves whole register images between a dump file, memory and the chip. Reading checks the size
 * before the bytes; loading chains that read to a write-back through the chip's page table. A file
 * failure comes back as a status with its own user text, a chip failure as 0 with the text left in
 * the chip.
 */
#include "regedit/reg_dump_file.h"

#include "chip/chip_device.h"
#include "files/regular_file_reader.h"
#include "link/error_text.h"
#include "link/format_text.h"
#include "regedit/reg_page_table.h"
#include "regedit/write_journal.h"
#include "ui/log_route.h"

DumpFileStatus ReadDumpFile(const std::string& path, RegImage& image, std::string* reason) {
    // A directory is no dump file, and a FIFO or a device would hold the open or the read
    // until something else wrote to it: only a regular file opens.
    RegularFileReader file;
    if (!file.Open(path, reason)) {
        return DumpFileStatus::OpenFailed;
    }
    if (file.size() != kRegImageSize) {
        if (reason != nullptr) {
            *reason = FormatText("%s: is %lld bytes, not %d", path.c_str(),
                                 static_cast<long long>(file.size()), kRegImageSize);
        }
        return DumpFileStatus::BadLength;
    }
    // Read into a local array first, so the caller's image keeps its old bytes when the read falls
    // short.
    RegImage read{};
    // The size was right at the check above, but the file can shrink before this read; failed()
    // tells a read error from an early end.
    if (file.Read(read.data(), kRegImageSize) != kRegImageSize) {
        if (reason != nullptr) {
            *reason = path + ": " + (file.failed() ? file.failure() : "ends early");
        }
        return DumpFileStatus::ShortRead;
    }
    image = read;
    return DumpFileStatus::Ok;
}

std::string DumpFileStatusText(DumpFileStatus status, DumpFileReport report,
                               const std::string& path) {
    const bool startup = report == DumpFileReport::StartupLog;
    switch (status) {
        case DumpFileStatus::OpenFailed:
            return startup ? FormatText("Failed to open %s!\n", path.c_str()) : "Open file failed";
        case DumpFileStatus::BadLength:
            return startup ? "Invalid file length.\n" : "Invalid file length.";
        case DumpFileStatus::ShortRead:
            return startup ? "Failed to read file.\n" : "Failed to read file.";
        case DumpFileStatus::Ok:
            break;
    }
    return "";
}

int ReadChipImage(ChipDevice& chip, RegImage& image) {
    return chip.ReadRegisters(0, image.data(), kRegImageSize);
}

int WriteImageToChip(ChipDevice& chip, RegImage& image, WriteJournal* journal, WriteOrigin origin) {
    image[kZeroedRegister] = 0;
    for (const RegPageDesc& page : pagesForChip(chip.chipId)) {
        // An address is its own index in the image, and both ends belong to the page: 0x40 to 0x7F
        // gives 0x7F - 0x40 + 1 = 64 registers, taken from offset 0x40.
        const uint8_t* block = image.data() + page.start;
        const int count = page.end - page.start + 1;
        if (chip.WriteRegisters(page.start, block, count) == 0) {
            // Sent, but the adapter failed before its reply: the chip may hold the block.
            if (journal != nullptr && PendingErrorUnconfirmed()) {
                // The final false sets this block apart from the confirmed ones recorded below.
                // After any other failure the block gets no entry, while earlier blocks keep
                // theirs.
                journal->RecordBlock(page.start, block, count, origin, false);
            }
            return 0;
        }
        if (journal != nullptr) {
            journal->RecordBlock(page.start, block, count, origin);
        }
    }
    return 1;
}

bool LoadDumpFile(ChipDevice& chip, const std::string& fullPath, LogRoute* log,
                  const MessageCallback& messages, WriteJournal* journal) {
    RegImage image{};
    std::string reason;
    const DumpFileStatus status = ReadDumpFile(fullPath, image, &reason);
    if (status != DumpFileStatus::Ok) {
        // The log gets the path and the exact reason; the message is only the short status text.
        LogErrorToMainWindow(log, reason);
        messages(DumpFileStatusText(status));
        return false;
    }
    if (WriteImageToChip(chip, image, journal, WriteOrigin::DumpFile) == 0) {
        messages(chip.GetErrorText());
        return false;
    }
    LogToMainWindow(log, "Load all reg OK from " + fullPath);
    messages("Load all reg OK.");
    return true;
}
