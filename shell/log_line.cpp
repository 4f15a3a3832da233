#include "log_line.h"

std::string FormatLogLine(std::time_t when, const std::string& text) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char stamp[16] = {};
    std::strftime(stamp, sizeof stamp, "%H:%M:%S\t", &local);
    return stamp + text;
}
