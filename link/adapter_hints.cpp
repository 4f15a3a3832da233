/*
 * Finds out which aids for a failed adapter search the machine already has, and words the advice
 * to match. FindInstalledAids looks at the file system and fills two flags; InstallHint and
 * PlugHint only turn those flags into text. On Windows nothing is looked up for this machine and
 * the hints are fixed.
 */
#include "link/adapter_hints.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

constexpr const char* kRuleName = "60-pvtool-ftdi.rules";
constexpr const char* kDemoName = "pvtool-demo";

#if !defined(_WIN32)
constexpr const char* kManPage = " (man PVTool, \"WITHOUT AN ADAPTER\")";

// Empty when the command was not found, so the hints can append the result unconditionally.
std::string DemoLine(const InstalledAids& aids) {
    return aids.demo ? "Without hardware, pvtool-demo starts PVTool on a simulated bench.\n" : "";
}
#endif

}  // namespace

InstalledAids FindInstalledAids(const std::vector<std::string>& udevFolders,
                                const std::string& searchPath) {
    InstalledAids aids;
    std::error_code error;
    for (const std::string& folder : udevFolders) {
        // Passing an error code keeps a missing or unreadable folder from throwing: it counts as
        // having no rule, and the search moves on.
        if (std::filesystem::is_regular_file(std::filesystem::path(folder) / kRuleName, error)) {
            aids.udevRule = true;
            break;
        }
    }
#if !defined(_WIN32)
    size_t begin = 0;
    // For "/bin:/usr/bin" (13 characters) the entries are 0 to 4 and 5 to 13; begin then becomes
    // 14 and the loop ends. When begin equals the size, what remains is an empty entry, which is
    // skipped.
    while (begin <= searchPath.size()) {
        size_t end = searchPath.find(':', begin);
        if (end == std::string::npos) {
            end = searchPath.size();
        }
        // An empty entry is the working directory, which is no place to find a command.
        if (end > begin) {
            const std::string file = searchPath.substr(begin, end - begin) + "/" + kDemoName;
            if (::access(file.c_str(), X_OK) == 0) {
                aids.demo = true;
                break;
            }
        }
        begin = end + 1;
    }
#else
    (void)searchPath;  // no pvtool-demo on Windows
#endif
    return aids;
}

InstalledAids FindInstalledAids() {
#if defined(_WIN32)
    return InstalledAids();
#else
    const char* path = std::getenv("PATH");
    // A std::string must not be built from a null pointer, so an unset PATH becomes the empty
    // string, which finds no demo.
    return FindInstalledAids({"/etc/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"},
                             path != nullptr ? path : "");
#endif
}

std::string InstallHint(const InstalledAids& aids) {
#if defined(_WIN32)
    (void)aids;
    return "Install FTDI's D2XX driver (FTD2XX.dll) and plug the adapter in.\n";
#else
    const std::string what =
        "Install Debian's libftdi1 (sudo apt-get install libftdi1-2) or FTDI's D2XX library";
    if (aids.udevRule) {
        return what + " and plug the adapter in" + kManPage + ".\n" + DemoLine(aids);
    }
    return what + ", plug the adapter in and install the udev rule " + kRuleName + kManPage +
           ".\n" + DemoLine(aids);
#endif
}

std::string PlugHint(const InstalledAids& aids) {
#if defined(_WIN32)
    (void)aids;
    return std::string(
               "Plug the adapter in (an FT2232H module or an ORV adapter, channel A); "
               "without access to it, install the udev rule ") +
           kRuleName + " (README, \"On a real bench\").\n";
#else
    const std::string plug = "Plug the adapter in (an FT2232H module or an ORV adapter, channel A)";
    // With the rule present, installing it again would not help, so the advice turns to whether
    // the rule has taken effect on this device.
    if (aids.udevRule) {
        return plug + ". The udev rule " + kRuleName +
               " is installed: re-plug an adapter that was plugged in before it, and check the "
               "access with ls -l /dev/bus/usb/BUS/DEVICE (lsusb -d 0403: names them): group "
               "plugdev, and a + for your access" +
               kManPage + ".\n" + DemoLine(aids);
    }
    return plug + "; without access to it, install the udev rule " + kRuleName + kManPage + ".\n" +
           DemoLine(aids);
#endif
}
