#pragma once

#include <functional>
#include <string>

// The per-user store as the scan page sees it: named integers, read with a default. The chip
// window hands over its own store; tests hand over a map.
struct ScanSettings {
    std::function<int(const std::string& key, int defaultValue)> get;
    std::function<void(const std::string& key, int value)> set;
};
