#pragma once

#include <cstdarg>
#include <string>

// printf-style formatting into a std::string. User text is always passed as an argument,
// never as the format.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);
