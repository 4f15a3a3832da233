#pragma once

#include <ctime>

// 7 March, 14:25:01 local time: the scan log of then is 0307_142501.csv.
inline std::time_t ExampleTime() {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 14;
    local.tm_min = 25;
    local.tm_sec = 1;
    local.tm_isdst = -1;
    return std::mktime(&local);
}
