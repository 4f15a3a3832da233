// pvtool-cli: PVTool's chip access from a shell.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_app.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    CliApp app(std::cout, std::cerr);
    return app.Run(args);
}
