// The register editor's rules without a display: the page table, cell and key texts, dump
// files, [LoadReg] sections and the start-up loading, against the simulated bench.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "files/ini_file.h"
#include "regedit/hex_text.h"
#include "regedit/reg_compare.h"
#include "regedit/reg_dump_file.h"
#include "regedit/reg_page_table.h"
#include "regedit/reg_section_loader.h"
#include "regedit/startup_reg_loader.h"
#include "regedit/write_journal.h"
#include "tests/regedit/reg_bench.h"

namespace {

using namespace regtest;

// --- page table ------------------------------------------------------------------------------

TEST(PageTable, ThreePagesInTableOrder) {
    // Pages come back as a list whose order matters: the loads further down write their blocks in
    // this order, so the rows are compared by index.
    const std::vector<RegPageDesc> pages = pagesForChip(PV9142);
    ASSERT_EQ(pages.size(), 3u);
    const struct {
        int kind;
        const char* name;
        int start, end, bytes;
    } expected[] = {{2, "Scan_result", 0x000, 0x07D, 126},
                    {3, "Scan_CTRL", 0x080, 0x0FF, 128},
                    {4, "GPIO", 0x100, 0x1BF, 192}};
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].kind, expected[i].kind);
        EXPECT_STREQ(pages[i].name, expected[i].name);
        EXPECT_EQ(pages[i].start, expected[i].start);
        EXPECT_EQ(pages[i].end, expected[i].end);
        EXPECT_EQ(pages[i].base, pages[i].start);
        // Both ends of a page are inclusive, hence the + 1: 0x1BF - 0x100 + 1 = 192. The three
        // pages hold 126 + 128 + 192 = 446 of the 512 bytes in a dump, which leaves 66 registers
        // that belong to no page.
        EXPECT_EQ(pages[i].end - pages[i].start + 1, expected[i].bytes);
    }
    // the name field is NUL-padded to its 16 characters
    EXPECT_EQ(std::memcmp(pages[0].name, "Scan_result\0\0\0\0\0", 16), 0);
}

TEST(PageTable, EveryChipOfTheFamilyGetsTheSamePages) {
    // A low id, one from the middle and 0x914F stand for the family. An id outside it, 0x9350
    // below, gets an empty table, so callers that loop over pages simply do nothing.
    for (uint16_t id : {0x9140, 0x9146, 0x914F}) {
        const std::vector<RegPageDesc> pages = pagesForChip(id);
        ASSERT_EQ(pages.size(), 3u) << std::hex << id;
        EXPECT_STREQ(pages[2].name, "GPIO");
    }
    EXPECT_TRUE(pagesForChip(0x9350).empty());
}

TEST(PageTable, RegistersOutsideEveryPage) {
    std::vector<int> outside;
    // The scan runs over the full 0x200 addresses a dump file covers, not just up to the last
    // page, so a page that grew past 0x1BF or a gap that closed would both change the list.
    for (int reg = 0; reg < 0x200; ++reg) {
        bool in = false;
        for (const RegPageDesc& page : pagesForChip(PV9142)) {
            in = in || (reg >= page.start && reg <= page.end);
        }
        if (!in) {
            outside.push_back(reg);
        }
    }
    // Two gaps: the two bytes between the first and second page, and the 64 registers 0x1C0 to
    // 0x1FF after the last one, 66 in all.
    std::vector<int> expected = {0x07E, 0x07F};
    for (int reg = 0x1C0; reg <= 0x1FF; ++reg) {
        expected.push_back(reg);
    }
    EXPECT_EQ(outside, expected);
}

// --- cell and key texts ----------------------------------------------------------------------

struct CellCase {
    // The text is handed to the parser as it stands. When ok is false the value field is a filler
    // that the test does not look at.
    const char* text;
    bool ok;
    uint32_t value;
};

class HexCell : public testing::TestWithParam<CellCase> {};

TEST_P(HexCell, Parses) {
    // Starts at a number no case expects. With 0 here, a parser that accepted the empty cell
    // without storing anything would still pass.
    uint32_t value = 12345;
    EXPECT_EQ(ParseHexCell(GetParam().text, &value), GetParam().ok) << GetParam().text;
    if (GetParam().ok) {
        EXPECT_EQ(value, GetParam().value) << GetParam().text;
    }
}

// Leading blanks and a plus are accepted but a trailing blank is not, so "  7" is 7 while "5 " is
// refused. Range is not the parser's business: "100" gives 0x100, and whoever needs a byte has to
// check for it.
INSTANTIATE_TEST_SUITE_P(
    Texts, HexCell,
    testing::Values(CellCase{"", true, 0},  // an empty cell is 0
                    CellCase{"5", true, 5}, CellCase{"a", true, 0xA}, CellCase{"0x1f", true, 0x1F},
                    CellCase{"  7", true, 7}, CellCase{"+a", true, 0xA},
                    // too large for a byte, but a number: the caller refuses it
                    CellCase{"100", true, 0x100},
                    // a minus negates modulo 2^32, which no byte is
                    CellCase{"-1", true, 0xFFFFFFFF},
                    // a character left over
                    CellCase{"1G", false, 0}, CellCase{"5 ", false, 0}, CellCase{"0x", false, 0},
                    CellCase{"zz", false, 0}));

TEST(HexKey, WholeTextOnly) {
    // Stricter than a cell: the empty text is refused here, whereas ParseHexCell reads it as 0.
    // That keeps an INI line without a usable name from turning into register 0.
    uint32_t value = 0;
    EXPECT_TRUE(ParseWholeHex("0x9A", &value));
    EXPECT_EQ(value, 0x9Au);
    EXPECT_FALSE(ParseWholeHex("", &value));
    EXPECT_FALSE(ParseWholeHex("pvreg", &value));
    EXPECT_FALSE(ParseWholeHex("9AZ", &value));
    // The explicit length 4 keeps the NUL and the 1 behind it in the string; without it the text
    // would end after 9A and parse. The literal is split in two because \0 followed directly by 1
    // would be read as the single octal escape \01.
    EXPECT_FALSE(ParseWholeHex(std::string("9A\0"
                                           "1",
                                           4),
                               &value));
}

// --- dump files ------------------------------------------------------------------------------

class DumpFile : public RegBench {};

TEST_F(DumpFile, ReadTakesExactly512Bytes) {
    RegImage image{};
    EXPECT_EQ(ReadDumpFile(Path("missing.pvreg"), image), DumpFileStatus::OpenFailed);
    // Both neighbours of 512 are tried, along with an empty file, a half and a double length. A
    // multiple of the right length is refused just like any other.
    for (size_t size : {0, 256, 511, 513, 1024}) {
        // Refilled on each pass, so that a byte changed by one size cannot be mistaken for the
        // work of the next. The files hold 'x', 0x78, which differs from 0xEE.
        image.fill(0xEE);
        EXPECT_EQ(ReadDumpFile(WriteFile("odd.pvreg", std::string(size, 'x')), image),
                  DumpFileStatus::BadLength)
            << size;
        EXPECT_EQ(image[0], 0xEE) << "the image is left alone";
    }
    // any extension: only the length counts
    ASSERT_EQ(ReadDumpFile(WriteFile("dump.bin", PatternImage()), image), DumpFileStatus::Ok);
    EXPECT_EQ(std::string(image.begin(), image.end()), PatternImage());
}

TEST_F(DumpFile, LoadWritesThePagesInOrderWithBAZeroed) {
    std::string bytes = PatternImage();
    // A non-zero byte in the file, so the 0x00 expected at this register below must come from the
    // load and not from the data.
    bytes[0xBA] = static_cast<char>(0x81);
    const std::string path = WriteFile("dump.pvreg", bytes);
    LoadDumpFile(chip_, path, &log_, Collect());
    // One message for the user and one log line for the whole load; the path appears only in the
    // log.
    EXPECT_EQ(messages_, std::vector<std::string>{"Load all reg OK."});
    EXPECT_EQ(log_.lines, std::vector<std::string>{"Load all reg OK from " + path});

    // Three blocks on the bus, in table order, each register once; 0x07E, 0x07F and
    // 0x1C0..0x1FF never.
    std::vector<int> expected;
    // Comparing the full ordered list checks three things at once: no register is missing, none is
    // written twice, and the blocks follow the page order. It holds 448 - 2 = 446 entries.
    for (int reg = 0x000; reg <= 0x1BF; ++reg) {
        if (reg != 0x7E && reg != 0x7F) {
            expected.push_back(reg);
        }
    }
    EXPECT_EQ(WrittenRegisters(), expected);
    // Spreads the block writes over single registers: byte i of a block that starts at a.reg
    // belongs to a.reg + i, so 0xBA is byte 0x3A of the block at 0x80. The list check above
    // already ruled out repeats, so no entry here hides an earlier one.
    std::map<int, uint8_t> written;
    for (const BusAccess& a : BusAccesses()) {
        for (size_t i = 0; i < a.bytes.size(); ++i) {
            written[a.reg + static_cast<int>(i)] = a.bytes[i];
        }
    }
    EXPECT_EQ(written[0xBA], 0x00);
    // The first and last registers of the pages, plus 0xB9 and 0xBB to show that the zeroing
    // touches one byte and not its neighbours.
    for (int reg : {0x00, 0x54, 0x7D, 0x80, 0xB9, 0xBB, 0x100, 0x1BF}) {
        EXPECT_EQ(written[reg], static_cast<uint8_t>(bytes[static_cast<size_t>(reg)])) << reg;
    }
    // What the chip holds afterwards, for registers it lets the bus write; the pair area's
    // Delta words took their values, so each low byte was followed by its high byte.
    for (int reg : {0x54, 0x55, 0x7C, 0x7D, 0x80, 0xBB, 0x100, 0x1BF}) {
        EXPECT_EQ(ChipRegister(reg), static_cast<uint8_t>(bytes[static_cast<size_t>(reg)])) << reg;
    }
    // Checked in the chip as well as on the bus, since the file asked for 0x81.
    EXPECT_EQ(ChipRegister(0xBA), 0x00);
}

TEST_F(DumpFile, LoadRefusesBadFilesAndWritesNothing) {
    const struct {
        std::string path;
        const char* message;
        const char* why;  // logged after the path
    } cases[] = {
        {Path("missing.pvreg"), "Open file failed", "No such file or directory"},
        {WriteFile("short.pvreg", std::string(256, '\x11')), "Invalid file length.",
         "is 256 bytes, not 512"},
        {WriteFile("long.pvreg", std::string(513, '\x11')), "Invalid file length.",
         "is 513 bytes, not 512"},
    };
    // Messages and log are cleared for each case, but the bus records are not, so the single count
    // after the loop covers all three files.
    for (const auto& c : cases) {
        messages_.clear();
        log_.lines.clear();
        LoadDumpFile(chip_, c.path, &log_, Collect());
        EXPECT_EQ(messages_, std::vector<std::string>{c.message}) << c.path;
        // The user sees a short message without the path; the log gets the path and the exact
        // reason, which is what tells a short file from a long one.
        EXPECT_EQ(log_.lines, std::vector<std::string>{"*** " + c.path + ": " + c.why});
    }
    // No bus traffic at all: the file is opened and its length checked before the first block goes
    // out, so a bad file cannot leave the chip half loaded.
    EXPECT_EQ(Exchanges(), 0);
}

TEST_F(DumpFile, AFailingBlockStopsWithTheErrorTextAndKeepsEarlierBlocks) {
    const std::string bytes = PatternImage();
    // Enough acknowledges for the first block (142 bytes on the bus), not for the second.
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_after", 200), 1);
    // Of the 200 acknowledges the first block uses 142. The 58 left are fewer than the 128 data
    // bytes of the second block, so that block breaks off part way.
    LoadDumpFile(chip_, WriteFile("dump.pvreg", bytes), &log_, Collect());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Failed to WriteRegs(0x0080) for 128 byte(s) length"),
              std::string::npos)
        << messages_[0];
    // The reason travels through the message callback; the log would have received the success
    // line, and its absence shows that the load did not claim to be complete.
    EXPECT_TRUE(log_.lines.empty());
    // The last register of the first block keeps its new value: a load is not rolled back when a
    // later block fails.
    EXPECT_EQ(ChipRegister(0x7D), static_cast<uint8_t>(bytes[0x7D]));
    // The bound is 0x100 and not 0x80 because the failing second block may itself show up among
    // the bus accesses.
    for (const BusAccess& a : BusAccesses()) {
        EXPECT_LT(a.reg, 0x100) << "the third block is not tried";
    }
}

// --- [LoadReg] of a chosen file --------------------------------------------------------------

struct SectionCase {
    // Names the case in failure output; it takes no part in the load.
    const char* what;
    const char* section;  // the lines after the header
    // What the user is told. The load ends with one message, either the success text or the line
    // it stopped at.
    std::vector<std::string> messages;
    std::vector<std::pair<int, int>> writes;  // register, byte, in order
    std::vector<std::string> logged;          // after the start line
};

// Built from RegBench and WithParamInterface instead of TestWithParam, because RegBench already is
// a test fixture and TestWithParam would bring in a second one.
class LoadRegSectionTest : public RegBench, public testing::WithParamInterface<SectionCase> {};

TEST_P(LoadRegSectionTest, WritesUntilTheFirstBadLine) {
    const SectionCase& c = GetParam();
    // The section stands between two others. 9B=1 under [Other] is a valid line, so a loader that
    // ignored section borders would give itself away with an extra write.
    const std::string path =
        WriteFile("regs.ini", std::string("[Other]\n9B=1\n[LoadReg]\n") + c.section + "[End]\n");
    LoadRegSection(chip_, path, &log_, Collect());
    EXPECT_EQ(messages_, c.messages) << c.what;
    // The start line is expected in every case, including those whose first key is bad, so it is
    // logged before any key is examined.
    std::vector<std::string> logged = {"Start loading reg from " + path + ":"};
    logged.insert(logged.end(), c.logged.begin(), c.logged.end());
    EXPECT_EQ(log_.lines, logged) << c.what;
    std::vector<std::pair<int, int>> writes;
    for (const BusAccess& a : BusAccesses()) {
        // Reads are left out, as the table lists writes only. Each write must carry exactly one
        // byte: a section is sent register by register and not gathered into blocks.
        if (a.kind == 'w') {
            ASSERT_EQ(a.bytes.size(), 1u);
            writes.emplace_back(a.reg, a.bytes[0]);
        }
    }
    EXPECT_EQ(writes, c.writes) << c.what;
}

// Means that no line was refused, not that something was written: a section without keys ends with
// it too.
const std::string kOk = "Load reg OK.";

// Names and values are judged differently. A name must be a hex number as a whole and fit in 16
// bits, so 9G and 10000 stop the load, while a value may have text behind it or no digits at all.
// A value that is empty, negative or above FF also stops it; the start-up loading further down
// handles such lines in its own way.
INSTANTIATE_TEST_SUITE_P(
    Lines, LoadRegSectionTest,
    testing::Values(
        SectionCase{"one byte", "9A=1\n", {kOk}, {{0x9A, 0x01}}, {"    0x9A <-- 0x01\n"}},
        SectionCase{"the example section",
                    "89=12\n0x93=D5\nA7 = 60\n",
                    {kOk},
                    {{0x89, 0x12}, {0x93, 0xD5}, {0xA7, 0x60}},
                    {"    0x89 <-- 0x12\n", "    0x93 <-- 0xD5\n", "    0xA7 <-- 0x60\n"}},
        SectionCase{"value above a byte",
                    "9A=1FF\n",
                    {"Bad value for register 9A in [LoadReg] of INI file."},
                    {},
                    {}},
        SectionCase{"empty value",
                    "9A=\n",
                    {"Bad value for register 9A in [LoadReg] of INI file."},
                    {},
                    {}},
        SectionCase{"negative value",
                    "9A=-2\n",
                    {"Bad value for register 9A in [LoadReg] of INI file."},
                    {},
                    {}},
        // a value without leading digits reads as 0; text after the number is ignored
        SectionCase{
            "value without digits", "9A=ZZ\n", {kOk}, {{0x9A, 0x00}}, {"    0x9A <-- 0x00\n"}},
        SectionCase{"value with a comment",
                    "9A=12 ; note\n",
                    {kOk},
                    {{0x9A, 0x12}},
                    {"    0x9A <-- 0x12\n"}},
        SectionCase{"address above 16 bits",
                    "10000=5\n",
                    {"Bad register \"10000\" in [LoadReg] of INI file."},
                    {},
                    {}},
        SectionCase{"address with a stray character",
                    "9G=5\n",
                    {"Bad register \"9G\" in [LoadReg] of INI file."},
                    {},
                    {}},
        // comment lines are no keys; a comment with an equals sign is one, and a bad one
        SectionCase{
            "comments", "; plain comment\n9A=3\n", {kOk}, {{0x9A, 0x03}}, {"    0x9A <-- 0x03\n"}},
        SectionCase{"comment with an equals sign",
                    "9A=3\n; a=b\n9B=4\n",
                    {"Bad register \"; a\" in [LoadReg] of INI file."},
                    {{0x9A, 0x03}},
                    {"    0x9A <-- 0x03\n"}},
        // the stop at the first bad key: the earlier one written and logged, the later one
        // untouched
        SectionCase{"second of three bad",
                    "89=1\n8G=2\n8A=3\n",
                    {"Bad register \"8G\" in [LoadReg] of INI file."},
                    {{0x89, 0x01}},
                    {"    0x89 <-- 0x01\n"}},
        // a key twice: both lines written, both with the first value
        SectionCase{"key twice",
                    "9A=1\n9A=2\n",
                    {kOk},
                    {{0x9A, 0x01}, {0x9A, 0x01}},
                    {"    0x9A <-- 0x01\n", "    0x9A <-- 0x01\n"}},
        SectionCase{"no keys", "; nothing\n", {kOk}, {}, {}}));

// A file that does not read has no [LoadReg] either; the log says why, and a file far too
// long for an INI file is refused before it is read.
TEST_F(RegBench, LoadRegSectionWithoutTheSectionTouchesNothing) {
    // A readable file that merely lacks the section leaves no log line, just the message to the
    // user. The start line is missing too, so it depends on the section being found.
    LoadRegSection(chip_, WriteFile("regs.ini", "[Other]\n9A=1\n"), &log_, Collect());
    EXPECT_TRUE(log_.lines.empty());
    LoadRegSection(chip_, Path("missing.ini"), &log_, Collect());
    std::vector<std::string> why{"*** " + Path("missing.ini") + ": No such file or directory"};
#ifndef _WIN32  // where a file's length can run far past its blocks
    // The file begins with a perfectly valid section. If it were read in spite of its length, 9A=1
    // would reach the bus and the count at the end would not be 0.
    const std::string sparse = WriteFile("sparse.ini", "[LoadReg]\n9A=1\n");
    // Only the length grows, to 2^40 = 1099511627776 bytes; file systems with sparse files
    // allocate no blocks for the added part. The limit in the expected text is 2^26 = 67108864.
    std::filesystem::resize_file(sparse, uint64_t{1} << 40);
    LoadRegSection(chip_, sparse, &log_, Collect());
    why.push_back("*** " + sparse + ": is 1099511627776 bytes, more than the limit of 67108864");
#endif
    // One message per load: those with a log line, plus one for regs.ini, which has none. That
    // makes three where the sparse file is tried and two on Windows.
    EXPECT_EQ(messages_,
              std::vector<std::string>(why.size() + 1, "[LoadReg] is not found in INI."));
    EXPECT_EQ(log_.lines, why);
    EXPECT_EQ(Exchanges(), 0);
}

TEST_F(RegBench, LoadRegSectionNameInLowerCaseIsFound) {
    // Section names are matched without regard to case, so a file typed by hand still loads. The
    // value is hexadecimal, as in every section: 42 is 0x42.
    LoadRegSection(chip_, WriteFile("regs.ini", "[loadreg]\n9A=42\n"), &log_, Collect());
    EXPECT_EQ(messages_, std::vector<std::string>{kOk});
    EXPECT_EQ(ChipRegister(0x9A), 0x42);
}

TEST_F(RegBench, LoadRegSectionWritesLowBytesOfPairsWithThePairRule) {
    // Gives the high byte a known non-zero value, so the last check can tell a faithful write-back
    // from one that put 0 there.
    SetChipRegister(0x57, 0x01);
    LoadRegSection(chip_, WriteFile("regs.ini", "[LoadReg]\n2A=5\n56=C8\n"), &log_, Collect());
    EXPECT_EQ(messages_, std::vector<std::string>{kOk});
    // 0x2B read and written back after 0x2A
    const std::vector<BusAccess> accesses = BusAccesses();
    // The indexes below need three accesses. The count is a lower bound because the second key,
    // 56, adds accesses of its own after these.
    ASSERT_GE(accesses.size(), 3u);
    // The read has to come first: the partner's present value must be known before the low byte
    // goes out, so that the same value can follow it.
    EXPECT_EQ(accesses[0].kind, 'r');
    EXPECT_EQ(accesses[0].reg, 0x2B);
    EXPECT_EQ(accesses[1].kind, 'w');
    EXPECT_EQ(accesses[1].reg, 0x2A);
    EXPECT_EQ(accesses[1].bytes, std::vector<uint8_t>{0x05});
    EXPECT_EQ(accesses[2].kind, 'w');
    EXPECT_EQ(accesses[2].reg, 0x2B);
    // a writable pair (Delta of port 1) takes its low byte only that way
    EXPECT_EQ(ChipRegister(0x56), 0xC8);
    // The high byte comes out as it went in. The section names only 56, and a load must not alter
    // a register that its file does not mention.
    EXPECT_EQ(ChipRegister(0x57), 0x01);
}

TEST_F(RegBench, LoadRegSectionStopsAtAFailedWriteWithTheErrorText) {
    const std::string path = WriteFile("regs.ini", "[LoadReg]\n9A=1\n9B=2\n");
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_address", 1), 1);
    LoadRegSection(chip_, path, &log_, Collect());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Failed to WriteRegs(0x009A)"), std::string::npos) << messages_[0];
    // No "0x9A <-- 0x01" line: a register is logged once its write has succeeded, so the log of a
    // chosen file lists what the chip accepted.
    EXPECT_EQ(log_.lines, std::vector<std::string>{"Start loading reg from " + path + ":"});
    // 9B=2 is a valid line and would have been tried if the load had gone on after the failure.
    for (const BusAccess& a : BusAccesses()) {
        EXPECT_NE(a.reg, 0x9B);
    }
}

// --- start-up loading ------------------------------------------------------------------------

class StartupLoad : public RegBench {
protected:
    // PVTool.ini with the section for slot 0 (and one for slot 1 that must not be used).
    IniFile Ini(const std::string& section) {
        // Neighbouring sections hold 9C=77 before and 9D=1 after the one for slot 0, so picking
        // the wrong section or running past its end shows up as a write to a register the test did
        // not ask for.
        return IniFile(
            WriteFile("PVTool.ini", "[Common]\ni2c_adr0=0x2C\n[LoadReg1]\n9C=77\n[LoadReg0]\n" +
                                        section + "[Other]\n9D=1\n")
                .c_str());
    }
    // Loads slot 0 from a fresh INI file and returns the log without its first line, which it
    // checks here. The log is not cleared beforehand, so a test that already has lines in it must
    // clear them first, or the check of the front line fails.
    std::vector<std::string> Run(const std::string& section) {
        const IniFile ini = Ini(section);
        LoadStartupRegisters(ini, 0, chip_, &log_);
        std::vector<std::string> lines = log_.lines;
        EXPECT_FALSE(lines.empty());
        // EXPECT_FALSE does not end the function, and ASSERT cannot be used in one that returns a
        // value, so front() and erase() need this guard against an empty log.
        if (!lines.empty()) {
            EXPECT_EQ(lines.front(), "Load regs from " + ini.GetPath());
            lines.erase(lines.begin());
        }
        return lines;
    }
};

TEST_F(StartupLoad, NoSectionOrAnEmptyOneWritesNothing) {
    // Here the section is absent altogether; the Run("") below covers a section header with no
    // keys under it.
    const IniFile ini(WriteFile("PVTool.ini", "[Common]\ni2c_adr0=0x2C\n").c_str());
    LoadStartupRegisters(ini, 0, chip_, &log_);
    // The heading names the INI file even when there is nothing to load from it, so the log shows
    // that the start-up loading did run.
    EXPECT_EQ(log_.lines, std::vector<std::string>{"Load regs from " + ini.GetPath()});
    log_.lines.clear();
    EXPECT_TRUE(Run("").empty());
    EXPECT_EQ(Exchanges(), 0);
}

TEST_F(StartupLoad, FileFirstThenKeysAsSingleWrites) {
    std::string bytes = PatternImage();
    bytes[0xBA] = static_cast<char>(0x81);
    const std::string dump = WriteFile("start.pvreg", bytes);
    // The key stands before "pvreg" and still comes after the file; it overrides what the
    // file wrote.
    const std::vector<std::string> lines = Run("9A=12\npvreg=" + dump + "\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"    Load regs from " + dump,
                                               "Load all reg OK from " + dump + " \n",
                                               "Write reg:9a val:12 \n"}));
    // The block at 0x80 has already written 0x9A from the dump, so finding 0x12 proves that the
    // key's write came later.
    EXPECT_EQ(ChipRegister(0x9A), 0x12);
    EXPECT_EQ(ChipRegister(0xBA), 0x00);
    EXPECT_EQ(ChipRegister(0x100), static_cast<uint8_t>(bytes[0x100]));
    // Register 0x9A appears twice in this list, once inside the second block and once as the
    // single write at the very end.
    std::vector<int> written = WrittenRegisters();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), 0x9A);
    // With the key's write taken off, the rest must be the three blocks of the file, 446
    // registers.
    written.pop_back();
    EXPECT_EQ(written.size(), 126u + 128u + 192u);
    for (int reg : written) {
        EXPECT_TRUE(reg != 0x7E && reg != 0x7F && reg < 0x1C0) << reg;
    }
}

TEST_F(StartupLoad, KeysAreRegistersOnlyWhenTheWholeNameIsANumber) {
    // Seven lines lead to four writes. Unlike a chosen file's [LoadReg], a line that cannot be
    // used does not stop the loading: the keys after it are still applied.
    const std::vector<std::string> lines =
        Run("9A=1FF\n0x9B=5\n9B=6\n9CZ=7\nA3=FFFFFFFF\nA4=\n2A=5\n");
    // 1FF is logged as it reads and written as its low byte; 0x9B and 9B are one register,
    // each written when reached with its own value; a name with trailing text, a value of
    // FFFFFFFF and an empty one are skipped.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Write reg:9a val:1ff \n", "Write reg:9b val:05 \n",
                                        "Write reg:9b val:06 \n", "Write reg:2a val:05 \n"}));
    EXPECT_EQ(ChipRegister(0x9A), 0xFF);
    // Both spellings name the same register and are written in file order, so the later line
    // decides what stays in the chip.
    EXPECT_EQ(ChipRegister(0x9B), 0x06);
    // one register each, without the pair rule: 0x2B is neither read nor written
    std::vector<std::string> accesses;
    // Each access becomes its kind, the register in decimal and the byte count: a one-byte write
    // to 0x9A is "w154x1", to 0x9B "w155x1" and to 0x2A "w42x1".
    for (const BusAccess& a : BusAccesses()) {
        accesses.push_back(std::string(1, a.kind) + std::to_string(a.reg) + "x" +
                           std::to_string(a.count));
    }
    EXPECT_EQ(accesses, (std::vector<std::string>{"w154x1", "w155x1", "w155x1", "w42x1"}));
}

TEST_F(StartupLoad, BadFilesAreLoggedAndTheKeysStillApplied) {
    const struct {
        std::string path;
        std::string error;
        std::string why;
    } cases[] = {
        {Path("missing.pvreg"), "*** Failed to open " + Path("missing.pvreg") + "!\n",
         "No such file or directory"},
        {WriteFile("short.pvreg", std::string(256, '\x11')), "*** Invalid file length.\n",
         "is 256 bytes, not 512"},
    };
    for (const auto& c : cases) {
        log_.lines.clear();
        // Bus records are dropped for each case, so that the register list below belongs to this
        // file alone.
        pvsim_clear_records();
        // A bad file leaves two lines, a general one that ends in a line break and the path with
        // its reason, and then the keys follow. The dump is an optional first step and its failure
        // does not cancel them.
        EXPECT_EQ(
            Run("pvreg=" + c.path + "\n9A=3\n"),
            (std::vector<std::string>{"    Load regs from " + c.path, c.error,
                                      "*** " + c.path + ": " + c.why, "Write reg:9a val:03 \n"}));
        // A single write, the key's: nothing of the 256-byte file was sent, although its bytes
        // could have filled the first page.
        EXPECT_EQ(WrittenRegisters(), std::vector<int>{0x9A});
    }
}

TEST_F(StartupLoad, AFailedSingleWriteIsReportedAndTheNextKeyTried) {
    // The fault stays in force, so both writes fail and the second one shows that the loop carries
    // on.
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_address", 1), 1);
    const std::vector<std::string> lines = Run("9A=1\n9B=2\n");
    ASSERT_EQ(lines.size(), 4u);
    // The line is logged before the outcome is known, so here "Write reg" records an attempt and a
    // failure follows on its own line. A chosen file's log works the other way round.
    EXPECT_EQ(lines[0], "Write reg:9a val:01 \n");
    // Searching backwards from position 0 can match only at the start of the text, so this checks
    // that the line begins with the marker.
    EXPECT_EQ(lines[1].rfind("*** ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("Failed to WriteRegs(0x009A) for 1 byte(s) length"), std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[2], "Write reg:9b val:02 \n");
    EXPECT_NE(lines[3].find("Failed to WriteRegs(0x009B)"), std::string::npos) << lines[3];
    // Error reasons must not pile up from one write to the next, or the second failure would be
    // blamed on both registers.
    EXPECT_EQ(lines[3].find("0x009A"), std::string::npos) << "only this write's reasons";
}

TEST_F(StartupLoad, AFailedBlockStopsTheFileAndTheKeysAreStillTried) {
    const std::string dump = WriteFile("start.pvreg", PatternImage());
    // The first block takes 142 of the 200 acknowledges and the second uses up the remaining 58,
    // so the key's write afterwards finds none left and fails as well.
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_after", 200), 1);
    const std::vector<std::string> lines = Run("pvreg=" + dump + "\n9A=1\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "    Load regs from " + dump);
    // The log line for the file is a general one; the register and length of the failed block are
    // not in it.
    EXPECT_EQ(lines[1], "*** Failed to Write reg from file. \n");
    EXPECT_EQ(lines[2], "Write reg:9a val:01 \n");
    // the key's own failure, without the reasons of the file's
    EXPECT_NE(lines[3].find("Failed to WriteRegs(0x009A)"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[3].find("0x0080"), std::string::npos) << lines[3];
    for (int reg : WrittenRegisters()) {
        EXPECT_LT(reg, 0x100) << "no block after the failing one";
    }
}

TEST_F(StartupLoad, SlotOneReadsItsOwnSection) {
    // Ini() puts 9A=1 under slot 0 and keeps 9C=77 for slot 1, so the log shows which of the two
    // was read.
    const IniFile ini = Ini("9A=1\n");
    LoadStartupRegisters(ini, 1, chip_, &log_);
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"Load regs from " + ini.GetPath(),
                                                    "Write reg:9c val:77 \n"}));
}

// --- write journal ---------------------------------------------------------------------------

// A clock that starts at 2024-03-07 14:25:01 UTC and moves a second per reading; local time is
// UTC for the test.
class JournalClock {
public:
    JournalClock() {
        // The text is copied before the variable is changed, because the pointer from getenv may
        // no longer be valid after that.
        if (const char* tz = std::getenv("TZ")) {
            saved_ = tz;
        }
        // The journal writes local times, so the zone is set for the whole process. Without this
        // the expected texts would hold only on a machine that runs on UTC.
        SetTimeZone("UTC0");
    }
    // Puts back the zone found at construction, or removes the variable if there was none, so that
    // later tests in the same process see the original setting.
    ~JournalClock() { SetTimeZone(saved_ ? saved_->c_str() : nullptr); }
    WriteJournal::Clock Clock() {
        // The returned function keeps a pointer to this object, so the JournalClock has to outlive
        // the journal that uses it. The counter goes up after use: the first reading is kStart
        // itself.
        return [this] { return std::chrono::system_clock::from_time_t(kStart + ticks_++); };
    }
    static constexpr std::time_t kStart = 1709821501;

private:
    // nullptr: none set.
    static void SetTimeZone(const char* tz) {
#ifdef _WIN32
        // On Windows an empty value removes the variable, which makes "" the counterpart of
        // unsetenv. _tzset is needed for the C library to take up the change.
        _putenv_s("TZ", tz != nullptr ? tz : "");
        _tzset();
#else
        // Unset and empty are different states here, so the null pointer needs its own branch.
        // tzset afterwards makes the conversions to local time use the new zone.
        if (tz != nullptr) {
            ::setenv("TZ", tz, 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
#endif
    }

    // Readings taken so far, and thus the seconds added to kStart for the next one.
    std::time_t ticks_ = 0;
    // The TZ value found at construction; no value means that the variable was not set, which
    // differs from being set to an empty text.
    std::optional<std::string> saved_;
};

TEST(WriteJournalExport, EachRegisterOnceWithItsLastValueInTheOrderOfThoseWrites) {
    // Declared before the journal and so destroyed after it, as the journal's clock function
    // refers to this object.
    JournalClock clock;
    WriteJournal journal(clock.Clock());
    journal.Record(0x9A, 0x01, WriteOrigin::User);      // 14:25:01, replaced below
    journal.Record(0x109, 0x22, WriteOrigin::IniFile);  // 14:25:02
    const uint8_t block[] = {0x0A, 0x0B};
    journal.RecordBlock(0x7C, block, 2, WriteOrigin::DumpFile);  // 14:25:03, one time for both
    journal.Record(0x9A, 0xF0, WriteOrigin::Startup);            // 14:25:04
    // Entries are kept per register and nothing is dropped: 1 + 1 + 2 for the block + 1 = 5, the
    // replaced write to 0x9A among them. Reducing them to the last value per register is left to
    // the export. Four clock readings have been used by now, so its heading carries the fifth,
    // 14:25:05.
    ASSERT_EQ(journal.entries().size(), 5u);
    // The second byte of the block: its address is the start plus its offset, 0x7C + 1.
    EXPECT_EQ(journal.entries()[3].address, 0x7D);
    EXPECT_EQ(journal.entries()[3].value, 0x0B);
    EXPECT_EQ(journal.entries()[3].origin, WriteOrigin::DumpFile);

    // the heading's '=' would make a key of the comment
    EXPECT_EQ(journal.ExportLoadReg("PV9142 at I2C 0x2C, a=b"),
              "; PV9142 at I2C 0x2C, a b, exported 2024-03-07 14:25:05\n"
              "; 5 writes, 4 registers, each with its last value\n"
              "[LoadReg]\n"
              "; 2024-03-07 14:25:02 from an INI file\n"
              "109=22\n"
              "; 2024-03-07 14:25:03 from a dump file\n"
              "7C=0A\n"
              "; 2024-03-07 14:25:03 from a dump file\n"
              "7D=0B\n"
              "; 2024-03-07 14:25:04 at start-up\n"
              "9A=F0\n");
}

TEST(WriteJournalExport, AnEmptyJournalExportsAnEmptySection) {
    JournalClock clock;
    // Creating a journal does not read the clock: the heading below still gets the first reading,
    // 14:25:01.
    const WriteJournal journal(clock.Clock());
    EXPECT_TRUE(journal.empty());
    // The section header is written even with no keys, so the text remains a file in which the
    // section can be found.
    EXPECT_EQ(journal.ExportLoadReg("none"),
              "; none, exported 2024-03-07 14:25:01\n"
              "; 0 writes, 0 registers, each with its last value\n"
              "[LoadReg]\n");
}

class JournalBench : public RegBench {
protected:
    // Reduces a journal to address and value pairs in the order of writing, and checks along the
    // way that each entry names the expected origin.
    static std::vector<std::pair<int, int>> Writes(const WriteJournal& journal,
                                                   WriteOrigin origin) {
        std::vector<std::pair<int, int>> writes;
        for (const JournalEntry& e : journal.entries()) {
            EXPECT_EQ(e.origin, origin);
            writes.emplace_back(e.address, e.value);
        }
        return writes;
    }
};

TEST_F(JournalBench, ADumpLoadRecordsThePagesAsWritten) {
    WriteJournal journal;
    std::string bytes = PatternImage();
    bytes[0xBA] = static_cast<char>(0x81);
    ASSERT_TRUE(LoadDumpFile(chip_, WriteFile("a.pvreg", bytes), &log_, Collect(), &journal));
    const std::vector<std::pair<int, int>> writes = Writes(journal, WriteOrigin::DumpFile);
    // One entry per register, although the chip was written in three blocks: 446 in all.
    ASSERT_EQ(writes.size(), 126u + 128u + 192u);
    EXPECT_EQ(writes.front(), std::make_pair(0x000, 0x03));
    // The pattern's byte at 0x7D: 125 * 7 + 3 = 878, and its low byte is 0x6E. Index 125 is the
    // last of the first page.
    EXPECT_EQ(writes[125], std::make_pair(0x07D, (0x7D * 7 + 3) & 0xFF));
    EXPECT_EQ(writes[126].first, 0x080) << "0x7E and 0x7F are not written";
    // The second page starts at index 126 and 0xBA lies 0x3A = 58 registers into it, which gives
    // index 184. The journal must hold the 0x00 that was sent, since an export of 0x81 would
    // restore something the load never wrote.
    EXPECT_EQ(writes[126 + 0x3A], std::make_pair(0x0BA, 0x00)) << "as written, not as filed";
    EXPECT_EQ(writes.back().first, 0x1BF);

    // a block whose replies never came: the chip may hold it, so it is kept, not confirmed
    WriteJournal cut;
    // The adapter disappears after the first exchange, so the first block goes out but its outcome
    // stays unknown.
    ASSERT_EQ(pvsim_set_fault("unplug_after", 1), 1);
    EXPECT_FALSE(LoadDumpFile(chip_, WriteFile("c.pvreg", bytes), &log_, Collect(), &cut));
    // Just the first page, 126 registers: the load ended there, and blocks that were not sent must
    // not appear in the journal.
    ASSERT_EQ(cut.entries().size(), 126u);
    EXPECT_FALSE(cut.entries().front().confirmed);
    EXPECT_TRUE(cut.HasUnconfirmed());

    // a load that fails records nothing
    WriteJournal failed;
    // The file has 5 bytes and is refused for its length, before the chip is needed, so the
    // adapter being gone plays no part here.
    EXPECT_FALSE(LoadDumpFile(chip_, WriteFile("b.pvreg", "short"), &log_, Collect(), &failed));
    EXPECT_TRUE(failed.empty());
}

TEST_F(JournalBench, ALoadRegSectionRecordsTheWritesBeforeABadLine) {
    WriteJournal journal;
    // The third key is the bad one, 1FF being more than a byte. 9C=3 behind it is valid but must
    // be absent from the journal.
    const std::string path = WriteFile("regs.ini", "[LoadReg]\n9A=1\n0x2A=5\n9B=1FF\n9C=3\n");
    EXPECT_FALSE(LoadRegSection(chip_, path, &log_, Collect(), &journal));
    EXPECT_EQ(Writes(journal, WriteOrigin::IniFile),
              (std::vector<std::pair<int, int>>{{0x9A, 0x01}, {0x2A, 0x05}}))
        << "the pair rule's write-back of 0x2B is no write of its own";
}

TEST_F(JournalBench, AWriteTheChipRefusesIsNotRecorded) {
    WriteJournal journal;
    // A refused address is a definite answer: the chip did not take the value, so it has no place
    // in a journal of what the chip may hold.
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_address", 1), 1);
    EXPECT_FALSE(LoadRegSection(chip_, WriteFile("regs.ini", "[LoadReg]\n9A=1\n"), &log_, Collect(),
                                &journal));
    // The same journal goes through both loaders, so the one check at the end covers a chosen file
    // and the start-up loading.
    LoadStartupRegisters(IniFile(WriteFile("PVTool.ini", "[LoadReg0]\n9A=1\n").c_str()), 0, chip_,
                         &log_, &journal);
    EXPECT_TRUE(journal.empty());
}

// The adapter gone between a write and its replies: the write reached the bus and the chip took
// it, but nothing says so. The journal keeps it, not confirmed, so the export can restore what
// the chip may hold; the user chooses whether as a key or as a comment.
TEST_F(JournalBench, AWriteWhoseRepliesNeverCameIsRecordedAsNotConfirmed) {
    WriteJournal journal;
    ASSERT_EQ(pvsim_set_fault("unplug_after", 1), 1);
    EXPECT_FALSE(LoadRegSection(chip_, WriteFile("regs.ini", "[LoadReg]\n9A=1\n9B=2\n"), &log_,
                                Collect(), &journal));
    // 9B=2 is not attempted once the first write has failed, so the single entry is the write
    // whose fate is unknown.
    ASSERT_EQ(journal.entries().size(), 1u);
    EXPECT_EQ(journal.entries()[0].address, 0x9A);
    EXPECT_FALSE(journal.entries()[0].confirmed);
    EXPECT_EQ(ChipRegister(0x9A), 0x01) << "the chip took it";
    EXPECT_TRUE(journal.HasUnconfirmed());
    // By default an unconfirmed write is exported as a key. The searched text begins and ends with
    // line breaks, so the remark must stand directly above a line that is exactly 9A=01.
    const std::string asKey = journal.ExportLoadReg("PV9142");
    EXPECT_NE(asKey.find("\n; not confirmed: the adapter failed before its reply\n9A=01\n"),
              std::string::npos)
        << asKey;
    const std::string asComment = journal.ExportLoadReg("PV9142", false);
    EXPECT_NE(asComment.find("\n; not confirmed: the adapter failed before its reply\n; 9A=01\n"),
              std::string::npos)
        << asComment;

    // A write sent again and confirmed replaces it.
    journal.Record(0x9A, 0x01, WriteOrigin::User);
    // What counts is the last write to a register. The new one is confirmed and takes the place of
    // the earlier one, although both have the same value.
    EXPECT_FALSE(journal.HasUnconfirmed());
    EXPECT_EQ(journal.ExportLoadReg("PV9142").find("not confirmed"), std::string::npos);
}

TEST_F(JournalBench, TheStartUpLoadingRecordsItsFileAndItsKeys) {
    WriteJournal journal;
    const std::string dump = WriteFile("start.pvreg", PatternImage());
    // The second argument, 0, selects [LoadReg0]. The temporary IniFile lives until the call has
    // returned.
    LoadStartupRegisters(
        IniFile(WriteFile("PVTool.ini", "[LoadReg0]\npvreg=" + dump + "\n9A=1FF\n").c_str()), 0,
        chip_, &log_, &journal);
    // The registers from the dump count as Startup too, not as DumpFile: the origin tells what
    // triggered the write and not which kind of file the value came from.
    const std::vector<std::pair<int, int>> writes = Writes(journal, WriteOrigin::Startup);
    ASSERT_EQ(writes.size(), 126u + 128u + 192u + 1u);
    EXPECT_EQ(writes.back(), std::make_pair(0x9A, 0xFF)) << "the low byte, as written";
}

// What a chip window wrote, exported and replayed by "Load reg from ini ..." into the chip as
// it was before, gives the same registers.
TEST_F(JournalBench, TheExportReplaysToTheSameRegisters) {
    // The chip's contents before any write, taken straight from the simulator, to be put back
    // before the replay.
    std::vector<uint8_t> powerUp(512);
    ASSERT_EQ(pvsim_chip_read(kChipA, 0, powerUp.data(), 512), 1);
    // One journal collects writes from three sources. Register 0xA7 gets 11 at start-up, then the
    // dump's byte, then 22, so an export that kept any but the last value would fail the
    // comparison.
    WriteJournal journal;
    LoadStartupRegisters(IniFile(WriteFile("PVTool.ini", "[LoadReg0]\nA7=11\n").c_str()), 0, chip_,
                         &log_, &journal);
    ASSERT_TRUE(
        LoadDumpFile(chip_, WriteFile("a.pvreg", PatternImage()), &log_, Collect(), &journal));
    // registers the dump wrote, written again: the last value counts
    ASSERT_TRUE(LoadRegSection(chip_, WriteFile("regs.ini", "[LoadReg]\n9A=1\n54=AB\nA7=22\n"),
                               &log_, Collect(), &journal));
    std::vector<uint8_t> written(512);
    ASSERT_EQ(pvsim_chip_read(kChipA, 0, written.data(), 512), 1);
    // Makes sure that the later writes really took hold. If they had not, comparing the two images
    // could succeed without proving that the last value counts.
    ASSERT_EQ(written[0xA7], 0x22);
    ASSERT_EQ(written[0x54], 0xAB);

    // The order of the export matters for pairs: 54 was written again after the dump, so it now
    // stands behind 55, and the replay has to bring back the same word in spite of that.
    const std::string exported = WriteFile("writes.ini", journal.ExportLoadReg("PV9142"));
    // Back to the state before the writes. Without this step the chip would still hold the
    // expected values and an empty replay would pass.
    ASSERT_EQ(pvsim_chip_write(kChipA, 0, powerUp.data(), 512), 1);
    messages_.clear();
    ASSERT_TRUE(LoadRegSection(chip_, exported, &log_, Collect()));
    EXPECT_EQ(messages_, std::vector<std::string>{"Load reg OK."});
    std::vector<uint8_t> replayed(512);
    ASSERT_EQ(pvsim_chip_read(kChipA, 0, replayed.data(), 512), 1);
    // All 512 registers are compared, also those outside the pages, so a replay that disturbed
    // something it should not have would be noticed.
    for (int reg = 0; reg < 512; ++reg) {
        EXPECT_EQ(replayed[reg], written[reg]) << std::hex << reg;
    }
}

// --- comparison with a dump file -------------------------------------------------------------

TEST(CompareImagesTest, ListsEachDifferingRegisterWithItsPage) {
    RegImage chip{};
    RegImage file{};
    // Both images start out equal everywhere, so the differences are exactly the bytes set below.
    chip.fill(0x11);
    file.fill(0x11);
    // a page's first and last bytes, the bytes between two pages, the end of the image
    for (int reg : {0x000, 0x07D, 0x07E, 0x080, 0x0FF, 0x100, 0x1BF, 0x1C0, 0x1FF}) {
        // The low byte of the address serves as the file's value, such as 0xBF for 0x1BF. None of
        // the chosen addresses ends in 0x11, so all nine differ from the chip at this point.
        file[reg] = static_cast<uint8_t>(reg & 0xFF);
    }
    // Leaves eight of the nine, and shows that bytes are judged by value: a register next to a
    // differing one is not listed along with it.
    file[0x07D] = 0x11;  // not different after all
    const std::vector<RegDifference> differences = CompareImages(PV9142, chip, file);
    const struct {
        int address;
        const char* page;
    } expected[] = {
        {0x000, "Scan_result"}, {0x07E, ""},     {0x080, "Scan_CTRL"}, {0x0FF, "Scan_CTRL"},
        {0x100, "GPIO"},        {0x1BF, "GPIO"}, {0x1C0, ""},          {0x1FF, ""}};
    // Has to stop the test on a mismatch, since the loop indexes the expected table by the number
    // of differences found.
    ASSERT_EQ(differences.size(), std::size(expected));
    for (size_t i = 0; i < differences.size(); ++i) {
        EXPECT_EQ(differences[i].address, expected[i].address);
        // Registers between or after the pages are still compared and reported, with an empty page
        // name.
        EXPECT_EQ(differences[i].page, expected[i].page) << std::hex << expected[i].address;
        EXPECT_EQ(differences[i].chipValue, 0x11);
        EXPECT_EQ(differences[i].fileValue, expected[i].address & 0xFF);
    }
    // An image compared with itself, the case where the result must be an empty list.
    EXPECT_TRUE(CompareImages(PV9142, chip, chip).empty());
}

// The registers changed behind the bus since the dump was saved, and only those.
TEST_F(RegBench, CompareWithDumpFileFindsTheRegistersChangedBehindTheBus) {
    std::string saved(512, '\0');
    // Read directly from the simulator and not over the bus, so it does not add to the exchanges
    // counted at the end.
    ASSERT_EQ(pvsim_chip_read(kChipA, 0, reinterpret_cast<unsigned char*>(saved.data()), 512), 1);
    const std::string path = WriteFile("saved.pvreg", saved);
    // The map keeps its keys sorted, which the walk further down relies on: the differences are
    // expected in ascending address order. 0x1F0 belongs to no page.
    const std::map<int, uint8_t> changes = {
        {0x060, 0x5A}, {0x085, 0x01}, {0x101, 0x7F}, {0x1F0, 0xC3}};
    for (const auto& [reg, value] : changes) {
        // A new value that happened to equal the old one would be no difference, and the count
        // below would be wrong for a reason unrelated to the comparison.
        ASSERT_NE(static_cast<uint8_t>(saved[reg]), value);
        SetChipRegister(reg, value);
    }
    std::vector<RegDifference> differences;
    ASSERT_TRUE(CompareWithDumpFile(chip_, path, &differences, Collect()));
    EXPECT_TRUE(messages_.empty());
    ASSERT_EQ(differences.size(), changes.size());
    // Walks the sorted changes in step with the differences. The equal sizes asserted above keep
    // the iterator from running past the end.
    auto change = changes.begin();
    for (const RegDifference& d : differences) {
        EXPECT_EQ(d.address, change->first);
        EXPECT_EQ(d.chipValue, change->second);
        EXPECT_EQ(d.fileValue, static_cast<uint8_t>(saved[d.address]));
        ++change;
    }
    // Index 2 is the third change by address, 0x101, which lies in the page from 0x100 to 0x1BF.
    EXPECT_EQ(differences[2].page, "GPIO");
    EXPECT_EQ(Exchanges(), 2) << "two reads of 256 registers, nothing written";
}

TEST_F(RegBench, CompareWithDumpFileReportsFileAndChipFailures) {
    std::vector<RegDifference> differences;
    // A file of one byte and one that does not exist. Both are turned down before the chip is
    // read, hence no exchanges below.
    EXPECT_FALSE(
        CompareWithDumpFile(chip_, WriteFile("short.pvreg", "x"), &differences, Collect(), &log_));
    EXPECT_FALSE(CompareWithDumpFile(chip_, Path("none.pvreg"), &differences, Collect(), &log_));
    EXPECT_EQ(messages_, (std::vector<std::string>{"Invalid file length.", "Open file failed"}));
    EXPECT_EQ(log_.lines, (std::vector<std::string>{
                              "*** " + Path("short.pvreg") + ": is 1 bytes, not 512",
                              "*** " + Path("none.pvreg") + ": No such file or directory"}));
    EXPECT_EQ(Exchanges(), 0);
    messages_.clear();
    // From here on the file is good and the chip is what fails.
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_address", 1), 1);
    EXPECT_FALSE(
        CompareWithDumpFile(chip_, WriteFile("a.pvreg", PatternImage()), &differences, Collect()));
    // One message, about the read that starts at register 0: the comparison gives up there instead
    // of going on to report the second half as well.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Failed to ReadRegs(0x0000)"), std::string::npos) << messages_[0];
}

}  // namespace
