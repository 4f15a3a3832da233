#pragma once

namespace benchmark {
class BenchmarkReporter;
}

// The run of a benchmark program with widgets: a QApplication (offscreen unless a platform is
// named), then Google Benchmark, reporting through display when one is given.
int RunQtBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* display = nullptr);
