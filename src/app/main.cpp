#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"

int main(int argc, char** argv)
{
    // Started plainly, the program is the standalone player (headless without a display).
    const bool player = argc < 2 || std::string_view(argv[1]) == "-debug";
    std::vector<std::string> args;
    if (player) args.emplace_back("play");
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return tk::run_command_line(args, std::cout, std::cerr);
}
