#include "files/ini_file.h"
#include "ui/unsigned_conversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A scratch INI file per test, removed afterwards.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("ini_file_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "test.ini").string();
        ini_.SetPath(path_.c_str());
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& text) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
    }

    // A string list as its strings, up to the first empty one.
    static std::vector<std::string> Split(const char* list) {
        std::vector<std::string> items;
        for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1) {
            items.emplace_back(p);
        }
        return items;
    }

    fs::path dir_;
    std::string path_;
    IniFile ini_;
};

struct IntCase {
    const char* value;  // nullptr: the key is absent
    int base;
    int32_t expected;
};

class GetIntTest : public IniFileTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(GetIntTest, ConvertsLikeTheStandardUnsignedConversion) {
    const IntCase& c = GetParam();
    std::string text = "[Common]\n";
    if (c.value != nullptr) {
        text += std::string("adr=") + c.value + "\n";
    }
    Write(text);
    EXPECT_EQ(ini_.GetInt("Common", "adr", 77, c.base), c.expected)
        << "value '" << (c.value ? c.value : "(absent)") << "' base " << c.base;
}

INSTANTIATE_TEST_SUITE_P(
    Values, GetIntTest,
    ::testing::Values(IntCase{"0x2C", 16, 0x2C},   // prefix accepted in base 16
                      IntCase{"0X2c", 16, 0x2C},   // either letter case
                      IntCase{"2C", 16, 0x2C},     // no prefix
                      IntCase{"   2C", 16, 0x2C},  // blanks before the value are not part of it
                      IntCase{"2C ; slot 0", 16,
                              0x2C},             // trailing text after the number is ignored
                      IntCase{"2Cq", 16, 0x2C},  // stops at the first non-digit
                      IntCase{"G5", 16, 0},      // no digit at all: 0, not the default
                      IntCase{"0x", 16, 0},      // a bare prefix converts its 0
                      IntCase{"-1", 16, -1},     // minus negates modulo 2^32
                      IntCase{"-2C", 16, -0x2C}, IntCase{"+2C", 16, 0x2C},
                      IntCase{"FFFFFFFF", 16, -1},  // all ones reads as the usual default
                      IntCase{"FFFFFFFE", 16, -2},
                      IntCase{"100000000", 16, -1},   // one past 32 bits clamps to all ones
                      IntCase{"-100000000", 16, -1},  // overflow wins over the sign
                      IntCase{"99999999999999999999999", 10, -1},
                      IntCase{"2147483648", 10, INT32_MIN},  // 2^31 comes back as a negative number
                      IntCase{"0x10", 10, 0},                // the prefix belongs to base 16 only
                      IntCase{"12", 0, 12},  // bases other than 2, 8, 16 convert in base 10
                      IntCase{"12", 12, 12}, IntCase{"1A", 12, 1}, IntCase{"101", 2, 5},
                      IntCase{"102", 2, 2}, IntCase{"017", 8, 15}, IntCase{"018", 8, 1},
                      IntCase{"", 16, 77},         // empty value: the default
                      IntCase{"   ", 16, 77},      // blanks only: empty after trimming
                      IntCase{nullptr, 16, 77}));  // absent key: the default

TEST_F(IniFileTest, GetIntReadsOnlyTheFirst64Characters) {
    // 63 zeros and a 1 still convert; one more zero pushes the 1 past the cut.
    Write("[s]\nfits=" + std::string(63, '0') + "1\ncut=" + std::string(64, '0') + "1\n");
    EXPECT_EQ(ini_.GetInt("s", "fits", -5, 10), 1);
    EXPECT_EQ(ini_.GetInt("s", "cut", -5, 10), 0);
}

TEST_F(IniFileTest, GetStringReturnsLongValuesWhole) {
    // 511 fits the first room, 512 and 600 need it grown once, 5000 several times.
    for (size_t length : {511u, 512u, 600u, 5000u}) {
        const std::string value(length, 'v');
        Write("[s]\nk=" + value + "\n");
        EXPECT_EQ(ini_.GetString("s", "k"), value) << length;
    }
}

TEST_F(IniFileTest, GetStringDefaultsAndLookupRules) {
    Write(
        "; a comment before any section\n"
        "[Common]\n"
        "  Key One  =  spaced value \t\n"
        "dup=first\n"
        "DUP=second\n"
        "empty=\n"
        "[common]\n"
        "late=found\n"
        "dup=third\n");
    EXPECT_EQ(ini_.GetString("COMMON", "key one"), "spaced value");
    EXPECT_EQ(ini_.GetString("Common", "dup"), "first");
    EXPECT_EQ(ini_.GetString("Common", "late"), "found");
    EXPECT_EQ(ini_.GetString("Common", "empty", "def"), "");
    EXPECT_EQ(ini_.GetString("Common", "missing", "def"), "def");
    EXPECT_EQ(ini_.GetString("Common", "missing"), "");
    EXPECT_EQ(ini_.GetString("Other", "dup", "def"), "def");
    EXPECT_EQ(ini_.GetString(nullptr, "dup", "def"), "def");
    EXPECT_EQ(ini_.GetString("Common", nullptr, "def"), "def");
}

TEST_F(IniFileTest, EveryReadSeesTheCurrentFile) {
    Write("[s]\nk=1\n");
    EXPECT_EQ(ini_.GetInt("s", "k", -1, 16), 1);
    Write("[s]\nk=2\n");
    EXPECT_EQ(ini_.GetInt("s", "k", -1, 16), 2);
    fs::remove(path_);
    EXPECT_EQ(ini_.GetInt("s", "k", -1, 16), -1);
}

TEST_F(IniFileTest, MissingFileAndDirectoryReadAsEmpty) {
    for (const std::string& path : {path_ + ".none", dir_.string()}) {
        IniFile ini(path.c_str());
        EXPECT_EQ(ini.GetString("s", "k", "d"), "d");
        EXPECT_FALSE(ini.HasSection("s"));
        std::vector<std::string> keys{"stale"};
        ini.GetKeyList("s", keys);
        EXPECT_TRUE(keys.empty());
        char names[8] = "xxxxxxx";
        EXPECT_EQ(ini.GetSectionNames(names, sizeof names), 0);
        EXPECT_EQ(names[0], '\0');
    }
}

TEST_F(IniFileTest, GetStringBufCopiesWithoutTerminatorWhenFull) {
    Write("[s]\nk=abcdef\n");
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ini_.GetStringBuf("s", "k", buffer, 4, nullptr), 4);
    EXPECT_EQ(std::string(buffer, 5), "abcd#");  // no terminator written
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ini_.GetStringBuf("s", "k", buffer, 7, nullptr), 6);
    EXPECT_STREQ(buffer, "abcdef");
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ini_.GetStringBuf("s", "none", buffer, 7, nullptr), 0);
    EXPECT_EQ(buffer[0], '\0');
}

TEST_F(IniFileTest, GetSectionHandsOutRawLinesInFileOrder) {
    Write(
        "[A]\n"
        "b=2\r\n"
        "\n"
        "; comment\n"
        "   \n"
        "a = 1\n"
        "[B]\n"
        "x=1\n");
    const int needed = ini_.GetSection("a", nullptr, 0);
    std::vector<char> buffer(static_cast<size_t>(needed), 'z');
    const int stored = ini_.GetSection("a", buffer.data(), needed);
    EXPECT_EQ(Split(buffer.data()), (std::vector<std::string>{"b=2", "; comment", "a = 1"}));
    EXPECT_EQ(stored, 4 + 10 + 6);
    EXPECT_EQ(needed, stored + 2);
}

TEST_F(IniFileTest, GetSectionCutsToASmallBuffer) {
    Write("[A]\nabc=1\ndef=2\n");
    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(ini_.GetSection("A", buffer, sizeof buffer), 6);
    // Cut at size - 2 and closed with two NULs.
    EXPECT_EQ(std::string(buffer, 8), std::string("abc=1\0\0\0", 8));
}

TEST_F(IniFileTest, GetSectionSizeGrowsForLargeSections) {
    std::string text = "[big]\n";
    for (int i = 0; i < 300; ++i) {
        text += "key" + std::to_string(i) + "=value\n";
    }
    Write(text);
    const int needed = ini_.GetSection("big", nullptr, 0);
    std::vector<char> buffer(static_cast<size_t>(needed));
    const int stored = ini_.GetSection("big", buffer.data(), needed);
    EXPECT_EQ(needed, stored + 2);
    EXPECT_EQ(Split(buffer.data()).size(), 300u);
}

TEST_F(IniFileTest, GetKeyNamesListsTrimmedNamesOnly) {
    // A key with blanks around it, a comment, a line starting with '=', stray text.
    Write(
        "[LoadReg0]\n"
        "   A0   = 12\n"
        "; A1=5 is commented out\n"
        "=7\n"
        "stray text\n"
        "pvreg=dump.pvreg\n");
    std::vector<std::string> keys;
    ini_.GetKeyList("loadreg0", keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"A0", "; A1", "pvreg"}));
    // Each name and its NUL.
    EXPECT_EQ(ini_.GetKeyNames("LoadReg0", nullptr, 0), 3 + 5 + 6);
}

TEST_F(IniFileTest, KeyWithBlankNameDoesNotHideTheKeysAfterIt) {
    Write(
        "[LoadReg0]\n"
        "A0=1\n"
        "   =2\n"
        "\t=3\n"
        "A2=4\n");
    std::vector<std::string> keys;
    ini_.GetKeyList("LoadReg0", keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"A0", "A2"}));
}

TEST_F(IniFileTest, GetKeyNamesNeverWritesPastTheBuffer) {
    Write("[s]\nalpha=1\nbeta=2\ngamma=3\n");
    EXPECT_EQ(ini_.GetKeyNames("s", nullptr, 0), 6 + 5 + 6);
    // Room for "alpha", "bet" and the closing NUL in 11 characters; the guard byte stays.
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    const int used = ini_.GetKeyNames("s", buffer, 11);
    EXPECT_EQ(used, 10);
    EXPECT_EQ(Split(buffer), (std::vector<std::string>{"alpha", "bet"}));
    EXPECT_EQ(buffer[10], '\0');
    EXPECT_EQ(buffer[11], '#');
    // A buffer of one character holds only the closing NUL.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ini_.GetKeyNames("s", buffer, 1), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
}

TEST_F(IniFileTest, GetKeyNamesOfMissingSection) {
    Write("[s]\nk=1\n");
    char buffer[4] = "xx";
    EXPECT_EQ(ini_.GetKeyNames("none", buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(ini_.GetKeyNames(nullptr, buffer, sizeof buffer), 0);
}

TEST_F(IniFileTest, SectionNamesAndHasSection) {
    Write("[Common]\n[LoadReg0]\nk=1\n[ Spaced ]\n[common]\n");
    char buffer[64];
    ini_.GetSectionNames(buffer, sizeof buffer);
    EXPECT_EQ(Split(buffer), (std::vector<std::string>{"Common", "LoadReg0", "Spaced"}));
    // Letter case does not matter either way round.
    EXPECT_TRUE(ini_.HasSection("loadreg0"));
    EXPECT_TRUE(ini_.HasSection("LOADREG0"));
    EXPECT_TRUE(ini_.HasSection("spaced"));
    EXPECT_FALSE(ini_.HasSection("LoadReg1"));
    EXPECT_FALSE(ini_.HasSection(nullptr));
    Write("no sections at all\nk=1\n");
    EXPECT_FALSE(ini_.HasSection("k"));
}

TEST_F(IniFileTest, PathIsAnOwnedCopy) {
    std::string path = "a.ini";
    IniFile ini(path.c_str());
    path[0] = 'b';
    EXPECT_EQ(ini.GetPath(), "a.ini");
    ini.SetPath(nullptr);
    EXPECT_EQ(ini.GetPath(), "");
}

// Line ends as editors on several systems write them, and a UTF-8 byte-order mark: every form
// reads as the plain LF file does.
TEST_F(IniFileTest, EveryLineEndAndAByteOrderMarkReadAlike) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"LF", "[Common]\ni2c_adr0=2C\n[LoadReg]\n9A = 5\n"},
        {"CR LF", "[Common]\r\ni2c_adr0=2C\r\n[LoadReg]\r\n9A = 5\r\n"},
        {"CR alone", "[Common]\ri2c_adr0=2C\r[LoadReg]\r9A = 5\r"},
        {"mixed, no end on the last line", "[Common]\r\ni2c_adr0=2C\r[LoadReg]\n\n\r9A = 5"},
        {"byte-order mark", "\xEF\xBB\xBF[Common]\r\ni2c_adr0=2C\r\n[LoadReg]\r\n9A = 5\r\n"},
    };
    for (const Case& c : cases) {
        Write(c.text);
        EXPECT_EQ(ini_.GetInt("Common", "i2c_adr0", -1, 16), 0x2C) << c.what;
        std::vector<std::string> keys;
        ini_.GetKeyList("LoadReg", keys);
        EXPECT_EQ(keys, std::vector<std::string>{"9A"}) << c.what;
        EXPECT_EQ(ini_.GetInt("LoadReg", "9A", -1, 16), 5) << c.what;
        char names[64];
        ini_.GetSectionNames(names, sizeof names);
        EXPECT_EQ(Split(names), (std::vector<std::string>{"Common", "LoadReg"})) << c.what;
    }
    // A mark anywhere but at the start is text like any other.
    Write("[s]\n\xEF\xBB\xBFk=1\n");
    EXPECT_EQ(ini_.GetInt("s", "k", -1, 16), -1);
}

// A text already read gives what the file of that text gives, and no file is looked at.
TEST_F(IniFileTest, TextReadsByTheFileRules) {
    const std::string text =
        "; comment\n[Common]\n  i2c_adr0 = 0x2C ; slot 0\r\ndup=1\nDUP=2\n=no name\n[loadreg]\n"
        "9A=1FF\n  \nA0\n[LoadReg]\n0x93 = D5\n";
    Write(text);
    IniFile fromText;
    fromText.SetText(text);
    EXPECT_EQ(fromText.GetPath(), "");
    for (const char* key : {"i2c_adr0", "dup", "9A", "0x93", "missing"}) {
        for (const char* section : {"Common", "LOADREG"}) {
            EXPECT_EQ(fromText.GetString(section, key, "d"), ini_.GetString(section, key, "d"));
            EXPECT_EQ(fromText.GetInt(section, key, -7, 16), ini_.GetInt(section, key, -7, 16));
        }
    }
    for (const char* section : {"Common", "LoadReg", "none"}) {
        std::vector<std::string> fileKeys;
        std::vector<std::string> textKeys;
        ini_.GetKeyList(section, fileKeys);
        fromText.GetKeyList(section, textKeys);
        EXPECT_EQ(textKeys, fileKeys) << section;
        EXPECT_EQ(fromText.GetSection(section, nullptr, 0), ini_.GetSection(section, nullptr, 0));
        EXPECT_EQ(fromText.HasSection(section), ini_.HasSection(section));
    }
    EXPECT_EQ(fromText.GetSectionNames(nullptr, 0), ini_.GetSectionNames(nullptr, 0));
    // The file changing or going away is nothing to the text; SetPath goes back to a file.
    fs::remove(path_);
    EXPECT_EQ(fromText.GetInt("Common", "i2c_adr0", -1, 16), 0x2C);
    fromText.SetPath(path_.c_str());
    EXPECT_EQ(fromText.GetInt("Common", "i2c_adr0", -1, 16), -1);
}

TEST(IniTextHelpers, TrimBlanks) {
    struct Case {
        const char* in;
        const char* out;
        bool removed;
    } cases[] = {
        {"  A0 \t", "A0", true}, {"\r\nA0\r\n", "A0", true},
        {"A0", "A0", false},     {"a b", "a b", false},  // blanks inside stay
        {" \t\r\n", "", true},                           // all blank: empty
        {"", "", false},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(TrimBlanks(text.data()), c.removed) << '"' << c.in << '"';
        EXPECT_STREQ(text.c_str(), c.out);
    }
    EXPECT_FALSE(TrimBlanks(nullptr));
}

TEST(IniTextHelpers, NormaliseBase) {
    EXPECT_EQ(NormaliseBase(2), 2);
    EXPECT_EQ(NormaliseBase(8), 8);
    EXPECT_EQ(NormaliseBase(16), 16);
    for (int base : {-16, 0, 1, 10, 12, 36}) {
        EXPECT_EQ(NormaliseBase(base), 10) << base;
    }
}

TEST(IniTextHelpers, ConvertUnsigned32ReportsWhereItStopped) {
    const char* end = nullptr;
    const char* text = "9A";
    EXPECT_EQ(ConvertUnsigned32(text, 16, &end), 0x9Au);
    EXPECT_EQ(end, text + 2);
    text = "9AZ";
    ConvertUnsigned32(text, 16, &end);
    EXPECT_EQ(end, text + 2);
    text = "pvreg";
    EXPECT_EQ(ConvertUnsigned32(text, 16, &end), 0u);
    EXPECT_EQ(end, text);  // no digit: nothing used
}

TEST(IniTextHelpers, WalkStringList) {
    const char list[] = "one\0two\0three\0";
    std::vector<std::string> seen;
    auto collect = [](const char* item, void* context) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(item);
        return std::string(item) == "two" ? 0 : 1;
    };
    EXPECT_EQ(WalkStringList(list, collect, &seen), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
    auto keepGoing = [](const char*, void*) { return 1; };
    EXPECT_EQ(WalkStringList(list, keepGoing, nullptr), 1);
    EXPECT_EQ(WalkStringList("", keepGoing, nullptr), 1);
    EXPECT_EQ(WalkStringList(nullptr, keepGoing, nullptr), 0);
    EXPECT_EQ(WalkStringList(list, nullptr, nullptr), 0);
}

}  // namespace
