#pragma once

#include <string>
#include <vector>

// The "what to do" lines after a failed adapter search, worded for what this machine has: the
// udev rule already installed (by the package) or not, and the simulated bench of the package
// pvtool-demo, which lets PVTool be tried without an adapter.
struct InstalledAids {
    bool udevRule = false;  // 60-pvtool-ftdi.rules in one of udev's rule folders
    bool demo = false;      // the command pvtool-demo on the search path
};

// Looks for the rule in udevFolders and for pvtool-demo in searchPath's folders (as PATH).
InstalledAids FindInstalledAids(const std::vector<std::string>& udevFolders,
                                const std::string& searchPath);
// The same for this machine: the folders udev reads rules from, and $PATH. Nothing on Windows.
InstalledAids FindInstalledAids();

// No adapter library could be loaded: what to install.
std::string InstallHint(const InstalledAids& aids);
// A library listed no device: plug the adapter in, and how to see that it is reachable.
std::string PlugHint(const InstalledAids& aids);
