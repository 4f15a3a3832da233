// The scan log's lines to the byte, and the file they go to.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scan/scan_csv_lines.h"
#include "scan/scan_csv_log.h"
#include "tests/scan/example_time.h"

namespace {

int Fields(const std::string& line) {
    int commas = 0;
    for (char c : line) {
        commas += c == ',' ? 1 : 0;
    }
    return commas + 1;
}

TEST(ScanCsvLines, FileNameIsTheLocalTime) {
    EXPECT_EQ(CsvFileName(ExampleTime()), "0307_142501.csv");
}

TEST(ScanCsvLines, HeaderOfPortsZeroAndTwo) {
    EXPECT_EQ(CsvHeaderLine({0, 2}),
              "  Time , ,  Btn Status ,   port 0,   port 2,  ,   SNR  ,   port 0,   port 2,  ,"
              "   Real Raw Counts  ,   port 0,   port 2,  ,   BaseLine  ,   port 0,   port 2, ,,"
              "\r\n");
}

TEST(ScanCsvLines, HeaderWithoutEnabledPorts) {
    EXPECT_EQ(CsvHeaderLine({}),
              "  Time , ,  Btn Status ,  ,   SNR  ,  ,   Real Raw Counts  ,  ,   BaseLine  , ,,"
              "\r\n");
}

TEST(ScanCsvLines, DataOfPortsZeroAndTwo) {
    const std::string line = CsvDataLine(ExampleTime(), {{1, 12, 1500, 1488}, {0, -3, 1498, 1501}});
    EXPECT_EQ(line,
              "14:25:01, ,,     On,    Off,, ,   12,   -3,, , 1500, 1498,, , 1488, 1501,,,\r\n");
    // Each value under its title.
    EXPECT_EQ(Fields(line), Fields(CsvHeaderLine({0, 2})));
}

TEST(ScanCsvLines, DataWithoutTickedPorts) {
    EXPECT_EQ(CsvDataLine(ExampleTime(), {}), "14:25:01, ,, , ,, ,, ,,,\r\n");
}

TEST(ScanCsvLines, NegativeAndWideValues) {
    const struct {
        int32_t value;
        const char* field;
    } cases[] = {
        {-3, "   -3,"},      {0, "    0,"},       {99999, "99999,"},           {-9999, "-9999,"},
        {-10000, "-10000,"}, {123456, "123456,"}, {INT32_MIN, "-2147483648,"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvDataLine(ExampleTime(), {{0, c.value, 0, 0}}),
                  std::string("14:25:01, ,,     Off,, ,") + c.field + ", ,    0,, ,    0,,,\r\n")
            << c.value;
    }
    // Button status: 1 is On, anything else Off.
    EXPECT_NE(CsvDataLine(ExampleTime(), {{2, 0, 0, 0}}).find("    Off,"), std::string::npos);
}

class ScanCsvFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("scan_csv_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path dir_;
};

TEST_F(ScanCsvFile, EveryLineIsInTheFileAtOnce) {
    const std::string path = (dir_ / CsvFileName(ExampleTime())).string();
    ScanCsvLog log;
    ASSERT_TRUE(log.Open(path));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_FALSE(log.WriteLine("first\r\n").has_value());
    // Another reader sees the line while the file is open.
    EXPECT_EQ(Contents(path), "first\r\n");
    EXPECT_FALSE(log.WriteLine("second\r\n").has_value());
    EXPECT_EQ(Contents(path), "first\r\nsecond\r\n");
}

TEST_F(ScanCsvFile, ReopeningAppends) {
    // Unticking and ticking again within the same second gives the same name.
    const std::string path = (dir_ / CsvFileName(ExampleTime())).string();
    ScanCsvLog log;
    ASSERT_TRUE(log.Open(path));
    log.WriteLine("run 1\r\n");
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    ASSERT_TRUE(log.Open(path));
    log.WriteLine("run 2\r\n");
    log.Close();
    EXPECT_EQ(Contents(path), "run 1\r\nrun 2\r\n");
}

TEST_F(ScanCsvFile, FileThatCannotBeCreated) {
    ScanCsvLog log;
    EXPECT_FALSE(log.Open((dir_ / "missing" / "0307_142501.csv").string()));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.WriteLine("nothing\r\n").has_value());
}

TEST_F(ScanCsvFile, FailedWriteIsReportedOncePerRun) {
    // A device that takes no data: every flush fails.
    ScanCsvLog log;
    ASSERT_TRUE(log.Open("/dev/full"));
    log.BeginRun();
    const std::optional<std::string> first = log.WriteLine("header\r\n");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, "Failed to write /dev/full: No space left on device");
    EXPECT_FALSE(log.WriteLine("data\r\n").has_value());
    EXPECT_FALSE(log.WriteLine("data\r\n").has_value());
    EXPECT_TRUE(log.IsOpen()) << "logging goes on";
    log.BeginRun();
    EXPECT_TRUE(log.WriteLine("header\r\n").has_value());
}

}  // namespace
