// The import BIN: its bytes as the receiver's bare SDB image of format 5, and what the BIN reader
// makes of it.

#include "exchange/import_bin.h"

#include "database/bin_reader.h"
#include "database/database.h"
#include "sdx_fixture.h"
#include "support/bin_builder.h"

#include <gtest/gtest.h>

namespace vexo::exchange::test {
namespace {

using database::loadU16;
using database::loadU32;
using testsupport::ByteWriter;

// Tests come in by two ways: they write the intermediate files by hand and call buildImportBin, or
// they parse an SDX list and let the parser build the BIN.
class ImportBin : public SdxFixture {
  protected:
    // Binary mode keeps a byte 0x0A as it is on Windows. The stream is a temporary, so the file is
    // closed at the end of the statement and complete before the builder reads it.
    void writeIntermediate(const std::filesystem::path& path, const ByteWriter& w) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(w.bytes.data()),
                   static_cast<std::streamsize>(w.bytes.size()));
    }

    // Opens the import BIN as the import command does, into a fresh database.
    database::StaticDatabase& openImportBin() {
        // Replaces the database of an earlier call, so a reference returned before must not be
        // used any more. The reader gets the fixture's prompt, and its messages are added to those
        // of the parser.
        db = std::make_unique<database::Database>(32, 16);
        EXPECT_EQ(database::openBinFile(*db, prompt, readerTemp, run.importBinFile()), 1);
        EXPECT_EQ(db->sdbCount(), 1);
        return db->currentSdb();
    }

    // Declared before the database, so it is destroyed after it and the folder outlives the
    // database.
    platform::TempDir readerTemp = *platform::TempDir::create();
    std::unique_ptr<database::Database> db;
};

// Offsets of the blocks in an image of s satellites and c carriers.
constexpr std::size_t kLnbBlock = 24;
// A 16-byte block header and 16 LNB records of 8 bytes: 24 + 16 + 128 = 168. It does not depend on
// the list, as the LNB block has the same size in each image.
constexpr std::size_t kSatelliteBlock = kLnbBlock + 16 + 16 * 8;

// A block header is 16 bytes: the name with its zero in 8 bytes, then record size, 0xFFFF, count
// and 0xFFFF with 16 bits each. Name bytes after the zero are 0xFF: "lnb" leaves bytes 4 to 7 for
// that, "Satelli" leaves none.
void expectBlockHeader(const std::vector<std::uint8_t>& b, std::size_t at, const std::string& name,
                       std::uint16_t recordSize, std::uint16_t count) {
    // Stops this helper before it reads past the end, but the calling test goes on.
    ASSERT_GE(b.size(), at + 16);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + at)), name);
    for (std::size_t i = name.size() + 1; i < 8; ++i)
        EXPECT_EQ(b[at + i], 0xFF) << name << " byte " << i;
    EXPECT_EQ(loadU16(b.data() + at + 8), recordSize) << name;
    EXPECT_EQ(loadU16(b.data() + at + 10), 0xFFFF) << name;
    EXPECT_EQ(loadU16(b.data() + at + 12), count) << name;
    EXPECT_EQ(loadU16(b.data() + at + 14), 0xFFFF) << name;
}

// The intermediate records have the same sizes as those of the image, 28, 36 and 32 bytes, but
// pack several fields at other bits. The builder must therefore repack them; copying the bytes
// would not do.
TEST_F(ImportBin, BareImageOfFormatFiveFromHandMadeIntermediateFiles) {
    // One satellite (position 9, east, 19.2 degrees) with one carrier of two services.
    ByteWriter sat;
    // The angle is in tenths of a degree, 19.2 as 192. It starts at bit 17 here and at bit 2 in
    // the image; the carrier count moves from the high half of its word to the low half.
    sat.u32(0u | (1u << 16)).u32(9u | (1u << 8) | (1u << 16) | (192u << 17)).text("Astra", 20);
    ByteWriter car;
    // The first two words reach the image unchanged. In the third, the 3 moves from bit 14 to bit
    // 12 and the 1 from bit 17 to bit 15.
    car.u32(27500u | (5u << 24))
        .u32(0u | (2u << 16))
        .u32(0u | (1u << 10) | (3u << 14) | (1u << 17))
        .text("TP1", 20)
        .u32(12051);
    ByteWriter ser;
    // The two services differ in program number, PIDs, type, name and free to air, so a field
    // taken from the wrong record or the wrong bits shows up.
    for (std::uint32_t i = 0; i < 2; ++i)
        ser.u32(0u | ((101u + i) << 16) | (1u << 30))
            .u32(28000u + i)
            .text(i ? "Radio" : "TV", 20)
            .u32((201u + i) | ((301u + i) << 14) | (i << 28) | (1u << 29) | ((i ? 2u : 1u) << 30));
    writeIntermediate(run.satelliteFile(), sat);
    writeIntermediate(run.carrierFile(), car);
    writeIntermediate(run.serviceFile(), ser);
    // The intermediate files have no LNB data. The value set here must turn up in all 16 LNB
    // records.
    defaults.lnb.setFreq1(9750);

    ASSERT_EQ(buildImportBin(run, defaults), 1);
    const auto b = fileBytes(run.importBinFile());
    // Each block starts after the header and records of the one before: carriers at 168 + 16 + 28
    // = 212, services at 212 + 16 + 36 = 264, the order list at 264 + 16 + 64 = 344. The image
    // ends at 344 + 16 + 4 = 364.
    const std::size_t carrierBlock = kSatelliteBlock + 16 + 28;
    const std::size_t serviceBlock = carrierBlock + 16 + 36;
    const std::size_t orderBlock = serviceBlock + 16 + 2 * 32;
    ASSERT_EQ(b.size(), orderBlock + 16 + 2 * 2);

    const std::vector<std::uint8_t> header{0x4B, 0x76, 2,    0,    0,    0xFF, 5,    0,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           'A',  'B',  'C',  0xFF, 1,    0,    0xFF, 0xFF};
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 24), header);
    expectBlockHeader(b, kLnbBlock, "lnb", 8, 16);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(loadU32(b.data() + kLnbBlock + 16 + 8 * i) & 0x3FFF, 9750u);

    expectBlockHeader(b, kSatelliteBlock, "Satelli", 28, 1);
    const std::uint8_t* s = b.data() + kSatelliteBlock + 16;
    EXPECT_EQ(loadU32(s), 1u | (0u << 16) | (9u << 24)); // 1 carrier, LNB 0, position 9
    // Direction is bit 1 and the angle takes the 12 bits from bit 2. The 18 bits above are unused
    // and set to ones, like the unused bytes.
    EXPECT_EQ(loadU32(s + 4), 1u | (1u << 1) | (192u << 2) | (0x3FFFFu << 14));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 8)), "Astra");
    // "Astra" and its zero take 6 bytes; the other 14 of the 20 must be 0xFF, not zero.
    for (std::size_t i = 6; i < 20; ++i)
        EXPECT_EQ(s[8 + i], 0xFF) << i;

    expectBlockHeader(b, carrierBlock, "Carrier", 36, 1);
    const std::uint8_t* c = b.data() + carrierBlock + 16;
    EXPECT_EQ(loadU32(c), 27500u | (5u << 24));
    EXPECT_EQ(loadU32(c + 4), 2u << 16);
    EXPECT_EQ(loadU32(c + 8), 0u | (1u << 10) | (3u << 12) | (1u << 15) | (0xFFFFu << 16));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c + 12)), "TP1");
    EXPECT_EQ(loadU32(c + 32), 12051u);

    expectBlockHeader(b, serviceBlock, "Service", 32, 2);
    for (std::uint32_t i = 0; i < 2; ++i) {
        const std::uint8_t* v = b.data() + serviceBlock + 16 + 32 * i;
        EXPECT_EQ(loadU32(v), (28000u + i) | (0u << 16));
        // Video and audio PID have 14 bits each and the top four bits are ones. For the second
        // service that is 102 and 202.
        EXPECT_EQ(loadU32(v + 4), (101u + i) | ((201u + i) << 14) | (0xFu << 28));
        // PCR, type, free to air, no favourites, unlocked, not factory default, flags 0, 29-31.
        EXPECT_EQ(loadU32(v + 8), (301u + i) | ((i ? 2u : 1u) << 14) | (i << 16) | (1u << 25) |
                                      (1u << 26) | (7u << 29));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(v + 12)), i ? "Radio" : "TV");
    }
    expectBlockHeader(b, orderBlock, "OSL", 2, 2);
    // One 16-bit service index per entry, here in the order of the service file.
    EXPECT_EQ(loadU16(b.data() + orderBlock + 16), 0);
    EXPECT_EQ(loadU16(b.data() + orderBlock + 18), 1);
}

// No intermediate file is written here, and the builder takes each missing one as an empty list.
// The LNB block stays full and four bare block headers follow: 168 + 64 = 232 bytes.
TEST_F(ImportBin, MissingIntermediateFilesGiveAnImageWithoutSatellitesThatOpens) {
    ASSERT_EQ(buildImportBin(run, defaults), 1);
    const auto b = fileBytes(run.importBinFile());
    ASSERT_EQ(b.size(), kSatelliteBlock + 4 * 16);
    expectBlockHeader(b, kSatelliteBlock, "Satelli", 28, 0);
    expectBlockHeader(b, kSatelliteBlock + 16, "Carrier", 36, 0);
    expectBlockHeader(b, kSatelliteBlock + 32, "Service", 32, 0);
    expectBlockHeader(b, kSatelliteBlock + 48, "OSL", 2, 0);
    database::StaticDatabase& sdb = openImportBin();
    EXPECT_EQ(sdb.lnbCount, 16u);
    EXPECT_EQ(sdb.satelliteCount(), 0u);
    EXPECT_TRUE(prompt.messages.empty());
}

// The old file is longer than the new image, so it must be cut down. Writing over its start alone
// would leave 5000 bytes.
TEST_F(ImportBin, ReplacesAnOldImportBin) {
    std::ofstream(run.importBinFile()) << std::string(5000, 'x');
    buildImportBin(run, defaults);
    EXPECT_EQ(fileBytes(run.importBinFile()).size(), kSatelliteBlock + 4 * 16);
}

// The first two lines share a transponder, the radio line has another frequency, and the last has
// another satellite: two satellites, three carriers, four services.
TEST_F(ImportBin, ParsedListOpensWithTheRecordsOfTheList) {
    defaults.satellite.setPosition(4);
    SdxLine a = service("011303", "0101", "04911");
    a.audioPid = "0102";
    // Same frequency as the first line but other PIDs and another service ID, so it is a second
    // service of carrier 0. Its access field makes it the one that is not free to air.
    SdxLine b = service("011303", "0201", "04912");
    b.access = "0B00";
    // Underscores in the video PID stand for none and must arrive as kNoPid.
    SdxLine r = service("012051", "____", "13001");
    r.type = 'R';
    r.polarization = '0';
    r.symbolRate = "27500";
    r.fec = '7';
    r.audioPid = "0301";
    r.name = "FM4_____";
    SdxLine other = service("011766", "0401", "00001");
    other.position = "0130";
    other.satellite = "Hotbird";
    ASSERT_EQ(parse({a, b, r, other}, /*filterMode=*/false), 1);
    ASSERT_TRUE(std::filesystem::exists(run.importBinFile()));

    database::StaticDatabase& sdb = openImportBin();
    // The text after the check is evaluated just when it fails, so the index into an empty list
    // does no harm.
    EXPECT_TRUE(prompt.messages.empty()) << prompt.messages[0].text;
    ASSERT_EQ(sdb.satelliteCount(), 2u);
    ASSERT_EQ(sdb.carrierCount(), 3u);
    ASSERT_EQ(sdb.serviceCount(), 4u);
    const auto& astra = *sdb.satellites[0];
    // Satellite names keep their spaces up to 18 characters, while service names such as
    // "FM4_____" lose their filling.
    EXPECT_EQ(astra.name(), "Astra 1 (19.2E)   ");
    EXPECT_EQ(astra.angle(), 192u);
    EXPECT_EQ(astra.position(), 4u);
    EXPECT_EQ(astra.carrierList.size(), 2u);
    EXPECT_EQ(sdb.satellites[1]->name(), "Hotbird           ");
    EXPECT_EQ(sdb.satellites[1]->angle(), 130u);
    const auto& tp2 = *sdb.carriers[1];
    EXPECT_EQ(tp2.name(), "Carrier2_S1");
    EXPECT_EQ(tp2.frequency, 12051u);
    EXPECT_EQ(tp2.symbolRate(), 27500u);
    EXPECT_EQ(tp2.polarization(), 1u);
    EXPECT_EQ(tp2.fec(), 5u);
    // Compares addresses: the carrier must point to the satellite object in this database, not to
    // one that merely has the same values.
    EXPECT_EQ(tp2.satellite, &astra);
    EXPECT_EQ(sdb.carriers[2]->name(), "Carrier1_S2");
    EXPECT_EQ(sdb.carriers[2]->satellite, sdb.satellites[1].get());
    ASSERT_EQ(sdb.carriers[0]->serviceList.size(), 2u);
    const auto& tv = *sdb.services[0];
    EXPECT_EQ(tv.name(), "ORF1 HD");
    EXPECT_EQ(tv.programNumber(), 4911u);
    EXPECT_EQ(tv.videoPid(), 101u);
    EXPECT_EQ(tv.audioPid(), 102u);
    EXPECT_EQ(tv.serviceType(), 1u);
    EXPECT_EQ(tv.freeToAir(), 1u);
    EXPECT_EQ(sdb.services[1]->freeToAir(), 0u);
    const auto& radio = *sdb.services[2];
    EXPECT_EQ(radio.name(), "FM4");
    EXPECT_EQ(radio.serviceType(), 2u);
    EXPECT_EQ(radio.videoPid(), database::kNoPid);
    EXPECT_EQ(radio.audioPid(), 301u);
    EXPECT_EQ(radio.carrier, sdb.carriers[1].get());
    EXPECT_EQ(sdb.serviceOrder, (std::vector<std::uint16_t>{0, 1, 2, 3}));
}

// The intermediate files are all the parser leaves in this mode, as in the DVB parser.
TEST_F(ImportBin, FilterModeLeavesTheImportBinToTheWizard) {
    parse({service("011303", "0101")}, /*filterMode=*/true);
    EXPECT_FALSE(std::filesystem::exists(run.importBinFile()));
}

// The cut has to leave links and counts that agree, or the reader would object to the image.
TEST_F(ImportBin, ListCutAtTheSatelliteLimitStillOpensWithoutARefusal) {
    std::vector<SdxLine> lines;
    for (int i = 0; i < 90; ++i) {
        // Adding to 10000 and 1000 keeps the digits constant: frequencies "010000" to "010089" and
        // positions "1000" to "1089". Each position is a satellite of its own, 90 for 85 places.
        SdxLine l = service("0" + std::to_string(10000 + i), "0101");
        l.position = std::to_string(1000 + i);
        lines.push_back(l);
    }
    parse(lines, /*filterMode=*/false);
    ASSERT_EQ(prompt.messages.size(), 1u); // the cut, and nothing from the reader
    database::StaticDatabase& sdb = openImportBin();
    // The reader writes to the same prompt, so a count still at one shows it had nothing to add.
    EXPECT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(sdb.satelliteCount(), 85u);
    EXPECT_EQ(sdb.carrierCount(), 85u);
    EXPECT_EQ(sdb.serviceCount(), 85u);
}

} // namespace
} // namespace vexo::exchange::test
