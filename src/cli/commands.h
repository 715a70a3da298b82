#pragma once
// The `vexo` command line: `vexo info FILE...` and `vexo dump FILE...`.

#include <ostream>
#include <string>
#include <vector>

namespace vexo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs one command line (args[0] is the program name) and returns the exit status.
int runVexo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace vexo::cli
