// The "Bin file information" report. Sizes estimate the file Save would write: a 24-byte header,
// a 28-byte directory entry per SDB and one for the UBIs, 28 bytes per satellite, 8 per LNB, 104
// for the favourite groups, 36 per carrier, 34 per service, 28 per UBI; whatever is compressed on
// save counts a quarter.

#include "app/bin_report.h"
#include "database/database.h"
#include "support/recording_prompt.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vexo::app {
namespace {

using database::CarrierRecord;
using database::Database;
using database::SatelliteRecord;
using database::ServiceRecord;
using database::UserBoxInfo;

const std::string kHeading =
    "SDB     Comp\tLNB\tSat\tCar\tSer\tSize(KB/bytes)\n" + std::string(125, '-');

class BinReportTest : public ::testing::Test {
  protected:
    void addSdb(std::uint8_t slot, const std::string& name, std::uint32_t compress,
                std::uint32_t lnbs, std::size_t satellites, std::size_t carriers,
                std::size_t services) {
        ASSERT_NE(database::registerSdb(db, prompt, slot, db.sdbCount() + 1u, name, compress),
                  nullptr);
        if (db.sdbCount() == 1) {
            ASSERT_NE(database::registerBoxInfos(db, prompt), nullptr);
        }
        database::StaticDatabase& sdb = db.sdbSlots[slot];
        sdb.lnbCount = lnbs;
        for (std::size_t i = 0; i < satellites; ++i)
            sdb.satellites.push_back(std::make_unique<SatelliteRecord>());
        for (std::size_t i = 0; i < carriers; ++i)
            sdb.carriers.push_back(std::make_unique<CarrierRecord>());
        for (std::size_t i = 0; i < services; ++i)
            sdb.services.push_back(std::make_unique<ServiceRecord>());
    }

    void addUbis(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            db.ubiTable.push_back(std::make_unique<UserBoxInfo>());
    }

    Database db{32, 16};
    testsupport::RecordingPrompt prompt;
};

TEST(BinReportTitleTest, Title) {
    EXPECT_EQ(kBinReportTitle, "Bin file information");
}

TEST_F(BinReportTest, OneUncompressedSdbWithoutUbis) {
    // 16 x 8 + 85 x 28 + 104 + 100 x 36 + 1000 x 34 = 40212; 24 + 28 more for the file.
    addSdb(0, "Europe", 0, 16, 85, 100, 1000);
    EXPECT_EQ(binFileInformation(db), kHeading + "\nEurope  No \t016\t085\t100\t1000\t39.27/40212"
                                                 "\n\nUBI size\t\t:  0.00KB/0bytes\n"
                                                 "Total bin size \t: 39.32KB/40264bytes\n"
                                                 " (Uncompressed)");
}

TEST_F(BinReportTest, WholeFileCompressionQuartersTheTotalOnly) {
    addSdb(0, "Europe", 0, 16, 85, 100, 1000);
    db.compressWholeFile = 1;
    // 40264 / 4 = 10066; the SDB line still shows its own uncompressed size.
    EXPECT_EQ(binFileInformation(db), kHeading + "\nEurope  No \t016\t085\t100\t1000\t39.27/40212"
                                                 "\n\nUBI size\t\t:  0.00KB/0bytes\n"
                                                 "Total bin size \t:  9.83KB/10066bytes\n"
                                                 " (Compressed)");
}

TEST_F(BinReportTest, CompressedSdbShowsAQuarterButCountsInFull) {
    // 2 x 8 + 3 x 28 + 104 + 4 x 36 + 10 x 34 = 688, shown as 688 / 4 = 172; the total takes the
    // full 688: 24 + 28 + 688 = 740.
    addSdb(0, "Sat", 1, 2, 3, 4, 10);
    EXPECT_EQ(binFileInformation(db), kHeading + "\nSat     Yes\t002\t003\t004\t010\t 0.17/172"
                                                 "\n\nUBI size\t\t:  0.00KB/0bytes\n"
                                                 "Total bin size \t:  0.72KB/740bytes\n"
                                                 " (Uncompressed)");
}

TEST_F(BinReportTest, CompressedUbisShowAQuarterButCountInFull) {
    // SDB: 8 + 28 + 104 = 140. UBIs: 3 x 28 = 84, shown as 21. Total: 24 + 28 + 28 (UBI entry)
    // + 140 + 84 = 304.
    addSdb(0, "Home", 0, 1, 1, 0, 0);
    addUbis(3);
    db.ubiCompressOnSave = 1;
    EXPECT_EQ(binFileInformation(db), kHeading + "\nHome    No \t001\t001\t000\t000\t 0.14/140"
                                                 "\n\nUBI size\t\t:  0.02KB/21bytes\n"
                                                 "Total bin size \t:  0.30KB/304bytes\n"
                                                 " (Uncompressed)");
}

TEST_F(BinReportTest, UncompressedUbis) {
    // 5 x 28 = 140 for the UBIs; total 24 + 28 + 28 + 140 + 140 = 360.
    addSdb(0, "Home", 0, 1, 1, 0, 0);
    addUbis(5);
    EXPECT_EQ(binFileInformation(db), kHeading + "\nHome    No \t001\t001\t000\t000\t 0.14/140"
                                                 "\n\nUBI size\t\t:  0.14KB/140bytes\n"
                                                 "Total bin size \t:  0.35KB/360bytes\n"
                                                 " (Uncompressed)");
}

TEST_F(BinReportTest, SdbsAreListedInTreeOrderNotSlotOrder) {
    // Alpha (slot 2, first in the tree): 8 + 56 + 104 + 108 + 136 = 412.
    // Beta (slot 0, second, compressed): 128 + 2380 + 104 + 36 = 2648, shown as 662.
    // Total: 24 + 2 x 28 + 412 + 2648 = 3140.
    addSdb(2, "Alpha", 0, 1, 2, 3, 4);
    addSdb(0, "Beta", 1, 16, 85, 1, 0);
    EXPECT_EQ(binFileInformation(db), kHeading + "\nAlpha   No \t001\t002\t003\t004\t 0.40/412"
                                                 "\nBeta    Yes\t016\t085\t001\t000\t 0.65/662"
                                                 "\n\nUBI size\t\t:  0.00KB/0bytes\n"
                                                 "Total bin size \t:  3.07KB/3140bytes\n"
                                                 " (Uncompressed)");
}

TEST_F(BinReportTest, EmptyDatabase) {
    // Only the file header: 24 bytes.
    EXPECT_EQ(binFileInformation(db), kHeading + "\n\nUBI size\t\t:  0.00KB/0bytes\n"
                                                 "Total bin size \t:  0.02KB/24bytes\n"
                                                 " (Uncompressed)");
}

} // namespace
} // namespace vexo::app
