#pragma once

#include <string>
#include <vector>

// The program's own arguments, read before Qt starts, so that they need no display. Every
// other argument is left to Qt (its options) or ignored, as before.
enum class CommandLineAction {
    Run,       // start the program
    Version,   // print VersionText and end with 0
    Help,      // print HelpText and end with 0
    Review,    // open the review window on the files given, without an adapter
    BadUsage,  // print the problem and HelpText's pointer and end with 2
};

// args are the arguments after the program name. "--version" or "-v" anywhere asks for the
// version, "--help", "-h" or "--help-all" for the help; the help wins when both are there.
// "--review FILE [FILE2]" asks for the review of one log, or the comparison of two: the files
// go to reviewFiles; without a file after it, it is a usage error.
CommandLineAction ReadCommandLine(const std::vector<std::string>& args,
                                  std::vector<std::string>* reviewFiles = nullptr);

// "PVTool 0.1.0 (git ...)" and a line end.
std::string VersionText(const std::string& program);
// The line of use, what the program does, and Qt's options.
std::string HelpText(const std::string& program);
