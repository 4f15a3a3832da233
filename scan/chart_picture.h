#pragma once

#include <QImage>
#include <vector>

class ScanChart;

// The chart as "Save chart..." writes it: the plot with its value labels exactly as the back
// buffer holds it, and below it a legend strip: each port in its series colour, and the time
// the view spans.
QImage ChartPicture(const ScanChart& chart, const std::vector<int>& ports);
