// libFuzzer target: any bytes as a Lyngsat list. The parser must take every input, and the import
// BIN it builds must be read by the BIN reader without a refusal and without leaving anything out.

#include "database/bin_reader.h"
#include "database/database.h"
#include "database/default_records.h"
#include "exchange/dat_parser.h"
#include "exchange/import_records.h"
#include "exchange/parse_progress.h"
#include "platform/prompt.h"
#include "platform/temp_dir.h"
#include "support/silent_prompt.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace vexo;

// Every message of the reader is a fault here: a refusal, or records it had to leave out.
class FailingPrompt final : public platform::Prompt {
  public:
    void show(std::string_view text, platform::Icon, std::string_view, platform::Owner) override {
        std::fprintf(stderr, "the BIN reader said: %.*s\n", static_cast<int>(text.size()),
                     text.data());
        std::abort();
    }
    platform::Answer ask(std::string_view text, platform::Buttons, platform::Icon icon,
                         std::string_view caption) override {
        show(text, icon, caption, platform::Owner::Window);
        return platform::Answer::Cancel;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::TempDir inputs = *platform::TempDir::create();
    static platform::TempDir runDir = *platform::TempDir::create();
    static platform::TempDir readerDir = *platform::TempDir::create();
    static database::DefaultRecords defaults = [] {
        database::DefaultRecords d;
        database::initDefaultRecords(d);
        return d;
    }();
    const auto path = inputs.file("input.dat");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    exchange::ImportRun run(runDir.path());
    exchange::deleteImportFiles(run);
    run.sourcePath = path;
    testsupport::SilentPrompt owner;
    exchange::NoProgress progress;
    if (exchange::readDatFile(run, defaults, owner, progress) != 1) {
        std::fprintf(stderr, "a readable file was not parsed\n");
        std::abort();
    }
    FailingPrompt reader;
    database::Database db(32, 16);
    if (database::openBinFile(db, reader, readerDir, run.importBinFile()) != 1 ||
        db.sdbCount() != 1) {
        std::fprintf(stderr, "the import BIN did not open as one SDB\n");
        std::abort();
    }
    exchange::deleteImportFiles(run);
    return 0;
}
