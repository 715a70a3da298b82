#pragma once
// `vexo ecf`: configuration files. `build` writes an ECF file from its JSON description
// (docs/ecf-description.md), `list` prints the three selection lists of the Settings dialog and
// `show` what InitConfig reads from one configuration.

#include "platform/prompt.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace vexo::cli {

struct EcfCommands {
    CLI::App* group = nullptr;
    CLI::App* build = nullptr;
    CLI::App* list = nullptr;
    CLI::App* show = nullptr;
    std::string description;                                      // build: the JSON description
    std::string output;                                           // build: the ECF file written
    std::string file;                                             // list, show: the ECF file read
    std::optional<unsigned> manufacturer, product, configuration; // positions, 0-based

    // Whether the command line chose `vexo ecf ...`.
    bool parsed() const;
};

// Adds the `ecf` group to the command line. The options are bound to the members of `commands`,
// which must outlive the parsing.
void addEcfCommands(CLI::App& app, EcfCommands& commands);

// Runs the parsed `ecf` command: results on `out`, messages through `prompt`, usage problems
// found only once the file is read (a position the file does not have) on `err`. 0 done, 1 the
// file could not be read or written, 2 a usage error.
int runEcfCommand(const EcfCommands& commands, std::ostream& out, std::ostream& err,
                  platform::Prompt& prompt);

} // namespace vexo::cli
