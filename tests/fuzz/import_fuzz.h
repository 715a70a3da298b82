#pragma once
// What every list parser's fuzz target checks: whatever the bytes, the parser takes the file, and
// the import BIN it builds opens in the BIN reader as one SDB without a single message (neither
// a refusal nor records left out), and the run leaves no file behind.

#include "database/bin_reader.h"
#include "database/database.h"
#include "database/default_records.h"
#include "exchange/import_records.h"
#include "exchange/parse_progress.h"
#include "platform/prompt.h"
#include "platform/temp_dir.h"
#include "support/silent_prompt.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace vexo::fuzz {

using ListParser = int (*)(exchange::ImportRun&, const database::DefaultRecords&,
                           platform::Prompt&, exchange::ParseProgress&);

inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "import failed: %s\n", what);
        std::abort();
    }
}

// Any message of the reader is a fault: the parser must only ever make files it takes whole.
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

inline int fuzzImport(const std::uint8_t* data, std::size_t size, std::string_view extension,
                      ListParser parse) {
    static platform::TempDir inputs = *platform::TempDir::create();
    static platform::TempDir runDir = *platform::TempDir::create();
    static platform::TempDir readerDir = *platform::TempDir::create();
    static const database::DefaultRecords defaults = [] {
        database::DefaultRecords d;
        database::initDefaultRecords(d);
        return d;
    }();
    const auto path = inputs.file(std::string("input") + std::string(extension));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    exchange::ImportRun run(runDir.path());
    exchange::deleteImportFiles(run);
    run.sourcePath = path;
    // The parser's own notices (a list cut at the limit) are its business.
    testsupport::SilentPrompt owner;
    exchange::NoProgress progress;
    require(parse(run, defaults, owner, progress) == 1, "the parser refused a readable file");

    FailingPrompt reader;
    database::Database db(32, 16);
    require(database::openBinFile(db, reader, readerDir, run.importBinFile()) == 1 &&
                db.sdbCount() == 1,
            "the import BIN did not open as one SDB");
    const database::StaticDatabase& sdb = db.currentSdb();
    require(sdb.lnbCount == 16, "LNBs");
    std::size_t services = 0;
    for (const auto& c : sdb.carriers)
        services += c->serviceList.size();
    require(services == sdb.serviceCount(), "every service in its carrier");
    exchange::deleteImportFiles(run);
    require(std::filesystem::is_empty(runDir.path()), "files of the run left behind");
    return 0;
}

} // namespace vexo::fuzz
