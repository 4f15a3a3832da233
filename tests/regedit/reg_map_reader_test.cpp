// The register map files: good and bad SVD files read with the line and reason of a refusal,
// the maps shipped with the program, and where a chip's map is found.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "regedit/reg_field_bits.h"
#include "regedit/reg_map_reader.h"
#include "ui/log_route.h"

namespace {

namespace fs = std::filesystem;

class Lines : public LogRoute {
public:
    void AddLine(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class MapFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("reg_map_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& text) const {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path.string();
    }

    fs::path dir_;
};

// A device of one peripheral at base; registers is the text of its <registers>, from line 6.
std::string Device(const std::string& registers, const char* base = "0x080") {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"  // 1
               "<device schemaVersion=\"1.3\">\n"              // 2
               "<name>PV9142</name><size>8</size>\n"           // 3
               "<peripherals><peripheral><name>CTRL</name>\n"  // 4
               "<baseAddress>") +
           base + "</baseAddress><registers>\n" +  // 5
           registers + "</registers></peripheral></peripherals>\n</device>\n";
}

// The scan control register with its two fields, lines 6..13 of a Device.
const char* const kScanCtrl =
    "<register><name>SCAN_CTRL</name><addressOffset>0x20</addressOffset>\n"        // 6
    "<description>Scan control</description><fields>\n"                            // 7
    "<field><name>SCAN_EN</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth>\n"  // 8
    "<enumeratedValues><enumeratedValue><name>DISABLED</name><value>0</value>\n"   // 9
    "</enumeratedValue><enumeratedValue><name>ENABLED</name><value>1</value>\n"    // 10
    "</enumeratedValue></enumeratedValues></field>\n"                              // 11
    "<field><name>LP_EN</name><bitRange>[3:3]</bitRange></field>\n"                // 12
    "</fields></register>\n";                                                      // 13

TEST_F(MapFiles, AGoodFileIsDecoded) {
    RegMap map;
    RegMapError error;
    ASSERT_TRUE(ReadRegisterMap(Write("good.svd", Device(kScanCtrl)), &map, &error))
        << error.line << ": " << error.reason;
    EXPECT_EQ(map.device, "PV9142");
    const RegDef* reg = map.Find(0x0A0);
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->name, "SCAN_CTRL");
    EXPECT_EQ(reg->peripheral, "CTRL");
    EXPECT_EQ(reg->line, 6);
    EXPECT_EQ(FieldLines(*reg, 0x09), (std::vector<std::string>{"SCAN_EN = ENABLED", "LP_EN = 1"}));
}

TEST_F(MapFiles, FieldPositionsInEachOfTheirForms) {
    const std::string text = Device(
        "<register><name>R</name><addressOffset>0</addressOffset><fields>\n"
        "<field><name>A</name><bitOffset>0</bitOffset></field>\n"  // width 1 when not given
        "<field><name>B</name><lsb>1</lsb><msb>2</msb></field>\n"
        "<field><name>C</name><bitRange>[7:3]</bitRange><access>read-only</access></field>\n"
        "</fields></register>\n"
        "<register><dim>3</dim><dimIncrement>2</dimIncrement><dimIndex>4-6</dimIndex>\n"
        "<name>W%s_L</name><description>Word %s</description><addressOffset>0x10</addressOffset>\n"
        "<access>read-only</access><resetValue>0x5A</resetValue></register>\n");
    RegMap map;
    RegMapError error;
    ASSERT_TRUE(ReadRegisterMap(Write("forms.svd", text), &map, &error)) << error.reason;
    const RegDef* reg = map.Find(0x080);
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg->fields.size(), 3u);
    EXPECT_EQ(FieldBitsText(reg->fields[0]), "[0]");
    EXPECT_EQ(FieldBitsText(reg->fields[1]), "[2:1]");
    EXPECT_EQ(FieldBitsText(reg->fields[2]), "[7:3]");
    EXPECT_EQ(reg->fields[1].access, RegAccess::ReadWrite);
    EXPECT_EQ(reg->fields[2].access, RegAccess::ReadOnly);
    // A dim group: three registers two bytes apart, named by their index.
    for (int i = 0; i < 3; ++i) {
        const RegDef* w = map.Find(static_cast<uint32_t>(0x090 + 2 * i));
        ASSERT_NE(w, nullptr) << i;
        EXPECT_EQ(w->name, "W" + std::to_string(4 + i) + "_L");
        EXPECT_EQ(w->description, "Word " + std::to_string(4 + i));
        EXPECT_EQ(w->access, RegAccess::ReadOnly);
        EXPECT_EQ(w->resetValue, 0x5Au);
    }
    EXPECT_EQ(map.Find(0x091), nullptr);
}

// The forms the format has beyond the plainest: words, default and don't-care enumerated
// values, binary values, derivation of registers and fields, dim groups of fields.
TEST_F(MapFiles, EveryFormOfTheFormatIsDecoded) {
    const std::string text = Device(
        "<register><name>WORD</name><size>16</size><addressOffset>0x10</addressOffset>\n"
        "<resetValue>0x012C</resetValue><fields>\n"
        "<field><name>LOW</name><bitRange>[7:0]</bitRange></field>\n"
        "<field><name>MODE</name><bitOffset>12</bitOffset><bitWidth>4</bitWidth>\n"
        "<enumeratedValues>\n"
        "<enumeratedValue><name>ONE</name><value>0b1</value></enumeratedValue>\n"
        "<enumeratedValue><name>LOW4</name><value>#01xx</value></enumeratedValue>\n"
        "<enumeratedValue><name>OTHER</name><isDefault>true</isDefault></enumeratedValue>\n"
        "</enumeratedValues></field></fields></register>\n"
        // a copy of WORD two bytes on, with a description of its own
        "<register derivedFrom=\"WORD\"><name>COPY</name><addressOffset>0x12</addressOffset>\n"
        "<description>Copied</description></register>\n"
        "<register><name>FLAGS</name><addressOffset>0x14</addressOffset><fields>\n"
        "<field><name>A</name><bitOffset>0</bitOffset><access>read-only</access>\n"
        "<enumeratedValues><enumeratedValue><name>SET</name><value>1</value>\n"
        "</enumeratedValue></enumeratedValues></field>\n"
        // B is A one bit up; C%s are four one-bit fields from bit 4
        "<field derivedFrom=\"A\"><name>B</name><bitOffset>1</bitOffset></field>\n"
        "<field><dim>4</dim><dimIncrement>1</dimIncrement><name>C%s</name>\n"
        "<bitOffset>4</bitOffset></field></fields></register>\n"
        // a register of another peripheral by its full name
        "<register derivedFrom=\"CTRL.FLAGS\"><name>FLAGS2</name>"
        "<addressOffset>0x15</addressOffset></register>\n");
    RegMap map;
    RegMapError error;
    ASSERT_TRUE(ReadRegisterMap(Write("forms.svd", text), &map, &error))
        << error.line << ": " << error.reason;
    const RegDef* word = map.Find(0x090);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->size, 16);
    EXPECT_EQ(word->resetValue, 0x012Cu);
    EXPECT_EQ(map.FindCovering(0x091), word);
    const struct {
        uint32_t value;
        const char* mode;
    } modes[] = {{0x1000, "ONE"}, {0x4000, "LOW4"}, {0x7000, "LOW4"}, {0x9000, "OTHER"}};
    for (const auto& m : modes) {
        EXPECT_EQ(FieldLines(*word, m.value)[1], std::string("MODE = ") + m.mode) << m.value;
    }
    const RegDef* copy = map.Find(0x092);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "COPY");
    EXPECT_EQ(copy->description, "Copied");
    EXPECT_EQ(copy->size, 16);
    EXPECT_EQ(copy->resetValue, 0x012Cu);
    EXPECT_EQ(FieldLines(*copy, 0x4000), FieldLines(*word, 0x4000));
    const RegDef* flags = map.Find(0x094);
    ASSERT_NE(flags, nullptr);
    ASSERT_EQ(flags->fields.size(), 6u);
    EXPECT_EQ(flags->fields[1].name, "B");
    EXPECT_EQ(flags->fields[1].bitOffset, 1);
    EXPECT_EQ(flags->fields[1].access, RegAccess::ReadOnly);
    EXPECT_EQ(FieldValueText(flags->fields[1], 1), "SET");
    EXPECT_EQ(flags->fields[5].name, "C3");
    EXPECT_EQ(flags->fields[5].bitOffset, 7);
    const RegDef* flags2 = map.Find(0x095);
    ASSERT_NE(flags2, nullptr);
    EXPECT_EQ(flags2->fields.size(), 6u);
}

struct BadFile {
    const char* name;
    std::string text;
    int line;
    const char* reason;
};

void PrintTo(const BadFile& file, std::ostream* os) {
    *os << file.name;
}

class BadMapFiles : public MapFiles, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadMapFiles, AreRefusedWithTheLineAndTheReason) {
    const BadFile& c = GetParam();
    RegMap map;
    RegMapError error;
    EXPECT_FALSE(ReadRegisterMap(Write("bad.svd", c.text), &map, &error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.reason, c.reason);
    EXPECT_TRUE(map.empty()) << "a refused file leaves no registers";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadMapFiles,
    ::testing::Values(
        // the <field> of line 8 never closed: the reader sees </fields> where </field> belongs
        BadFile{"TagNotClosed",
                Device("<register><name>SCAN_CTRL</name><addressOffset>0x20</addressOffset>\n"
                       "<fields>\n<field><name>SCAN_EN</name><bitOffset>0</bitOffset>\n"
                       "</fields></register>\n"),
                9, "Opening and ending tag mismatch."},
        BadFile{"CutShort", Device(kScanCtrl).substr(0, 300), 7, "Premature end of document."},
        BadFile{"Empty", "", 1, "Premature end of document."},
        BadFile{"FieldOutsideItsRegister",
                Device("<register><name>R</name><addressOffset>0</addressOffset><fields>\n"
                       "<field><name>TOP</name><bitOffset>6</bitOffset><bitWidth>3</bitWidth>"
                       "</field>\n</fields></register>\n"),
                7, "field TOP bits 6..8 lie outside the 8-bit register R"},
        BadFile{"BitRangeOutsideItsRegister",
                Device("<register><name>R</name><addressOffset>0</addressOffset><fields>\n"
                       "<field><name>F</name><bitRange>[8:8]</bitRange></field>\n"
                       "</fields></register>\n"),
                7, "field F bits 8..8 lie outside the 8-bit register R"},
        // base 0x100 + 0x100
        BadFile{"RegisterPast0x1FF",
                Device("<register>\n<name>FAR</name><addressOffset>0x100</addressOffset>"
                       "</register>\n",
                       "0x100"),
                6, "register FAR at 0x200 lies past 0x1FF"},
        // the fourth element of the group, at 0x1FE + 2
        BadFile{"DimGroupRunningPast0x1FF",
                Device("<register><dim>4</dim><dimIncrement>2</dimIncrement><name>G%s</name>\n"
                       "<addressOffset>0xFA</addressOffset></register>\n",
                       "0x100"),
                6, "register G3 at 0x200 lies past 0x1FF"},
        BadFile{"OverlappingFields",
                Device("<register><name>R</name><addressOffset>0</addressOffset><fields>\n"
                       "<field><name>MODE</name><bitOffset>1</bitOffset><bitWidth>3</bitWidth>"
                       "</field>\n"
                       "<field><name>EN</name><bitOffset>3</bitOffset></field>\n"
                       "</fields></register>\n"),
                8, "field EN [3] overlaps field MODE [3:1] in register R"},
        BadFile{"OverlappingRegisters",
                Device(std::string(kScanCtrl) +
                       "<register><name>AGAIN</name><addressOffset>32</addressOffset>"
                       "</register>\n"),
                14, "register AGAIN at 0x0A0 overlaps register SCAN_CTRL (line 6)"},
        BadFile{"AddressNotANumber",
                Device("<register><name>R</name>\n<addressOffset>0x2Z</addressOffset>"
                       "</register>\n"),
                7, "<addressOffset> \"0x2Z\" is not a number"},
        BadFile{"BitOffsetNegative",
                Device("<register><name>R</name><addressOffset>0</addressOffset><fields>\n"
                       "<field><name>F</name>\n<bitOffset>-1</bitOffset></field>\n"
                       "</fields></register>\n"),
                8, "<bitOffset> \"-1\" is not a number"},
        BadFile{"EnumeratedValueNotANumber",
                Device("<register><name>R</name><addressOffset>0</addressOffset><fields>\n"
                       "<field><name>F</name><bitOffset>0</bitOffset><enumeratedValues>\n"
                       "<enumeratedValue><name>ON</name><value>one</value></enumeratedValue>\n"
                       "</enumeratedValues></field></fields></register>\n"),
                8, "<value> \"one\" is not a number"},
        BadFile{"BadBitRange",
                Device("<register><name>R</name><addressOffset>0</addressOffset><fields>\n"
                       "<field><name>F</name><bitRange>3:1</bitRange></field>\n"
                       "</fields></register>\n"),
                7, "<bitRange> \"3:1\" is not [msb:lsb]"},
        // a size set for the whole peripheral reaches its registers
        BadFile{"WrongSize",
                "<device><peripherals><peripheral><name>P</name><size>32</size>\n"
                "<baseAddress>0</baseAddress><registers>\n"
                "<register><name>WORD</name><addressOffset>0</addressOffset></register>\n"
                "</registers></peripheral></peripherals></device>\n",
                3, "register WORD has a <size> of 32; only 8- and 16-bit registers are read"},
        // numbers quoted as the file writes them, never as a clamped or derived figure
        BadFile{"SizeOnTheRegister",
                Device("<register><name>R</name><size>0xFFFFFFFF</size><addressOffset>0"
                       "</addressOffset>\n</register>\n"),
                6, "register R has a <size> of 0xFFFFFFFF; only 8- and 16-bit registers are read"},
        BadFile{"WidthZero",
                Device("<register><name>R</name><addressOffset>0</addressOffset><fields>\n"
                       "<field><name>F</name><bitOffset>2</bitOffset><bitWidth>0</bitWidth>"
                       "</field>\n</fields></register>\n"),
                7, "field F has a <bitWidth> of 0"},
        BadFile{"OffsetPastEveryRegister",
                Device("<register><name>R</name><addressOffset>0</addressOffset><fields>\n"
                       "<field><name>F</name><bitOffset>0xFFFFFFFF</bitOffset></field>\n"
                       "</fields></register>\n"),
                7, "field F: <bitOffset> 0xFFFFFFFF lies past bit 31"},
        BadFile{"HugeDimIndex",
                Device("<register><dim>2</dim><dimIncrement>1</dimIncrement>\n"
                       "<dimIndex>0-4294967295</dimIndex><name>R%s</name>"
                       "<addressOffset>0</addressOffset></register>\n"),
                6, "R%s: <dimIndex> \"0-4294967295\" names 4294967296 elements, <dim> is 2"},
        BadFile{"HugeDim",
                Device("<register><dim>0xFFFFFFFF</dim><dimIncrement>1</dimIncrement>\n"
                       "<name>R%s</name><addressOffset>0</addressOffset></register>\n"),
                6, "R%s: <dim> 0xFFFFFFFF is more than the chip has registers"},
        BadFile{"ResetValueAsWritten",
                Device("<register><name>R</name><addressOffset>0</addressOffset>\n"
                       "<resetValue>300</resetValue></register>\n"),
                6, "the <resetValue> 300 of register R does not fit its 8 bits"},
        // the same name twice once a dim group is expanded: both lines named
        BadFile{"DuplicateNameAfterDim",
                Device("<register><name>R1</name><addressOffset>0x10</addressOffset>"
                       "</register>\n"
                       "<register><dim>2</dim><dimIncrement>1</dimIncrement><name>R%s</name>\n"
                       "<addressOffset>0</addressOffset></register>\n"),
                7, "register name R1 stands twice (lines 6 and 7)"},
        BadFile{"WordAtAnOddAddress",
                Device("<register><name>W</name><size>16</size>\n"
                       "<addressOffset>0x21</addressOffset></register>\n"),
                6, "the 16-bit register W at 0x0A1 is not at an even address"},
        BadFile{"DerivedFromNothing",
                Device("<register derivedFrom=\"NONE\"><name>R</name>"
                       "<addressOffset>0</addressOffset></register>\n"),
                6, "derivedFrom \"NONE\" names no register read before it"},
        BadFile{"FieldDerivedFromNothing",
                Device("<register><name>R</name><addressOffset>0</addressOffset><fields>\n"
                       "<field derivedFrom=\"B\"><name>A</name></field>\n"
                       "</fields></register>\n"),
                7, "derivedFrom \"B\" names no field read before it in R"},
        BadFile{"IsDefaultNotABoolean",
                Device("<register><name>R</name><addressOffset>0</addressOffset><fields>\n"
                       "<field><name>F</name><bitOffset>0</bitOffset><enumeratedValues>\n"
                       "<enumeratedValue><name>ANY</name><isDefault>yes</isDefault>\n"
                       "</enumeratedValue></enumeratedValues></field></fields></register>\n"),
                8, "<isDefault> \"yes\" is not true or false"},
        BadFile{"DontCareOutsideAnEnumeratedValue",
                Device("<register><name>R</name><addressOffset>0</addressOffset>\n"
                       "<resetValue>#01xx</resetValue></register>\n"),
                7, "<resetValue> \"#01xx\" is not a number"},
        BadFile{"ValueTooWideForItsField",
                Device("<register><name>R</name><addressOffset>0</addressOffset><fields>\n"
                       "<field><name>F</name><bitOffset>0</bitOffset><enumeratedValues>\n"
                       "<enumeratedValue><name>TWO</name><value>2</value></enumeratedValue>\n"
                       "</enumeratedValues></field></fields></register>\n"),
                8, "value 2 (TWO) does not fit the 1 bit(s) of field F"},
        BadFile{"BadAccess",
                Device("<register><name>R</name><addressOffset>0</addressOffset>\n"
                       "<access>rw</access></register>\n"),
                7,
                "<access> \"rw\" is not one of read-only, write-only, read-write, writeOnce, "
                "read-writeOnce"},
        BadFile{"RegisterWithoutOffset", Device("<register><name>R</name></register>\n"), 6,
                "register R has no <addressOffset>"},
        BadFile{"FieldWithoutPosition",
                Device("<register><name>R</name><addressOffset>0</addressOffset><fields>\n"
                       "<field><name>F</name></field></fields></register>\n"),
                7, "field F has no bit position (<bitOffset>, <lsb> and <msb>, or <bitRange>)"},
        BadFile{"DimWithoutItsIndexInTheName",
                Device("<register><dim>2</dim><dimIncrement>1</dimIncrement><name>R</name>\n"
                       "<addressOffset>0</addressOffset></register>\n"),
                6, "R has a <dim> but no %s in its name"},
        BadFile{"DerivedPeripheral",
                "<device><peripherals>\n<peripheral derivedFrom=\"P\"><name>Q</name>"
                "<baseAddress>0</baseAddress></peripheral></peripherals></device>\n",
                2, "derivedFrom on a <peripheral> is not read"},
        BadFile{"NotADevice", "<?xml version=\"1.0\"?>\n<peripherals/>\n", 2,
                "the root element is <peripherals>, not <device>"},
        BadFile{"TextInANumber",
                Device("<register><name>R</name><addressOffset>0<b>1</b></addressOffset>\n"
                       "</register>\n"),
                6, "Expected character data."}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return info.param.name; });

TEST_F(MapFiles, AFileThatDoesNotOpenIsRefusedWithoutALine) {
    RegMap map;
    RegMapError error;
    EXPECT_FALSE(ReadRegisterMap((dir_ / "none.svd").string(), &map, &error));
    EXPECT_EQ(error.line, 0);
    EXPECT_EQ(error.reason, "No such file or directory");
    fs::create_directories(dir_ / "folder.svd");
    EXPECT_FALSE(ReadRegisterMap((dir_ / "folder.svd").string(), &map, &error));
    EXPECT_EQ(error.reason, "is a folder");
    // A FIFO never holds the reader up waiting for a writer.
    ASSERT_EQ(::mkfifo((dir_ / "PV9142.svd").c_str(), 0600), 0);
    EXPECT_FALSE(ReadRegisterMap((dir_ / "PV9142.svd").string(), &map, &error));
    EXPECT_EQ(MapRefusalText("x.svd", error), "Register map x.svd refused: is a FIFO");
    const std::string unreadable = Write("unreadable.svd", Device(kScanCtrl));
    fs::permissions(unreadable, fs::perms::none);
    if (::geteuid() != 0) {  // root reads any file
        EXPECT_FALSE(ReadRegisterMap(unreadable, &map, &error));
        EXPECT_EQ(error.reason, "Permission denied");
    }
    // A sparse file claims a length far beyond the limit without a byte on the disk.
    const fs::path sparse = dir_ / "sparse.svd";
    { std::ofstream(sparse.string()) << ""; }
    fs::resize_file(sparse, uint64_t{1} << 40);
    EXPECT_FALSE(ReadRegisterMap(sparse.string(), &map, &error));
    EXPECT_EQ(error.reason, "is 1099511627776 bytes, more than the limit of 67108864");
}

// --- the maps shipped ------------------------------------------------------------------------

class ShippedMaps : public ::testing::TestWithParam<uint16_t> {};

TEST_P(ShippedMaps, NameWhatThePagesShowAndNothingElse) {
    const uint16_t chipId = GetParam();
    const std::string path = FindRegisterMap(chipId, {PVTOOL_MAPS_DIR});
    ASSERT_FALSE(path.empty());
    RegMap map;
    RegMapError error;
    ASSERT_TRUE(ReadRegisterMap(path, &map, &error)) << error.line << ": " << error.reason;
    EXPECT_EQ(map.device, RegisterMapFileName(chipId).substr(0, 6));

    // The three words of each port, 16-bit registers at the even address of their pair.
    const struct {
        const char* name;
        uint32_t first;
        bool writable;
    } words[] = {
        {"SCAN_RESULT", 0x000, false}, {"HIGH_THRESHOLD", 0x02A, false}, {"DELTA", 0x054, true}};
    for (const auto& w : words) {
        for (int port = 0; port < 21; ++port) {
            const uint32_t address = w.first + 2 * static_cast<uint32_t>(port);
            const RegDef* reg = map.Find(address);
            ASSERT_NE(reg, nullptr) << w.name << port;
            EXPECT_EQ(reg->name, w.name + std::to_string(port));
            EXPECT_EQ(reg->size, 16) << reg->name;
            EXPECT_EQ(map.FindCovering(address + 1), reg) << reg->name;
            EXPECT_EQ(IsWritable(reg->access), w.writable) << reg->name;
        }
    }
    EXPECT_EQ(map.FindCovering(0x07E), nullptr);
    EXPECT_EQ(map.FindCovering(0x07F), nullptr);

    // Button Scan Enable and Button Status: bit p mod 8 of the p / 8th register.
    for (int port = 0; port < 21; ++port) {
        for (uint32_t first : {0x09Du, 0x0A1u}) {
            const RegDef* reg = map.Find(first + static_cast<uint32_t>(port / 8));
            ASSERT_NE(reg, nullptr);
            const RegField& f = reg->fields[static_cast<size_t>(port % 8)];
            EXPECT_EQ(f.name, "PORT" + std::to_string(port));
            EXPECT_EQ(f.bitOffset, port % 8);
            EXPECT_EQ(f.bitWidth, 1);
            EXPECT_EQ(IsWritable(reg->access), first == 0x09D) << reg->name;
        }
    }
    EXPECT_EQ(map.Find(0x09F)->fields.size(), 5u);

    const RegDef* ctrl = map.Find(0x0A0);
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl->name, "SCAN_CTRL");
    ASSERT_EQ(ctrl->fields.size(), 2u);
    EXPECT_EQ(ctrl->fields[0].name, "SCAN_EN");
    EXPECT_EQ(FieldMask(ctrl->fields[0]), 0x01);
    EXPECT_EQ(ctrl->fields[1].name, "LP_EN");
    EXPECT_EQ(FieldMask(ctrl->fields[1]), 0x08);
    EXPECT_EQ(FieldLines(*ctrl, 0x01),
              (std::vector<std::string>{"SCAN_EN = ENABLED", "LP_EN = DISABLED"}));

    ASSERT_NE(map.Find(0x0BA), nullptr);
    const RegDef* idHigh = map.Find(0x0FD);
    const RegDef* idLow = map.Find(0x0FE);
    ASSERT_NE(idHigh, nullptr);
    ASSERT_NE(idLow, nullptr);
    EXPECT_EQ(idHigh->resetValue, chipId >> 8u);
    EXPECT_EQ(idLow->resetValue, chipId & 0xFFu);
    EXPECT_EQ(FieldLines(*idLow, static_cast<uint8_t>(chipId & 0xFF))[0],
              "MODEL = " + RegisterMapFileName(chipId).substr(0, 6));

    // Nothing the system does not document: every register above is all there is.
    EXPECT_EQ(map.registers().size(), 3u * 21 + 3 + 1 + 3 + 1 + 2);
}

INSTANTIATE_TEST_SUITE_P(BothChips, ShippedMaps, ::testing::Values(0x9142, 0x9146));

// A map cut anywhere before the end of its root element is refused as a whole, at a line of
// the file, and never read in part.
TEST_F(MapFiles, AShippedMapCutShortIsRefusedWherever) {
    std::ifstream in(fs::path(PVTOOL_MAPS_DIR) / "PV9142.svd", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = whole.rfind("</device>");
    ASSERT_NE(end, std::string::npos);
    const int lines = static_cast<int>(std::count(whole.begin(), whole.end(), '\n')) + 1;
    for (size_t cut = 0; cut < end + 9; cut += 37) {
        const std::string part = whole.substr(0, cut);
        RegMap map;
        RegMapError error;
        ASSERT_FALSE(ReadRegisterMap(Write("cut.svd", part), &map, &error)) << cut;
        EXPECT_FALSE(error.reason.empty()) << cut;
        EXPECT_GE(error.line, 1) << cut;
        EXPECT_LE(error.line, lines) << cut;
        EXPECT_TRUE(map.empty()) << cut;
    }
    RegMap map;
    RegMapError error;
    EXPECT_TRUE(ReadRegisterMap(Write("cut.svd", whole.substr(0, end + 9)), &map, &error))
        << error.reason;
}

// --- finding a chip's map --------------------------------------------------------------------

TEST_F(MapFiles, TheFirstFolderWithTheChipsFileWins) {
    const std::string own = Write("bench/PV9142.svd", Device(kScanCtrl));
    Write("installed/PV9142.svd", Device(kScanCtrl));
    const std::string other = Write("installed/PV9146.svd", Device(kScanCtrl));
    const std::vector<std::string> folders = {(dir_ / "bench").string(),
                                              (dir_ / "installed").string()};
    EXPECT_EQ(FindRegisterMap(0x9142, folders), own);
    EXPECT_EQ(FindRegisterMap(0x9146, folders), other);
    EXPECT_EQ(FindRegisterMap(0x9144, folders), "");
    EXPECT_EQ(RegisterMapFileName(0x914A), "PV914A.svd");
}

TEST_F(MapFiles, ARefusedMapIsLoggedAndGivesNoMap) {
    const std::string bad = Write("bench/PV9142.svd", Device(kScanCtrl).substr(0, 300));
    Write("installed/PV9142.svd", Device(kScanCtrl));
    Lines log;
    // The user's file stands for the chip: refused, it is not replaced by the installed one.
    EXPECT_EQ(LoadChipMap(0x9142, {(dir_ / "bench").string(), (dir_ / "installed").string()}, &log),
              nullptr);
    EXPECT_EQ(log.lines, std::vector<std::string>{"*** Register map " + bad +
                                                  " refused, line 7: Premature end of document."});
    log.lines.clear();
    const std::shared_ptr<const RegMap> map =
        LoadChipMap(0x9142, {(dir_ / "installed").string()}, &log);
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map->Find(0x0A0), nullptr);
    EXPECT_TRUE(log.lines.empty()) << "a map read is not logged";
    EXPECT_EQ(LoadChipMap(0x9144, {(dir_ / "installed").string()}, &log), nullptr);
    EXPECT_TRUE(log.lines.empty()) << "no map is no failure";
}

// A link of the map's name beside PVTool.ini that leads nowhere is said, and the next folder's
// map is used.
TEST_F(MapFiles, ALinkThatLeadsNowhereIsLoggedAndTheInstalledMapUsed) {
    fs::create_directories(dir_ / "dangling");
    fs::create_directories(dir_ / "looping");
    fs::create_symlink("gone.svd", dir_ / "dangling" / "PV9142.svd");
    fs::create_symlink("PV9142.svd", dir_ / "looping" / "PV9142.svd");
    Write("installed/PV9142.svd", Device(kScanCtrl));
    for (const char* bench : {"dangling", "looping"}) {
        Lines log;
        const std::string link = (dir_ / bench / "PV9142.svd").string();
        const std::shared_ptr<const RegMap> map =
            LoadChipMap(0x9142, {(dir_ / bench).string(), (dir_ / "installed").string()}, &log);
        ASSERT_NE(map, nullptr) << bench;
        EXPECT_NE(map->Find(0x0A0), nullptr);
        ASSERT_EQ(log.lines.size(), 1u) << bench;
        EXPECT_EQ(
            log.lines[0].rfind("*** Register map " + link + " is a link that leads nowhere", 0), 0u)
            << log.lines[0];
    }
}

TEST(MapFolders, TheWorkingFolderFirstThenTheInstalledMaps) {
    const std::vector<std::string> folders = DefaultMapFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(fs::path(folders[0]), fs::current_path());
    const fs::path exe = fs::canonical("/proc/self/exe").parent_path();
    EXPECT_EQ(fs::path(folders[1]), (exe.parent_path() / "share/pvtool/maps").lexically_normal());
}

}  // namespace
