// The intermediate records, the cut of names at two blanks and the cleanup of an import run.

#include "exchange/import_records.h"

#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

namespace vexo::exchange {
namespace {

// Checks the intermediate import records: how a 20-character name field is cut at its first two
// adjacent blanks, where each accessor puts its bits, how a carrier record is laid out in bytes,
// and which files a run names and deletes. The name cases share one parameterized test, for which
// fieldOf builds a zero-padded field, so text of full length leaves no terminator. The deletion
// test writes real files into a temporary directory and calls the cleanup twice, the second time
// with nothing left to delete.
NameField fieldOf(const std::string& text) {
    NameField f{};
    std::copy_n(text.begin(), std::min(text.size(), f.size()), f.begin());
    return f;
}

struct TrimCase {
    const char* title;
    std::string in;
    // Value expected from trimAtDoubleSpace: 1 when a pair was cut, 0 when none was found.
    int result;
    std::string out;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TrimCase.
void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << c.title;
}

class ImportTrimAtDoubleSpace : public ::testing::TestWithParam<TrimCase> {};

TEST_P(ImportTrimAtDoubleSpace, CutsAtTheFirstTwoBlanksInARow) {
    NameField f = fieldOf(GetParam().in);
    EXPECT_EQ(trimAtDoubleSpace(f), GetParam().result);
    // strnlen stops at the field size, because a full field has no NUL to end the read.
    EXPECT_EQ(std::string(f.data(), strnlen(f.data(), f.size())), GetParam().out);
    if (GetParam().result == 1) {
        // Everything after the cut is cleared, not just the first byte.
        const std::size_t cut = GetParam().out.size();
        // For "ORF1 HD     x" the cut is 7, so bytes 7 to 19 must be zero, among them the x at
        // index 12.
        for (std::size_t i = cut; i < f.size(); ++i)
            EXPECT_EQ(f[i], '\0') << i;
    }
}

// The last case passes the length 5 to std::string, since the literal alone would end at its NUL
// and lose the two blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportTrimAtDoubleSpace,
    ::testing::Values(
        TrimCase{"Cut", "ORF1 HD     x", 1, "ORF1 HD"},
        TrimCase{"FirstPairWins", "A  B  C", 1, "A"}, TrimCase{"AtTheStart", "  name", 1, ""},
        TrimCase{"SingleBlanksStay", "Das Erste HD", 0, "Das Erste HD"},
        TrimCase{"SingleTrailingBlankStays", "ORF1 HD ", 0, "ORF1 HD "},
        // A full field of 20 characters has no NUL; its last pair still counts.
        TrimCase{"FullFieldPairAtTheEnd", "ABCDEFGHIJKLMNOPQR  ", 1, "ABCDEFGHIJKLMNOPQR"},
        TrimCase{"FullFieldNoPair", "ABCDEFGHIJKLMNOPQRST", 0, "ABCDEFGHIJKLMNOPQRST"},
        TrimCase{"BlanksAfterTheNulDoNotCount", std::string("AB\0  ", 5), 0, "AB"}),
    [](const auto& param) { return std::string(param.param.title); });

TEST(ImportRecords, AccessorsReachOnlyTheirOwnBits) {
    ImportServiceRecord s{};
    s.setVideoPid(0x3FFF);
    // Comparing the whole word shows that the largest value spills into no neighbouring bit.
    EXPECT_EQ(s.w[0], 0x3FFFu << 16);
    s.setServiceType(3);
    s.setAudioPid(0x3FFF);
    EXPECT_EQ(s.w7, (3u << 30) | 0x3FFFu);
    ImportCarrierRecord c{};
    c.setFec(7);
    c.setPolarization(3);
    EXPECT_EQ(c.w[2], (7u << 14) | (3u << 10));
    ImportSatelliteRecord sat{};
    sat.setAngle(0xFFF);
    sat.setEast(1);
    // The angle fills bits 17 to 28 and east is bit 16, which gives 0x1FFF0000 together.
    EXPECT_EQ(sat.w[1], (0xFFFu << 17) | (1u << 16));
}

TEST(ImportRecords, RecordsRoundTripThroughTheirFileBytes) {
    ImportCarrierRecord c{};
    c.w = {0x01020304u, 0x05060708u, 0x090A0B0Cu};
    c.setName("Carrier1_S1");
    c.frequency = 11303;
    std::array<std::uint8_t, ImportCarrierRecord::kFileSize> raw{};
    c.store(raw.data());
    // Words are stored low byte first, so 0x01020304 begins with 0x04.
    EXPECT_EQ(raw[0], 0x04);
    EXPECT_EQ(raw[12], 'C');
    // Three words take 12 bytes and the name 20, so the frequency starts at 32: 0x27 + (0x2C << 8)
    // is 11303.
    EXPECT_EQ(raw[32] | (raw[33] << 8), 11303);
    ImportCarrierRecord back;
    back.load(raw.data());
    EXPECT_EQ(back.w, c.w);
    EXPECT_EQ(back.name(), "Carrier1_S1");
    EXPECT_EQ(back.frequency, 11303u);
}

TEST(ImportRecords, DeleteImportFilesRemovesEveryFileOfTheRunAndClearsTheWizardState) {
    auto temp = *platform::TempDir::create();
    ImportRun run(temp.path());
    // Each stream is a temporary that closes at the end of its statement, so no file is still open
    // when it is deleted.
    for (auto path : {run.satelliteFile(), run.carrierFile(), run.serviceFile(), run.scratchFile(),
                      run.importBinFile()})
        std::ofstream(path) << "x";
    // A file of another name in the same directory shows that the cleanup goes by name and does
    // not empty the directory.
    std::ofstream(temp.file("other.bin")) << "kept";
    run.filterMode = true;
    run.allSatellitesFilters = 0x1F;
    run.allCarriersFilters = 0x1F;
    deleteImportFiles(run);
    EXPECT_FALSE(std::filesystem::exists(run.satelliteFile()));
    EXPECT_FALSE(std::filesystem::exists(run.carrierFile()));
    EXPECT_FALSE(std::filesystem::exists(run.serviceFile()));
    EXPECT_FALSE(std::filesystem::exists(run.scratchFile()));
    EXPECT_FALSE(std::filesystem::exists(run.importBinFile()));
    EXPECT_TRUE(std::filesystem::exists(temp.file("other.bin")));
    EXPECT_FALSE(run.filterMode);
    EXPECT_EQ(run.allSatellitesFilters, 0);
    EXPECT_EQ(run.allCarriersFilters, 0);
    // Nothing there is no error either.
    deleteImportFiles(run);
    EXPECT_TRUE(std::filesystem::exists(temp.file("other.bin")));
}

TEST(ImportRecords, FileNamesOfTheRun) {
    ImportRun run("/tmp/run");
    EXPECT_EQ(run.satelliteFile().filename(), "~001sat.bin");
    EXPECT_EQ(run.carrierFile().filename(), "~001car.bin");
    EXPECT_EQ(run.serviceFile().filename(), "~001ser.bin");
    EXPECT_EQ(run.scratchFile().filename(), "~001del.tmp");
    EXPECT_EQ(run.importBinFile().filename(), "~001sdx.bin");
    EXPECT_EQ(run.satelliteFile().parent_path(), "/tmp/run");
}

} // namespace
} // namespace vexo::exchange
