// `vesperin` natively: the arguments are taken as the UTF-8 they are.
#include <string>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
    return vesperin::cli::RunVesperin(std::vector<std::string>(argv, argv + argc));
}
