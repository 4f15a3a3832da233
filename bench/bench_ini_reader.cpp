// The INI reader on long files: "Load reg from ini ..." (and pvtool-cli loadreg) on a file of
// many sections, and on one section of many keys, against an in-memory chip; and one start-up
// read of PVTool.ini. The files are written once per size into the temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/ini_file.h"
#include "fuzz/fake_chip.h"
#include "link/format_text.h"
#include "regedit/reg_section_loader.h"
#include "shell/startup_check.h"

namespace {

namespace fs = std::filesystem;

std::string Scratch(const std::string& name) {
    return (fs::temp_directory_path() / ("bench_ini_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// sections short sections of one key each, the [LoadReg] section (four registers) the last:
// 2.5 million of them make some 40 MB.
std::string SectionsFile(int sections) {
    const std::string path = Scratch("sections_" + std::to_string(sections) + ".ini");
    if (!fs::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        out << "[Common]\ni2c_adr0=2C\n";
        for (int i = 0; i < sections; ++i) {
            out << "[S" << i << "]\nA0=" << i % 10 << "\n";
        }
        out << "[LoadReg]\nA0=1\nA1=2\nA2=3\nA3=4\n";
    }
    return path;
}

// One [LoadReg] section of keys registers, 0x100 to 0x1FF over and over: the first of each
// wins, every one is written.
std::string KeysFile(int keys) {
    const std::string path = Scratch("keys_" + std::to_string(keys) + ".ini");
    if (!fs::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        out << "[LoadReg]\n";
        for (int i = 0; i < keys; ++i) {
            out << FormatText("%X=%X\n", 0x100 + i % 256, i % 256);
        }
    }
    return path;
}

void Report(benchmark::State& state, const std::string& path) {
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}

// What "Load reg from ini ..." and pvtool-cli loadreg do once the chip is open.
void LoadReg(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        FakeChip fake;
        bool ok = LoadRegSection(fake.chip(), path, nullptr, [](const std::string&) {});
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("the load failed");
        }
    }
    Report(state, path);
}

void BM_LoadRegOfManySections(benchmark::State& state) {
    LoadReg(state, SectionsFile(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LoadRegOfManySections)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Arg(2500000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_LoadRegOfManyKeys(benchmark::State& state) {
    LoadReg(state, KeysFile(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LoadRegOfManyKeys)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// PVTool's check of PVTool.ini before any window opens, on a file of many sections.
void BM_StartupCheckOfManySections(benchmark::State& state) {
    const std::string path = SectionsFile(static_cast<int>(state.range(0)));
    const IniFile ini(path.c_str());
    for (auto _ : state) {
        std::string reason;
        bool ok = CheckIniFile(ini, &reason);
        benchmark::DoNotOptimize(ok);
    }
    Report(state, path);
}
BENCHMARK(BM_StartupCheckOfManySections)
    ->Arg(80000)
    ->Arg(2500000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path())) {
        if (entry.path().filename().string().rfind("bench_ini_" + std::to_string(::getpid()) + "_",
                                                   0) == 0) {
            fs::remove(entry.path());
        }
    }
    return 0;
}
