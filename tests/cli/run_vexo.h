#pragma once
// Runs one `vexo` command line in the test's own process and keeps what it printed.

#include "cli/commands.h"

#include <sstream>
#include <string>
#include <vector>

namespace vexo::cli {

struct Outcome {
    int status;
    std::string out, err;
};

inline Outcome vexo(std::vector<std::string> args) {
    args.insert(args.begin(), "vexo");
    std::ostringstream out, err;
    const int status = runVexo(args, out, err);
    return {status, out.str(), err.str()};
}

} // namespace vexo::cli
