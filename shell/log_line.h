#pragma once

#include <ctime>
#include <string>

// Marks a failure in the log.
inline constexpr const char* kErrorMark = "*** ";

// The local time as "%H:%M:%S", a tab, then the text unchanged (a trailing line feed stays).
std::string FormatLogLine(std::time_t when, const std::string& text);
