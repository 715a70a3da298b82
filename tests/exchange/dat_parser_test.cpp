// The Lyngsat DAT parser: the three kinds of lines and their tokens, grouping, which services are
// kept, damaged files, and a published list.

#include "exchange/dat_parser.h"

#include "database/bin_reader.h"
#include "database/database.h"
#include "exchange/import_bin.h"
#include "sdx_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vexo::exchange::test {
namespace {

using database::kNoPid;

// Feeds small hand-written lists to readDatFile and checks the satellite, carrier and service
// records it writes. The fixture stores the text as a source file, runs the parser and loads the
// three record files into sats, cars and sers, which the tests compare with expected values.
// Records refer to each other by index, so tests that drop or cut lines also check that these
// links still fit. Where the finished import BIN matters, the list is parsed with filterMode false
// and the BIN is then opened with the ordinary BIN reader. The last test does the same with a
// complete sample list.
const std::string kAstra = ":SAT \"Astra\" 19.2 E\n";
const std::string kTransponder = ":TRP 3 1172000 275000 133 H 0 3/4\n";

// The name goes between the quotes unchanged. The type is simply the rest of the line, so "R 8191
// 4330" adds trailing tokens after the R.
std::string chn(const std::string& name, int programNumber, const std::string& type = "T") {
    return ":CHN \"" + name + "\" " + std::to_string(programNumber) + " " + type + "\n";
}

// Each call of parseDat replaces sats, cars and sers, so one test can parse many texts in a loop.
// Messages and progress are not reset here: a test that parses repeatedly and counts them must
// clear them itself.
class DatParser : public SdxFixture {
  protected:
    // Gives back the parser's result, 1 for an import and 0 for a refusal. The records are loaded
    // whatever the result, so callers assert it before they look at them.
    int parseDat(const std::string& text, bool filterMode = true) {
        run.sourcePath = writeSource(text, "list.dat");
        run.filterMode = filterMode;
        const int result = readDatFile(run, defaults, prompt, progress);
        sats = loadRecords<ImportSatelliteRecord>(run.satelliteFile());
        cars = loadRecords<ImportCarrierRecord>(run.carrierFile());
        sers = loadRecords<ImportServiceRecord>(run.serviceFile());
        return result;
    }

    // The import BIN is read by the BIN reader without a word: no refusal, nothing left out.
    database::Database openImport() {
        database::Database db(32, 16);
        auto readerTemp = *platform::TempDir::create();
        // A prompt of its own, because the fixture's may already hold a warning from the parser,
        // which would spoil the check that the reader says nothing.
        testsupport::RecordingPrompt reader;
        EXPECT_EQ(database::openBinFile(db, reader, readerTemp, run.importBinFile()), 1);
        EXPECT_EQ(reader.texts(), std::vector<std::string>{});
        EXPECT_EQ(db.sdbCount(), 1u);
        return db;
    }

    // Every carrier lies within the satellites, every service within the carriers, and the
    // carriers' counts add up to the services in file order.
    void expectConsistent() const {
        // The index at which the next carrier's services must start. With counts 1, 2 and 1 the
        // starts have to be 0, 1 and 3, and the final total 4 must equal the number of service
        // records, so there are no gaps, overlaps or leftovers.
        std::uint64_t next = 0;
        for (const auto& c : cars) {
            EXPECT_LT(c.satelliteIndex(), sats.size());
            EXPECT_EQ(c.firstService(), next);
            next += c.serviceCount();
        }
        EXPECT_EQ(next, sers.size());
        for (const auto& s : sers)
            EXPECT_LT(s.carrierIndex(), cars.size());
    }
};

struct SatelliteCase {
    std::string line;
    std::string name;
    // In tenths of a degree: 19.2 is 192, and further decimals are dropped, so 19.25 is 192 too.
    std::uint32_t angle;
    // 1 for east, 0 for west. Only a capital W gives west; a small w or a missing direction counts
    // as east.
    std::uint32_t east;
};

// The odd rows fix how damaged lines are read. Without a closing quote the rest of the line
// becomes the name, so no angle or direction is left and they fall back to 0 and east. The angle
// wraps around: 409.7 is 4097 tenths, one past 4096, and is stored as 1.
TEST_F(DatParser, SatelliteLinesGiveNameAngleAndDirection) {
    const std::vector<SatelliteCase> cases = {
        {":SAT \"Astra\" 19.2 E", "Astra", 192, 1},
        {":SAT \"Sirius\" 5 E", "Sirius", 50, 1},
        {":SAT \"Thor\" 0.8 W", "Thor", 8, 0},
        {":SAT \"Thor\" 1.0 w", "Thor", 10, 1},
        {":SAT \"Two decimals\" 19.25 E", "Two decimals", 192, 1},
        {":SAT \"Modulo\" 409.7 W", "Modulo", 1, 0},
        {":SAT \"Intelsat 707 (C)  \" 1.0 W", "Intelsat 707 (C)", 10, 0},
        {":SAT \"A name longer than nineteen\" 7.0 E", "A name longer than", 70, 1},
        {":SAT \"No closing quote 19.2 W", "No closing quote 19", 0, 1},
        {":SAT \"Nothing after the name\"", "Nothing after the name", 0, 1},
        {":SAT", "", 0, 1},
    };
    for (const SatelliteCase& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(parseDat(c.line + "\n"), 1);
        ASSERT_EQ(sats.size(), 1u);
        // A record keeps 19 characters of a name, so "Nothing after the name" is expected as
        // "Nothing after the n". Trailing blanks are dropped after the cut, which is why the table
        // gives "A name longer than" without its nineteenth character, a blank.
        EXPECT_EQ(sats[0].name(), c.name.substr(0, 19));
        EXPECT_EQ(sats[0].angle(), c.angle);
        EXPECT_EQ(sats[0].east(), c.east);
        EXPECT_EQ(sats[0].marker(), 1u);
        EXPECT_EQ(sats[0].selected(), 0u);
        EXPECT_EQ(sats[0].filterFlags(), 0u);
        // The line says nothing about the position, so it has to come from the default satellite
        // record.
        EXPECT_EQ(sats[0].position(), defaults.satellite.position());
    }
}

struct CarrierCase {
    std::string tokens; // after ":TRP "
    // Polarization is 0 for H, 1 for V and 2 for L. R gives 3, and so does an unknown letter or a
    // missing token.
    std::uint32_t frequency, symbolRate, polarization, fec;
};

// The limits themselves still count as valid: 150005 becomes 15000 and stays, while 150015 becomes
// 15001, is too high and is cut to 1500. Two blanks in a row shift the later tokens by one place,
// so the frequency is empty and 118950 is read as the symbol rate 11895. A blank after the FEC
// turns it into Auto, but a carriage return there does no harm.
TEST_F(DatParser, CarrierLineTokens) {
    // Frequency and symbol rate: the token without its last character, or without its last two
    // when that is above 15000 MHz / 45000 kS/s. FEC: 0 Auto, 1 1/2, 2 2/3, 3 3/4, 4 5/6, 5 7/8.
    const std::vector<CarrierCase> cases = {
        {"1 118950 275000 1 V 0 3/4", 11895, 27500, 1, 3},
        {"1 1189500 2750000 1 H 0 5/6", 11895, 27500, 0, 4},
        {"1 150005 450005 1 L 0 7/8", 15000, 45000, 2, 5},
        {"1 150015 450015 1 R 0 1/2", 1500, 4500, 3, 1},
        {"1 37500 220000 1 x 0 2/3", 3750, 22000, 3, 2},
        {"1 118950 275000 1 V 0 Auto", 11895, 27500, 1, 0},
        {"1 118950 275000 1 V 0 3/5", 11895, 27500, 1, 0},
        {"1 118950 275000 1 V 0 3/4 ", 11895, 27500, 1, 0},
        {"1 118950 275000 1 V 0 3/4\r", 11895, 27500, 1, 3},
        {"1 118950 275000 1 V 0", 11895, 27500, 1, 0},
        {"1  118950 275000 1 V 0 3/4", 0, 11895, 3, 0}, // two blanks: an empty token
        {"", 0, 0, 3, 0},
    };
    for (const CarrierCase& c : cases) {
        SCOPED_TRACE(c.tokens);
        ASSERT_EQ(parseDat(kAstra + ":TRP " + c.tokens + "\n"), 1);
        ASSERT_EQ(cars.size(), 1u);
        EXPECT_EQ(cars[0].frequency, c.frequency);
        EXPECT_EQ(cars[0].symbolRate(), c.symbolRate);
        EXPECT_EQ(cars[0].polarization(), c.polarization);
        EXPECT_EQ(cars[0].fec(), c.fec);
        EXPECT_EQ(cars[0].name(), "Carrier1_S1");
        EXPECT_EQ(cars[0].marker(), 1u);
        EXPECT_EQ(cars[0].selected(), 0u);
        EXPECT_EQ(cars[0].filterFlags(), 0u);
        // A value the list does not carry, taken from the default carrier record.
        EXPECT_EQ(cars[0].lnbIndex(), defaults.carrier.lnbIndex());
    }
}

TEST_F(DatParser, ServiceLineFields) {
    ASSERT_EQ(parseDat(kAstra + kTransponder + ":CHN \"Canal + \" 8201 T\n" +
                       ":CHN \"Hit List\" 29461 R 160 80 8191\n" + ":CHN \"Data\" 70000 D\n" +
                       ":CHN \"Discovery Channel Espana\" 29116 T\n"),
              1);
    ASSERT_EQ(sers.size(), 4u);
    const std::vector<std::string> names = {"Canal +", "Hit List", "Data", "Discovery Channel E"};
    // Program numbers are kept to 16 bits, so 70000 comes back as 4464.
    const std::vector<std::uint32_t> numbers = {8201, 29461, 70000 % 65536, 29116};
    // T gives 1, television. Both R and the unknown letter D give 2.
    const std::vector<std::uint32_t> types = {1, 2, 2, 1};
    for (std::size_t i = 0; i < sers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sers[i].name(), names[i]);
        EXPECT_EQ(sers[i].programNumber(), numbers[i]);
        EXPECT_EQ(sers[i].serviceType(), types[i]);
        // No PIDs are taken from the list, not even for "Hit List", whose line goes on with 160 80
        // 8191 after the type.
        EXPECT_EQ(sers[i].videoPid(), kNoPid);
        EXPECT_EQ(sers[i].audioPid(), kNoPid);
        EXPECT_EQ(sers[i].pcrPid(), kNoPid);
        EXPECT_EQ(sers[i].freeToAir(), 1u);
        EXPECT_EQ(sers[i].marker(), 1u);
        EXPECT_EQ(sers[i].marker7(), 1u);
        EXPECT_EQ(sers[i].selected(), 0u);
        EXPECT_EQ(sers[i].carrierIndex(), 0u);
    }
}

// Identical lines are not merged: the second Astra line starts satellite 2, and the repeated
// transponder line starts another carrier. The :NET line between them leaves no record.
TEST_F(DatParser, EverySatelliteAndTransponderLineOpensItsOwnRecord) {
    ASSERT_EQ(parseDat(kAstra + ":NET \"Premiere World\" 133\n" + kTransponder + chn("A", 1) +
                       kTransponder + chn("B", 2) + chn("C", 3) + kAstra + kTransponder +
                       chn("D", 4) + ":END\n"),
              1);
    ASSERT_EQ(sats.size(), 2u);
    EXPECT_EQ(sats[0].firstCarrier(), 0u);
    EXPECT_EQ(sats[0].carrierCount(), 2u);
    // Carrier indexes run through the whole file rather than starting again for each satellite:
    // the first satellite owns 0 and 1, so the second begins at 2.
    EXPECT_EQ(sats[1].firstCarrier(), 2u);
    EXPECT_EQ(sats[1].carrierCount(), 1u);
    ASSERT_EQ(cars.size(), 3u);
    EXPECT_EQ(cars[0].name(), "Carrier1_S1");
    EXPECT_EQ(cars[1].name(), "Carrier2_S1");
    // The parser makes up carrier names from two numbers counted from 1, the carrier within its
    // satellite and the satellite itself. The first number starts again with each satellite.
    EXPECT_EQ(cars[2].name(), "Carrier1_S2");
    EXPECT_EQ(cars[2].satelliteIndex(), 1u);
    EXPECT_EQ(cars[1].firstService(), 1u);
    EXPECT_EQ(cars[1].serviceCount(), 2u);
    EXPECT_EQ(cars[2].firstService(), 3u);
    EXPECT_EQ(serviceNames(), (std::vector<std::string>{"A", "B", "C", "D"}));
    expectConsistent();
}

struct DuplicateCase {
    const char* what;
    std::string second;
    // Whether the second line gives a service of its own, so that two records are expected instead
    // of one.
    bool kept;
};

// A line is dropped when name, program number and type all match a service under the same
// transponder line. One difference among the three is enough to keep it, while tokens after the
// type make no difference.
TEST_F(DatParser, OnlyARepeatedLineIsADuplicate) {
    const std::string first = chn("Voice of America", 65280, "R");
    const std::vector<DuplicateCase> cases = {
        {"the same line again", first, false},
        {"the same with other trailing tokens", chn("Voice of America", 65280, "R 8191 4330"),
         false},
        {"the same name as TV", chn("Voice of America", 65280, "T"), true},
        {"another program number", chn("Voice of America", 65281, "R"), true},
        {"another name", chn("VoA Music Mix", 65280, "R"), true},
        {"a name alike in its first 19 characters", chn("Voice of America 2", 65280, "R"), true},
        {"the same after another transponder line", kTransponder + first, true},
    };
    for (const DuplicateCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(parseDat(kAstra + kTransponder + first + c.second), 1);
        EXPECT_EQ(sers.size(), c.kept ? 2u : 1u);
        expectConsistent();
    }
}

// Different services may end up with the same stored name, so a name cannot serve as a key. These
// two still differ by their program numbers, 3910 and 3913.
TEST_F(DatParser, NamesAlikeUpToTheCutAreTwoServices) {
    ASSERT_EQ(parseDat(kAstra + kTransponder + chn("Primafila Cinema Sala 1A", 3910) +
                       chn("Primafila Cinema Sala 1B", 3913)),
              1);
    ASSERT_EQ(sers.size(), 2u);
    EXPECT_EQ(sers[0].name(), "Primafila Cinema Sa");
    EXPECT_EQ(sers[1].name(), "Primafila Cinema Sa");
}

// A number already used in the carrier moves up to the next free one, in file order. The second
// 242 becomes 243, so the later 243 finds 243 and 244 taken and gets 245, and the second 244 then
// gets 246. The next transponder starts afresh, so its 242 stays.
TEST_F(DatParser, ProgramNumbersAreMadeUniqueWithinTheirCarrier) {
    // As the list has them on its second Premiere transponder.
    ASSERT_EQ(parseDat(kAstra + kTransponder + chn("Superdom 4", 242) +
                       chn("Champions League 4", 242) + chn("Superdom 6", 244) +
                       chn("Champions League 5", 243) + chn("F1 Info", 244) + kTransponder +
                       chn("Other carrier", 242)),
              1);
    EXPECT_EQ(programNumbers(), (std::vector<std::uint32_t>{242, 243, 244, 245, 246, 242}));
}

// The transponder line ahead of the satellite is neither stored nor counted, so the first one
// after it is still Carrier1_S1. A satellite alone is not enough for a service: the :CHN line
// between :SAT and :TRP is dropped as well.
TEST_F(DatParser, LinesBeforeTheirSatelliteOrTransponderAreNotImported) {
    ASSERT_EQ(parseDat(chn("Before any transponder", 1) + kTransponder + chn("Orphan", 2) + kAstra +
                           chn("Before the first transponder", 3) + kTransponder + chn("Kept", 4),
                       false),
              1);
    ASSERT_EQ(sats.size(), 1u);
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0].name(), "Carrier1_S1");
    EXPECT_EQ(serviceNames(), std::vector<std::string>{"Kept"});
    expectConsistent();
    openImport();
}

// A tag counts only at the very start of a line, in capitals and as a whole word, so :SATELLITE
// and :TRPX open no records.
TEST_F(DatParser, OtherLinesAreSkipped) {
    ASSERT_EQ(parseDat(kAstra + ":SATELLITE \"X\" 1.0 E\n" + ":TRPX 1 2 3\n" + " :CHN \"Y\" 1 T\n" +
                       ":chn \"Z\" 1 T\n" + "random text\n" + kTransponder + chn("A", 1)),
              1);
    EXPECT_EQ(sats.size(), 1u);
    EXPECT_EQ(cars.size(), 1u);
    EXPECT_EQ(serviceNames(), std::vector<std::string>{"A"});
}

// The W and the 3/4 are the last tokens on their lines, where a carriage return left in place
// could spoil the match.
TEST_F(DatParser, CarriageReturnsAndAMissingLastLineEndAreRead) {
    ASSERT_EQ(parseDat(":SAT \"Astra\" 19.2 W\r\n:TRP 3 1172000 275000 133 H 0 3/4\r\n"
                       ":CHN \"Last\" 17 T"),
              1);
    ASSERT_EQ(sats.size(), 1u);
    EXPECT_EQ(sats[0].east(), 0u);
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0].fec(), 3u);
    ASSERT_EQ(sers.size(), 1u);
    EXPECT_EQ(sers[0].name(), "Last");
    EXPECT_EQ(sers[0].programNumber(), 17u);
}

// The rest of an overlong line has to be skipped up to its line end. Otherwise it would be taken
// for the next line.
TEST_F(DatParser, ALongLineIsReadAsOneLineOfItsFirst255Characters) {
    const std::string longName(300, 'n');
    // What stands after the 255th character must not pass for a line of its own.
    const std::string hidden =
        ":CHN \"A\" 1 T" + std::string(255 - 12, ' ') + ":CHN \"Hidden\" 2 T\n";
    // The visible part of the hidden line is 12 characters long and padded to 255, so the second
    // :CHN starts exactly at character 256, where a reader working in pieces would begin a new
    // line.
    ASSERT_EQ(parseDat(kAstra + kTransponder + chn(longName, 7) + hidden + chn("B", 3)), 1);
    ASSERT_EQ(sers.size(), 3u);
    EXPECT_EQ(sers[0].name(), std::string(19, 'n'));
    EXPECT_EQ(sers[0].serviceType(), 2u); // the type lay beyond the 255th character
    // The cut also removes the closing quote, so the number is lost along with the type and reads
    // as 0.
    EXPECT_EQ(sers[0].programNumber(), 0u);
    EXPECT_EQ(sers[1].name(), "A");
    EXPECT_EQ(sers[2].name(), "B");
}

TEST_F(DatParser, ProgressRunsOverTheColonsAndStepsOncePerLine) {
    ASSERT_EQ(parseDat(kAstra + kTransponder + chn("Time: now", 1) + "\n" + chn("B", 2)), 1);
    // The range counts every colon, including the one inside "Time: now": 1 for the satellite, 1
    // for the transponder, 2 for the first service and 1 for the second. Steps count lines
    // instead, so the two need not agree in general.
    EXPECT_EQ(progress.ranges, std::vector<std::uint64_t>{5});
    EXPECT_EQ(progress.steps, 5u); // four lines and an empty one
}

// A list without a colon is no error. The result is still 1, progress is not started, and the
// record files are written empty, so that a valid BIN without satellites can be built.
TEST_F(DatParser, FilesWithoutAColonImportNoSatellite) {
    for (const std::string& text :
         {std::string(), std::string("SAT \"Astra\" 19.2 E\n"), std::string(10000, '\n')}) {
        SCOPED_TRACE(text.size());
        ASSERT_EQ(parseDat(text, false), 1);
        EXPECT_TRUE(progress.ranges.empty());
        EXPECT_EQ(progress.steps, 0u);
        EXPECT_TRUE(sats.empty());
        EXPECT_TRUE(std::filesystem::exists(run.serviceFile()));
        EXPECT_TRUE(prompt.messages.empty());
        database::Database db = openImport();
        EXPECT_EQ(db.currentSdb().satelliteCount(), 0u);
    }
}

TEST_F(DatParser, ASourceThatCannotBeOpenedIsReported) {
    run.sourcePath = files.file("missing.dat");
    EXPECT_EQ(readDatFile(run, defaults, prompt, progress), 0);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Error in opening file");
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Error);
    EXPECT_FALSE(std::filesystem::exists(run.importBinFile()));
}

// The source itself can be read here; what fails is the run's own folder, which does not exist.
// The user gets the same message as for a missing source.
TEST_F(DatParser, IntermediateFilesThatCannotBeMadeAreReported) {
    run = ImportRun(files.file("no such folder"));
    // Set after the new run is assigned, since the assignment replaces the whole run including its
    // source path.
    run.sourcePath = writeSource(kAstra, "list.dat");
    EXPECT_EQ(readDatFile(run, defaults, prompt, progress), 0);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Error in opening file");
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Error);
}

// The import still succeeds with what came before the limit. Reading stops at the 86th satellite,
// so its transponder and service are not attached to Sat84, which keeps its single carrier.
TEST_F(DatParser, MoreThan85SatellitesAreCutAtTheLimitAndTheUserIsTold) {
    std::string text;
    for (int i = 0; i < 86; ++i)
        text += ":SAT \"Sat" + std::to_string(i) + "\" 1.0 W\n" + kTransponder + chn("A", 1);
    ASSERT_EQ(parseDat(text, false), 1);
    EXPECT_EQ(sats.size(), 85u);
    EXPECT_EQ(cars.size(), 85u);
    EXPECT_EQ(sers.size(), 85u);
    EXPECT_EQ(sats[84].name(), "Sat84");
    EXPECT_EQ(sats[84].carrierCount(), 1u);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Warning);
    // Each satellite brings three records, 86 * 3 = 258 in all. The 85 that fit use up 255, so
    // record 256 is the first one left out.
    EXPECT_NE(prompt.messages[0].text.find("before record 256 of 258"), std::string::npos)
        << prompt.messages[0].text;
    database::Database db = openImport();
    EXPECT_EQ(db.currentSdb().satelliteCount(), 85u);
}

// One limit serves both rounds: kMaxCarriers is the expected count for carriers and for services
// alike.
TEST_F(DatParser, MoreCarriersOrServicesThanAnSdbHoldsAreCutAtTheLimit) {
    for (bool carriers : {true, false}) {
        SCOPED_TRACE(carriers ? "carriers" : "services");
        std::string text = kAstra;
        if (!carriers)
            text += kTransponder;
        // One record more than fits. The services share the name S, so their running program
        // numbers keep them from being dropped as repeats.
        for (std::size_t i = 0; i < database::kMaxCarriers + 1; ++i)
            text += carriers ? kTransponder : chn("S", static_cast<int>(i));
        // The warning of the first round would otherwise be counted in the second.
        prompt.messages.clear();
        ASSERT_EQ(parseDat(text, false), 1);
        EXPECT_EQ(carriers ? cars.size() : sers.size(), database::kMaxCarriers);
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Warning);
        expectConsistent();
        openImport();
    }
}

// Only the outcome is checked: the parse succeeds, the indexes fit together and the BIN opens
// without a message. Warnings from the parser itself are allowed.
TEST_F(DatParser, BinaryGarbageGivesAnImportTheReaderAccepts) {
    // The fixed seed gives the same texts on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    // Real tags, quotes and values are mixed in because purely random bytes would hardly ever form
    // a line the parser accepts. The zero byte needs the counted constructor, as a plain literal
    // would end before it and give an empty string.
    const std::vector<std::string> pieces = {":SAT ",
                                             ":TRP ",
                                             ":CHN ",
                                             "\"",
                                             " ",
                                             "\n",
                                             "\r",
                                             "19.2",
                                             "W",
                                             "T",
                                             "3/4",
                                             "1172000",
                                             std::string(1, '\0')};
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        std::string text;
        const std::size_t parts = 1 + random() % 2000;
        for (std::size_t i = 0; i < parts; ++i) {
            // About one part in three is a single random byte, the others come from the pieces
            // above.
            if (random() % 3 == 0)
                text += static_cast<char>(random());
            else
                text += pieces[random() % pieces.size()];
        }
        ASSERT_EQ(parseDat(text, false), 1);
        expectConsistent();
        openImport();
    }
}

// nokia.dat, a list in Lyngsat form. Its counts were taken from the file with grep and awk, not
// from a run of the parser: 16 ":SAT" lines, 182 ":TRP" lines, every ":TRP" after the first
// ":SAT" and no ":CHN" before the first ":TRP"; 1690 ":CHN" lines, of which three repeat the line
// before them on the same transponder with the same name, program number and type (two "RFE/Radio
// Liberty" and one "Voice of America", all 65280, on the transponder before the first "HotBird"),
// so 1687 services: 1099 TV and 588 radio. 2071 lines, 2076 ":" characters.
TEST(DatSampleList, NokiaListImportsEveryService) {
    const std::filesystem::path path = std::filesystem::path(VEXO_SAMPLE_LISTS_DIR) / "nokia.dat";
    // A missing list skips the test instead of failing it, so the suite also runs where the
    // samples are not installed.
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "sample lists not available";
    auto temp = *platform::TempDir::create();
    ImportRun run(temp.path());
    run.sourcePath = path;
    database::DefaultRecords defaults;
    database::initDefaultRecords(defaults);
    testsupport::RecordingPrompt prompt;
    CountingProgress progress;
    ASSERT_EQ(readDatFile(run, defaults, prompt, progress), 1);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(progress.ranges, std::vector<std::uint64_t>{2076});
    // Fewer than the 2076 of the range, because steps are lines and some lines hold more than one
    // colon.
    EXPECT_EQ(progress.steps, 2071u);

    const auto sats = loadRecords<ImportSatelliteRecord>(run.satelliteFile());
    const auto cars = loadRecords<ImportCarrierRecord>(run.carrierFile());
    const auto sers = loadRecords<ImportServiceRecord>(run.serviceFile());
    ASSERT_EQ(sats.size(), 16u);
    EXPECT_EQ(cars.size(), 182u);
    EXPECT_EQ(sers.size(), 1687u);
    std::size_t tv = 0;
    for (const auto& s : sers)
        tv += s.serviceType() == 1 ? 1 : 0;
    // The other 588 services are radio, since together they make 1687.
    EXPECT_EQ(tv, 1099u);

    // Line 1: :SAT "Astra" 19.2 E; line 3: :TRP 1074 1189500 275000 1 V 0 3/4.
    EXPECT_EQ(sats[0].name(), "Astra");
    EXPECT_EQ(sats[0].angle(), 192u);
    EXPECT_EQ(sats[0].east(), 1u);
    EXPECT_EQ(sats[0].carrierCount(), 1u);
    EXPECT_EQ(cars[0].frequency, 11895u);
    EXPECT_EQ(cars[0].symbolRate(), 27500u);
    EXPECT_EQ(cars[0].polarization(), 1u);
    EXPECT_EQ(cars[0].fec(), 3u);
    EXPECT_EQ(cars[0].serviceCount(), 2u);
    EXPECT_EQ(sers[1].name(), "Hit List");
    EXPECT_EQ(sers[1].programNumber(), 29461u);
    EXPECT_EQ(sers[1].serviceType(), 2u);
    // Line 1812: :SAT "Thor" 0.8 W, the thirteenth.
    EXPECT_EQ(sats[12].name(), "Thor");
    EXPECT_EQ(sats[12].angle(), 8u);
    EXPECT_EQ(sats[12].east(), 0u);
    EXPECT_EQ(sats[14].name(), "Intelsat 707 (C)");

    // Builds the BIN as a separate step from the run just parsed and hands out only the service
    // count. The count must match the number of service records, which shows that nothing is lost
    // between the record files and the BIN.
    const auto db = [&] {
        database::Database d(32, 16);
        auto readerTemp = *platform::TempDir::create();
        testsupport::RecordingPrompt reader;
        run.filterMode = false;
        buildImportBin(run, defaults);
        EXPECT_EQ(database::openBinFile(d, reader, readerTemp, run.importBinFile()), 1);
        EXPECT_EQ(reader.texts(), std::vector<std::string>{});
        return d.currentSdb().serviceCount();
    }();
    EXPECT_EQ(db, 1687u);
}

} // namespace
} // namespace vexo::exchange::test
