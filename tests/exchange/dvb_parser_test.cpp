// The DVB2000 parser: satellite records, the big-endian fields of service records, how services
// are grouped into carriers, which are kept, and that every import opens as an SDB.

#include "exchange/dvb_parser.h"

#include "database/bin_reader.h"
#include "database/database.h"
#include "sdx_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vexo::exchange::test {
namespace {

using database::kNoPid;

// One 64-byte service record, written byte by byte with 16-bit numbers high byte first.
struct DvbService {
    // The defaults make one complete TV service, so a test sets just the fields it is about.
    // Services left at the same frequency, symbol rate and polarization fall on one carrier.
    std::uint16_t programNumber = 28006;
    std::uint16_t frequency = 11954;
    std::uint16_t symbolRate = 27500;
    std::uint8_t fec = 4; // 3/4
    std::uint8_t polarization = 0;
    std::uint16_t videoPid = 255;
    std::uint16_t audioPid = 256;
    std::uint16_t pcrPid = 255;
    std::uint8_t type = 1;
    std::string name = "ZDF";

    // Starts from 64 zero bytes, so offsets not written below stay zero. Byte 13 between FEC and
    // polarization is one of them.
    std::string bytes() const {
        std::string r(64, '\0');
        // Puts the high byte at the lower offset whatever the byte order of the machine: 0x2E2C at
        // offset 8 gives 0x2E in byte 8 and 0x2C in byte 9.
        auto be = [&](std::size_t at, std::uint16_t v) {
            r[at] = static_cast<char>(v >> 8);
            r[at + 1] = static_cast<char>(v & 0xFF);
        };
        be(4, programNumber);
        be(8, frequency);
        be(10, symbolRate);
        r[12] = static_cast<char>(fec);
        r[14] = static_cast<char>(polarization);
        be(16, videoPid);
        be(18, audioPid);
        be(20, pcrPid);
        r[27] = static_cast<char>(type);
        // As many bytes are taken out as are put in, so the record stays 64 bytes long. A longer
        // name is cut to 32, which fills it to its end; a shorter one keeps zeros behind it.
        r.replace(32, std::min<std::size_t>(name.size(), 32), name.substr(0, 32));
        return r;
    }
};

// A satellite record: nothing but the text at offset 32 (as long as the record has room for).
std::string dvbSatellite(const std::string& text) {
    // With the rest left zero, the frequency, symbol rate and PIDs a service would have here are
    // all 0.
    std::string r(64, '\0');
    // Text of 32 characters or more leaves no zero behind it, so the parser must stop at the end
    // of the record by itself. Some cases below depend on this.
    r.replace(32, std::min<std::size_t>(text.size(), 32), text.substr(0, 32));
    return r;
}

// The literal is split because a hex escape takes all hex digits that follow: in one piece, the E
// would be read as part of the escape after B0. A W is no hex digit and needs no split.
const std::string kAstra = dvbSatellite("Astra-192\xB0"
                                        "E");
const std::string kHotBird = dvbSatellite("HotBird-130\xB0"
                                          "E");

// Services made here differ in nothing but these two numbers, so they share a carrier. Give them
// different video PIDs unless a repeat is wanted, since a repeated one is dropped.
DvbService tv(std::uint16_t videoPid, std::uint16_t programNumber = 1) {
    DvbService s;
    s.videoPid = videoPid;
    s.programNumber = programNumber;
    return s;
}

// Each parse goes through real files: the source is written, the parser runs, and the three
// intermediate files are read back for the test to look at.
class DvbParser : public SdxFixture {
  protected:
    // Filter mode is the default here because most checks need just the intermediate files; pass
    // false to have the import BIN built too. A test that parses more than once uses the same run,
    // and so the same file paths.
    int parseDvb(const std::string& bytes, bool filterMode = true) {
        run.sourcePath = writeSource(bytes, "list.dvb");
        run.filterMode = filterMode;
        const int result = readDvbFile(run, defaults, prompt, progress);
        // Loaded whatever the result was, so a test should check the returned 1 before it trusts
        // these lists.
        sats = loadRecords<ImportSatelliteRecord>(run.satelliteFile());
        cars = loadRecords<ImportCarrierRecord>(run.carrierFile());
        sers = loadRecords<ImportServiceRecord>(run.serviceFile());
        return result;
    }
    // Joins the records with nothing between them, as the parser finds a record by its place:
    // record n starts at byte 64 * n.
    int parseDvb(const std::vector<std::string>& records, bool filterMode = true) {
        std::string bytes;
        for (const auto& r : records)
            bytes += r;
        return parseDvb(bytes, filterMode);
    }

    // The import BIN is read by the BIN reader without a word: no refusal, nothing left out.
    database::Database openImport() {
        // A new database for each call, so the count of one SDB below can come from this import
        // alone.
        database::Database db(32, 16);
        auto readerTemp = *platform::TempDir::create();
        // A prompt of its own keeps the reader's messages apart from those the parser left in the
        // fixture's prompt.
        testsupport::RecordingPrompt reader;
        EXPECT_EQ(database::openBinFile(db, reader, readerTemp, run.importBinFile()), 1);
        EXPECT_EQ(reader.texts(), std::vector<std::string>{});
        EXPECT_EQ(db.sdbCount(), 1u);
        return db;
    }
};

// The text goes into the record; name, angle and east are what must come out of it. East is 1 and
// west is 0.
struct SatelliteCase {
    const char* what;
    std::string text;
    std::string name;
    std::uint32_t angle;
    std::uint32_t east;
};

// The name runs to the first dash, the angle is the digits after it, and the direction is the
// letter after the degree sign. In the case cut to 32 bytes the dash is character 30, so of "100"
// just "10" is left and the degree sign and W are lost: angle 10, east. In the last case a letter
// after the degree sign would lie outside the record.
TEST_F(DvbParser, SatelliteRecordsGiveNameAngleAndDirection) {
    const std::vector<SatelliteCase> cases = {
        {"east",
         "Astra-130\xB0"
         "E",
         "Astra", 130, 1},
        {"west",
         "Thor-008\xB0"
         "W",
         "Thor", 8, 0},
        {"any letter but W is east",
         "Sirius-050\xB0"
         "w",
         "Sirius", 50, 1},
        {"name ends at the first dash",
         "Eutelsat W-3-070\xB0"
         "E",
         "Eutelsat W", 3, 1},
        {"angle modulo 4096", "Far-5000\xB0W", "Far", 5000 % 4096, 0},
        {"text to the end of the record, name cut to 19", "A satellite name far too long-100\xB0W",
         "A satellite name fa", 10, 1},
        {"no dash: all name, 0.0 degrees, east", "Hispasat", "Hispasat", 0, 1},
        {"no degree sign: east", "Intelsat-010W", "Intelsat", 10, 1},
        {"degree sign in the last byte: east", std::string(31, 'x').replace(5, 1, "-") + "\xB0",
         "xxxxx", 0, 1},
    };
    for (const SatelliteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The file holds a satellite record and nothing else, which also shows that a satellite
        // without services is kept.
        ASSERT_EQ(parseDvb({dvbSatellite(c.text)}), 1);
        ASSERT_EQ(sats.size(), 1u);
        EXPECT_EQ(sats[0].name(), c.name);
        EXPECT_EQ(sats[0].angle(), c.angle);
        EXPECT_EQ(sats[0].east(), c.east);
        EXPECT_EQ(sats[0].marker(), 1u);
        EXPECT_EQ(sats[0].selected(), 0u);
        EXPECT_EQ(sats[0].filterFlags(), 0u);
        // The text has no such position, so it is taken from the defaults of the run.
        EXPECT_EQ(sats[0].position(), defaults.satellite.position());
        EXPECT_EQ(sats[0].carrierCount(), 0u);
        EXPECT_TRUE(cars.empty());
    }
}

TEST_F(DvbParser, AngleDigitsStopAtTheFirstOtherCharacterAndMayReachPastTheNameField) {
    // "Satellite name 1" is 16 characters: the angle and direction lie beyond byte 50.
    ASSERT_EQ(parseDvb({dvbSatellite("Satellite name 1-19x2\xB0W")}), 1);
    // The dash is at byte 48 and the digits 1 and 9 at bytes 49 and 50. The x ends the number, so
    // the 2 behind it does not make it 192, and the W is still found after the degree sign.
    ASSERT_EQ(sats.size(), 1u);
    EXPECT_EQ(sats[0].name(), "Satellite name 1");
    EXPECT_EQ(sats[0].angle(), 19u);
    EXPECT_EQ(sats[0].east(), 0u);
}

// The values are chosen so that swapped bytes or a missing mask change the result. 0x05 & 3 is 1,
// 0xC0A1 & 0x3FFF is 0x00A1, and 0x06 & 3 is 2.
TEST_F(DvbParser, ServiceFieldsAreReadHighByteFirst) {
    DvbService s;
    s.programNumber = 0x1234;
    s.frequency = 0x2E2C;  // 11820; low byte first it would be 11310
    s.symbolRate = 0x6B6C; // 27500
    s.polarization = 0x05; // only the low two bits: Vertical
    s.videoPid = 0xC0A1;   // only the low 14 bits count
    s.audioPid = 0x0102;
    s.pcrPid = 0x1FFE;
    s.type = 0x06; // low two bits: Radio
    s.name = "Name of 18 chars..and more";
    ASSERT_EQ(parseDvb({kAstra, s.bytes()}), 1);
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0].frequency, 11820u);
    EXPECT_EQ(cars[0].symbolRate(), 27500u);
    EXPECT_EQ(cars[0].polarization(), 1u);
    // The record keeps the default FEC code 4, which is stored as 3 for the receiver.
    EXPECT_EQ(cars[0].fec(), 3u);
    EXPECT_EQ(cars[0].marker(), 1u);
    EXPECT_EQ(cars[0].selected(), 0u);
    EXPECT_EQ(cars[0].filterFlags(), 0u);
    EXPECT_EQ(cars[0].lnbIndex(), defaults.carrier.lnbIndex());
    ASSERT_EQ(sers.size(), 1u);
    EXPECT_EQ(sers[0].programNumber(), 0x1234u);
    EXPECT_EQ(sers[0].videoPid(), 0x00A1u);
    EXPECT_EQ(sers[0].audioPid(), 0x0102u);
    EXPECT_EQ(sers[0].pcrPid(), 0x1FFEu);
    EXPECT_EQ(sers[0].serviceType(), 2u);
    EXPECT_EQ(sers[0].name(), "Name of 18 chars.."); // the 18 bytes of the name field
    // No byte written by the helper stands for these, so they show what the parser fills in by
    // itself.
    EXPECT_EQ(sers[0].freeToAir(), 1u);
    EXPECT_EQ(sers[0].marker(), 1u);
    EXPECT_EQ(sers[0].marker7(), 1u);
    EXPECT_EQ(sers[0].selected(), 0u);
    EXPECT_EQ(sers[0].carrierIndex(), 0u);
}

// The codes with a rate of their own are 2, 3, 4, 6 and 7. Code 5 lies between them and still
// means Auto, so the mapping is no plain subtraction: 4 gives 3, but 6 gives 4. Codes 1, 8 and 255
// become Auto as well.
TEST_F(DvbParser, FecCodesMapToTheReceiversCoding) {
    // 0 Auto, 1 1/2, 2 2/3, 3 3/4, 4 5/6, 5 7/8.
    const std::vector<std::pair<std::uint8_t, std::uint32_t>> cases = {
        {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {6, 4}, {7, 5}, {8, 0}, {0xFF, 0}};
    for (const auto& [code, fec] : cases) {
        SCOPED_TRACE(int(code));
        DvbService s;
        s.fec = code;
        ASSERT_EQ(parseDvb({kAstra, s.bytes()}), 1);
        ASSERT_EQ(cars.size(), 1u);
        EXPECT_EQ(cars[0].fec(), fec);
    }
}

// A zero PID is replaced by kNoPid field by field: the audio PID of the same record stays 256.
TEST_F(DvbParser, PidZeroMeansNone) {
    DvbService radio = tv(0);
    radio.pcrPid = 0;
    radio.type = 2;
    ASSERT_EQ(parseDvb({kAstra, radio.bytes()}), 1);
    ASSERT_EQ(sers.size(), 1u);
    EXPECT_EQ(sers[0].videoPid(), kNoPid);
    EXPECT_EQ(sers[0].audioPid(), 256u);
    EXPECT_EQ(sers[0].pcrPid(), kNoPid);
}

// A different polarization or symbol rate is enough for a new carrier. The HotBird service has the
// same frequency, symbol rate and polarization as the first Astra carrier and still gets one of
// its own.
TEST_F(DvbParser, ServicesOfOneTransponderShareACarrierOnlyWithinTheirSatellite) {
    DvbService vertical = tv(300, 3);
    vertical.polarization = 1;
    DvbService otherRate = tv(400, 4);
    otherRate.symbolRate = 22000;
    ASSERT_EQ(parseDvb({kAstra, tv(101, 1).bytes(), tv(102, 2).bytes(), vertical.bytes(),
                        otherRate.bytes(), kHotBird, tv(103, 1).bytes()}),
              1);
    ASSERT_EQ(sats.size(), 2u);
    EXPECT_EQ(sats[0].name(), "Astra");
    // The carriers of a satellite are a run in the carrier file: Astra has 0 to 2, HotBird starts
    // at 0 + 3 = 3.
    EXPECT_EQ(sats[0].firstCarrier(), 0u);
    EXPECT_EQ(sats[0].carrierCount(), 3u);
    EXPECT_EQ(sats[1].name(), "HotBird");
    EXPECT_EQ(sats[1].angle(), 130u);
    EXPECT_EQ(sats[1].firstCarrier(), 3u);
    EXPECT_EQ(sats[1].carrierCount(), 1u);

    ASSERT_EQ(cars.size(), 4u);
    // The first number counts carriers within the satellite and starts again at 1; the second is
    // the satellite, counted from 1.
    const std::vector<std::string> names = {"Carrier1_S1", "Carrier2_S1", "Carrier3_S1",
                                            "Carrier1_S2"};
    // Each carrier starts where the one before it ends: 0 + 2 = 2, 2 + 1 = 3, 3 + 1 = 4.
    const std::vector<std::uint32_t> first = {0, 2, 3, 4}, count = {2, 1, 1, 1},
                                     satellite = {0, 0, 0, 1};
    for (std::size_t i = 0; i < cars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cars[i].name(), names[i]);
        EXPECT_EQ(cars[i].firstService(), first[i]);
        EXPECT_EQ(cars[i].serviceCount(), count[i]);
        EXPECT_EQ(cars[i].satelliteIndex(), satellite[i]);
    }
    ASSERT_EQ(sers.size(), 5u);
    // The same links seen from the services: the first two share carrier 0, and the index goes on
    // counting across satellites.
    const std::vector<std::uint32_t> carrierOf = {0, 0, 1, 2, 3};
    for (std::size_t i = 0; i < sers.size(); ++i)
        EXPECT_EQ(sers[i].carrierIndex(), carrierOf[i]) << i;
}

// A video PID of 0 makes the service a radio one in this test; the type byte stays at 1 in all
// cases.
struct DuplicateCase {
    const char* what;
    std::uint16_t firstVideo, firstAudio, secondVideo, secondAudio;
    bool secondKept;
};

// With a video PID, that PID alone decides: 101 after 101 is dropped although the audio PID
// differs. Without one, the audio PID decides.
TEST_F(DvbParser, AServiceRepeatingThePreviousOnesPidsIsDropped) {
    const std::vector<DuplicateCase> cases = {
        {"same video PID", 101, 102, 101, 103, false},
        {"other video PID", 101, 102, 111, 102, true},
        {"radio, other audio PID", 0, 102, 0, 103, true},
        {"radio, same audio PID", 0, 102, 0, 102, false},
        {"TV after radio of the same audio PID", 0, 102, 101, 102, true},
    };
    for (const DuplicateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The program numbers 1 and 2 differ, so a case that is dropped shows that another program
        // number does not save a service.
        DvbService first = tv(c.firstVideo, 1), second = tv(c.secondVideo, 2);
        first.audioPid = c.firstAudio;
        second.audioPid = c.secondAudio;
        ASSERT_EQ(parseDvb({kAstra, first.bytes(), second.bytes()}), 1);
        ASSERT_EQ(sers.size(), c.secondKept ? 2u : 1u);
        ASSERT_EQ(cars.size(), 1u);
        // A dropped service must not be counted in its carrier, or the carrier would claim a
        // service that was not written.
        EXPECT_EQ(cars[0].serviceCount(), sers.size());
    }
}

// The comparison with the previous service ends at a carrier change: 11954 and 12000 both keep
// their service with video PID 101.
TEST_F(DvbParser, TheSamePidsOnAnotherCarrierAreAnotherService) {
    DvbService other = tv(101, 1);
    other.frequency = 12000;
    ASSERT_EQ(parseDvb({kAstra, tv(101, 1).bytes(), other.bytes()}), 1);
    EXPECT_EQ(sers.size(), 2u);
    EXPECT_EQ(cars.size(), 2u);
}

// Types 0 and 3 are neither TV nor radio, and they are still written with their type unchanged.
TEST_F(DvbParser, ServicesOfEveryTypeAreWritten) {
    DvbService none = tv(101), data = tv(102);
    none.type = 0;
    data.type = 3;
    ASSERT_EQ(parseDvb({kAstra, none.bytes(), data.bytes()}), 1);
    ASSERT_EQ(sers.size(), 2u);
    EXPECT_EQ(sers[0].serviceType(), 0u);
    EXPECT_EQ(sers[1].serviceType(), 3u);
}

// A number already used is counted up until a free one is found, so a service that comes later
// with a number given away in this manner has to move too.
TEST_F(DvbParser, ProgramNumbersAreMadeUniqueWithinTheirCarrier) {
    DvbService other = tv(201, 5);
    other.frequency = 12000;
    ASSERT_EQ(parseDvb({kAstra, tv(101, 5).bytes(), tv(102, 5).bytes(), tv(103, 6).bytes(),
                        tv(104, 5).bytes(), other.bytes(), tv(105, 65535).bytes()}),
              1);
    // 5, 5 -> 6, 6 -> 7, 5 -> 8; the next carrier starts over; 65535 is free there.
    EXPECT_EQ(programNumbers(), (std::vector<std::uint32_t>{5, 6, 7, 8, 5, 65535}));
}

// They have no satellite to belong to. They also leave no trace in the numbering: the first
// carrier kept is still Carrier1_S1.
TEST_F(DvbParser, ServicesBeforeTheFirstSatelliteRecordAreNotImported) {
    ASSERT_EQ(parseDvb({tv(101).bytes(), tv(102).bytes(), kAstra, tv(103).bytes()}, false), 1);
    ASSERT_EQ(sats.size(), 1u);
    ASSERT_EQ(cars.size(), 1u);
    ASSERT_EQ(sers.size(), 1u);
    EXPECT_EQ(sers[0].videoPid(), 103u);
    EXPECT_EQ(cars[0].name(), "Carrier1_S1");
    openImport();
}

// The file has 64 + 64 + 63 = 191 bytes, which is two whole records. The tail lacks one byte and
// is neither read as a service nor counted as a step.
TEST_F(DvbParser, ReportsOneProgressStepPerRecordAndIgnoresAShortTail) {
    ASSERT_EQ(parseDvb(kAstra + tv(101).bytes() + std::string(63, '\x01')), 1);
    EXPECT_EQ(progress.ranges, std::vector<std::uint64_t>{2});
    EXPECT_EQ(progress.steps, 2u);
    EXPECT_EQ(sers.size(), 1u);
}

// An empty file, a 4-byte start and a record one byte too short are still imports that succeed,
// with empty lists and an import BIN that opens.
TEST_F(DvbParser, FilesWithoutAWholeRecordImportNoSatellite) {
    for (const std::string& bytes : {std::string(), std::string("DVSO"), std::string(63, '\0')}) {
        SCOPED_TRACE(bytes.size());
        // Without this, the file found by the existence check below could be one from the round
        // before.
        deleteImportFiles(run);
        ASSERT_EQ(parseDvb(bytes, false), 1);
        EXPECT_TRUE(progress.ranges.empty());
        EXPECT_TRUE(sats.empty());
        EXPECT_TRUE(std::filesystem::exists(run.satelliteFile()));
        EXPECT_TRUE(prompt.messages.empty());
        database::Database db = openImport();
        EXPECT_EQ(db.currentSdb().satelliteCount(), 0u);
    }
}

// The message comes once per attempt and the result is 0, for a missing file as well as for a
// folder in its place.
TEST_F(DvbParser, ASourceThatCannotBeOpenedIsReported) {
    run.sourcePath = files.file("missing.dvb");
    EXPECT_EQ(readDvbFile(run, defaults, prompt, progress), 0);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Error in opening file");
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Error);
    EXPECT_FALSE(std::filesystem::exists(run.importBinFile()));

    run.sourcePath = files.path(); // a folder
    EXPECT_EQ(readDvbFile(run, defaults, prompt, progress), 0);
    // The prompt keeps the message of the first attempt, so two is one more.
    EXPECT_EQ(prompt.messages.size(), 2u);
}

TEST_F(DvbParser, IntermediateFilesThatCannotBeMadeAreReported) {
    // The folder does not exist, so no intermediate file can be created in it. The source is
    // written elsewhere and can be opened, which leaves the output files as the cause of the
    // error.
    run = ImportRun(files.file("no such folder"));
    run.sourcePath = writeSource(kAstra, "list.dvb");
    EXPECT_EQ(readDvbFile(run, defaults, prompt, progress), 0);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Error in opening file");
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Error);
}

// Filter mode is tried first, so that the BIN built by the second parse cannot be there yet when
// its absence is checked.
TEST_F(DvbParser, BuildsTheImportBinUnlessInFilterMode) {
    ASSERT_EQ(parseDvb({kAstra, tv(101).bytes()}, true), 1);
    EXPECT_FALSE(std::filesystem::exists(run.importBinFile()));
    ASSERT_EQ(
        parseDvb({kAstra, tv(101).bytes(), tv(102).bytes(), kHotBird, tv(103).bytes()}, false), 1);
    database::Database db = openImport();
    const database::StaticDatabase& sdb = db.currentSdb();
    ASSERT_EQ(sdb.satelliteCount(), 2u);
    EXPECT_EQ(sdb.satellites[0]->name(), "Astra");
    // Services 101 and 102 share one Astra carrier and 103 has one on HotBird: two carriers, three
    // services, and 103 is the last at index 2.
    EXPECT_EQ(sdb.satellites[0]->carrierList.size(), 1u);
    EXPECT_EQ(sdb.satellites[1]->angle(), 130u);
    EXPECT_EQ(sdb.carrierCount(), 2u);
    EXPECT_EQ(sdb.carriers[0]->serviceList.size(), 2u);
    EXPECT_EQ(sdb.carriers[0]->frequency, 11954u);
    EXPECT_EQ(sdb.serviceCount(), 3u);
    EXPECT_EQ(sdb.services[2]->videoPid(), 103u);
}

// Each satellite has one service, so 86 satellites are 172 records. The first 85 use 170 of them,
// and the parser stops at record 171, the satellite too many. The service behind it must not end
// up with satellite 85.
TEST_F(DvbParser, MoreThan85SatellitesAreCutAtTheLimitAndTheUserIsTold) {
    std::vector<std::string> records;
    for (int i = 0; i < 86; ++i) {
        records.push_back(dvbSatellite("Sat" + std::to_string(i) + "-100\xB0W"));
        records.push_back(tv(101).bytes());
    }
    ASSERT_EQ(parseDvb(records, false), 1);
    EXPECT_EQ(sats.size(), 85u);
    EXPECT_EQ(cars.size(), 85u);
    EXPECT_EQ(sers.size(), 85u);
    EXPECT_EQ(sats[84].name(), "Sat84");
    EXPECT_EQ(sats[84].carrierCount(), 1u);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Warning);
    EXPECT_NE(prompt.messages[0].text.find("before record 171 of 172"), std::string::npos)
        << prompt.messages[0].text;
    database::Database db = openImport();
    EXPECT_EQ(db.currentSdb().satelliteCount(), 85u);
}

// Two services more than fit, so the cut falls inside the list and not at its end.
TEST_F(DvbParser, MoreServicesThanAnSdbHoldsAreCutAtTheLimit) {
    std::string bytes = kAstra;
    const std::size_t total = database::kMaxServices + 2;
    for (std::size_t i = 0; i < total; ++i) {
        // One carrier per 1000 services, every service with its own video PID.
        DvbService s = tv(static_cast<std::uint16_t>(1 + i % 1000), 1);
        // Video PIDs run from 1 to 1000 and then repeat, but on the next frequency: service 1000
        // has PID 1 on 10001, as service 0 had on 10000. So none is dropped as a repeat and the
        // limit is really reached.
        s.frequency = static_cast<std::uint16_t>(10000 + i / 1000);
        bytes += s.bytes();
    }
    ASSERT_EQ(parseDvb(bytes, false), 1);
    EXPECT_EQ(sers.size(), database::kMaxServices);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Warning);
    std::uint64_t counted = 0;
    // The carrier that was being filled at the cut must count just the services written.
    for (const auto& c : cars)
        counted += c.serviceCount();
    EXPECT_EQ(counted, sers.size());
    database::Database db = openImport();
    EXPECT_EQ(db.currentSdb().serviceCount(), database::kMaxServices);
}

// Checks no values, just what has to hold for any input: the parse succeeds, indexes stay inside
// their lists, the counts add up and the reader opens the result.
TEST_F(DvbParser, BinaryGarbageGivesAnImportTheReaderAccepts) {
    // A fixed seed, so a failing round can be run again.
    std::mt19937 random(20240611);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Between 1 and 200 whole records, then a tail of 0 to 63 bytes.
        std::string bytes(64 * (1 + random() % 200) + random() % 64, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random() % 4 == 0 ? 0 : random());
        // Random bytes hardly ever make a satellite record; make some, so services follow them.
        for (std::size_t at = 0; at + 64 <= bytes.size(); at += 64)
            if (at == 0 || random() % 8 == 0) {
                // Zeroes the frequency and symbol rate at bytes 8 to 11 and, below, the three PIDs
                // at 16 to 21. The record at 0 gets this in each round, so no round is without a
                // satellite.
                bytes.replace(at + 8, 4, 4, '\0');
                bytes.replace(at + 16, 6, 6, '\0');
            }
        ASSERT_EQ(parseDvb(bytes, false), 1);
        EXPECT_FALSE(sats.empty());
        std::uint64_t counted = 0;
        for (const auto& c : cars) {
            EXPECT_LT(c.satelliteIndex(), sats.size());
            counted += c.serviceCount();
        }
        EXPECT_EQ(counted, sers.size());
        for (std::size_t i = 0; i < sers.size(); ++i)
            EXPECT_LT(sers[i].carrierIndex(), cars.size());
        openImport();
    }
}

} // namespace
} // namespace vexo::exchange::test
