/*
 * Decides from the arguments alone what the program is to do, and holds the version and help
 * texts. ReadCommandLine makes one pass that notes what was asked for, and settles --review only
 * after the loop, when it is known whether a version request overrides it.
 */
#include "shell/command_line.h"

#include "version/pvtool_version.h"

CommandLineAction ReadCommandLine(const std::vector<std::string>& args,
                                  std::vector<std::string>* reviewFiles) {
    CommandLineAction action = CommandLineAction::Run;
    bool review = false;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h" || arg == "--help-all") {
            // Returning at once lets help win over a version or review request seen earlier.
            return CommandLineAction::Help;
        }
        if (arg == "--version" || arg == "-v") {
            // No return here, so that a later --help can still win.
            action = CommandLineAction::Version;
        }
        if (arg == "--review") {
            review = true;
            // One or two files, up to the next option.
            while (files.size() < 2 && i + 1 < args.size() && args[i + 1].rfind('-', 0) != 0) {
                // Moving i along keeps the file from being read again as an argument. In "--review
                // a.csv b.csv c.csv" the first two are taken and c.csv matches nothing in the
                // loop. A name starting with '-' ends the list, so "--review -style Fusion" has no
                // file.
                files.push_back(args[++i]);
            }
        }
    }
    // A version request beats --review, even one without a file. reviewFiles is written only when
    // the result is Review, so the caller must not read it otherwise.
    if (action == CommandLineAction::Run && review) {
        if (files.empty()) {
            return CommandLineAction::BadUsage;
        }
        action = CommandLineAction::Review;
        if (reviewFiles != nullptr) {
            *reviewFiles = files;
        }
    }
    return action;
}

std::string VersionText(const std::string& program) {
    return program + " " + PVTOOL_VERSION + "\n";
}

std::string HelpText(const std::string& program) {
    return "Usage: " + program +
           " [--version] [--help] [--review FILE [FILE2]] [Qt options]\n"
           "Opens a window per chip named in PVTool.ini of the folder it is started in.\n"
           "With --review it opens a scan log or chart history CSV in a review window instead,\n"
           "and a second one drawn over it and compared; no adapter is needed.\n"
           "\n"
           "Qt's options (as in every Qt program):\n"
           "  -platform NAME[:OPTIONS]  the platform plugin: xcb, wayland, offscreen, ...\n"
           "  -platformpluginpath PATH  where to look for platform plugins\n"
           "  -platformtheme NAME       the platform theme\n"
           "  -plugin NAME              an additional input plugin\n"
           "  -display DISPLAY          the X display (xcb)\n"
           "  -geometry GEOMETRY        the geometry of the first window\n"
           "  -qwindowgeometry GEOMETRY the same\n"
           "  -qwindowtitle TITLE       the title of the first window\n"
           "  -qwindowicon FILE         the icon of the windows\n"
           "  -style STYLE              the widget style: Fusion, Windows, ...\n"
           "  -stylesheet FILE          a style sheet for the widgets\n"
           "  -reverse                  right-to-left layout\n"
           "  -session ID               restore a session\n"
           "  -widgetcount              count the widgets left at the end\n"
           "\n"
           "  --review FILE [FILE2]     review a log, or compare two, without an adapter\n"
           "  -v, --version             print the version and end\n"
           "  -h, --help                print this help and end\n";
}
