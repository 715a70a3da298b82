#pragma once
// `vexo import FILE -o OUT.bin`: a SatcoDX, DVB2000 or Lyngsat list as the import BIN file it
// makes; with `--into DB.bin`, added to that database as a new SDB and saved whole.

#include "platform/prompt.h"

#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace vexo::cli {

struct ImportCommand {
    CLI::App* command = nullptr;
    std::string source;
    std::string into;
    std::string output;
    bool parsed() const;
};

void addImportCommand(CLI::App& app, ImportCommand& command);

// 0 done, 1 the list or the database could not be read or the file not written.
int runImportCommand(const ImportCommand& command, platform::Prompt& prompt);

} // namespace vexo::cli
