#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "regedit/message_callback.h"
#include "regedit/write_journal.h"

class ChipDevice;
class LogRoute;

// A register dump file: the raw image of registers 0x000..0x1FF, byte a holding register a,
// with no header; exactly 512 bytes long.
inline constexpr int kRegImageSize = 512;
// Written as 0 by every write-back, whatever the image holds.
inline constexpr int kZeroedRegister = 0xBA;
using RegImage = std::array<uint8_t, kRegImageSize>;

enum class DumpFileStatus {
    Ok,
    OpenFailed,
    BadLength,  // not 512 bytes
    ShortRead,
};

// Reads a dump file whole. The image is filled only when the result is Ok. Anything but a
// regular file (a directory, a FIFO, a device) cannot be opened as one; a file of another
// length is refused before it is read. reason, when given, gets the path and why.
DumpFileStatus ReadDumpFile(const std::string& path, RegImage& image,
                            std::string* reason = nullptr);

// Where a dump file that did not read is told: in a message ("Load all reg...", "Compare with
// dump...", pvtool-cli), or as the start-up loading's error line, which names the file.
enum class DumpFileReport { Message, StartupLog };

// What the user is told about a file that did not read: "Open file failed", "Invalid file
// length.", "Failed to read file."; at start-up "Failed to open <path>!\n", "Invalid file
// length.\n", "Failed to read file.\n". Empty for Ok.
std::string DumpFileStatusText(DumpFileStatus status,
                               DumpFileReport report = DumpFileReport::Message,
                               const std::string& path = {});

// All 512 registers of the chip, in transfers of 256.
int ReadChipImage(ChipDevice& chip, RegImage& image);

// Writes an image back: register 0xBA as 0 (the image is changed), then each page of the chip's
// page table as one block, in table order. The registers outside the pages are not written.
// 1, or 0 at the first block that fails: earlier blocks stay written, the reason is in the
// chip's error text. Each block written goes into the journal, when there is one.
int WriteImageToChip(ChipDevice& chip, RegImage& image, WriteJournal* journal = nullptr,
                     WriteOrigin origin = WriteOrigin::DumpFile);

// "Load all reg..." once its file is chosen: reads the file, writes it back and tells the
// user; logs "Load all reg OK from " and the path on success. fullPath is the path as shown.
// True when the whole image was written.
bool LoadDumpFile(ChipDevice& chip, const std::string& fullPath, LogRoute* log,
                  const MessageCallback& messages, WriteJournal* journal = nullptr);
