/*
 * Runs the registered Google Benchmark cases under a QApplication, which takes Qt's own arguments
 * out of argc and argv before the benchmark library checks the rest.
 */
#include "bench/qt_bench_app.h"

#include <benchmark/benchmark.h>

#include <QApplication>

int RunQtBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* display) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(display);
    benchmark::Shutdown();
    return 0;
}
