// The SatcoDX parser: how records are framed, grouped into satellites and carriers, which
// services are kept, and what every field of the intermediate records becomes.

#include "exchange/sdx_parser.h"

#include "database/bits.h"
#include "sdx_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace vexo::exchange::test {
namespace {

using database::kNoPid;

// Drives readSdxFile with lists built record by record or as raw bytes and checks the satellites,
// carriers and services that come out. Records are taken in file order, and each is judged against
// the satellite, carrier and service before it, so the order of lines within a test matters.
// Tables cover satellite grouping, repeated services, digit codes, names, layouts and line
// framing. The later tests turn to damaged input, to progress reporting and to the limits at which
// an import stops early with a message.
class SdxParser : public SdxFixture {};

TEST_F(SdxParser, ThreeServicesOfOneTransponderMakeOneSatelliteOneCarrierThreeServices) {
    ASSERT_EQ(
        parse({service("011303", "0101"), service("011303", "0102"), service("011303", "0103")}),
        1);
    ASSERT_EQ(sats.size(), 1u);
    EXPECT_EQ(sats[0].name(), "Astra 1 (19.2E)   "); // as it stands in its 18 columns
    EXPECT_EQ(sats[0].angle(), 192u);
    EXPECT_EQ(sats[0].firstCarrier(), 0u);
    EXPECT_EQ(sats[0].carrierCount(), 1u);
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0].name(), "Carrier1_S1");
    EXPECT_EQ(cars[0].satelliteIndex(), 0u);
    EXPECT_EQ(cars[0].firstService(), 0u);
    EXPECT_EQ(cars[0].serviceCount(), 3u);
    ASSERT_EQ(sers.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sers[i].carrierIndex(), 0u);
        // PIDs are read as decimal despite their leading zero: "0101" is 101.
        EXPECT_EQ(sers[i].videoPid(), 101u + i);
    }
    // An import that stays within the limits shows no message.
    EXPECT_TRUE(prompt.messages.empty());
}

// Positions and satellite names of two services that share a transponder, with the number of
// satellites they should give.
struct SatelliteCase {
    const char* title;
    std::string position1, name1, position2, name2;
    std::size_t satellites;
};

void PrintTo(const SatelliteCase& c, std::ostream* os) {
    *os << c.title;
}

// SdxFixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base.
class SdxSatelliteGrouping : public SdxFixture,
                             public ::testing::WithParamInterface<SatelliteCase> {};

// At a non-zero angle the position alone decides and another name changes nothing. At angle 0 the
// name is compared with that of the current satellite, without regard to case.
TEST_P(SdxSatelliteGrouping, OpensASatelliteByPositionOrByNameAtPositionZero) {
    const SatelliteCase& c = GetParam();
    SdxLine a = service("011303", "0101"), b = service("011303", "0102");
    a.position = c.position1;
    a.satellite = c.name1;
    b.position = c.position2;
    b.satellite = c.name2;
    parse({a, b});
    EXPECT_EQ(sats.size(), c.satellites);
}

// In the last case 4196 - 4096 = 100, so "4196" and "0100" are the same angle.
INSTANTIATE_TEST_SUITE_P(
    Cases, SdxSatelliteGrouping,
    ::testing::Values(SatelliteCase{"SamePosition", "0192", "Astra", "0192", "Astra", 1},
                      SatelliteCase{"OtherPosition", "0192", "Astra", "0130", "Astra", 2},
                      SatelliteCase{"SamePositionOtherName", "0192", "Astra", "0192", "Hotbird", 1},
                      SatelliteCase{"ZeroSameNameOtherCase", "0000", "Astra", "0000", "ASTRA", 1},
                      SatelliteCase{"ZeroOtherName", "0000", "Astra", "0000", "Hotbird", 2},
                      // Angle 0 after a non-zero one: only the name decides.
                      SatelliteCase{"ZeroAfterNonZeroSameName", "0192", "Astra", "0000", "astra",
                                    1},
                      SatelliteCase{"AngleTakenModulo4096", "0100", "Astra", "4196", "Astra", 1}),
    [](const auto& param) { return std::string(param.param.title); });

// A name made up of underscores counts as no name, so at position 0 there is nothing by which a
// record could match the satellite before it.
TEST_F(SdxParser, UnnamedSatellitesAtPositionZeroEachOpenASatelliteNamedByItsNumber) {
    std::vector<SdxLine> lines;
    // Each record needs a frequency of its own. With a shared one the later services would join
    // the first carrier, and the new satellites would have none.
    for (const char* f : {"011303", "011344", "011385"}) {
        SdxLine l = service(f, "0101");
        l.position = "0000";
        l.satellite = std::string(18, '_');
        lines.push_back(l);
    }
    parse(lines);
    ASSERT_EQ(sats.size(), 3u);
    EXPECT_EQ(sats[0].name(), "Satellite0");
    EXPECT_EQ(sats[1].name(), "Satellite1");
    EXPECT_EQ(sats[2].name(), "Satellite2");
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sats[i].firstCarrier(), i);
        EXPECT_EQ(sats[i].carrierCount(), 1u);
        EXPECT_EQ(cars[i].satelliteIndex(), i);
        // Satellite names count from 0, but the satellite number in a carrier name counts from 1.
        // The carrier number starts again at 1 with each satellite.
        EXPECT_EQ(cars[i].name(), "Carrier1_S" + std::to_string(i + 1));
    }
}

// A service is compared with the latest carrier only, never with earlier ones. So e opens a fifth
// carrier although its values equal those of a, and a list that alternates between two
// transponders gets a new carrier at each change.
TEST_F(SdxParser, CarriersFollowFrequencySymbolRateAndPolarisation) {
    SdxLine a = service("011303", "0101");
    SdxLine b = service("011303", "0102");
    b.polarization = '0'; // same frequency, other polarisation: another carrier
    SdxLine c = service("011303", "0103");
    c.polarization = '0';
    c.symbolRate = "27500";
    SdxLine d = service("012051", "0104");
    d.polarization = '0';
    d.symbolRate = "27500";
    SdxLine e = service("011303", "0105"); // back to the first transponder: a new carrier again
    parse({a, b, c, d, e});
    ASSERT_EQ(cars.size(), 5u);
    const std::vector<std::uint32_t> firstService{0, 1, 2, 3, 4};
    for (std::size_t i = 0; i < cars.size(); ++i) {
        EXPECT_EQ(cars[i].name(), "Carrier" + std::to_string(i + 1) + "_S1");
        EXPECT_EQ(cars[i].firstService(), firstService[i]);
        EXPECT_EQ(cars[i].serviceCount(), 1u);
        // With one service to a carrier, the service and carrier indexes run in step.
        EXPECT_EQ(sers[i].carrierIndex(), i);
    }
    EXPECT_EQ(sats[0].carrierCount(), 5u);
}

TEST_F(SdxParser, CarrierOnlyRecordOpensANamedCarrierThatLaterServicesJoin) {
    SdxLine carrier = service("011303", "____");
    // The type "_" marks a record that describes a carrier and adds no service.
    carrier.type = '_';
    carrier.name = "TP1-ORF ";
    carrier.extension = "Vienna      ";
    SdxLine again = carrier; // a second carrier-only record is a carrier of its own
    // The last service matches both carriers in frequency, symbol rate and polarisation, and joins
    // the later one because that is the current one.
    parse({carrier, service("011303", "0101"), service("011303", "0102"), again,
           service("011303", "0103")});
    ASSERT_EQ(cars.size(), 2u);
    // The name and its extension are joined as for a service, then cut at the first double blank:
    // "TP1-ORF " and "Vienna      " give "TP1-ORF Vienna".
    EXPECT_EQ(cars[0].name(), "TP1-ORF Vienna");
    EXPECT_EQ(cars[0].serviceCount(), 2u);
    // Two services were written before the second carrier opened, so its first one has index 2.
    EXPECT_EQ(cars[1].firstService(), 2u);
    EXPECT_EQ(cars[1].serviceCount(), 1u);
    EXPECT_EQ(sats[0].carrierCount(), 2u);
    ASSERT_EQ(sers.size(), 3u);
    EXPECT_EQ(sers[2].carrierIndex(), 1u);
}

// The choice of carrier looks at frequency, symbol rate and polarisation and not at the satellite.
// b opens the satellite Hotbird but shares the transponder values of a, so its service is filed
// under carrier 0, which belongs to satellite 0. Only c, with another frequency, gives Hotbird a
// carrier.
TEST_F(SdxParser, ServiceOfTheSameTransponderAfterANewSatelliteStaysOnTheOldCarrier) {
    SdxLine a = service("011303", "0101");
    SdxLine b = service("011303", "0102");
    b.position = "0130";
    b.satellite = "Hotbird";
    SdxLine c = service("011766", "0103");
    c.position = "0130";
    c.satellite = "Hotbird";
    parse({a, b, c});
    ASSERT_EQ(sats.size(), 2u);
    ASSERT_EQ(cars.size(), 2u);
    EXPECT_EQ(cars[0].serviceCount(), 2u);
    EXPECT_EQ(cars[0].satelliteIndex(), 0u);
    EXPECT_EQ(cars[1].satelliteIndex(), 1u);
    EXPECT_EQ(cars[1].name(), "Carrier1_S2");
    EXPECT_EQ(sats[0].carrierCount(), 1u);
    // Carrier 0 stays with the first satellite, so the second one's range starts at 1.
    EXPECT_EQ(sats[1].firstCarrier(), 1u);
    EXPECT_EQ(sats[1].carrierCount(), 1u);
}

// The satellite is settled before the symbol rate is looked at, so a record without a rate can
// leave a satellite that has no carrier. Position 0130 differs from the 0192 of the first record
// and opens one here.
TEST_F(SdxParser, EmptySymbolRateAddsNothingButMayOpenASatellite) {
    // Both an unfilled field and five zeros count as empty.
    for (const char* rate : {"_____", "00000"}) {
        SdxLine a = service("011303", "0101");
        a.symbolRate = rate;
        a.position = "0130";
        parse({service("011303", "0101"), a});
        EXPECT_EQ(sats.size(), 2u) << rate;
        EXPECT_EQ(cars.size(), 1u) << rate;
        EXPECT_EQ(sers.size(), 1u) << rate;
    }
}

// A type other than "T", "R" or "_" still takes part in the choice of carrier. data shares the
// open one, while other has a new frequency and leaves a carrier with no services.
TEST_F(SdxParser, RecordOfAnotherTypeMakesItsCarrierButNoService) {
    SdxLine data = service("011303", "0101");
    data.type = 'D';
    SdxLine other = service("011344", "0102");
    other.type = 'D';
    parse({service("011303", "0100"), data, other});
    EXPECT_EQ(cars.size(), 2u);
    ASSERT_EQ(sers.size(), 1u);
    EXPECT_EQ(cars[0].serviceCount(), 1u);
    EXPECT_EQ(cars[1].serviceCount(), 0u);
}

TEST_F(SdxParser, ServiceBeforeAnyCarrierOpensOneEvenWhenItsValuesAreAllZero) {
    // Nothing has been written yet, so there is no carrier whose values it could share.
    SdxLine l = service("000000", "0101");
    // Reads as the number 0 but is neither "_____" nor "00000", so the record is not skipped as
    // one with an empty symbol rate.
    l.symbolRate = "0    ";
    l.polarization = '1'; // Horizontal, 0
    parse({l});
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0].name(), "Carrier1_S1");
    ASSERT_EQ(sers.size(), 1u);
    EXPECT_EQ(sers[0].carrierIndex(), 0u);
}

// Type, video PID, audio PID and service number of two consecutive services on one transponder.
// kept is the number of services that should be written.
struct DuplicateCase {
    const char* title;
    char type1;
    std::string video1, audio1, sid1;
    char type2;
    std::string video2, audio2, sid2;
    std::size_t kept;
};

void PrintTo(const DuplicateCase& c, std::ostream* os) {
    *os << c.title;
}

class SdxDuplicates : public SdxFixture, public ::testing::WithParamInterface<DuplicateCase> {};

// Equal video PIDs make a repetition, whatever the audio PID and number say. Without video the
// audio PIDs are compared, and without any PID the program numbers. The type plays no part: in
// NoPidsSameNumber a "T" and an "R" still count as the same service.
TEST_P(SdxDuplicates, SecondServiceOfTheCarrierIsDroppedOnlyWhenItRepeatsTheFirst) {
    const DuplicateCase& c = GetParam();
    SdxLine a = service("011303", c.video1, c.sid1), b = service("011303", c.video2, c.sid2);
    a.type = c.type1;
    b.type = c.type2;
    a.audioPid = c.audio1;
    b.audioPid = c.audio2;
    parse({a, b});
    EXPECT_EQ(sers.size(), c.kept);
    // A dropped service must not be counted in its carrier either.
    EXPECT_EQ(cars[0].serviceCount(), c.kept);
}

// In NoPidsNoNumbers both number fields are empty and read as the count of services written so
// far, 0 and then 1. The numbers differ, so both services stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, SdxDuplicates,
    ::testing::Values(
        DuplicateCase{"SameVideo", 'T', "0101", "0102", "00001", 'T', "0101", "0202", "00002", 1},
        DuplicateCase{"OtherVideo", 'T', "0101", "0102", "00001", 'T', "0201", "0102", "00001", 2},
        DuplicateCase{"RadioOtherAudio", 'R', "____", "0102", "00001", 'R', "____", "0202", "00002",
                      2},
        DuplicateCase{"RadioSameAudio", 'R', "____", "0102", "00001", 'R', "____", "0102", "00002",
                      1},
        // Lists without PIDs: the program number tells the services apart.
        DuplicateCase{"NoPidsOtherNumber", 'T', "____", "____", "00001", 'T', "____", "____",
                      "00002", 2},
        DuplicateCase{"NoPidsSameNumber", 'T', "____", "____", "00001", 'R', "____", "____",
                      "00001", 1},
        DuplicateCase{"NoPidsNoNumbers", 'T', "____", "____", "_____", 'T', "____", "____", "_____",
                      2},
        // Only the services without any PID are told apart by number.
        DuplicateCase{"SameVideoOtherNumber", 'T', "0101", "____", "00001", 'T', "0101", "____",
                      "00002", 1}),
    [](const auto& param) { return std::string(param.param.title); });

TEST_F(SdxParser, NoPidRepetitionIsJudgedByTheNumbersAsReadNotAsMadeUnique) {
    // The second service has no PIDs and its 5 is stored as 6; the third reads 6, which differs
    // from the 5 its predecessor read, so it is another service (stored as 7).
    parse({service("011303", "0101", "00005"), service("011303", "____", "00005"),
           service("011303", "____", "00006")});
    // The third service reads 6, which the second already holds in this carrier, so it moves on to
    // 7.
    EXPECT_EQ(programNumbers(), (std::vector<std::uint32_t>{5, 6, 7}));
}

// The third service repeats the first, but the one directly before it has video PID 102, so it is
// kept.
TEST_F(SdxParser, DuplicateRuleLooksOnlyAtTheServiceBefore) {
    parse({service("011303", "0101"), service("011303", "0102"), service("011303", "0101")});
    EXPECT_EQ(sers.size(), 3u);
}

// The first service of a carrier has no predecessor to repeat, even when the last service of the
// previous carrier has the same PIDs.
TEST_F(SdxParser, DuplicateRuleDoesNotReachAcrossCarriers) {
    parse({service("011303", "0101"), service("011344", "0101")});
    EXPECT_EQ(sers.size(), 2u);
}

// A number already used in the carrier is raised by one until it is free. The third service goes
// from 5 over 6 to 7, and the fourth reads 6, finds 6 and 7 taken and becomes 8.
TEST_F(SdxParser, ProgramNumbersAreMadeUniqueWithinTheCarrier) {
    parse({service("011303", "0101", "00005"), service("011303", "0102", "00005"),
           service("011303", "0103", "00005"), service("011303", "0104", "00006"),
           // Another carrier starts its own list.
           service("011344", "0105", "00005")});
    EXPECT_EQ(programNumbers(), (std::vector<std::uint32_t>{5, 6, 7, 8, 5}));
}

// The count behind an empty field runs over the whole import and not over the carrier. The fourth
// service is the first of its carrier, yet reads 3 because three services were written before it.
TEST_F(SdxParser, ProgramNumberIsSixteenBitAndAnEmptyFieldGivesTheServicesWrittenSoFar) {
    parse({service("011303", "0101", "65535"), service("011303", "0102", "65535"),
           service("011303", "0103", "70000"), service("011344", "0104", "_____"),
           service("011344", "0105", "_____")});
    // 65535, then 65536 wraps to 0; 70000 is 4464; the empty fields read 3 and 4.
    EXPECT_EQ(programNumbers(), (std::vector<std::uint32_t>{65535, 0, 4464, 3, 4}));
}

TEST_F(SdxParser, FieldsOfAServiceRecord) {
    SdxLine l = service("011303", "0101", "04911");
    l.audioPid = "0102";
    l.pcrPid = "0100";
    // A filled access field clears the free-to-air flag. The radio service below keeps "____"
    // there and has the flag set.
    l.access = "0B00";
    SdxLine radio = service("011303", "____", "04912");
    radio.type = 'R';
    radio.audioPid = "0201";
    // Reads as 0, a PID in its own right and not the same as the kNoPid that underscores give.
    radio.pcrPid = " 0 x";
    parse({l, radio});
    ASSERT_EQ(sers.size(), 2u);
    EXPECT_EQ(sers[0].videoPid(), 101u);
    EXPECT_EQ(sers[0].audioPid(), 102u);
    EXPECT_EQ(sers[0].pcrPid(), 100u);
    EXPECT_EQ(sers[0].programNumber(), 4911u);
    // Type "T" is stored as 1 and "R", further down, as 2.
    EXPECT_EQ(sers[0].serviceType(), 1u);
    EXPECT_EQ(sers[0].freeToAir(), 0u);
    EXPECT_EQ(sers[1].videoPid(), kNoPid);
    EXPECT_EQ(sers[1].audioPid(), 201u);
    EXPECT_EQ(sers[1].pcrPid(), 0u); // blanks skipped, digits up to the first other character
    EXPECT_EQ(sers[1].serviceType(), 2u);
    EXPECT_EQ(sers[1].freeToAir(), 1u);
    // Both marker bits are set in each written service, and no service starts out selected.
    for (const auto& s : sers) {
        EXPECT_EQ(s.marker(), 1u);
        EXPECT_EQ(s.marker7(), 1u);
        EXPECT_EQ(s.selected(), 0u);
    }
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0].frequency, 11303u);
    EXPECT_EQ(cars[0].symbolRate(), 22000u);
    EXPECT_EQ(cars[0].polarization(), 0u); // "1" is Horizontal
    EXPECT_EQ(cars[0].marker(), 1u);
}

// Leading blanks are skipped and reading stops at the first character that is not a digit. So "
// 2750" gives 2750, and "19.2" gives the angle 19 and not 192.
TEST_F(SdxParser, NumbersReadWithinTheirFieldWidth) {
    SdxLine l = service("11303 ", "0101"); // digits up to the first other character
    l.symbolRate = " 2750";
    l.position = "19.2";
    parse({l});
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0].frequency, 11303u);
    EXPECT_EQ(cars[0].symbolRate(), 2750u);
    EXPECT_EQ(sats[0].angle(), 19u);
}

// One character from the list and the code it should become in the carrier record. The FEC and the
// polarisation table share this type.
struct CodeCase {
    char digit;
    std::uint32_t value;
};

// The quotes keep a case such as the blank visible in the test output.
void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << '"' << c.digit << '"';
}

class SdxFecTable : public SdxFixture, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(SdxFecTable, DigitGivesTheCarrierFec) {
    // A non-zero default tells a kept value apart from the 0 that unknown characters give.
    defaults.carrier.setFec(3); // what "_" keeps
    SdxLine l = service("011303", "0101");
    l.fec = GetParam().digit;
    parse({l});
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0].fec(), GetParam().value);
}

// The digits are not simply copied: "5" gives 4 just as "4" does, "7" gives 5 and "9" gives 1.
// "6", "8", the letter and the blank all fall to 0, and only "_" leaves the default in place.
INSTANTIATE_TEST_SUITE_P(Digits, SdxFecTable,
                         ::testing::Values(CodeCase{'0', 0}, CodeCase{'1', 1}, CodeCase{'2', 2},
                                           CodeCase{'3', 3}, CodeCase{'4', 4}, CodeCase{'5', 4},
                                           CodeCase{'6', 0}, CodeCase{'7', 5}, CodeCase{'8', 0},
                                           CodeCase{'9', 1}, CodeCase{'_', 3}, CodeCase{'x', 0},
                                           CodeCase{' ', 0}));

class SdxPolarisationTable : public SdxFixture, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(SdxPolarisationTable, DigitGivesTheCarrierPolarisation) {
    defaults.carrier.setPolarization(3); // what the digits 4 to 9 keep
    SdxLine l = service("011303", "0101");
    l.polarization = GetParam().digit;
    parse({l});
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0].polarization(), GetParam().value);
}

// "0" and "1" swap their values on the way into the record. A character that is no digit, here "_"
// and "V", ends up as 1, the same as "0".
INSTANTIATE_TEST_SUITE_P(Digits, SdxPolarisationTable,
                         ::testing::Values(CodeCase{'0', 1}, CodeCase{'1', 0}, CodeCase{'2', 2},
                                           CodeCase{'3', 3}, CodeCase{'4', 3}, CodeCase{'9', 3},
                                           CodeCase{'_', 1}, CodeCase{'V', 1}));

// The defaults here differ from those in the two tables above, so the kept values must come from
// the record passed in and cannot be constants of the parser.
TEST_F(SdxParser, FecAndPolarisationDefaultsComeFromTheDefaultCarrierValues) {
    defaults.carrier.setFec(5);
    defaults.carrier.setPolarization(2);
    SdxLine l = service("011303", "0101");
    l.fec = '_';
    l.polarization = '7';
    parse({l});
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0].fec(), 5u);
    EXPECT_EQ(cars[0].polarization(), 2u);
}

// A name in its two columns, the version that selects the layout, and the name that should be
// stored. Type "_" sends the case to the carrier name instead of the service name.
struct NameCase {
    const char* title;
    std::string version;
    char type;
    std::string name, extension;
    std::string expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.title;
}

class SdxNames : public SdxFixture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SdxNames, NameOfTheServiceOrCarrier) {
    const NameCase& c = GetParam();
    SdxLine l = service("011303", "0101");
    l.version = c.version;
    l.type = c.type;
    l.name = c.name;
    l.extension = c.extension;
    parse({l});
    // A carrier-only record writes no service, so its name has to be looked up in the carrier
    // file.
    if (c.type == '_') {
        ASSERT_EQ(cars.size(), 1u);
        EXPECT_EQ(cars[0].name(), c.expected);
    } else {
        ASSERT_EQ(sers.size(), 1u);
        EXPECT_EQ(sers[0].name(), c.expected);
    }
}

// The extended layout joins 8 and 12 characters, and at most 19 of these 20 are kept. In a service
// each part ends at its first underscore, so "ABC_____" and "DEF_________" give "ABCDEF", while a
// carrier keeps 8 + 11 characters with their underscores. The blank that ends "ORF1 HD " forms a
// pair with the blank extension and is cut. In the basic layout it stands alone and stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, SdxNames,
    ::testing::Values(
        NameCase{"ExtendedJoinsTheExtension", "03", 'T', "PULS 4 A", "ustria      ",
                 "PULS 4 Austria"},
        NameCase{"ExtendedUpToUnderscores", "03", 'T', "ABC_____", "DEF_________", "ABCDEF"},
        NameCase{"CarrierKeepsUnderscoresCutTo19", "03", '_', "ABC_____", "DEF_________",
                 "ABC_____DEF________"},
        NameCase{"CutAtDoubleBlank", "03", 'T', "ORF1 HD ", "            ", "ORF1 HD"},
        NameCase{"FullTwentyCharactersCutTo19", "03", 'T', "ABCDEFGH", "IJKLMNOPQRST",
                 "ABCDEFGHIJKLMNOPQRS"},
        // The basic layout has no extension: offset 115 holds the satellite name.
        NameCase{"BasicKeepsASingleTrailingBlank", "01", 'T', "ORF1 HD ", "Astra       ",
                 "ORF1 HD "},
        NameCase{"BasicUpToUnderscore", "01", 'R', "FM4_____", "Astra       ", "FM4"},
        NameCase{"ProtocolOneOhFiveIsExtended", "05", 'T', "Das Erst", "e HD        ",
                 "Das Erste HD"}),
    [](const auto& param) { return std::string(param.param.title); });

// Version digits of the first record and the satellite name they should lead to.
struct LayoutCase {
    std::string version;
    std::string expectedSatellite;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << '"' << c.version << '"';
}

class SdxLayouts : public SdxFixture, public ::testing::WithParamInterface<LayoutCase> {};

// The layout is chosen once for the whole file. The second record has version "03" in each case,
// and the result still follows the first.
TEST_P(SdxLayouts, VersionDigitsOfTheFirstRecordChooseWhereTheSatelliteNameIs) {
    SdxLine first = service("011303", "0101");
    first.version = GetParam().version;
    first.satellite = "Astra 1 (19.2E)";
    // The two places spell the name differently, so the stored name shows which one was read.
    first.extension = "ASTRA 19.2E ";
    SdxLine second = service("011303", "0102");
    second.version = "03"; // later records do not change the layout
    second.satellite = first.satellite;
    second.extension = first.extension;
    parse({first, second});
    ASSERT_EQ(sats.size(), 1u);
    EXPECT_EQ(sats[0].name(), GetParam().expectedSatellite);
}

// Versions 02, 03 and 05 read 18 columns at offset 10, the others 12 columns at offset 115.
// Trailing blanks are kept, which is why the expected names end in them.
INSTANTIATE_TEST_SUITE_P(Versions, SdxLayouts,
                         ::testing::Values(LayoutCase{"02", "Astra 1 (19.2E)   "},
                                           LayoutCase{"03", "Astra 1 (19.2E)   "},
                                           LayoutCase{"05", "Astra 1 (19.2E)   "},
                                           LayoutCase{"01", "ASTRA 19.2E "},
                                           LayoutCase{"04", "ASTRA 19.2E "},
                                           LayoutCase{"__", "ASTRA 19.2E "}));

// The position here is 0192, so an unnamed satellite gets a numbered name at a non-zero angle too.
// The filled name at offset 10 is ignored in this layout.
TEST_F(SdxParser, BasicLayoutSatelliteOfUnderscoresIsNumbered) {
    SdxLine l = service("011303", "0101");
    l.version = "01";
    l.extension = std::string(12, '_');
    parse({l});
    ASSERT_EQ(sats.size(), 1u);
    EXPECT_EQ(sats[0].name(), "Satellite0");
}

TEST_F(SdxParser, NewRecordsStartFromTheDefaultsWithTheirWizardBitsClear) {
    // Defaults whose words have bits set where the intermediate records keep the wizard's
    // selection and filter flags.
    defaults.satellite.setAngle(0xFFF);
    defaults.satellite.setPosition(7);
    defaults.satellite.setEast(1);
    // Sets the upper 16 bits of the word, so flags that are not cleared when the carrier is built
    // show up as ones.
    database::setBits(defaults.carrier.w[2], 16, 16, 0xFFFF);
    defaults.carrier.setLnbIndex(3);
    defaults.service.setAudioPid(0x3FFF);
    // The carrier is opened by a carrier-only record and the service then joins it, so the cleared
    // bits are checked on a carrier made that way.
    SdxLine carrierOnly = service("011303", "____");
    carrierOnly.type = '_';
    parse({carrierOnly, service("011303", "0101")});
    ASSERT_EQ(sats.size(), 1u);
    // Bits 9 to 15 must come out clear. Position and east are taken over from the defaults, while
    // the angle is replaced by the one in the list.
    EXPECT_EQ(database::bits(sats[0].w[1], 9, 7), 0u);
    EXPECT_EQ(sats[0].marker(), 1u);
    EXPECT_EQ(sats[0].position(), 7u);
    EXPECT_EQ(sats[0].east(), 1u);
    EXPECT_EQ(sats[0].angle(), 192u);
    ASSERT_EQ(cars.size(), 1u);
    // Bits 18 to 23 lie inside the range filled with ones above, so a 0 here means they were
    // cleared.
    EXPECT_EQ(database::bits(cars[0].w[2], 18, 6), 0u);
    EXPECT_EQ(cars[0].lnbIndex(), 3u);
    ASSERT_EQ(sers.size(), 1u);
    EXPECT_EQ(sers[0].selected(), 0u);
}

// Reads the files as plain bytes and shifts by hand, so a change to a bit position shows up even
// if the accessors that write and read it agree with each other.
TEST_F(SdxParser, IntermediateRecordsHoldTheirFieldsAtTheDocumentedBits) {
    SdxLine l = service("011303", "0101", "04911");
    l.audioPid = "0102";
    l.pcrPid = "0100";
    l.fec = '3';
    l.polarization = '0';
    parse({l});
    auto sat = fileBytes(run.satelliteFile());
    auto car = fileBytes(run.carrierFile());
    auto ser = fileBytes(run.serviceFile());
    // The sizes add up from words of 4 bytes and a name of 20: 8 + 20 for the satellite, 12 + 20 +
    // 4 for the carrier and 8 + 20 + 4 for the service.
    ASSERT_EQ(sat.size(), 28u);
    ASSERT_EQ(car.size(), 36u);
    ASSERT_EQ(ser.size(), 32u);
    using database::loadU32;
    const std::uint32_t s1 = loadU32(sat.data() + 4);
    // The lower half holds the index of the first carrier and the upper half the count, so 0 and 1
    // give 0x10000.
    EXPECT_EQ(loadU32(sat.data()), 1u << 16); // first carrier 0, one carrier
    EXPECT_EQ((s1 >> 8) & 1, 1u);
    EXPECT_EQ((s1 >> 17) & 0xFFF, 192u);
    // Reading up to the NUL works because the 18 characters leave room for one in the 20-byte
    // field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sat.data() + 8)), "Astra 1 (19.2E)   ");
    EXPECT_EQ(loadU32(car.data()) & 0xFFFFFF, 22000u);
    EXPECT_EQ(loadU32(car.data() + 4), 1u << 16); // first service 0, one service
    const std::uint32_t c2 = loadU32(car.data() + 8);
    EXPECT_EQ(c2 & 0x3FF, 0u);
    EXPECT_EQ((c2 >> 10) & 3, 1u); // Vertical
    EXPECT_EQ((c2 >> 14) & 7, 3u); // 3/4
    EXPECT_EQ((c2 >> 17) & 1, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(car.data() + 12)), "Carrier1_S1");
    EXPECT_EQ(loadU32(car.data() + 32), 11303u);
    const std::uint32_t v0 = loadU32(ser.data()), v1 = loadU32(ser.data() + 4);
    const std::uint32_t v7 = loadU32(ser.data() + 28);
    // The lower 16 bits are the carrier index, and the video PID follows from bit 16.
    EXPECT_EQ(v0 & 0xFFFF, 0u);
    EXPECT_EQ((v0 >> 16) & 0x3FFF, 101u);
    EXPECT_EQ((v0 >> 30) & 1, 1u);
    EXPECT_EQ(v1 & 0xFFFF, 4911u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ser.data() + 8)), "ORF1 HD");
    EXPECT_EQ(v7 & 0x3FFF, 102u);
    EXPECT_EQ((v7 >> 14) & 0x3FFF, 100u);
    EXPECT_EQ((v7 >> 28) & 1, 1u);
    EXPECT_EQ((v7 >> 29) & 1, 1u);
    // The service type takes the top two bits, so no mask is needed after the shift.
    EXPECT_EQ(v7 >> 30, 1u);
}

// The same three records in every framing a list comes in.
struct FramingCase {
    const char* title;
    // Placed between the records. lastSeparator says whether the last record gets one as well.
    std::string separator;
    bool lastSeparator;
    std::size_t lineLength; // 127, or longer with blanks after the record
};

void PrintTo(const FramingCase& c, std::ostream* os) {
    *os << c.title;
}

class SdxFramings : public SdxFixture, public ::testing::WithParamInterface<FramingCase> {};

// The framing must not influence the result, so each case expects the same satellites, carriers,
// services and progress.
TEST_P(SdxFramings, EveryFramingReadsTheSameRecords) {
    const FramingCase& c = GetParam();
    SdxLine a = service("011303", "0101", "00001");
    SdxLine b = service("011303", "0102", "00002");
    SdxLine d = service("012051", "0103", "00003");
    d.name = "Third   ";
    std::string bytes;
    const std::vector<SdxLine> lines{a, b, d};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string t = lines[i].text();
        // Adds blanks up to the line length, and at 127 leaves the record as it is.
        t.resize(c.lineLength, ' ');
        bytes += t;
        if (i + 1 < lines.size() || c.lastSeparator)
            bytes += c.separator;
    }
    parse(bytes);
    // The range is set once, with the number of records and not of bytes or lines, and one step
    // follows for each record.
    EXPECT_EQ(progress.ranges, std::vector<std::uint64_t>{3});
    EXPECT_EQ(progress.steps, 3u);
    ASSERT_EQ(sats.size(), 1u);
    ASSERT_EQ(cars.size(), 2u);
    ASSERT_EQ(sers.size(), 3u);
    EXPECT_EQ(cars[0].serviceCount(), 2u);
    EXPECT_EQ(cars[1].frequency, 12051u);
    EXPECT_EQ(programNumbers(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(serviceNames(), (std::vector<std::string>{"ORF1 HD", "ORF1 HD", "Third"}));
}

// One separator character after 127 puts the next record at offset 128, two put it at 129. Which
// characters they are does not matter as long as they are not line ends, hence the blank, tab and
// 0x1A cases. The lines of 100000 characters show that whatever follows the first 127 is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, SdxFramings,
    ::testing::Values(FramingCase{"LineFeed", "\n", true, 127},
                      FramingCase{"CarriageReturnLineFeed", "\r\n", true, 127},
                      FramingCase{"CarriageReturn", "\r", true, 127},
                      FramingCase{"LastLineUnended", "\n", false, 127},
                      FramingCase{"LongerLines", "\n", true, 132},
                      FramingCase{"LongerLinesCrLf", "\r\n", false, 132},
                      FramingCase{"VeryLongLines", "\n", true, 100000},
                      // Without line ends: 128-byte records when offset 128 holds the "S" of the
                      // second record, 129-byte ones otherwise.
                      FramingCase{"Fixed128", " ", true, 127},
                      FramingCase{"Fixed128LastUnended", "\x1a", false, 127},
                      FramingCase{"Fixed129", "  ", true, 127},
                      FramingCase{"Fixed129LastUnended", "\t\t", false, 127}),
    [](const auto& param) { return std::string(param.param.title); });

// 127 bytes are enough for a record, even with no line end and no second record to show the
// framing.
TEST_F(SdxParser, OneRecordWithoutLineEndIsThatRecord) {
    parse(service("011303", "0101").text());
    EXPECT_EQ(sats.size(), 1u);
    EXPECT_EQ(cars.size(), 1u);
    EXPECT_EQ(sers.size(), 1u);
}

TEST_F(SdxParser, LinesThatAreNoRecordsArePassedOver) {
    // Blank lines, and a trailer of padding as some published lists end with.
    std::string bytes = "\n" + service("011303", "0101").text() + "\n\n" +
                        service("011303", "0102").text() + "\n" + std::string(1, '\0') +
                        std::string(930, ' ');
    parse(bytes);
    // Only the two real records count. The trailer is 931 characters long, so length alone does
    // not make a line a record.
    EXPECT_EQ(progress.ranges, std::vector<std::uint64_t>{2});
    EXPECT_EQ(sats.size(), 1u);
    EXPECT_EQ(cars.size(), 1u);
    EXPECT_EQ(sers.size(), 2u);
}

TEST_F(SdxParser, ShortLineReadsAsIfBlanksFilledItUp) {
    // A list whose trailing blanks an editor stripped: the name extension is gone.
    std::string cut = service("011303", "0101").text();
    // Offset 115 is where the extension begins, so the line ends right before it. The missing
    // columns read as blanks, and the name is cut to "ORF1 HD" as in the complete record.
    cut.resize(115);
    SdxLine whole = service("011303", "0102");
    parse(cut + "\n" + whole.text() + "\n");
    ASSERT_EQ(sers.size(), 2u);
    EXPECT_EQ(serviceNames(), (std::vector<std::string>{"ORF1 HD", "ORF1 HD"}));
    EXPECT_EQ(cars.size(), 1u);
}

// An empty list is a success with result 1, and the three files are still created. Their existence
// is checked directly, because loadRecords returns the same for a missing file.
TEST_F(SdxParser, EmptyFileGivesEmptyIntermediateFiles) {
    EXPECT_EQ(parse(std::string{}), 1);
    EXPECT_TRUE(std::filesystem::exists(run.satelliteFile()));
    EXPECT_TRUE(std::filesystem::exists(run.carrierFile()));
    EXPECT_TRUE(std::filesystem::exists(run.serviceFile()));
    EXPECT_TRUE(sats.empty());
    EXPECT_TRUE(cars.empty());
    EXPECT_TRUE(sers.empty());
    // With nothing to read, setRange is not called at all, not even with 0.
    EXPECT_TRUE(progress.ranges.empty());
    EXPECT_TRUE(prompt.messages.empty());
}

// Without any line end 126 characters are one too few. The short line above was accepted because a
// line end closed it.
TEST_F(SdxParser, FileShorterThanOneRecordHasNoRecord) {
    parse(service("011303", "0101").text().substr(0, 126));
    EXPECT_TRUE(sats.empty());
    EXPECT_TRUE(cars.empty());
    EXPECT_TRUE(sers.empty());
}

// The first record and its blank take 128 bytes, so the "S" of the second stands at offset 128 and
// sets the record length. Only 100 characters follow, fewer than the 127 of a record.
TEST_F(SdxParser, TruncatedLastRecordWithoutLineEndsIsLeftOut) {
    const std::string whole = service("011303", "0101").text() + " ";
    parse(whole + service("011344", "0102").text().substr(0, 100));
    EXPECT_EQ(cars.size(), 1u);
    EXPECT_EQ(sers.size(), 1u);
}

TEST_F(SdxParser, BinaryGarbageGivesConsistentFiles) {
    // The standard fixes the output of mt19937 for a given seed, so each run tests the same bytes
    // and a failure can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        std::string bytes(static_cast<std::size_t>(random() % 5000), '\0');
        for (char& ch : bytes)
            ch = static_cast<char>(random() & 0xFF);
        // Odd rounds start with the letters that open a record. replace limits the count to the
        // length at hand, so a string shorter than 7 just grows.
        if (round % 2)
            bytes.replace(0, 7, "SATCODX");
        ASSERT_EQ(parse(bytes), 1);
        // Whatever the bytes, the files agree with each other.
        std::uint32_t carriers = 0;
        // Each satellite must start where the carriers of the one before it end. With the total
        // equal to the number of carriers, there is no gap, overlap or leftover.
        for (std::size_t i = 0; i < sats.size(); ++i) {
            EXPECT_EQ(sats[i].firstCarrier(), carriers);
            carriers += sats[i].carrierCount();
        }
        EXPECT_EQ(carriers, cars.size());
        // The same holds between carriers and services.
        std::uint32_t services = 0;
        for (std::size_t i = 0; i < cars.size(); ++i) {
            EXPECT_LT(cars[i].satelliteIndex(), sats.size());
            EXPECT_EQ(cars[i].firstService(), services);
            services += cars[i].serviceCount();
        }
        EXPECT_EQ(services, sers.size());
        for (const auto& s : sers)
            EXPECT_LT(s.carrierIndex(), cars.size());
    }
}

TEST_F(SdxParser, ProgressRunsOverTheRecordsWithTheWaitCursorShown) {
    // Records only the setBusy calls. show and ask are pure stubs that satisfy the interface.
    class BusyPrompt final : public platform::Prompt {
      public:
        void show(std::string_view, platform::Icon, std::string_view, platform::Owner) override {}
        platform::Answer ask(std::string_view, platform::Buttons, platform::Icon,
                             std::string_view) override {
            return platform::Answer::Cancel;
        }
        void setBusy(bool busy) override { calls.push_back(busy); }
        std::vector<bool> calls;
    } busyPrompt;
    // The fixture's parse would pass its own prompt, so the source file and the run are set up by
    // hand.
    run.sourcePath = writeSource(sdxFile({service("011303", "0101"), service("011303", "0102")}));
    run.filterMode = true;
    readSdxFile(run, defaults, busyPrompt, progress);
    EXPECT_EQ(progress.ranges, std::vector<std::uint64_t>{2});
    EXPECT_EQ(progress.steps, 2u);
    // The wait cursor is turned on once and off again once.
    EXPECT_EQ(busyPrompt.calls, (std::vector<bool>{true, false}));
}

TEST_F(SdxParser, MoreThan85SatellitesStopsTheImportAtTheLimitAndSaysSo) {
    std::vector<SdxLine> lines;
    for (int i = 0; i < 87; ++i) {
        // Each record has its own frequency, so each satellite also gets a carrier of its own.
        SdxLine l = service("0" + std::to_string(10000 + i), "0101");
        // Positions 1000 to 1086 are all different and below 4096, so none of them wraps onto
        // another.
        l.position = std::to_string(1000 + i);
        lines.push_back(l);
    }
    parse(lines);
    EXPECT_EQ(sats.size(), 85u);
    EXPECT_EQ(cars.size(), 85u);
    EXPECT_EQ(sers.size(), 85u);
    // The count of the last satellite must be complete even though the import stopped early.
    EXPECT_EQ(sats.back().carrierCount(), 1u);
    ASSERT_EQ(prompt.messages.size(), 1u);
    // Records are numbered from 1, and the number given is that of the first one not imported: 85
    // fit, so it is 86.
    EXPECT_EQ(prompt.messages[0].text,
              "The list holds more than one SDB can take (85 satellites, 65534 carriers, 65534 "
              "services).\nOnly the records before record 86 of 87 were imported.");
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Warning);
}

TEST_F(SdxParser, MoreServicesThanAnSdbHoldsStopsAtTheLimit) {
    // 65535 services on one carrier: the last one would be the 65535th.
    std::string bytes;
    SdxLine l = service("011303", "____");
    const std::string base = l.text();
    for (int i = 0; i < 65535; ++i) {
        std::string t = base;
        // Holds five digits and the NUL, as the largest number is 65534.
        char sid[8];
        std::snprintf(sid, sizeof sid, "%05d", i);
        t.replace(87, 5, sid);
        // The values run from 1000 to 8999 and start over, so they fill the four columns exactly
        // and neighbours always differ. Otherwise the duplicate rule would drop services, and the
        // limit would not be reached.
        t.replace(75, 4, std::to_string(1000 + i % 8000)); // never two equal in a row
        bytes += t + "\n";
    }
    parse(bytes);
    EXPECT_EQ(sers.size(), 65534u);
    ASSERT_EQ(cars.size(), 1u);
    // The carrier's count agrees with the services actually written, without the rejected one.
    EXPECT_EQ(cars[0].serviceCount(), 65534u);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].text.find("record 65535 of 65535"), std::string::npos);
}

// Carrier-only records each open a carrier of their own, so the same line repeated is enough to
// reach the limit.
TEST_F(SdxParser, MoreCarriersThanAnSdbHoldsStopsAtTheLimit) {
    std::string bytes;
    SdxLine l = service("011303", "____");
    l.type = '_';
    const std::string base = l.text();
    for (int i = 0; i < 65536; ++i)
        bytes += base + "\n";
    parse(bytes);
    EXPECT_EQ(cars.size(), 65534u);
    ASSERT_EQ(sats.size(), 1u);
    // The count has 16 bits in the satellite record, and 65534 still fits.
    EXPECT_EQ(sats[0].carrierCount(), 65534u);
    ASSERT_EQ(prompt.messages.size(), 1u);
    // The message names record 65535, the first that no longer fits, although one more follows it.
    EXPECT_NE(prompt.messages[0].text.find("record 65535 of 65536"), std::string::npos);
}

} // namespace
} // namespace vexo::exchange::test
