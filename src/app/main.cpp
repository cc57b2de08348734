#include <iostream>
#include <string>
#include <vector>

#include "app/inspect_command.h"
#include "app/render_command.h"
#include "app/render_options.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string command = args.empty() ? std::string() : args[0];
    if (!args.empty()) args.erase(args.begin());
    if (command == "inspect") return tk::run_inspect(args, std::cout, std::cerr);
    if (command == "render") return tk::run_render(args, std::cout, std::cerr);
    std::cerr << "usage: tonekeeper inspect FILE [--preset N | --all] [--preload-ms N]\n" << tk::kRenderUsage;
    return 1;
}
