#pragma once
// The import command without its dialogs: whether an import may start, which format the chosen
// file has, and the run from the parser to the new SDB. The frame shows the open dialog and the
// parsing dialog and calls these.

#include "database/database.h"
#include "exchange/import_records.h"
#include "exchange/parse_progress.h"
#include "platform/prompt.h"
#include "platform/temp_dir.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace vexo::exchange {

enum class ImportFormat { Sdx, Dvb, Dat };

struct ImportFileFilter {
    std::string_view text;
    std::string_view pattern;
};

// The open dialog's filters, in this order; the command's own format is preselected.
inline constexpr std::array<ImportFileFilter, 3> kImportFilters = {{
    {"SatcoDX Industry Standard Protocol ( *.SDX )", "*.sdx"},
    {"DVB2000 files ( *.DVB )", "*.dvb"},
    {"Lyngsat Dat files ( *.DAT )", "*.dat"},
}};
inline constexpr std::string_view kImportOpenTitle = "Open a File";
inline constexpr std::string_view kParsingTitle = "Please Wait...  ( Parsing Import File )";

// False, after telling the user, when the database holds as many SDBs as it can.
bool importMayStart(const database::Database& db, platform::Prompt& prompt);

// The format of the chosen file, by its extension (letter case included) and the magic at its
// start (letter case ignored); nothing after telling the user why not.
std::optional<ImportFormat> identifyImportFile(const std::filesystem::path& path,
                                               platform::Prompt& prompt);

struct ImportOptions {
    // Called when the database is empty, before the import is read into it: the frame opens its
    // database window without the default SDB and UBI.
    std::function<void()> openEmptyDatabase;
};

// Parses the file, then adds the import BIN to the database as a new SDB. Every working file of
// the run is gone afterwards. 1 when the SDB was added, 0 after telling the user why not.
int runImport(database::Database& db, platform::Prompt& prompt, const platform::TempDir& temp,
              const std::filesystem::path& source, ImportFormat format, ParseProgress& progress,
              const ImportOptions& options = {});

// Parses the file and leaves its import BIN in `run` (for writing it out as it is); 0 after
// telling the user the file could not be parsed.
int parseImportFile(ImportRun& run, const database::DefaultRecords& defaults,
                    platform::Prompt& prompt, ImportFormat format, ParseProgress& progress);

} // namespace vexo::exchange
