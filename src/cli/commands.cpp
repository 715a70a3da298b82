#include "cli/commands.h"

#include "app/bin_report.h"
#include "app/product_profile.h"
#include "cli/json_dump.h"
#include "cli/stream_prompt.h"
#include "database/bin_reader.h"
#include "database/database.h"
#include "platform/temp_dir.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <new>

namespace vexo::cli {

namespace {

// Loads the files into one empty database the way the editor opens them: the first file fills
// the new database, each further one adds its SDBs. When a file that was to start the database
// fails, the editor gives up on that database, so the next file starts afresh.
bool loadFiles(database::Database& db, platform::Prompt& prompt, const platform::TempDir& temp,
               const std::vector<std::string>& files) {
    bool allRead = true;
    for (const std::string& file : files) {
        const bool starts = db.sdbCount() == 0;
        if (database::openBinFile(db, prompt, temp, file))
            continue;
        allRead = false;
        if (starts)
            database::closeDatabase(db);
    }
    return allRead;
}

} // namespace

int runVexo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Reads SDB BIN files of the receiver's channel database.", "vexo"};
    app.require_subcommand(1);
    std::vector<std::string> files;
    CLI::App* info = app.add_subcommand("info", "Print the \"Bin file information\" report");
    info->add_option("files", files, "BIN files, read in order into one database")->required();
    CLI::App* dump = app.add_subcommand("dump", "Print the whole database as JSON");
    dump->add_option("files", files, "BIN files, read in order into one database")->required();

    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, out, err);
        return code == 0 ? kExitOk : kExitUsage;
    }

    StreamPrompt streamPrompt(err);
    platform::Prompt& prompt = streamPrompt;
    const app::ProductProfile& profile = app::productProfile();
    database::Database db(profile.maxSdbs, profile.maxUbis);
    try {
        auto temp = platform::TempDir::create();
        if (!temp) {
            prompt.show("Failed to create new directory.", platform::Icon::Error);
            return kExitFailed;
        }
        const bool allRead = loadFiles(db, prompt, *temp, files);
        if (info->parsed())
            out << app::binFileInformation(db) << '\n';
        else
            out << dumpDatabase(db).dump() << '\n';
        return allRead ? kExitOk : kExitFailed;
    } catch (const std::bad_alloc&) {
        database::failOutOfMemory(db, prompt);
        return kExitFailed;
    }
}

} // namespace vexo::cli
