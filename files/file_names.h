#pragma once

#include <string>

// "<stem>_<number><extension>" of a file name, in the same folder: 0307_142501.csv numbered 2
// is 0307_142501_2.csv, "log" is "log_2". Number 1 (or less) is the name itself.
std::string NumberedName(const std::string& name, int number);

// How many numbered names a save or a log tries before it gives up.
inline constexpr int kMaxNameNumber = 999;
