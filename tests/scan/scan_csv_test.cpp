// The scan log's lines to the byte, and the file they go to.

#include <gtest/gtest.h>
#include <unistd.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include "tests/files/child_run.h"
#include "tests/files/full_disk.h"
#endif

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scan/scan_csv_lines.h"
#include "scan/scan_csv_log.h"
#include "tests/scan/example_time.h"

namespace {

// What a write tells the user: nothing when the line was written, or when the run's failure
// was told already.
std::optional<std::string> Told(ScanCsvLog& log, const std::string& line) {
    std::string reason;
    if (log.WriteLine(line, &reason) || reason.empty()) {
        return std::nullopt;
    }
    return reason;
}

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
    EXPECT_FALSE(Told(log, "first\r\n").has_value());
    // Another reader sees the line while the file is open.
    EXPECT_EQ(Contents(path), "first\r\n");
    EXPECT_FALSE(Told(log, "second\r\n").has_value());
    EXPECT_EQ(Contents(path), "first\r\nsecond\r\n");
}

TEST_F(ScanCsvFile, ReopeningAppends) {
    // Unticking and ticking again within the same second gives the same name.
    const std::string path = (dir_ / CsvFileName(ExampleTime())).string();
    ScanCsvLog log;
    ASSERT_TRUE(log.Open(path));
    Told(log, "run 1\r\n");
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    ASSERT_TRUE(log.Open(path));
    Told(log, "run 2\r\n");
    log.Close();
    EXPECT_EQ(Contents(path), "run 1\r\nrun 2\r\n");
}

TEST_F(ScanCsvFile, FileThatCannotBeCreated) {
    ScanCsvLog log;
    EXPECT_FALSE(log.Open((dir_ / "missing" / "0307_142501.csv").string()));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(Told(log, "nothing\r\n").has_value());
}

#ifndef _WIN32
// Only a regular file takes a log: a FIFO would hold the open until a reader came (or feed
// one), a device is no file. Refused at once, with why.
TEST_F(ScanCsvFile, WhatIsNoRegularFileIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo.csv").c_str(), 0600), 0);
    std::filesystem::create_directory(dir_ / "folder.csv");
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {(dir_ / "fifo.csv").string(), "is a FIFO"},
        {(dir_ / "folder.csv").string(), "is a folder"},
        {"/dev/full", "is a device"},
        {(dir_ / "missing" / "x.csv").string(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        // In a child that an alarm ends: an open that waited on the FIFO would fail the test
        // instead of holding it.
        EXPECT_EQ(RunInChild([&] {
                      ScanCsvLog log;
                      std::string reason;
                      const bool opened = log.OpenUnshared(c.path, &reason);
                      return !opened && !log.IsOpen() && reason == c.path + ": " + c.why ? 0 : 1;
                  }),
                  0)
            << c.path;
    }
}

TEST_F(ScanCsvFile, FailedWriteIsReportedOncePerRun) {
    // A disk that takes no more data: every write fails.
    ScanCsvLog log;
    const std::string path = (dir_ / "0307_142501.csv").string();
    ASSERT_TRUE(log.Open(path));
    const FullDisk full;
    log.BeginRun();
    const std::optional<std::string> first = Told(log, "header\r\n");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, "Failed to write " + path + ": File too large");
    EXPECT_FALSE(Told(log, "data\r\n").has_value());
    EXPECT_FALSE(Told(log, "data\r\n").has_value());
    EXPECT_TRUE(log.IsOpen()) << "logging goes on";
    log.BeginRun();
    EXPECT_TRUE(Told(log, "header\r\n").has_value());
}
#endif

TEST_F(ScanCsvFile, NameAnotherLogHoldsGivesWayToANumberedOne) {
    const std::string name = (dir_ / "0307_142501.csv").string();
    ScanCsvLog first;
    ScanCsvLog second;
    ScanCsvLog third;
    ASSERT_TRUE(first.OpenUnshared(name));
    ASSERT_TRUE(second.OpenUnshared(name));
    ASSERT_TRUE(third.OpenUnshared(name));
    EXPECT_EQ(first.path(), name);
    EXPECT_EQ(second.path(), (dir_ / "0307_142501_2.csv").string());
    EXPECT_EQ(third.path(), (dir_ / "0307_142501_3.csv").string());
    Told(first, "first\r\n");
    Told(second, "second\r\n");
    EXPECT_EQ(Contents(name), "first\r\n");
    // A name its log let go of is free again: reopening in the same second appends.
    first.Close();
    ScanCsvLog again;
    ASSERT_TRUE(again.OpenUnshared(name));
    EXPECT_EQ(again.path(), name);
    Told(again, "again\r\n");
    EXPECT_EQ(Contents(name), "first\r\nagain\r\n");
    // The plain Open takes the name it is given, held or not (the CLI's --csv FILE).
    ScanCsvLog plain;
    ASSERT_TRUE(plain.Open(name));
    EXPECT_EQ(plain.path(), name);
}

#ifndef _WIN32
TEST_F(ScanCsvFile, NameHeldByAnotherInstanceGivesWay) {
    const std::string name = (dir_ / "0307_142501.csv").string();
    int held[2];
    int done[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ScanCsvLog log;
        const char ok = log.OpenUnshared(name) ? 'y' : 'n';
        char byte = 0;
        const bool told = ::write(held[1], &ok, 1) == 1 && ::read(done[0], &byte, 1) == 1;
        ::_exit(told ? 0 : 1);
    }
    char ok = 0;
    ASSERT_EQ(::read(held[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    ScanCsvLog log;
    ASSERT_TRUE(log.OpenUnshared(name));
    EXPECT_EQ(log.path(), (dir_ / "0307_142501_2.csv").string());
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    for (int fd : {held[0], held[1], done[0], done[1]}) {
        ::close(fd);
    }
}

// A write cut short (the file size limit stands in for a full disk) leaves part of its line in
// the file: the next line written there starts on a line of its own, also after the file was
// closed and reopened within the same second; a line into another file needs no such start.
TEST_F(ScanCsvFile, CutLineIsEndedInTheFileReopened) {
    const std::string path = (dir_ / "0307_142501.csv").string();
    const std::string other = (dir_ / "0307_142502.csv").string();
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Past the limit a write fails with EFBIG rather than ending the process.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    const auto cutAfter = [&](ScanCsvLog& log, size_t bytes, const std::string& line) {
        struct rlimit limit = old;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        Told(log, line);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    };

    ScanCsvLog log;
    ASSERT_TRUE(log.Open(path));
    ASSERT_FALSE(Told(log, "whole\r\n").has_value());
    cutAfter(log, 7 + 4, "cut line\r\n");
    ASSERT_EQ(Contents(path), "whole\r\ncut ");
    log.Close();
    ASSERT_TRUE(log.Open(path));
    ASSERT_FALSE(Told(log, "next\r\n").has_value());
    EXPECT_EQ(Contents(path), "whole\r\ncut \r\nnext\r\n");

    cutAfter(log, Contents(path).size() + 2, "more\r\n");
    ASSERT_EQ(Contents(path), "whole\r\ncut \r\nnext\r\nmo");
    log.Close();
    ASSERT_TRUE(log.Open(other));
    ASSERT_FALSE(Told(log, "elsewhere\r\n").has_value());
    EXPECT_EQ(Contents(other), "elsewhere\r\n") << "another file holds no cut line";
    std::signal(SIGXFSZ, oldSignal);
}
#endif

}  // namespace
