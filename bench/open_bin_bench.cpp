// How long opening a BIN file takes, against just reading and inflating the same bytes.
//
// The largest legal database: 32 SDBs of 16 LNBs, 85 satellites, 65534 carriers and 65534
// services each, in two stored forms (every SDB compressed; the whole file compressed once).
// A typical receiver database: one SDB with 4000 services, stored plain and compressed.

#include "database/bin_reader.h"
#include "database/bin_writer.h"
#include "database/database.h"
#include "platform/temp_dir.h"
#include "support/bin_builder.h"
#include "support/silent_prompt.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

using namespace vexo;
using testsupport::Bytes;

// `carriers` carriers spread over 85 satellites, one service per carrier unless told otherwise.
testsupport::Image image(std::size_t carriers, std::size_t servicesPerCarrier) {
    testsupport::Image img;
    img.lnbs.resize(16);
    img.satellites.resize(85);
    for (std::size_t s = 0; s < 85; ++s) {
        img.satellites[s].name = "Satellite " + std::to_string(s + 1);
        // Satellites take the 16 LNBs in turn, so index 84 uses LNB 4.
        img.satellites[s].lnbIndex = static_cast<std::uint32_t>(s % 16);
    }
    img.carriers.resize(carriers);
    img.services.resize(carriers * servicesPerCarrier);
    std::size_t service = 0;
    for (std::size_t c = 0; c < carriers; ++c) {
        auto& car = img.carriers[c];
        // Integer division gives each satellite one unbroken run of carriers, in ascending order.
        // With 400 carriers, 0 to 4 go to satellite 0, carrier 5 goes to 1 (425 / 400), and
        // carrier 399 to 84, the last valid index.
        car.satelliteIndex = static_cast<std::uint32_t>(c * 85 / carriers);
        img.satellites[car.satelliteIndex].carrierCount++;
        car.name = "TP " + std::to_string(c);
        car.frequency = 10700 + static_cast<std::uint32_t>(c % 2000);
        car.serviceCount = static_cast<std::uint32_t>(servicesPerCarrier);
        // The running index is where this carrier's services begin, because the loop below
        // advances it by servicesPerCarrier: with ten each, carrier 3 starts at 30.
        car.firstService = static_cast<std::uint32_t>(service);
        // k restarts for each carrier while service runs on through the whole image, so program
        // numbers and PIDs repeat between carriers but service names do not.
        for (std::size_t k = 0; k < servicesPerCarrier; ++k, ++service) {
            auto& svc = img.services[service];
            svc.name = "Service " + std::to_string(service);
            svc.programNumber = static_cast<std::uint32_t>(k + 1);
            svc.carrierIndex = static_cast<std::uint32_t>(c);
            svc.videoPid = static_cast<std::uint32_t>(100 + k % 4000);
            svc.audioPid = static_cast<std::uint32_t>(200 + k % 4000);
        }
    }
    return img;
}

// One directory holds the stored file, and also what BM_WriteBinFile saves; the other is handed to
// openBinFile as its temporary directory.
struct Fixture {
    platform::TempDir dir = *platform::TempDir::create();
    platform::TempDir temp = *platform::TempDir::create();
    std::filesystem::path path;
};

// Writes the container to disk on the first call for a name and returns the same fixture
// afterwards. Later calls ignore their container argument, so a name must always stand for the
// same contents. The reference stays valid as the map grows, since the fixture sits behind a
// unique_ptr.
Fixture& fixture(const std::string& name, const testsupport::Container& container) {
    static std::map<std::string, std::unique_ptr<Fixture>> made;
    auto& f = made[name];
    if (!f) {
        f = std::make_unique<Fixture>();
        f->path = f->dir.file("fixture.bin");
        testsupport::writeFile(f->path, container.bytes());
    }
    return *f;
}

testsupport::Container largest(bool wholeFile) {
    testsupport::Container c;
    // One image serves all 32 SDBs. Compression is set at one level only: on each entry when
    // wholeFile is false, on the container when it is true.
    const testsupport::Image img = image(65534, 1);
    for (int i = 0; i < 32; ++i)
        c.sdbs.push_back(testsupport::entry("SDB" + std::to_string(i + 1), img, !wholeFile));
    c.compressedWhole = wholeFile;
    return c;
}

testsupport::Container typical(bool compressed) {
    testsupport::Container c;
    // 400 carriers with ten services each make the 4000 services.
    c.sdbs.push_back(testsupport::entry("SDB1", image(400, 10), compressed));
    testsupport::UbiBlock ubis;
    ubis.ubis.emplace_back("UBI1", testsupport::Ubi{});
    c.ubis = ubis;
    return c;
}

// Built on first use and kept, because the largest images are costly to make. References into a
// std::map survive later insertions, so callers may hold the result.
const testsupport::Container& container(int which) {
    static std::map<int, testsupport::Container> made;
    auto it = made.find(which);
    if (it == made.end())
        it = made.emplace(which, which == 0   ? largest(false)
                                 : which == 1 ? largest(true)
                                 : which == 2 ? typical(false)
                                              : typical(true))
                 .first;
    return it->second;
}

// The order must match the numbers container() takes, as one index picks both. The names also
// serve as keys for fixture().
const char* kNames[] = {"largest/sdbs-compressed", "largest/file-compressed", "typical/plain",
                        "typical/compressed"};

void BM_OpenBinFile(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    // Building and writing the file happens before the loop, so none of it is timed.
    Fixture& f = fixture(kNames[which] + std::string(), container(which));
    testsupport::SilentPrompt prompt;
    for (auto _ : state) {
        auto db = std::make_unique<database::Database>(32, 16);
        if (!database::openBinFile(*db, prompt, f.temp, f.path))
            throw std::runtime_error("open failed");
        benchmark::DoNotOptimize(db->sdbCount());
        // Freeing a large database takes time of its own, so the clock stops while it is destroyed
        // and each iteration still starts with a new one.
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetLabel(kNames[which]);
}

// Reading the file and inflating what it stores, and nothing else.
void BM_ReadAndInflate(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    Fixture& f = fixture(kNames[which] + std::string(), container(which));
    for (auto _ : state) {
        std::FILE* in = std::fopen(f.path.c_str(), "rb");
        Bytes bytes(std::filesystem::file_size(f.path));
        if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
            throw std::runtime_error("short read");
        std::fclose(in);
        // Reads a little-endian value byte by byte, whatever the host's byte order or the
        // alignment: 10 27 00 00 (hex) gives 10000.
        auto u32 = [&](const Bytes& b, std::size_t at) {
            return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
                   std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
        };
        // uncompress needs room for the full result and fails if the buffer is too small, so size
        // must be the stored uncompressed length.
        auto inflate = [](const std::uint8_t* src, std::size_t n, std::size_t size) {
            Bytes out(size);
            uLongf length = static_cast<uLongf>(size);
            if (uncompress(out.data(), &length, src, static_cast<uLong>(n)) != Z_OK)
                throw std::runtime_error("inflate failed");
            return out;
        };
        // A nonzero byte 11 means everything after the 24-byte header is one zlib stream, with its
        // inflated length at 12 and its stored length at 16.
        if (bytes[11]) {
            benchmark::DoNotOptimize(inflate(bytes.data() + 24, u32(bytes, 16), u32(bytes, 12)));
        } else {
            // Otherwise a 16-bit count at byte 20 says how many 28-byte entries follow the header;
            // entry 2 starts at 24 + 56 = 80.
            const std::size_t sdbs = bytes[20] | bytes[21] << 8;
            for (std::size_t i = 0; i < sdbs; ++i) {
                const std::size_t e = 24 + 28 * i;
                // An entry stored plain has nothing to inflate, so it costs only the read above.
                if (bytes[e + 7])
                    benchmark::DoNotOptimize(inflate(bytes.data() + u32(bytes, e + 16),
                                                     u32(bytes, e + 12), u32(bytes, e + 8)));
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(kNames[which]);
}

// Saving a database: the largest legal one and a typical one, stored plain and with every
// compression on (each SDB, the UBIs and the whole file).
void BM_WriteBinFile(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    // 0 and 1 save the largest database, 2 and 3 the typical one; odd numbers turn compression on.
    const bool largestOne = which < 2;
    const bool compressed = which % 2 == 1;
    Fixture& f = fixture(kNames[largestOne ? 0 : 2] + std::string(), container(largestOne ? 0 : 2));
    testsupport::SilentPrompt prompt;
    database::Database db(32, 16);
    // Opened once before timing, so every iteration saves the same database in memory.
    if (!database::openBinFile(db, prompt, f.temp, f.path))
        throw std::runtime_error("open failed");
    // The source file has its own stored form, so the flags are set on every slot to make the save
    // follow the chosen case instead.
    for (auto& sdb : db.sdbSlots)
        sdb.compressOnSave = compressed ? 1 : 0;
    db.ubiCompressOnSave = db.compressWholeFile = compressed ? 1 : 0;
    // Each iteration saves to this same path, apart from fixture.bin, which other benchmarks open
    // again.
    const auto target = f.dir.file("saved.bin");
    const auto selection = database::BinSelection::everything(db);
    for (auto _ : state)
        if (!database::writeBinFile(db, prompt, target, selection))
            throw std::runtime_error("save failed");
    state.SetLabel(std::string(largestOne ? "largest" : "typical") +
                   (compressed ? "/everything-compressed" : "/plain"));
}

BENCHMARK(BM_WriteBinFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBinFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndInflate)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
