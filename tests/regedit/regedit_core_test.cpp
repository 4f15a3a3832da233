// The register editor's rules without a display: the page table, cell and key texts, dump
// files, [LoadReg] sections and the start-up loading, against the simulated bench.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>

#include "reg_bench.h"
#include "regedit/hex_text.h"
#include "regedit/reg_dump_file.h"
#include "regedit/reg_page_table.h"
#include "regedit/reg_section_loader.h"
#include "regedit/startup_reg_loader.h"
#include "shell/ini_file.h"

namespace {

using namespace regtest;

// --- page table ------------------------------------------------------------------------------

TEST(PageTable, ThreePagesInTableOrder) {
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
        EXPECT_EQ(pages[i].end - pages[i].start + 1, expected[i].bytes);
    }
    // the name field is NUL-padded to its 16 characters
    EXPECT_EQ(std::memcmp(pages[0].name, "Scan_result\0\0\0\0\0", 16), 0);
}

TEST(PageTable, EveryChipOfTheFamilyGetsTheSamePages) {
    for (uint16_t id : {0x9140, 0x9146, 0x914F}) {
        const std::vector<RegPageDesc> pages = pagesForChip(id);
        ASSERT_EQ(pages.size(), 3u) << std::hex << id;
        EXPECT_STREQ(pages[2].name, "GPIO");
    }
    EXPECT_TRUE(pagesForChip(0x9350).empty());
}

TEST(PageTable, RegistersOutsideEveryPage) {
    std::vector<int> outside;
    for (int reg = 0; reg < 0x200; ++reg) {
        bool in = false;
        for (const RegPageDesc& page : pagesForChip(PV9142)) {
            in = in || (reg >= page.start && reg <= page.end);
        }
        if (!in) {
            outside.push_back(reg);
        }
    }
    std::vector<int> expected = {0x07E, 0x07F};
    for (int reg = 0x1C0; reg <= 0x1FF; ++reg) {
        expected.push_back(reg);
    }
    EXPECT_EQ(outside, expected);
}

// --- cell and key texts ----------------------------------------------------------------------

struct CellCase {
    const char* text;
    bool ok;
    uint32_t value;
};

class HexCell : public testing::TestWithParam<CellCase> {};

TEST_P(HexCell, Parses) {
    uint32_t value = 12345;
    EXPECT_EQ(ParseHexCell(GetParam().text, &value), GetParam().ok) << GetParam().text;
    if (GetParam().ok) {
        EXPECT_EQ(value, GetParam().value) << GetParam().text;
    }
}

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
    uint32_t value = 0;
    EXPECT_TRUE(ParseWholeHex("0x9A", &value));
    EXPECT_EQ(value, 0x9Au);
    EXPECT_FALSE(ParseWholeHex("", &value));
    EXPECT_FALSE(ParseWholeHex("pvreg", &value));
    EXPECT_FALSE(ParseWholeHex("9AZ", &value));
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
    for (size_t size : {0, 256, 511, 513, 1024}) {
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
    bytes[0xBA] = static_cast<char>(0x81);
    const std::string path = WriteFile("dump.pvreg", bytes);
    LoadDumpFile(chip_, path, &log_, Collect());
    EXPECT_EQ(messages_, std::vector<std::string>{"Load all reg OK."});
    EXPECT_EQ(log_.lines, std::vector<std::string>{"Load all reg OK from " + path});

    // Three blocks on the bus, in table order, each register once; 0x07E, 0x07F and
    // 0x1C0..0x1FF never.
    std::vector<int> expected;
    for (int reg = 0x000; reg <= 0x1BF; ++reg) {
        if (reg != 0x7E && reg != 0x7F) {
            expected.push_back(reg);
        }
    }
    EXPECT_EQ(WrittenRegisters(), expected);
    std::map<int, uint8_t> written;
    for (const BusAccess& a : BusAccesses()) {
        for (size_t i = 0; i < a.bytes.size(); ++i) {
            written[a.reg + static_cast<int>(i)] = a.bytes[i];
        }
    }
    EXPECT_EQ(written[0xBA], 0x00);
    for (int reg : {0x00, 0x54, 0x7D, 0x80, 0xB9, 0xBB, 0x100, 0x1BF}) {
        EXPECT_EQ(written[reg], static_cast<uint8_t>(bytes[static_cast<size_t>(reg)])) << reg;
    }
    // What the chip holds afterwards, for registers it lets the bus write; the pair area's
    // Delta words took their values, so each low byte was followed by its high byte.
    for (int reg : {0x54, 0x55, 0x7C, 0x7D, 0x80, 0xBB, 0x100, 0x1BF}) {
        EXPECT_EQ(ChipRegister(reg), static_cast<uint8_t>(bytes[static_cast<size_t>(reg)])) << reg;
    }
    EXPECT_EQ(ChipRegister(0xBA), 0x00);
}

TEST_F(DumpFile, LoadRefusesBadFilesAndWritesNothing) {
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {Path("missing.pvreg"), "Open file failed"},
        {WriteFile("short.pvreg", std::string(256, '\x11')), "Invalid file length."},
        {WriteFile("long.pvreg", std::string(513, '\x11')), "Invalid file length."},
    };
    for (const auto& c : cases) {
        messages_.clear();
        LoadDumpFile(chip_, c.path, &log_, Collect());
        EXPECT_EQ(messages_, std::vector<std::string>{c.message}) << c.path;
    }
    EXPECT_EQ(Exchanges(), 0);
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(DumpFile, AFailingBlockStopsWithTheErrorTextAndKeepsEarlierBlocks) {
    const std::string bytes = PatternImage();
    // Enough acknowledges for the first block (142 bytes on the bus), not for the second.
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_after", 200), 1);
    LoadDumpFile(chip_, WriteFile("dump.pvreg", bytes), &log_, Collect());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Failed to WriteRegs(0x0080) for 128 byte(s) length"),
              std::string::npos)
        << messages_[0];
    EXPECT_TRUE(log_.lines.empty());
    EXPECT_EQ(ChipRegister(0x7D), static_cast<uint8_t>(bytes[0x7D]));
    for (const BusAccess& a : BusAccesses()) {
        EXPECT_LT(a.reg, 0x100) << "the third block is not tried";
    }
}

// --- [LoadReg] of a chosen file --------------------------------------------------------------

struct SectionCase {
    const char* what;
    const char* section;  // the lines after the header
    std::vector<std::string> messages;
    std::vector<std::pair<int, int>> writes;  // register, byte, in order
    std::vector<std::string> logged;          // after the start line
};

class LoadRegSectionTest : public RegBench, public testing::WithParamInterface<SectionCase> {};

TEST_P(LoadRegSectionTest, WritesUntilTheFirstBadLine) {
    const SectionCase& c = GetParam();
    const std::string path =
        WriteFile("regs.ini", std::string("[Other]\n9B=1\n[LoadReg]\n") + c.section + "[End]\n");
    LoadRegSection(chip_, path, &log_, Collect());
    EXPECT_EQ(messages_, c.messages) << c.what;
    std::vector<std::string> logged = {"Start loading reg from " + path + ":"};
    logged.insert(logged.end(), c.logged.begin(), c.logged.end());
    EXPECT_EQ(log_.lines, logged) << c.what;
    std::vector<std::pair<int, int>> writes;
    for (const BusAccess& a : BusAccesses()) {
        if (a.kind == 'w') {
            ASSERT_EQ(a.bytes.size(), 1u);
            writes.emplace_back(a.reg, a.bytes[0]);
        }
    }
    EXPECT_EQ(writes, c.writes) << c.what;
}

const std::string kOk = "Load reg OK.";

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

TEST_F(RegBench, LoadRegSectionWithoutTheSectionTouchesNothing) {
    LoadRegSection(chip_, WriteFile("regs.ini", "[Other]\n9A=1\n"), &log_, Collect());
    LoadRegSection(chip_, Path("missing.ini"), &log_, Collect());
    EXPECT_EQ(messages_, std::vector<std::string>(2, "[LoadReg] is not found in INI."));
    EXPECT_TRUE(log_.lines.empty());
    EXPECT_EQ(Exchanges(), 0);
}

TEST_F(RegBench, LoadRegSectionNameInLowerCaseIsFound) {
    LoadRegSection(chip_, WriteFile("regs.ini", "[loadreg]\n9A=42\n"), &log_, Collect());
    EXPECT_EQ(messages_, std::vector<std::string>{kOk});
    EXPECT_EQ(ChipRegister(0x9A), 0x42);
}

TEST_F(RegBench, LoadRegSectionWritesLowBytesOfPairsWithThePairRule) {
    SetChipRegister(0x57, 0x01);
    LoadRegSection(chip_, WriteFile("regs.ini", "[LoadReg]\n2A=5\n56=C8\n"), &log_, Collect());
    EXPECT_EQ(messages_, std::vector<std::string>{kOk});
    // 0x2B read and written back after 0x2A
    const std::vector<BusAccess> accesses = BusAccesses();
    ASSERT_GE(accesses.size(), 3u);
    EXPECT_EQ(accesses[0].kind, 'r');
    EXPECT_EQ(accesses[0].reg, 0x2B);
    EXPECT_EQ(accesses[1].kind, 'w');
    EXPECT_EQ(accesses[1].reg, 0x2A);
    EXPECT_EQ(accesses[1].bytes, std::vector<uint8_t>{0x05});
    EXPECT_EQ(accesses[2].kind, 'w');
    EXPECT_EQ(accesses[2].reg, 0x2B);
    // a writable pair (Delta of port 1) takes its low byte only that way
    EXPECT_EQ(ChipRegister(0x56), 0xC8);
    EXPECT_EQ(ChipRegister(0x57), 0x01);
}

TEST_F(RegBench, LoadRegSectionStopsAtAFailedWriteWithTheErrorText) {
    const std::string path = WriteFile("regs.ini", "[LoadReg]\n9A=1\n9B=2\n");
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_address", 1), 1);
    LoadRegSection(chip_, path, &log_, Collect());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Failed to WriteRegs(0x009A)"), std::string::npos) << messages_[0];
    EXPECT_EQ(log_.lines, std::vector<std::string>{"Start loading reg from " + path + ":"});
    for (const BusAccess& a : BusAccesses()) {
        EXPECT_NE(a.reg, 0x9B);
    }
}

// --- start-up loading ------------------------------------------------------------------------

class StartupLoad : public RegBench {
protected:
    // PVTool.ini with the section for slot 0 (and one for slot 1 that must not be used).
    IniFile Ini(const std::string& section) {
        return IniFile(
            WriteFile("PVTool.ini", "[Common]\ni2c_adr0=0x2C\n[LoadReg1]\n9C=77\n[LoadReg0]\n" +
                                        section + "[Other]\n9D=1\n")
                .c_str());
    }
    std::vector<std::string> Run(const std::string& section) {
        const IniFile ini = Ini(section);
        LoadStartupRegisters(ini, 0, chip_, &log_);
        std::vector<std::string> lines = log_.lines;
        EXPECT_FALSE(lines.empty());
        if (!lines.empty()) {
            EXPECT_EQ(lines.front(), "Load regs from " + ini.GetPath());
            lines.erase(lines.begin());
        }
        return lines;
    }
};

TEST_F(StartupLoad, NoSectionOrAnEmptyOneWritesNothing) {
    const IniFile ini(WriteFile("PVTool.ini", "[Common]\ni2c_adr0=0x2C\n").c_str());
    LoadStartupRegisters(ini, 0, chip_, &log_);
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
    EXPECT_EQ(ChipRegister(0x9A), 0x12);
    EXPECT_EQ(ChipRegister(0xBA), 0x00);
    EXPECT_EQ(ChipRegister(0x100), static_cast<uint8_t>(bytes[0x100]));
    std::vector<int> written = WrittenRegisters();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), 0x9A);
    written.pop_back();
    EXPECT_EQ(written.size(), 126u + 128u + 192u);
    for (int reg : written) {
        EXPECT_TRUE(reg != 0x7E && reg != 0x7F && reg < 0x1C0) << reg;
    }
}

TEST_F(StartupLoad, KeysAreRegistersOnlyWhenTheWholeNameIsANumber) {
    const std::vector<std::string> lines =
        Run("9A=1FF\n0x9B=5\n9B=6\n9CZ=7\nA3=FFFFFFFF\nA4=\n2A=5\n");
    // 1FF is logged as it reads and written as its low byte; 0x9B and 9B are one register,
    // each written when reached with its own value; a name with trailing text, a value of
    // FFFFFFFF and an empty one are skipped.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Write reg:9a val:1ff \n", "Write reg:9b val:05 \n",
                                        "Write reg:9b val:06 \n", "Write reg:2a val:05 \n"}));
    EXPECT_EQ(ChipRegister(0x9A), 0xFF);
    EXPECT_EQ(ChipRegister(0x9B), 0x06);
    // one register each, without the pair rule: 0x2B is neither read nor written
    std::vector<std::string> accesses;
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
    } cases[] = {
        {Path("missing.pvreg"), "*** Failed to open " + Path("missing.pvreg") + "!\n"},
        {WriteFile("short.pvreg", std::string(256, '\x11')), "*** Invalid file length.\n"},
    };
    for (const auto& c : cases) {
        log_.lines.clear();
        pvsim_clear_records();
        EXPECT_EQ(Run("pvreg=" + c.path + "\n9A=3\n"),
                  (std::vector<std::string>{"    Load regs from " + c.path, c.error,
                                            "Write reg:9a val:03 \n"}));
        EXPECT_EQ(WrittenRegisters(), std::vector<int>{0x9A});
    }
}

TEST_F(StartupLoad, AFailedSingleWriteIsReportedAndTheNextKeyTried) {
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_address", 1), 1);
    const std::vector<std::string> lines = Run("9A=1\n9B=2\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Write reg:9a val:01 \n");
    EXPECT_EQ(lines[1].rfind("*** ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("Failed to WriteRegs(0x009A) for 1 byte(s) length"), std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[2], "Write reg:9b val:02 \n");
    EXPECT_NE(lines[3].find("Failed to WriteRegs(0x009B)"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[3].find("0x009A"), std::string::npos) << "only this write's reasons";
}

TEST_F(StartupLoad, AFailedBlockStopsTheFileAndTheKeysAreStillTried) {
    const std::string dump = WriteFile("start.pvreg", PatternImage());
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_after", 200), 1);
    const std::vector<std::string> lines = Run("pvreg=" + dump + "\n9A=1\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "    Load regs from " + dump);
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
    const IniFile ini = Ini("9A=1\n");
    LoadStartupRegisters(ini, 1, chip_, &log_);
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"Load regs from " + ini.GetPath(),
                                                    "Write reg:9c val:77 \n"}));
}

}  // namespace
