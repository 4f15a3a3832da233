#pragma once

// What the tests of pvtool-cli share: a fixture that runs the real binary in a folder of its
// own against the simulated adapter library, and a replay of the simulator's trace of that run
// into this process's simulated bench, so that what reached the chips is looked at behind
// the bus (each run of the binary has a bench of its own, at power-up when it starts).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/d2xx_abi.h"
#include "sim/pvsim.h"

extern char** environ;

namespace clitest {

namespace fs = std::filesystem;

constexpr uint8_t kChipA = 0x2C;  // PV9142 on the default bench
constexpr uint8_t kChipB = 0x2E;  // PV9146

struct CliResult {
    int status = -1;  // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::vector<uint8_t> Unhex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Sends the USB writes of a trace into this process's bench, device by device as the trace
// opened them. The engine, the bus and the chips then do what they did in the traced run;
// replies are left in the queue.
inline void ReplayTrace(const std::string& trace) {
    std::istringstream in(trace);
    FT_HANDLE handle = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("open ", 0) == 0) {
            ASSERT_EQ(FT_Open(std::stoi(line.substr(5)), &handle), FT_OK) << line;
            // Not traced: what every open does before its first write.
            ASSERT_EQ(FT_SetBitMode(handle, 0, 0), FT_OK);
            ASSERT_EQ(FT_SetBitMode(handle, 0, 2), FT_OK);
        } else if (line == "close") {
            ASSERT_EQ(FT_Close(handle), FT_OK);
            handle = nullptr;
        } else if (line.rfind("w ", 0) == 0) {
            std::vector<uint8_t> bytes = Unhex(line.substr(2));
            DWORD written = 0;
            ASSERT_EQ(FT_Write(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written),
                      FT_OK);
            ASSERT_EQ(written, bytes.size());
        }
    }
    ASSERT_EQ(handle, nullptr) << "the traced run left its adapter open";
}

inline uint8_t ChipRegister(int reg, uint8_t slave = kChipA) {
    uint8_t value = 0;
    EXPECT_EQ(pvsim_chip_read(slave, reg, &value, 1), 1);
    return value;
}

inline std::vector<uint8_t> ChipImage(uint8_t slave) {
    std::vector<uint8_t> image(512);
    EXPECT_EQ(pvsim_chip_read(slave, 0, image.data(), 512), 1);
    return image;
}

// Registers the bus cannot change on the simulated chips: raw counts and thresholds, button
// status, chip ID.
inline bool ReadOnlyFromTheBus(int reg) {
    return reg <= 0x53 || (reg >= 0xA1 && reg <= 0xA3) || reg == 0xFD || reg == 0xFE;
}

// A folder of its own, this process's bench at power-up with time frozen and replies at once;
// runs the binary there with the simulated libftd2xx.so first on the loader's path (where its
// replies take their bus time and USB latency, as in every run of a program).
class CliBench : public ::testing::Test {
protected:
    void SetUp() override {
        // The bench this process replays into must be the one the binary starts with.
        ::unsetenv("PVSIM_CONFIG");
        pvsim_reply_timing(0);
        pvsim_reset();
        pvsim_freeze_time(1);
        dir_ = fs::temp_directory_path() /
               ("pvtool_cli_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    void TearDown() override {
        for (int i = 0; i < pvsim_violation_count(); ++i) {
            ADD_FAILURE() << "I2C violation in the replay: " << pvsim_violation(i);
        }
        fs::remove_all(dir_);
    }

    fs::path Path(const std::string& name) const { return dir_ / name; }

    // A bench of another description, for the runs from now on and for this process.
    void UseBench(const std::string& ini) {
        WriteFile(Path("bench.ini"), ini);
        config_ = Path("bench.ini").string();
        ASSERT_EQ(pvsim_configure(ini.c_str()), 1) << ini;
        pvsim_freeze_time(1);
    }

    // Runs pvtool-cli with the arguments in the test's folder. Its trace is kept for Trace().
    CliResult Run(const std::vector<std::string>& args) {
        const fs::path out = Path("stdout.txt");
        const fs::path err = Path("stderr.txt");
        const fs::path trace = Path("trace.txt");
        fs::remove(trace);
        std::map<std::string, std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const size_t eq = entry.find('=');
            env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
        }
        env.erase("PVSIM_CONFIG");
        env.erase("PVTOOL_ADAPTER_LIBRARY");
        env["LD_LIBRARY_PATH"] = libraryPath_;
        env["PVSIM_TRACE"] = trace.string();
        if (!config_.empty()) {
            env["PVSIM_CONFIG"] = config_;
        }
        for (const auto& [key, value] : extraEnv_) {
            env[key] = value;
        }
        std::vector<std::string> entries;
        for (const auto& [key, value] : env) {
            entries.push_back(key + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& entry : entries) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::vector<std::string> argStore = {PVTOOL_CLI};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : argStore) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);

        const pid_t pid = ::fork();
        if (pid == 0) {
            // Kept across the exec: a run that would block for ever (a FIFO read) fails the
            // test instead of hanging it.
            ::alarm(30);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
                ::chdir(dir_.c_str()) != 0) {
                ::_exit(127);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        CliResult result;
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            result.status = WEXITSTATUS(status);
        }
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        return result;
    }

    // The trace of the last run ("" when it opened nothing).
    std::string Trace() const { return ReadFile(Path("trace.txt")); }
    void ReplayLastRun() { ReplayTrace(Trace()); }

    fs::path dir_;
    std::string config_;
    std::string libraryPath_ = PVSIM_LIBRARY_DIR;
    std::map<std::string, std::string> extraEnv_;
};

}  // namespace clitest
