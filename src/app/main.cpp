#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/inspect_command.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "inspect") {
        args.erase(args.begin());
        return tk::run_inspect(args, std::cout, std::cerr);
    }
    std::cerr << "usage: tonekeeper inspect FILE [--preset N | --all] [--preload-ms N]\n";
    return 1;
}
