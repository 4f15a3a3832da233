#pragma once

#include <cstdarg>
#include <ctime>
#include <string>

// Lets GCC and Clang check printf-style arguments against their format; MSVC has no such
// attribute.
#if defined(__GNUC__)
#define PV_PRINTF_FORMAT(formatIndex, firstArg) \
    __attribute__((format(printf, formatIndex, firstArg)))
#else
#define PV_PRINTF_FORMAT(formatIndex, firstArg)
#endif

// printf-style formatting into a std::string. User text is always passed as an argument,
// never as the format.
std::string FormatText(const char* format, ...) PV_PRINTF_FORMAT(1, 2);
std::string FormatTextV(const char* format, va_list args);

// text without the line breaks (LF, CR) it ends in.
std::string WithoutLineEnds(std::string text);

// The local time of when in strftime's format; at most 63 characters.
std::string FormatLocalTime(std::time_t when, const char* format);
