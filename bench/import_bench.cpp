// How long importing a satellite list takes, against just reading the same file.
//
// A SatcoDX list and a Lyngsat list of 100000 records each (more than one SDB takes: the
// import stops at 65534 services, as it does for such a list).

#include "database/default_records.h"
#include "exchange/dat_parser.h"
#include "exchange/import_records.h"
#include "exchange/sdx_fixture.h"
#include "exchange/sdx_parser.h"
#include "platform/temp_dir.h"
#include "support/silent_prompt.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace vexo;
constexpr int kRecords = 100000;

// The directory is declared first because members initialise in order and both paths come from
// dir.file. The streams are locals of the constructor, so both files are flushed and closed before
// anyone can read them.
struct Lists {
    platform::TempDir dir = *platform::TempDir::create();
    std::filesystem::path sdx = dir.file("list.sdx");
    std::filesystem::path dat = dir.file("list.dat");

    Lists() {
        std::ofstream s(sdx, std::ios::binary);
        for (int i = 0; i < kRecords; ++i) {
            exchange::test::SdxLine line;
            // Ten records in a row share a frequency, and the 2000 values repeat after 20000
            // records: i = 12345 gives 10700 + 1234 = 11934.
            line.frequency = std::to_string(10700 + (i / 10) % 2000);
            // Pads to six digits, here "011934". A text longer than six would make the unsigned
            // subtraction wrap around.
            line.frequency.insert(0, 6 - line.frequency.size(), '0');
            line.polarization = (i / 10) % 2 ? '1' : '0';
            line.name = "Svc" + std::to_string(i);
            line.serviceId = std::to_string(10000 + i % 10);
            s << line.text() << '\n';
        }
        std::ofstream d(dat, std::ios::binary);
        d << ":SAT \"Astra\" 19.2 E\n";
        // Starting at 1 makes the first pass write a :TRP line, so no :CHN comes before its
        // transponder. With the :SAT line this makes exactly 100000 lines.
        for (int i = 1; i < kRecords; ++i) {
            // i = 11 writes transponder 1001, and 12 to 20 follow as its nine channels.
            if (i % 10 == 1)
                d << ":TRP " << 1000 + i / 10 << " " << 1070000 + i << " 275000 1 V 0 3/4\n";
            else
                d << ":CHN \"Service " << i << "\" " << i << " T 160 80 8191\n";
        }
    }
};

Lists& lists() {
    static Lists l;
    return l;
}

void BM_PlainRead(benchmark::State& state) {
    const auto& path = state.range(0) == 0 ? lists().sdx : lists().dat;
    // Allocated once outside the loop, so the timing covers open, read and close only.
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::size_t total = 0, got = 0;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
            total += got;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetLabel(state.range(0) == 0 ? "sdx" : "dat");
}

void BM_Import(benchmark::State& state) {
    const bool sdx = state.range(0) == 0;
    database::DefaultRecords defaults;
    database::initDefaultRecords(defaults);
    testsupport::SilentPrompt prompt;
    exchange::NoProgress progress;
    platform::TempDir temp = *platform::TempDir::create();
    for (auto _ : state) {
        exchange::ImportRun run(temp.path());
        run.sourcePath = sdx ? lists().sdx : lists().dat;
        const int parsed = sdx ? exchange::readSdxFile(run, defaults, prompt, progress)
                               : exchange::readDatFile(run, defaults, prompt, progress);
        benchmark::DoNotOptimize(parsed);
        // Deleting the run's files is inside the timed loop, so its cost counts towards the
        // import.
        exchange::deleteImportFiles(run);
    }
    state.SetLabel(sdx ? "sdx" : "dat");
}

BENCHMARK(BM_PlainRead)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
