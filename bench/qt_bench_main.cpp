// main of the benchmarks with widgets.
#include "bench/qt_bench_app.h"

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
