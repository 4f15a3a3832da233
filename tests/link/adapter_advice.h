#pragma once

// The advice a failed adapter search adds after the error text, spelt out for the tests.
#include <dlfcn.h>

#include <string>

#include "link/adapter_hints.h"

namespace advice {

// Worded for what this machine has (the udev rule, pvtool-demo): link/adapter_hints tests each.
inline const std::string kInstall = InstallHint(FindInstalledAids());
inline const std::string kPlug = PlugHint(FindInstalledAids());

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
