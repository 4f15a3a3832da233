#pragma once

#include <ctime>
#include <string>

#include "ui/log_route.h"

// The local time as "%H:%M:%S", a tab, then the text unchanged (a trailing line feed stays).
std::string FormatLogLine(std::time_t when, const std::string& text);
