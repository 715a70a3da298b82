// libFuzzer target: any bytes as a SatcoDX list. The parse must end, and the import BIN it builds
// must open in the BIN reader without a refusal and without a message about lost records.

#include "database/bin_reader.h"
#include "database/database.h"
#include "database/default_records.h"
#include "exchange/import_records.h"
#include "exchange/parse_progress.h"
#include "exchange/sdx_parser.h"
#include "platform/prompt.h"
#include "platform/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace vexo;

// Counts what the reader says; the parser's own notice of a cut list is allowed.
class CountingPrompt final : public platform::Prompt {
  public:
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: the notice may go on with any text, and every other message ends the run.
    void show(std::string_view text, platform::Icon, std::string_view, platform::Owner) override {
        if (text.rfind("The list holds more than one SDB can take", 0) != 0) {
            std::fprintf(stderr, "message on import: %.*s\n", int(text.size()), text.data());
            std::abort();
        }
    }
    platform::Answer ask(std::string_view, platform::Buttons, platform::Icon,
                         std::string_view) override {
        // A question does not abort the run; it is answered with Cancel.
        return platform::Answer::Cancel;
    }
};

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "import failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::TempDir inputs = *platform::TempDir::create();
    static platform::TempDir temp = *platform::TempDir::create();
    // The reader works in a directory of its own, so the emptiness check at the end sees only what
    // the parser's run left.
    static platform::TempDir readerTemp = *platform::TempDir::create();
    const auto path = inputs.file("input.sdx");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    database::DefaultRecords defaults;
    database::initDefaultRecords(defaults);
    exchange::ImportRun run(temp.path());
    // The run directory outlives a single input, so import files from an earlier call are cleared
    // before the parser starts.
    exchange::deleteImportFiles(run);
    run.sourcePath = path;
    CountingPrompt prompt;
    exchange::NoProgress progress;
    // Any bytes must give result 1, even an empty input: a list without a usable record still has
    // to lead to an import BIN that opens.
    require(exchange::readSdxFile(run, defaults, prompt, progress) == 1, "parser result");

    database::Database db(32, 16);
    require(database::openBinFile(db, prompt, readerTemp, run.importBinFile()) == 1,
            "import BIN refused");
    require(db.sdbCount() == 1, "one SDB added");
    const database::StaticDatabase& sdb = db.currentSdb();
    require(sdb.lnbCount == 16, "LNBs");
    // Services are counted through the carriers' lists and compared with the SDB's own total, so a
    // service that no carrier lists makes the sum fall short.
    std::size_t services = 0;
    for (const auto& c : sdb.carriers)
        services += c->serviceList.size();
    require(services == sdb.serviceCount(), "every service in its carrier");
    // The known import files are deleted first; whatever remains is a file the cleanup does not
    // cover, and that fails the run.
    exchange::deleteImportFiles(run);
    require(std::filesystem::is_empty(temp.path()), "files of the run left behind");
    return 0;
}
