/*
 * Stamps a log text; the tab lets LogPage separate time from text.
 */
#include "shell/log_line.h"

#include "link/format_text.h"

std::string FormatLogLine(std::time_t when, const std::string& text) {
    return FormatLocalTime(when, "%H:%M:%S\t") + text;
}
