#pragma once

// The advice a failed adapter search adds after the error text, spelt out for the tests.
#include <dlfcn.h>

#include <string>

namespace advice {

inline const std::string kInstall =
    "Install Debian's libftdi1 (sudo apt-get install libftdi1-2) or FTDI's D2XX library, plug "
    "the adapter in and install the udev rule 60-pvtool-ftdi.rules (README, \"On a real "
    "bench\").\n";
inline const std::string kPlug =
    "Plug the adapter in (an FT2232H module or an ORV adapter, channel A); without access to "
    "it, install the udev rule 60-pvtool-ftdi.rules (README, \"On a real bench\").\n";

// The file a loaded function came from, as the loader names it.
inline std::string LoadedPathOf(void* function) {
    Dl_info info{};
    if (dladdr(function, &info) == 0 || info.dli_fname == nullptr) {
        return "?";
    }
    return info.dli_fname;
}

// A library that was bound but listed nothing.
inline std::string ListsNothing(const std::string& path) {
    return "Adapter library: " + path + ", which lists no FTDI device.\n" + kPlug;
}

// dlopen's reason for a file that is not there.
inline std::string NotThere(const std::string& path) {
    return "Adapter library not loaded: " + path +
           ": cannot open shared object file: No such file or directory\n";
}

inline std::string LacksAFunction(const std::string& name) {
    return "Adapter library not loaded: " + name + " lacks a function PVTool needs\n";
}

}  // namespace advice
