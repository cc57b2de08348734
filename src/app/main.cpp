#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"

int main(int argc, char** argv)
{
    return tk::run_command_line(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
