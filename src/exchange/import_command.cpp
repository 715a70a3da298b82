/*
 * Takes a chosen list file to a new SDB in the open database. The caller first asks importMayStart
 * and identifyImportFile; runImport repeats neither check and relies on the format it is given. It
 * lets the parser for that format build the import BIN in the temporary directory, then hands that
 * image to the BIN reader. The working files are removed on every return path once the run is set
 * up.
 */
#include "exchange/import_command.h"

#include "database/bin_reader.h"
#include "exchange/dat_parser.h"
#include "exchange/dvb_parser.h"
#include "exchange/sdx_parser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string>
#include <system_error>

namespace vexo::exchange {

namespace {

struct FormatInfo {
    ImportFormat format;
    std::string_view extension; // compared with its letter case
    std::string_view magic;     // compared without
};

// The longest magic, "SATCODX", has 7 characters, which is the size of the start buffer in
// identifyImportFile; a longer one needs a larger buffer there.
constexpr std::array<FormatInfo, 3> kFormats = {{
    {ImportFormat::Sdx, ".sdx", "SATCODX"},
    {ImportFormat::Dvb, ".dvb", "DVSO"},
    {ImportFormat::Dat, ".dat", ":SAT"},
}};

// The sizes are compared first, so std::equal cannot run past the end of b. The casts are needed
// because toupper is undefined for negative char values, which bytes from a file can give.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Removes every file of the run when the run ends, whichever way.
struct RunCleanup {
    ImportRun& run;
    ~RunCleanup() { deleteImportFiles(run); }
};

} // namespace

bool importMayStart(const database::Database& db, platform::Prompt& prompt) {
    if (db.sdbCount() < db.maxSdbs)
        return true;
    prompt.show("SDB count exceeds the allowed numbers.Cannot add more SDB's.",
                platform::Icon::Information);
    return false;
}

std::optional<ImportFormat> identifyImportFile(const std::filesystem::path& path,
                                               platform::Prompt& prompt) {
    std::error_code ec;
    std::ifstream in(path, std::ios::binary);
    // An open stream is not proof enough, since on some platforms a directory opens as well.
    if (!std::filesystem::is_regular_file(path, ec) || !in) {
        prompt.show("Unable to open the given file.", platform::Icon::Error);
        return std::nullopt;
    }
    std::array<char, 7> start{};
    in.read(start.data(), start.size());
    // A file shorter than 7 bytes is no error yet: with 5 bytes read, "DVSO" can still match but
    // "SATCODX" cannot.
    const auto got = static_cast<std::size_t>(in.gcount());

    const std::string extension = path.extension().string();
    // Extension and magic must agree on the same row: list.dvb starting with "dvso" is accepted,
    // but list.DVB or a .sdx file starting with "DVSO" is not.
    for (const FormatInfo& f : kFormats)
        if (extension == f.extension && got >= f.magic.size() &&
            sameIgnoringCase(std::string_view(start.data(), f.magic.size()), f.magic))
            return f.format;
    prompt.show("Error - Invalid File", platform::Icon::Error);
    return std::nullopt;
}

int parseImportFile(ImportRun& run, const database::DefaultRecords& defaults,
                    platform::Prompt& prompt, ImportFormat format, ParseProgress& progress) {
    int parsed = 0;
    switch (format) {
    case ImportFormat::Sdx:
        parsed = readSdxFile(run, defaults, prompt, progress);
        break;
    case ImportFormat::Dvb:
        parsed = readDvbFile(run, defaults, prompt, progress);
        break;
    case ImportFormat::Dat:
        parsed = readDatFile(run, defaults, prompt, progress);
        break;
    }
    if (!parsed)
        prompt.show(format == ImportFormat::Sdx ? "Invalid or unsupported SDX file format."
                                                : "Invalid or unsupported DAT file format.",
                    platform::Icon::Error);
    return parsed;
}

int runImport(database::Database& db, platform::Prompt& prompt, const platform::TempDir& temp,
              const std::filesystem::path& source, ImportFormat format, ParseProgress& progress,
              const ImportOptions& options) {
    ImportRun run(temp.path());
    run.sourcePath = source;
    // Clears what an earlier run may have left in this directory, so that an old import BIN is not
    // taken for the new one.
    deleteImportFiles(run);
    // Declared after run, so it is destroyed before it and its reference is still valid. The
    // return expression below, which reads the import BIN, is evaluated before the files go.
    RunCleanup cleanup{run};

    // The question "Do you want to generate Bin file with filter mode" belongs to the import
    // wizard, which filter mode opens; until the wizard is there the list is taken whole, as
    // after the answer No.
    run.filterMode = false;

    if (!parseImportFile(run, db.defaults, prompt, format, progress))
        return 0;
    // Done only after a successful parse, so a bad file does not open an empty database window.
    if (db.sdbCount() == 0 && options.openEmptyDatabase)
        options.openEmptyDatabase();
    // Taken after the callback, which may itself change the database. Success needs a higher count
    // as well as a good result from the reader: going from 2 to 3 returns 1, staying at 2 returns
    // 0.
    const std::uint8_t before = db.sdbCount();
    return database::openBinFile(db, prompt, temp, run.importBinFile()) && db.sdbCount() > before
               ? 1
               : 0;
}

} // namespace vexo::exchange
