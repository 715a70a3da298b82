/*
 * Hands the arguments and the standard streams to runVexo, whose result becomes the exit code.
 */
#include "cli/commands.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return vexo::cli::runVexo(args, std::cout, std::cerr);
}
