// The register map's model without Qt: its checks, SVD numbers and dim names, and the field
// arithmetic the fields panel and pvtool-cli share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regedit/reg_field_bits.h"
#include "regedit/reg_map.h"

namespace {

// Builds a field from its lowest bit and its width. Description and enumerated values keep their
// defaults until a test sets them. The line matters only where a test compares the line or message
// of a refusal, so other tests leave it at 0.
RegField Field(const char* name, int offset, int width, int line = 0) {
    RegField f;
    f.name = name;
    f.bitOffset = offset;
    f.bitWidth = width;
    f.line = line;
    return f;
}

// The size is not a parameter: a test that needs a 16-bit register sets it afterwards. A register
// left as built here counts as 8 bits wide, which the refusal messages further down rely on.
RegDef Register(const char* name, uint32_t address, std::vector<RegField> fields = {},
                int line = 0) {
    RegDef r;
    r.name = name;
    r.address = address;
    r.fields = std::move(fields);
    r.line = line;
    return r;
}

// --- field arithmetic ------------------------------------------------------------------------

TEST(RegFieldBits, ExtractAndInsertTouchOnlyTheFieldsBits) {
    // Each row runs the same field through all three helpers. Row four: offset 4 and width 3 give
    // mask 0x70; clearing those bits in 0xFF leaves 0x8F, and the value 2 shifted to 0x20 makes
    // 0xAF. The bits outside the mask must come through as they were, because a register is
    // written whole.
    const struct {
        int offset, width;
        uint8_t reg;
        uint32_t fieldValue;  // inserted
        uint8_t mask;
        uint32_t extracted;  // from reg
        uint8_t inserted;
    } cases[] = {
        {0, 1, 0x09, 0, 0x01, 1, 0x08},        // scan enable cleared, low-power bit kept
        {3, 1, 0x09, 0, 0x08, 1, 0x01},        // low-power enable cleared, scan bit kept
        {3, 1, 0x01, 1, 0x08, 0, 0x09},        // set
        {4, 3, 0xFF, 0x2, 0x70, 7, 0xAF},      // a middle field of three bits
        {4, 3, 0x00, 0xF, 0x70, 0, 0x70},      // a value wider than the field is cut to it
        {0, 8, 0x5A, 0xA5, 0xFF, 0x5A, 0xA5},  // the whole register
        {7, 1, 0x7F, 1, 0x80, 0, 0xFF},        // the top bit
    };
    for (const auto& c : cases) {
        const RegField f = Field("F", c.offset, c.width);
        EXPECT_EQ(FieldMask(f), c.mask) << c.offset << ":" << c.width;
        EXPECT_EQ(ExtractField(c.reg, f), c.extracted) << c.offset << ":" << c.width;
        EXPECT_EQ(InsertField(c.reg, f, c.fieldValue), c.inserted) << c.offset << ":" << c.width;
    }
}

TEST(RegFieldBits, ValuesReadAsTheirEnumeratedNamesWhereTheMapHasThem) {
    // MODE sits on bits 2:1, so its values run from 0 to 3, and only 0 and 2 get names. FAST has
    // no description of its own, which later makes the register text fall back to the field's
    // "Drive".
    RegField mode = Field("MODE", 1, 2);
    mode.description = "Drive";
    mode.values = {{"OFF", "Mode off", 0, 0}, {"FAST", "", 2, 0}};
    EXPECT_EQ(FieldValueText(mode, 0), "OFF");
    EXPECT_EQ(FieldValueText(mode, 2), "FAST");
    EXPECT_EQ(FieldValueText(mode, 3), "3");  // not named: the number, in hex
    EXPECT_EQ(FieldValueText(Field("N", 0, 8), 0xAB), "AB");

    // Worked through for 0xC5, binary 1100 0101: bit 0 is 1, bits 2:1 are 10, which is FAST, and
    // bits 7:4 are C. Bit 3 belongs to no field and appears in no line. 0xC1 differs only in bits
    // 2:1, which then read 0, OFF.
    RegDef reg = Register("CTRL", 0x1B0, {Field("EN", 0, 1), mode, Field("LEVEL", 4, 4)});
    reg.description = "Control";
    EXPECT_EQ(FieldLines(reg, 0xC5),
              (std::vector<std::string>{"EN = 1", "MODE = FAST", "LEVEL = C"}));
    // A register without fields still yields one line, its own name with the whole value, padded
    // to two digits for 8 bits.
    EXPECT_EQ(FieldLines(Register("DATA", 0x10), 0x0A), std::vector<std::string>{"DATA = 0A"});
    EXPECT_EQ(DescribeRegister(reg, 0xC1),
              "1B0 CTRL = C1\nControl\n[0] EN = 1\n[2:1] MODE = OFF: Mode off\n[7:4] LEVEL = C");
    // A value the map names without saying what it means: what the field is.
    EXPECT_EQ(DescribeRegister(reg, 0xC5),
              "1B0 CTRL = C5\nControl\n[0] EN = 1\n[2:1] MODE = FAST: Drive\n[7:4] LEVEL = C");
}

// --- the map's checks ------------------------------------------------------------------------

TEST(RegMap, KeepsRegistersInAddressOrderAndFieldsInBitOrder) {
    RegMap map;
    RegMapError error;
    // HI is handed over before LO, and B before A, so neither order can come out right just by
    // keeping the order of insertion.
    ASSERT_TRUE(
        map.AddRegister(Register("B", 0x0A0, {Field("HI", 3, 1), Field("LO", 0, 1)}), &error))
        << error.reason;
    ASSERT_TRUE(map.AddRegister(Register("A", 0x000), &error));
    ASSERT_TRUE(map.AddRegister(Register("LAST", 0x1FF), &error));  // the last register
    // An ASSERT, because the lines below index up to element 2 and would read past the end if a
    // register were absent.
    ASSERT_EQ(map.registers().size(), 3u);
    EXPECT_EQ(map.registers()[0].name, "A");
    EXPECT_EQ(map.registers()[2].name, "LAST");
    ASSERT_NE(map.Find(0x0A0), nullptr);
    EXPECT_EQ(map.Find(0x0A0)->fields[0].name, "LO");
    EXPECT_EQ(map.Find(0x0A1), nullptr);
}

TEST(RegMap, RefusesWhatNoMapOfTheChipHolds) {
    // From here on, definitions that each break a rule. Where the refusal concerns a field or an
    // enumerated value, those carry line numbers different from their register's, so the test can
    // tell which one the error points at.
    RegDef wide = Register("WIDE", 0x10, {}, 4);
    wide.size = 32;
    RegDef odd = Register("ODD", 0x11, {}, 4);
    odd.size = 16;
    // 0x1FF is odd as well, yet the expected reason is the end of the address range: that
    // complaint takes precedence over the one about alignment.
    RegDef lastWord = Register("LAST", 0x1FF, {}, 4);  // its high byte would be 0x200
    lastWord.size = 16;
    RegDef reset = Register("RESET", 0x10, {}, 5);
    reset.resetValue = 0x100;
    RegDef wordReset = Register("WRESET", 0x10, {}, 5);
    wordReset.size = 16;
    wordReset.resetValue = 0x10000;
    // Bits 12 to 16 of a 16-bit register, one past its top bit 15. Sixteen bits are the limit here
    // because the check follows the register's own size.
    RegDef wordField = Register("W", 0x10, {Field("TOP", 12, 5, 7)}, 3);
    wordField.size = 16;
    RegField defaults = Field("MODE", 0, 2, 8);
    // The last two members are the mask of compared bits and the default flag. Both entries also
    // hold the value 0, but the refusal is for the second default, not for a value named twice.
    defaults.values = {{"A", "", 0, 9, 0xFFFFFFFFu, true}, {"B", "", 0, 10, 0xFFFFFFFFu, true}};
    RegField wideEnum = Field("MODE", 1, 2, 8);
    // Two bits hold 0 to 3, so 4 is the smallest value that does not fit. The limit comes from the
    // field's width alone; its offset of 1 plays no part.
    wideEnum.values = {{"ON", "", 1, 9}, {"MAX", "", 4, 10}};
    RegField twice = Field("MODE", 0, 2, 8);
    twice.values = {{"A", "", 1, 9}, {"B", "", 1, 10}};
    // The line is the one the error must report: the register's, the field's or the enumerated
    // value's, whichever is at fault. Bit ranges in the reasons end at offset + width - 1, so a
    // field of width 0 at bit 2 reads as 2..1.
    const struct {
        const char* name;
        RegDef reg;
        int line;
        const char* reason;
    } cases[] = {
        {"PastTheLastRegister", Register("R", 0x200, {}, 3), 3,
         "register R at 0x200 lies past 0x1FF"},
        {"NeitherEightNorSixteenBits", wide, 4,
         "register WIDE has a size of 32 bits; only 8- and 16-bit registers are read"},
        {"WordAtAnOddAddress", odd, 4,
         "the 16-bit register ODD at 0x011 is not at an even address"},
        {"WordWhoseHighBytePasses0x1FF", lastWord, 4, "register LAST at 0x1FF lies past 0x1FF"},
        {"ResetValueTooWide", reset, 5,
         "the reset value 0x100 of register RESET does not fit 8 bits"},
        {"WordResetValueTooWide", wordReset, 5,
         "the reset value 0x10000 of register WRESET does not fit 16 bits"},
        {"SameAddressAsAnother", Register("TWIN", 0x0A0, {}, 6), 6,
         "register TWIN at 0x0A0 overlaps register CTRL (line 2)"},
        // the later of the two lines is where the file is refused
        {"SameNameAsAnother", Register("CTRL", 0x0A1, {}, 6), 6,
         "register name CTRL stands twice (lines 2 and 6)"},
        {"FieldPastBit15OfAWord", wordField, 7,
         "field TOP bits 12..16 lie outside the 16-bit register W"},
        {"TwoDefaults", Register("R", 0x10, {defaults}, 3), 10,
         "field MODE has a second <isDefault> value, B"},
        {"FieldPastBit7", Register("R", 0x10, {Field("F", 6, 3, 7)}, 3), 7,
         "field F bits 6..8 lie outside the 8-bit register R"},
        {"FieldOfNoBits", Register("R", 0x10, {Field("F", 2, 0, 7)}, 3), 7,
         "field F bits 2..1 lie outside the 8-bit register R"},
        // the later of the two in the file is the one named
        {"OverlappingFields", Register("R", 0x10, {Field("A", 2, 3, 7), Field("B", 4, 1, 9)}, 3), 9,
         "field B [4] overlaps field A [4:2] in register R"},
        {"FieldTwice", Register("R", 0x10, {Field("A", 0, 1, 7), Field("A", 1, 1, 8)}, 3), 8,
         "field A appears twice in register R"},
        {"EnumeratedValueTooWide", Register("R", 0x10, {wideEnum}, 3), 10,
         "value 4 (MAX) does not fit the 2 bit(s) of field MODE"},
        {"EnumeratedValueTwice", Register("R", 0x10, {twice}, 3), 10,
         "field MODE names the value 1 twice (A and B)"},
        {"RegisterWithoutName", Register("", 0x10, {}, 3), 3, "a register has no <name>"},
        {"FieldWithoutName", Register("R", 0x10, {Field("", 0, 1, 7)}, 3), 7,
         "a field of register R has no <name>"},
    };
    for (const auto& c : cases) {
        RegMap map;
        RegMapError error;
        ASSERT_TRUE(map.AddRegister(Register("CTRL", 0x0A0, {}, 2), &error));
        EXPECT_FALSE(map.AddRegister(c.reg, &error)) << c.name;
        EXPECT_EQ(error.line, c.line) << c.name;
        EXPECT_EQ(error.reason, c.reason) << c.name;
        // A refused register must leave the map as it was, so only CTRL remains.
        EXPECT_EQ(map.registers().size(), 1u) << c.name << ": nothing added";
    }
}

// --- SVD texts -------------------------------------------------------------------------------

TEST(SvdText, NumbersAsTheFormatWritesThem) {
    // Suffixes multiply by powers of 1024, after decimal and hex digits alike: 4k is 4 * 1024 =
    // 4096. The 32-bit limit therefore has to hold for the scaled result too: 4194304 fits, but
    // times 1024 it is 2^32.
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"12", true, 12},       {"0x1FF", true, 0x1FF},
        {"0X1f", true, 0x1F},   {"#1010", true, 10},
        {"+7", true, 7},        {"4k", true, 4096},
        {"1M", true, 1 << 20},  {"0x1G", true, 1u << 30},
        {"0", true, 0},         {"0xFFFFFFFF", true, 0xFFFFFFFF},
        {"", false, 0},         {"0x", false, 0},
        {"0x1Z", false, 0},     {"12a", false, 0},
        {"#102", false, 0},     {"-1", false, 0},
        {"1kk", false, 0},      {"0x100000000", false, 0},  // past 32 bits
        {"4194304k", false, 0},                             // 2^32 once scaled
        {"1.5", false, 0},      {"#1x0", false, 0},         // don't-care bits name no number
    };
    for (const auto& c : cases) {
        // The value is compared only after a successful parse; what a refused text leaves in it is
        // not laid down here.
        uint32_t value = 0;
        EXPECT_EQ(ParseSvdNumber(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(SvdText, EnumeratedValuesWithTheirDontCareBits) {
    // A 1 in the mask marks a bit that is compared. In #01xx the two x count as 0 in the value,
    // giving 4, and clear the two lowest mask bits, giving 0xFFFFFFFC. A text without x compares
    // all 32 bits.
    const struct {
        const char* text;
        bool ok;
        uint32_t value, mask;
    } cases[] = {
        {"5", true, 5, 0xFFFFFFFF},
        {"0x1f", true, 0x1F, 0xFFFFFFFF},
        {"0b101", true, 5, 0xFFFFFFFF},
        {"#101", true, 5, 0xFFFFFFFF},
        {"+0b1", true, 1, 0xFFFFFFFF},
        // x: a bit of any value; the bits above those written are 0
        {"#01xx", true, 0x4, 0xFFFFFFFC},
        {"0bX1", true, 0x1, 0xFFFFFFFD},
        {"0b", false, 0, 0},
        {"#", false, 0, 0},
        {"0b102", false, 0, 0},
        {"4k", false, 0, 0},  // no multiplier in an enumerated value
        {"0x1x", false, 0, 0},
        {"x1", false, 0, 0},
        {"0b111111111111111111111111111111111", false, 0, 0},  // 33 bits
    };
    for (const auto& c : cases) {
        uint32_t value = 0;
        uint32_t mask = 0;
        EXPECT_EQ(ParseSvdEnumValue(c.text, &value, &mask), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(mask, c.mask) << c.text;
        }
    }
}

TEST(RegFieldBits, DontCareAndDefaultValuesDecodeAsTheFormatMeansThem) {
    RegField mode = Field("MODE", 0, 4);
    // LOW matches 4 to 7, since 5 & 0xFFFFFFFC is 4. EIGHT gives no mask and so relies on the
    // member's default, which compares every bit. The 0 in OTHER is not a value to match: the
    // default flag makes it the answer for whatever the others leave, such as 3 or 0xC.
    mode.values = {{"LOW", "", 0x4, 0, 0xFFFFFFFC},  // #01xx
                   {"EIGHT", "", 8, 0},
                   {"OTHER", "", 0, 0, 0xFFFFFFFF, true}};
    const struct {
        uint32_t value;
        const char* text;
    } cases[] = {
        {0x4, "LOW"}, {0x5, "LOW"}, {0x7, "LOW"}, {0x8, "EIGHT"}, {0x3, "OTHER"}, {0xC, "OTHER"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FieldValueText(mode, c.value), c.text) << c.value;
    }
    RegField plain = Field("P", 0, 2);
    plain.values = {{"ONE", "", 1, 0}};
    EXPECT_EQ(FindEnumValue(plain, 2), nullptr) << "no default: the number";
}

TEST(RegFieldBits, AWordsFieldsReachItsHighByte) {
    RegField top = Field("TOP", 12, 4);
    EXPECT_EQ(FieldMask(top), 0xF000u);
    EXPECT_EQ(ExtractField(0xA5C3, top), 0xAu);
    // Clearing the top four bits of 0xA5C3 leaves 0x05C3, and 3 shifted up by 12 is 0x3000, so the
    // low byte stays untouched.
    EXPECT_EQ(InsertField(0xA5C3, top, 0x3), 0x35C3u);
    RegDef word = Register("DELTA0", 0x54);
    word.size = 16;
    // 170 is 0xAA, padded to four digits because the register's size is 16. This is checked before
    // any field is added: with fields, the lines would list those instead of the whole word.
    EXPECT_EQ(FieldLines(word, 170), std::vector<std::string>{"DELTA0 = 00AA"});
    word.fields = {top};
    EXPECT_EQ(DescribeRegister(word, 0x12C), "054 DELTA0 = 012C\n[15:12] TOP = 0");
}

TEST(RegMap, AWordIsFoundByEitherOfItsBytes) {
    RegMap map;
    RegMapError error;
    // At 16 bits, the register takes up 0x54 and 0x55, which makes 0x56 the first address free for
    // NEXT. Find compares start addresses, while FindCovering takes the size into account.
    RegDef word = Register("DELTA0", 0x54);
    word.size = 16;
    ASSERT_TRUE(map.AddRegister(word, &error)) << error.reason;
    ASSERT_TRUE(map.AddRegister(Register("NEXT", 0x56), &error)) << error.reason;
    EXPECT_EQ(map.Find(0x54)->name, "DELTA0");
    EXPECT_EQ(map.Find(0x55), nullptr) << "no register starts at the high byte";
    EXPECT_EQ(map.FindCovering(0x55)->name, "DELTA0");
    EXPECT_EQ(map.FindCovering(0x56)->name, "NEXT");
    EXPECT_EQ(map.FindCovering(0x57), nullptr) << "an 8-bit register covers its own byte only";
    EXPECT_EQ(map.FindCovering(0x53), nullptr);
    // A byte register on the word's high byte.
    EXPECT_FALSE(map.AddRegister(Register("HIGH", 0x55, {}, 9), &error));
    EXPECT_EQ(error.reason, "register HIGH at 0x055 overlaps register DELTA0 (line 0)");
}

// The spelling must match exactly, including case, and anything else gives no value rather than a
// fallback access.
TEST(SvdText, AccessAsTheFormatSpellsIt) {
    EXPECT_EQ(ParseRegAccess("read-only"), RegAccess::ReadOnly);
    EXPECT_EQ(ParseRegAccess("read-writeOnce"), RegAccess::ReadWriteOnce);
    EXPECT_EQ(ParseRegAccess("rw"), std::nullopt);
    EXPECT_EQ(ParseRegAccess("Read-Only"), std::nullopt);
    // EXPECT_STREQ compares the characters; a plain EXPECT_EQ on C strings would compare pointers.
    EXPECT_STREQ(RegAccessText(RegAccess::WriteOnly), "write-only");
}

TEST(SvdText, DimNames) {
    // An empty index numbers the elements from 0, a range includes both ends, and a list is split
    // at its commas. The range 0-4294967295 has 2^32 elements, one more than 32 bits can count, so
    // its size needs a wider type and has to be known without building the names. 1000 is refused
    // because addresses 0 to 0x1FF leave room for 512 registers at most.
    const struct {
        uint32_t dim;
        const char* index;
        std::vector<std::string> names;  // empty: refused with reason
        const char* reason;
    } cases[] = {
        {3, "", {"0", "1", "2"}, ""},
        {3, "8-10", {"8", "9", "10"}, ""},
        {3, "A-C", {"A", "B", "C"}, ""},
        {2, "lo,hi", {"lo", "hi"}, ""},
        {0, "", {}, "<dim> is 0"},
        {2, "0-2", {}, "<dimIndex> \"0-2\" names 3 elements, <dim> is 2"},
        // counted in full, not up to the first name past dim
        {2,
         "0-4294967295",
         {},
         "<dimIndex> \"0-4294967295\" names 4294967296 elements, <dim> is 2"},
        {2, "a,,b", {}, "<dimIndex> \"a,,b\" has an empty name"},
        {2, "2-1", {}, "<dimIndex> \"2-1\" is not a range"},
        {1000, "", {}, "<dim> 1000 is more than the chip has registers"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        std::string reason;
        // An empty list of names stands for a refusal, so success is expected exactly where names
        // are given, and only then is the output list compared.
        EXPECT_EQ(ExpandDimIndex(c.dim, c.index, &names, &reason), !c.names.empty()) << c.index;
        if (c.names.empty()) {
            EXPECT_EQ(reason, c.reason);
        } else {
            EXPECT_EQ(names, c.names);
        }
    }
}

}  // namespace
