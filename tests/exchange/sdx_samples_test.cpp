// Published SatcoDX lists. The expected counts were taken from the files themselves, not from a
// run of the parser: both lists hold one satellite (every record at position 0192, "Astra 1
// (19.2E)"); a carrier is a run of consecutive records of the same frequency, polarisation and
// symbol rate (counted with `cut -c34-39,43,70-74 | uniq | wc -l` over the record lines); no
// record gives PIDs, and no two consecutive records of one run share a service identifier
// (adding columns 88-92 to that count gives one line per record), so every record is a service.

#include "exchange/sdx_parser.h"

#include "database/bin_reader.h"
#include "database/database.h"
#include "sdx_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace vexo::exchange::test {
namespace {

class SdxSampleLists : public SdxFixture {
  protected:
    // Parses the sample and builds its import BIN; false when the sample is not there.
    bool parseSample(const char* name) {
        const std::filesystem::path path = std::filesystem::path(VEXO_SAMPLE_LISTS_DIR) / name;
        if (!std::filesystem::exists(path))
            return false;
        run.sourcePath = path;
        run.filterMode = false;
        EXPECT_EQ(readSdxFile(run, defaults, prompt, progress), 1);
        sats = loadRecords<ImportSatelliteRecord>(run.satelliteFile());
        cars = loadRecords<ImportCarrierRecord>(run.carrierFile());
        sers = loadRecords<ImportServiceRecord>(run.serviceFile());
        return true;
    }

    std::size_t count(std::uint32_t type, int freeToAir = -1) const {
        std::size_t n = 0;
        for (const auto& s : sers)
            if (s.serviceType() == type && (freeToAir < 0 || s.freeToAir() == unsigned(freeToAir)))
                ++n;
        return n;
    }

    void expectImportBinOpens(std::size_t carriers, std::size_t services) {
        auto readerTemp = *platform::TempDir::create();
        database::Database db(32, 16);
        ASSERT_EQ(database::openBinFile(db, prompt, readerTemp, run.importBinFile()), 1);
        EXPECT_TRUE(prompt.messages.empty());
        const database::StaticDatabase& sdb = db.currentSdb();
        EXPECT_EQ(sdb.satelliteCount(), 1u);
        EXPECT_EQ(sdb.carrierCount(), carriers);
        EXPECT_EQ(sdb.serviceCount(), services);
    }
};

TEST_F(SdxSampleLists, Protocol103ListOf127CharacterLines) {
    if (!parseSample("silva_schneider.sdx"))
        GTEST_SKIP() << "sample lists not available";
    EXPECT_EQ(progress.ranges, std::vector<std::uint64_t>{1108});
    ASSERT_EQ(sats.size(), 1u);
    EXPECT_EQ(sats[0].name(), "Astra 1 (19.2E)   ");
    EXPECT_EQ(sats[0].angle(), 192u);
    EXPECT_EQ(sats[0].carrierCount(), 766u);
    EXPECT_EQ(cars.size(), 766u);
    EXPECT_EQ(sers.size(), 1108u);
    EXPECT_EQ(count(1), 948u); // records of type "T"
    EXPECT_EQ(count(2), 160u); // records of type "R"
    // The first record: "ORF1 HD " with a blank extension, 11303 MHz, "1", 22000, FEC "0", 04911.
    EXPECT_EQ(cars[0].name(), "Carrier1_S1");
    EXPECT_EQ(cars[0].frequency, 11303u);
    EXPECT_EQ(cars[0].polarization(), 0u);
    EXPECT_EQ(cars[0].symbolRate(), 22000u);
    EXPECT_EQ(cars[0].fec(), 0u);
    EXPECT_EQ(sers[0].name(), "ORF1 HD");
    EXPECT_EQ(sers[0].programNumber(), 4911u);
    EXPECT_EQ(sers[0].videoPid(), database::kNoPid);
    // The fourth: "PULS 4 A" extended by "ustria", 12051 MHz vertical at 27500.
    EXPECT_EQ(sers[3].name(), "PULS 4 Austria");
    EXPECT_EQ(cars[sers[3].carrierIndex()].frequency, 12051u);
    EXPECT_EQ(cars[sers[3].carrierIndex()].polarization(), 1u);
    EXPECT_TRUE(prompt.messages.empty());
    expectImportBinOpens(766, 1108);
}

TEST_F(SdxSampleLists, Protocol105ListOf132CharacterLinesAndAPaddedTail) {
    if (!parseSample("telefunken105.sdx"))
        GTEST_SKIP() << "sample lists not available";
    // 737 lines of 132 characters; the unended tail of a NUL and blanks is no record.
    EXPECT_EQ(progress.ranges, std::vector<std::uint64_t>{737});
    ASSERT_EQ(sats.size(), 1u);
    EXPECT_EQ(sats[0].name(), "Astra 1 (19.2E)   "); // read at offset 10, the extended layout
    EXPECT_EQ(sats[0].carrierCount(), 425u);
    EXPECT_EQ(cars.size(), 425u);
    EXPECT_EQ(sers.size(), 737u);
    EXPECT_EQ(count(1), 650u);
    EXPECT_EQ(count(2), 87u);
    EXPECT_EQ(count(1, 0) + count(2, 0), 224u); // "LCKD" in the access column
    // The first record: "Das Erst" + "e HD", 11493 MHz, "1", 22000, FEC "2", 10301.
    EXPECT_EQ(sers[0].name(), "Das Erste HD");
    EXPECT_EQ(sers[0].programNumber(), 10301u);
    EXPECT_EQ(cars[0].frequency, 11493u);
    EXPECT_EQ(cars[0].fec(), 2u);
    EXPECT_TRUE(prompt.messages.empty());
    expectImportBinOpens(425, 737);
}

} // namespace
} // namespace vexo::exchange::test
