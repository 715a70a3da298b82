/*
 * Turns the arguments into one command and runs it. CLI11 writes the option values into local
 * variables of runVexo, which then picks the branch of the subcommand that was parsed. The ecf,
 * import and defaults commands are handled before a temporary directory is made; compare, save,
 * info and dump need it, and the last three load their files into one database. Options of save
 * that refer to the database's contents can be checked only after loading, and a bad one travels
 * as a Usage exception to the handler at the end of runVexo. Reports go to the output stream,
 * messages to the error stream.
 */
#include "cli/commands.h"

#include "app/bin_report.h"
#include "app/product_profile.h"
#include "cli/ecf_commands.h"
#include "cli/import_commands.h"
#include "cli/json_dump.h"
#include "cli/stream_prompt.h"
#include "database/bin_compare.h"
#include "database/bin_reader.h"
#include "database/bin_writer.h"
#include "database/database.h"
#include "database/default_records.h"
#include "database/version_form.h"
#include "platform/temp_dir.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <new>
#include <optional>
#include <utility>

namespace vexo::cli {

namespace {

namespace db = vexo::database;

// Loads the files into one empty database the way the editor opens them: the first file fills
// the new database, each further one adds its SDBs. When a file that was to start the database
// fails, the editor gives up on that database, so the next file starts afresh.
bool loadFiles(db::Database& database, platform::Prompt& prompt, const platform::TempDir& temp,
               const std::vector<std::string>& files) {
    // A failed file does not stop the loop: later files are still read, so info and dump can print
    // what was loaded while the false result sets the exit status.
    bool allRead = true;
    for (const std::string& file : files) {
        // Taken before the open, because reading a file can change the count. With files A and B,
        // a failing A closes the database and B starts a new one; if A loads and B fails, the
        // database is kept.
        const bool starts = database.sdbCount() == 0;
        if (db::openBinFile(database, prompt, temp, file))
            continue;
        allRead = false;
        if (starts)
            db::closeDatabase(database);
    }
    return allRead;
}

// Anything but "on" counts as off, so the texts must be checked beforehand: by IsMember for two
// options, by the loop after the parse for --compress-sdb.
bool onOff(const std::string& value) {
    return value == "on";
}

// What the save command line asked for. An empty string, list or optional means the option was not
// given, and the loaded database then keeps its own setting.
struct SaveOptions {
    std::vector<std::string> inputs;
    std::string output;
    std::string compressFile, compressUbi, version, initials;
    // Pairs of a 1-based tree position and "on" or "off", applied in the order given.
    std::vector<std::pair<std::uint32_t, std::string>> compressSdb;
    std::optional<std::uint32_t> onlySdb;
    std::vector<std::uint16_t> satellites;
};

// Thrown for a usage problem found once the files are loaded. With an empty message nothing more
// is printed, but the exit status is still kExitUsage.
struct Usage {
    std::string message;
};

// Applies the options the way the editor's commands and dialog 108 would.
void applySaveOptions(const SaveOptions& o, db::Database& database, platform::Prompt& prompt) {
    if (!o.compressFile.empty())
        database.compressWholeFile = onOff(o.compressFile) ? 1 : 0;
    // The only operation used here is a toggle, so it runs just when the current state differs
    // from the wanted one; "on" for UBIs already compressed would otherwise switch them off.
    if (!o.compressUbi.empty() && (database.ubiCompressOnSave != 0) != onOff(o.compressUbi))
        if (db::Node* box = db::boxInfosRoot(database))
            db::toggleCompressOnSave(database, box);
    const std::size_t sdbs = database.sdbCount();
    // Positions run from 1 to the SDB count: with two SDBs, 1 and 2 pass while 0 and 3 throw. The
    // root is not dereferenced until this test has passed.
    for (const auto& [position, value] : o.compressSdb) {
        db::Node* root = db::sdbRootAt(database, position);
        if (position == 0 || position > sdbs || !root)
            throw Usage{"--compress-sdb: no SDB at position " + std::to_string(position)};
        // A tree position is not a slot index; the slot comes from the tag of the SDB's root node.
        if ((database.sdbSlots[root->tag().sdbSlot].compressOnSave != 0) != onOff(value))
            db::toggleCompressOnSave(database, root);
    }
    // Must come before the lookups of this SDB below and in save(), which dereference its root
    // without a null test.
    if (o.onlySdb && (*o.onlySdb == 0 || *o.onlySdb > sdbs))
        throw Usage{"--only-sdb: no SDB at position " + std::to_string(*o.onlySdb)};
    if (!o.satellites.empty()) {
        if (!o.onlySdb)
            throw Usage{"--satellites needs --only-sdb"};
        const auto& sdb = database.sdbSlots[db::sdbRootAt(database, *o.onlySdb)->tag().sdbSlot];
        // Satellites count from 0, unlike SDB positions: an SDB with three satellites accepts 0, 1
        // and 2.
        for (std::uint16_t i : o.satellites)
            if (i >= sdb.satelliteCount())
                throw Usage{"--satellites: the SDB has no satellite " + std::to_string(i)};
    }

    if (o.version.empty() && o.initials.empty())
        return;
    // The form starts from the database's present values, so a field without an option is
    // confirmed unchanged.
    db::VersionForm form = db::loadVersionForm(database);
    if (!o.version.empty()) {
        // Splits at the first dot: "12.3" gives major "12" and minor "3", and "1.2.3" would give
        // "1" and "2.3", each then passed through limitVersionField.
        const auto dot = o.version.find('.');
        if (dot == std::string::npos)
            throw Usage{"--version: expected MAJOR.MINOR"};
        form.major = db::limitVersionField(o.version.substr(0, dot));
        form.minor = db::limitVersionField(o.version.substr(dot + 1));
    }
    if (!o.initials.empty())
        form.initials = db::limitVersionField(o.initials);
    // A form that does not close was refused. The form had the prompt for its messages, so the
    // exception carries none.
    if (!db::confirmVersionForm(form, database, prompt).closes)
        throw Usage{};
}

int save(const SaveOptions& o, db::Database& database, platform::Prompt& prompt,
         const platform::TempDir& temp) {
    // A database that did not load whole is not written over anything.
    if (!loadFiles(database, prompt, temp, o.inputs))
        return kExitFailed;
    // Needs the loaded database, since the options name positions in it. It changes only memory,
    // so a Usage thrown here leaves the output file unwritten.
    applySaveOptions(o, database, prompt);

    db::BinSelection selection;
    // Saving everything checks the whole database for SDBs without satellites; saving one SDB
    // looks at that one only, so another empty SDB does not stop it.
    if (!o.onlySdb) {
        if (!db::checkSdbsHaveSatellites(database, prompt))
            return kExitFailed;
        selection = db::BinSelection::everything(database);
    } else {
        const auto& sdb = database.sdbSlots[db::sdbRootAt(database, *o.onlySdb)->tag().sdbSlot];
        if (sdb.satelliteCount() == 0) {
            prompt.show("Invalid SDB. \nNOTE: Valid SDB should contain atleast one satellite "
                        "record.",
                        platform::Icon::Information);
            return kExitFailed;
        }
        selection = o.satellites.empty()
                        ? db::BinSelection::oneSdb(database, *o.onlySdb)
                        : db::BinSelection::someSatellites(database, *o.onlySdb, o.satellites);
    }
    if (!db::writeBinFile(database, prompt, o.output, selection)) {
        prompt.show("Error No: -11 \n Save as BIN File", platform::Icon::Warning);
        return kExitFailed;
    }
    return kExitOk;
}

// A default record stands alone without child records, so the satellite and carrier are given
// empty arrays.
nlohmann::ordered_json defaultsJson(const db::DefaultRecords& d) {
    return {{"defaultsLoaded", d.defaultsLoaded},
            {"lnb", lnbJson(d.lnb)},
            {"satellite", satelliteJson(d.satellite, nlohmann::ordered_json::array())},
            {"carrier", carrierJson(d.carrier, nlohmann::ordered_json::array())},
            {"service", serviceJson(d.service)},
            {"ubi", ubiJson(d.ubi, "")}};
}

} // namespace

int runVexo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Reads, writes and compares SDB BIN files of the receiver's channel database.",
                 "vexo"};
    app.require_subcommand(1);
    // Shared by info and dump: only one subcommand is accepted per run, so they cannot both fill
    // it.
    std::vector<std::string> files;
    CLI::App* info = app.add_subcommand("info", "Print the \"Bin file information\" report");
    info->add_option("files", files, "BIN files, read in order into one database")->required();
    CLI::App* dump = app.add_subcommand("dump", "Print the whole database as JSON");
    dump->add_option("files", files, "BIN files, read in order into one database")->required();

    SaveOptions so;
    CLI::App* saveCmd = app.add_subcommand("save", "Read BIN files and write them as one");
    saveCmd->add_option("inputs", so.inputs, "BIN files, read in order into one database")
        ->required();
    saveCmd->add_option("-o,--output", so.output, "The BIN file to write")->required();
    const auto onOffCheck = CLI::IsMember({"on", "off"});
    saveCmd->add_option("--compress-file", so.compressFile, "Compress the whole file")
        ->check(onOffCheck);
    // Each use takes two values, a number and a word. The on|off check would not fit the number,
    // so the word is checked after the parse.
    saveCmd->add_option("--compress-sdb", so.compressSdb,
                        "Compress the SDB at tree position K (1-based): K on|off");
    saveCmd->add_option("--compress-ubi", so.compressUbi, "Compress the UBIs")->check(onOffCheck);
    saveCmd->add_option("--version", so.version, "SDB version written: MAJOR.MINOR");
    saveCmd->add_option("--initials", so.initials, "User initials written (three letters)");
    CLI::Option* onlySdb = saveCmd->add_option(
        "--only-sdb", so.onlySdb, "Write only the SDB at tree position K (1-based), no UBI");
    // "0,2,1" becomes three satellites in that order. CLI11 refuses the option when --only-sdb is
    // missing.
    saveCmd
        ->add_option("--satellites", so.satellites,
                     "With --only-sdb: only these satellites (0-based), in this order")
        ->delimiter(',')
        ->needs(onlySdb);

    std::string left, right;
    CLI::App* compare = app.add_subcommand("compare", "Tell whether two BIN files are the same");
    compare->add_option("a", left, "First BIN file")->required();
    compare->add_option("b", right, "Second BIN file")->required();

    std::string defaultsFile;
    CLI::App* defaults = app.add_subcommand("defaults", "The defaults file of new records");
    defaults->require_subcommand(1);
    CLI::App* defaultsWrite =
        defaults->add_subcommand("write", "Write the built-in default records as a defaults file");
    defaultsWrite->add_option("file", defaultsFile, "The defaults file")->required();
    CLI::App* defaultsShow =
        defaults->add_subcommand("show", "Print the default records a defaults file yields");
    defaultsShow->add_option("file", defaultsFile, "The defaults file")->required();

    EcfCommands ecf;
    addEcfCommands(app, ecf);
    ImportCommand import;
    addImportCommand(app, import);

    // The pointers refer to the strings in args, which must stay unchanged until the parse is
    // done.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        // Inside the try block so that a wrong word is reported in the same way as the parser's
        // own errors.
        for (const auto& [position, value] : so.compressSdb)
            if (value != "on" && value != "off")
                throw CLI::ValidationError("--compress-sdb", "expected K on|off, not " + value);
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives as a ParseError, with code 0, and ends as success.
        // CLI11's various other codes all become kExitUsage.
        const int code = app.exit(e, out, err);
        return code == 0 ? kExitOk : kExitUsage;
    }

    StreamPrompt streamPrompt(err);
    platform::Prompt& prompt = streamPrompt;
    const app::ProductProfile& profile = app::productProfile();
    // Declared outside the try block because the out-of-memory handler still needs it.
    db::Database database(profile.maxSdbs, profile.maxUbis);
    try {
        if (ecf.parsed())
            return runEcfCommand(ecf, out, err, prompt);
        if (import.parsed())
            return runImportCommand(import, prompt);
        if (defaultsWrite->parsed()) {
            db::DefaultRecords records;
            db::initDefaultRecords(records);
            db::packDefaultRecords(records);
            if (!db::saveDefaultsFile(records, defaultsFile, db::kDefaultsFileKey)) {
                prompt.show("Could not write the defaults file \"" + defaultsFile + "\".",
                            platform::Icon::Error);
                return kExitFailed;
            }
            return kExitOk;
        }
        if (defaultsShow->parsed()) {
            db::DefaultRecords records;
            db::loadDefaultsFile(records, defaultsFile, db::kDefaultsFileKey);
            db::initDefaultRecords(records);
            db::initDefaultUbi(records);
            out << defaultsJson(records).dump() << '\n';
            return kExitOk;
        }

        auto temp = platform::TempDir::create();
        if (!temp) {
            prompt.show("Failed to create new directory.", platform::Icon::Error);
            return kExitFailed;
        }
        if (compare->parsed()) {
            // Only a result of 1 means the same; any other prints "different" and gives
            // kExitFailed, so scripts can test the status alone.
            const bool same = db::binFilesAreSame(prompt, *temp, left, right) == 1;
            out << (same ? "same" : "different") << '\n';
            return same ? kExitOk : kExitFailed;
        }
        if (saveCmd->parsed())
            return save(so, database, prompt, *temp);

        // Only info and dump get this far. They print even when a file failed, and the exit status
        // tells that the report is incomplete.
        const bool allRead = loadFiles(database, prompt, *temp, files);
        if (info->parsed())
            out << app::binFileInformation(database) << '\n';
        else
            out << dumpDatabase(database).dump() << '\n';
        return allRead ? kExitOk : kExitFailed;
    } catch (const Usage& usage) {
        // The prefix can name save because only its options throw this type; the ecf commands
        // catch their own Usage.
        if (!usage.message.empty())
            err << "vexo save: " << usage.message << '\n';
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        db::failOutOfMemory(database, prompt);
        return kExitFailed;
    }
}

} // namespace vexo::cli
