#pragma once

#include <string>
#include <vector>

#include "scan/chart_history.h"

// The chart's whole history as CSV, lines ending in CR LF: a header "sample,seconds,port 0,..."
// naming the given ports, then one row per sample: its index, its time in seconds after the
// first sample ("%.3f"), and the value of each port, empty where the port had none.
std::string ChartHistoryCsv(const ChartHistory& history, const std::vector<int>& ports);
