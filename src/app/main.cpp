#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Started plainly without a display, the program plays headless.
    if (args.empty() && !std::getenv("DISPLAY")) args.emplace_back("play");
    return tk::run_command_line(args, std::cout, std::cerr);
}
