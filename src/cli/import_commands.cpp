/*
 * Imports a channel list and writes a BIN file in one of two ways. Without --into, the parser's
 * import BIN is copied to the output; with it, the list is added to the database loaded from that
 * BIN file and the whole database is saved. Both ways share the temporary directory and the format
 * identified beforehand, and each failure returns 1.
 */
#include "cli/import_commands.h"

#include "app/product_profile.h"
#include "database/bin_reader.h"
#include "database/bin_writer.h"
#include "database/file_source.h"
#include "exchange/import_command.h"
#include "platform/temp_dir.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iterator>
#include <vector>

namespace vexo::cli {

// False as long as addImportCommand has not set the pointer.
bool ImportCommand::parsed() const {
    return command && command->parsed();
}

void addImportCommand(CLI::App& app, ImportCommand& c) {
    c.command = app.add_subcommand("import", "Import a SatcoDX, DVB2000 or Lyngsat list");
    c.command->add_option("file", c.source, "The list (.sdx, .dvb or .dat)")->required();
    c.command->add_option("--into", c.into,
                          "Add the list as a new SDB to this BIN file and save it whole");
    c.command->add_option("-o,--output", c.output, "The BIN file to write")->required();
}

int runImportCommand(const ImportCommand& c, platform::Prompt& prompt) {
    const app::ProductProfile& profile = app::productProfile();
    // Without --into only the default records of this database are used, as input to the parser.
    database::Database db(profile.maxSdbs, profile.maxUbis);
    auto temp = platform::TempDir::create();
    if (!temp) {
        prompt.show("Failed to create new directory.", platform::Icon::Error);
        return 1;
    }
    const auto format = exchange::identifyImportFile(c.source, prompt);
    if (!format)
        return 1;
    exchange::NoProgress progress;

    if (c.into.empty()) {
        // The import BIN as the parser makes it: a bare SDB image.
        exchange::ImportRun run(temp->path());
        run.sourcePath = c.source;
        // Removes import files first, so that what is read below can only come from this parse.
        exchange::deleteImportFiles(run);
        const int parsed = exchange::parseImportFile(run, db.defaults, prompt, *format, progress);
        std::ifstream in(run.importBinFile(), std::ios::binary);
        const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        // Closed before the deletion, since Windows does not normally delete a file that is still
        // open.
        in.close();
        exchange::deleteImportFiles(run);
        // Looked at only after the clean-up, so the import files are removed when parsing fails
        // too.
        if (!parsed)
            return 1;
        if (!database::replaceFile(c.output, bytes.data(), bytes.size())) {
            prompt.show("Could not creat file \"" + c.output + "\".", platform::Icon::Error, {},
                        platform::Owner::None);
            return 1;
        }
        return 0;
    }

    if (!database::openBinFile(db, prompt, *temp, c.into))
        return 1;
    // The order matters: runImport is not started unless importMayStart agrees.
    if (!exchange::importMayStart(db, prompt) ||
        !exchange::runImport(db, prompt, *temp, c.source, *format, progress))
        return 1;
    // Checked before writing, so a database that does not pass leaves the output file untouched.
    if (!database::checkSdbsHaveSatellites(db, prompt))
        return 1;
    if (!database::writeBinFile(db, prompt, c.output, database::BinSelection::everything(db))) {
        prompt.show("Error No: -11 \n Save as BIN File", platform::Icon::Warning);
        return 1;
    }
    return 0;
}

} // namespace vexo::cli
