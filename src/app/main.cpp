#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Started plainly, the program is the standalone player (headless without a display).
    if (args.empty() || args[0] == "-debug") args.insert(args.begin(), "play");
    return tk::run_command_line(args, std::cout, std::cerr);
}
