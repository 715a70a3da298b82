// The `vexo` command line: loading like the editor, the report, the JSON dump, messages on
// standard error and the exit status.

#include "cli/commands.h"
#include "cli/stream_prompt.h"
#include "exchange/sdx_fixture.h"
#include "platform/temp_dir.h"
#include "run_vexo.h"
#include "support/bin_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>

namespace vexo::cli {
namespace {

using testsupport::Bytes;
using testsupport::entry;

// Supplies each test with a directory of its own, so a test can check that an output file was not
// created without meeting leftovers of another test.
class Cli : public ::testing::Test {
  protected:
    std::string file(const Bytes& bytes, const std::string& name) {
        const auto path = dir.file(name);
        testsupport::writeFile(path, bytes);
        return path.string();
    }
    platform::TempDir dir = *platform::TempDir::create();
};

// Line breaks and tabs inside a message are written as the two characters \n and \t, so one
// message stays one line on standard error. That is why the error texts expected further down
// contain a doubled backslash.
TEST(CliOutput, MessagesAreOneLineWithTheirIconName) {
    std::ostringstream err;
    StreamPrompt prompt(err);
    platform::Prompt& p = prompt;
    p.show("first\nsecond\tthird", platform::Icon::Error);
    p.show("w", platform::Icon::Warning);
    p.show("i", platform::Icon::Information);
    p.show("n", platform::Icon::None);
    // A command line has nobody to press a button: the question is printed like a message and the
    // answer is No.
    EXPECT_EQ(p.ask("q?", platform::Buttons::YesNo, platform::Icon::Question),
              platform::Answer::No);
    EXPECT_EQ(err.str(), "error: first\\nsecond\\tthird\nwarning: w\ninformation: i\nnone: n\n"
                         "question: q?\n");
}

TEST_F(Cli, InfoPrintsTheReportOfTheShippedSample) {
    const Outcome r = vexo({"info", VEXO_SAMPLE_BIN});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Europe: 85 satellites, 16 LNBs, 4 carriers, 9 services; Test: 1 carrier and 1 service,
    // compressed on save; one UBI.
    const long europe = 28 * 85 + 8 * 16 + 104 + 36 * 4 + 34 * 9;
    // The same sum with one carrier and one service gives 2682 bytes.
    const long test = 28 * 85 + 8 * 16 + 104 + 36 * 1 + 34 * 1;
    // Both databases count at full size here, also the one compressed on save: 24 + 56 + 28 + 3062
    // + 2682 + 28 = 5880 bytes, or 5.74 KB. The report labels this total as uncompressed.
    const long total = 24 + 28 * 2 + 28 + europe + test + 28;
    char line[128];
    std::snprintf(line, sizeof line, "\nEurope  No \t016\t085\t004\t009\t%5.2f/%03ld",
                  europe / 1024.0, europe);
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    // For a database compressed on save the report shows a quarter of its size, in whole bytes:
    // 2682 / 4 gives 670, or 0.65 KB.
    std::snprintf(line, sizeof line, "\nTest    Yes\t016\t085\t001\t001\t%5.2f/%03ld",
                  (test / 4) / 1024.0, test / 4);
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    std::snprintf(line, sizeof line, "Total bin size \t: %5.2fKB/%ldbytes\n (Uncompressed)\n",
                  total / 1024.0, total);
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
}

TEST_F(Cli, FailuresArePrintedAndGiveStatusOne) {
    const std::string good = file(testsupport::sampleImage(1, 0, 0).bytes(), "good.bin");
    // The missing file comes first, so the test shows that a failure does not stop the files after
    // it, yet still decides the exit status.
    const Outcome r = vexo({"info", dir.file("missing.bin").string(), good});
    EXPECT_EQ(r.status, 1);
    // The backslash and n are literal characters here, the escaped line break of the message.
    EXPECT_EQ(r.err, "error: Error No: -3 \\n File Access Error!!!\n");
    // The good file was still read.
    EXPECT_NE(r.out.find("\nSDB1    No \t016\t085\t000\t000"), std::string::npos) << r.out;
}

TEST_F(Cli, UsageErrorsGiveStatusTwo) {
    // In turn: no command, two commands without a file, an unknown command and an unknown option.
    // Status 2 is kept for wrong usage, while a file that cannot be read gives 1.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"info"}, {"dump"}, {"frobnicate", "x.bin"}, {"info", "--bogus", "x.bin"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome r = vexo(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err, "");
    }
    EXPECT_EQ(vexo({"--help"}).status, 0);
}

TEST_F(Cli, DumpWritesTheWholeDatabase) {
    // Two satellites with two carriers each and two services on each carrier, numbered through:
    // satellite 1 owns carriers 2 and 3, and carrier 3 owns services 6 and 7. The indexes expected
    // below follow from this.
    testsupport::Image image = testsupport::sampleImage(2, 2, 2);
    // The name is a single byte 0xFC in the image. JSON has to be UTF-8, so the dump must turn it
    // into the two bytes C3 BC.
    image.satellites[0].name = "T\xFCrksat";
    image.carriers[3].w2high = 0x1234;
    // The reverse of the natural order, so a dump that ignored the stored order would be noticed.
    image.order = std::vector<std::uint16_t>{7, 6, 5, 4, 3, 2, 1, 0};
    image.groups[2].tvName = "Kids";
    image.groups[2].tvMembers = {1, 4};
    image.groups[2].radioMembers = {3};
    testsupport::Container container;
    container.sdbs = {entry("Main", image, true)};
    testsupport::UbiBlock ubis;
    testsupport::Ubi ubi;
    // The low digit is 0xB: the two lowest bits are the flags for summer time and the plus sign (1
    // + 2), and the 2 half hours sit above them as 2 << 2 = 8.
    ubi.settings = 0x8000000Bu; // summer time, +, 2 half hours, bit 31 kept
    ubi.parentalCode = 4711;
    ubis.ubis.emplace_back("Living", ubi);
    container.ubis = ubis;
    // Compression of the whole file, of each SDB and of the UBIs are separate flags. Here the
    // first two are set and the third is not, so a mix-up would show in the dump.
    container.compressedWhole = true;

    const Outcome r = vexo({"dump", file(container.bytes(), "main.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);

    EXPECT_EQ(j["compressWholeFile"], 1);
    EXPECT_EQ(j["ubiCompressOnSave"], 0);
    EXPECT_EQ(j["sdbVersionMajor"], 1);
    ASSERT_EQ(j["sdbs"].size(), 1u);
    const auto& sdb = j["sdbs"][0];
    EXPECT_EQ(sdb["name"], "Main");
    EXPECT_EQ(sdb["slot"], 0);
    // The slot counts from 0 and the position from 1. The save options address an SDB by its
    // position.
    EXPECT_EQ(sdb["position"], 1);
    EXPECT_EQ(sdb["compressOnSave"], 1);
    ASSERT_EQ(sdb["lnbs"].size(), 16u);
    EXPECT_EQ(sdb["lnbs"][3]["freq1"], 9753);
    // The raw word beside the decoded fields: freq1 takes the low 14 bits, the second frequency
    // the next 14, then two bits holding 2 and one bit above them. Both frequencies fit, since 14
    // bits reach 16383.
    EXPECT_EQ(sdb["lnbs"][3]["words"][0], 9753u | 10603u << 14 | 2u << 28 | 1u << 30);
    ASSERT_EQ(sdb["satellites"].size(), 85u);
    EXPECT_EQ(sdb["satellites"][0]["name"], "T\xC3\xBCrksat");
    EXPECT_EQ(sdb["satellites"][1]["carrierList"], nlohmann::json::array({2, 3}));
    EXPECT_EQ(sdb["satellites"][1]["angle"], 11);
    const auto& carrier = sdb["carriers"][3];
    EXPECT_EQ(carrier["name"], "TP 2.2");
    EXPECT_EQ(carrier["serviceList"], nlohmann::json::array({6, 7}));
    EXPECT_EQ(carrier["satelliteIndex"], 1);
    EXPECT_EQ(carrier["polarization"], 1);
    // The value put into w2high fills the upper 16 bits and leaves the decoded lower half alone,
    // which gives 0x12340401.
    EXPECT_EQ(carrier["words"][2], 1u | 1u << 10 | 0x1234u << 16);
    const auto& service = sdb["services"][7];
    EXPECT_EQ(service["name"], "Svc 8");
    EXPECT_EQ(service["programNumber"], 2);
    EXPECT_EQ(service["carrierIndex"], 3);
    // Positions within a carrier count from 0: service 7 is the second entry of the carrier's list
    // {6, 7}.
    EXPECT_EQ(service["carrierPosition"], 1);
    EXPECT_EQ(service["audioPid"], 201);
    EXPECT_EQ(sdb["serviceOrder"], nlohmann::json::array({7, 6, 5, 4, 3, 2, 1, 0}));
    ASSERT_EQ(sdb["favourites"].size(), 8u);
    EXPECT_EQ(sdb["favourites"][2]["tvName"], "Kids");
    // Only the TV name was set above, so the radio name keeps its default, numbered from 1: group
    // 2 is "Favourite3".
    EXPECT_EQ(sdb["favourites"][2]["radioName"], "Favourite3");
    EXPECT_EQ(sdb["favourites"][2]["tvMembers"], nlohmann::json::array({1, 4}));
    EXPECT_EQ(sdb["favourites"][2]["radioMembers"], nlohmann::json::array({3}));
    // The member counts are packed into the group's word: two TV members from bit 4 and one radio
    // member from bit 16, so 32 + 65536 = 65568.
    EXPECT_EQ(sdb["favourites"][2]["word"], 2u << 4 | 1u << 16);

    ASSERT_EQ(j["ubis"].size(), 1u);
    const auto& u = j["ubis"][0];
    EXPECT_EQ(u["name"], "Living");
    EXPECT_EQ(u["summerTime"], 1);
    EXPECT_EQ(u["tzPositive"], 1);
    EXPECT_EQ(u["tzHalfHours"], 2);
    EXPECT_EQ(u["parentalCode"], 4711);
    EXPECT_EQ(u["osdLanguage"], "ENG");
    EXPECT_EQ(u["audioLanguages"], nlohmann::json::array({"ENG", "GER", "FRE", "ITA"}));
    ASSERT_EQ(u["words"].size(), 7u);
    EXPECT_EQ(u["words"][0], 0x8000000Bu);
    // A language code is packed with its first letter in the lowest byte: E, N, G are 0x45, 0x4E,
    // 0x47 and give 0x474E45.
    EXPECT_EQ(u["words"][1], 'E' | 'N' << 8 | 'G' << 16);
    EXPECT_EQ(u["words"][6], 4711);
}

// A bare image carries no name and is called after its place, "SDB1", while SDBs from a container
// keep theirs. Slots and positions run on across the files, so "C", second in its own file, is
// third in the database.
TEST_F(Cli, FilesAreReadInOrderIntoOneDatabase) {
    const std::string a = file(testsupport::sampleImage(1, 1, 1).bytes(), "a.bin");
    testsupport::Container two;
    two.sdbs = {entry("B", testsupport::sampleImage(1, 0, 0)),
                entry("C", testsupport::sampleImage(1, 0, 0))};
    const std::string b = file(two.bytes(), "b.bin");
    const Outcome r = vexo({"dump", a, b});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["sdbs"].size(), 3u);
    EXPECT_EQ(j["sdbs"][0]["name"], "SDB1");
    EXPECT_EQ(j["sdbs"][1]["name"], "B");
    EXPECT_EQ(j["sdbs"][2]["name"], "C");
    EXPECT_EQ(j["sdbs"][2]["position"], 3);
    EXPECT_EQ(j["sdbs"][2]["slot"], 2);
}

TEST_F(Cli, AFirstFileThatFailsLeavesNothingForTheNextOne) {
    // One good SDB, then one that cannot be read: the editor would drop this database.
    testsupport::Image broken = testsupport::sampleImage(1, 0, 0);
    // One more than the limit of 16, which makes this SDB unreadable.
    broken.lnbs.resize(17);
    testsupport::Container bad;
    // The good SDB stands before the broken one, so it has already been read when the load fails.
    // It must be dropped with the rest.
    bad.sdbs = {entry("Good", testsupport::sampleImage(1, 0, 0)), entry("Bad", broken)};
    const std::string first = file(bad.bytes(), "bad.bin");
    const std::string second = file(testsupport::sampleImage(1, 0, 0).bytes(), "next.bin");
    const Outcome r = vexo({"dump", first, second});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: LNB records exceeds the limit 16. Can not continue.\n");
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["sdbs"].size(), 1u);
    // The next file starts from an empty database: its image gets slot 0 and the name "SDB1", not
    // a place behind "Good". The exit status stays 1 for the earlier failure.
    EXPECT_EQ(j["sdbs"][0]["name"], "SDB1");
    EXPECT_EQ(j["sdbs"][0]["slot"], 0);
}

// Other tests call the commands through vexo(). This one starts the built program, to check that
// the status really reaches the shell.
TEST_F(Cli, TheInstalledCommandReportsItsStatus) {
    auto status = [](const std::string& args) {
        const std::string command = std::string(VEXO_CLI_EXE) + " " + args + " >/dev/null 2>&1";
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not the exit code, so the code has to be extracted. A
        // run that did not end by a normal exit gives -1, which matches none of the expected
        // values.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(status(std::string("info ") + VEXO_SAMPLE_BIN), 0);
    EXPECT_EQ(status("dump " + dir.file("none.bin").string()), 1);
    EXPECT_EQ(status(""), 2);
}

// A file that cannot be opened gives empty bytes and no error, so two missing files would compare
// equal. The tests therefore assert that the save or import succeeded before they read its output.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Cli, SavingTheSampleGivesTheSameFileBack) {
    const std::string copy = dir.file("copy.bin").string();
    // The initials are written into the file, so they must be given as the sample has them for the
    // copy to match byte for byte.
    const Outcome r = vexo({"save", VEXO_SAMPLE_BIN, "-o", copy, "--initials", "VXO"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readBytes(copy), readBytes(VEXO_SAMPLE_BIN));
    const Outcome same = vexo({"compare", VEXO_SAMPLE_BIN, copy});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "same\n");
}

TEST_F(Cli, SaveOptionsChangeWhatIsWritten) {
    const std::string outFile = dir.file("out.bin").string();
    const Outcome r = vexo({"save", VEXO_SAMPLE_BIN, "-o", outFile, "--compress-file", "on",
                            "--compress-sdb", "1", "on", "--compress-sdb", "2", "off",
                            "--compress-ubi", "on", "--version", "2.7", "--initials", "Q"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Read directly from the file, not through the dump: bytes 2 and 3 hold the version 2.7 and
    // byte 8 the first of the initials. They are readable although whole-file compression is on.
    const Bytes bytes = readBytes(outFile);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[3], 7);
    EXPECT_EQ(bytes[8], 'Q');
    EXPECT_EQ(bytes[11], 1);
    const auto j = nlohmann::json::parse(vexo({"dump", outFile}).out);
    EXPECT_EQ(j["compressWholeFile"], 1);
    EXPECT_EQ(j["ubiCompressOnSave"], 1);
    // The option counts SDBs from 1 and the JSON array from 0, so "--compress-sdb 1 on" shows up
    // at index 0.
    EXPECT_EQ(j["sdbs"][0]["compressOnSave"], 1);
    EXPECT_EQ(j["sdbs"][1]["compressOnSave"], 0);
    EXPECT_EQ(vexo({"compare", VEXO_SAMPLE_BIN, outFile}).out, "different\n");
}

TEST_F(Cli, SaveOfOneSdbOrOfChosenSatellites) {
    const std::string one = dir.file("one.bin").string();
    // Saving a single SDB leaves the UBIs out, although the sample has one.
    ASSERT_EQ(vexo({"save", VEXO_SAMPLE_BIN, "-o", one, "--only-sdb", "2"}).status, 0);
    auto j = nlohmann::json::parse(vexo({"dump", one}).out);
    ASSERT_EQ(j["sdbs"].size(), 1u);
    EXPECT_EQ(j["sdbs"][0]["name"], "Test");
    EXPECT_EQ(j["ubis"].size(), 0u);

    const std::string sats = dir.file("sats.bin").string();
    // Unlike SDB positions, satellites count from 0, and the list also sets the new order: "2,0"
    // puts the third satellite first. Only the carriers and services of the chosen ones come
    // along, here 3 of 4 and 6 of 9.
    ASSERT_EQ(vexo({"save", VEXO_SAMPLE_BIN, "-o", sats, "--only-sdb", "1", "--satellites", "2,0"})
                  .status,
              0);
    j = nlohmann::json::parse(vexo({"dump", sats}).out);
    ASSERT_EQ(j["sdbs"].size(), 1u);
    EXPECT_EQ(j["sdbs"][0]["satellites"][0]["name"], "Thor");
    EXPECT_EQ(j["sdbs"][0]["satellites"][1]["name"], "Astra 1");
    EXPECT_EQ(j["sdbs"][0]["carriers"].size(), 3u);
    EXPECT_EQ(j["sdbs"][0]["services"].size(), 6u);
}

TEST_F(Cli, SaveRefusesWhatTheEditorWouldRefuse) {
    const std::string outFile = dir.file("out.bin").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        // Null marks the case in which the output directory does not exist; there only the start
        // of the warning is compared, not the whole text.
        const char* err;
    };
    testsupport::Image noSatellites;
    // LNBs but no satellites: the image can be loaded, but it must not be saved, because a valid
    // SDB needs at least one satellite record.
    noSatellites.lnbs.resize(16);
    const std::string empty = file(noSatellites.bytes(), "empty.bin");
    // Values that cannot be used give 2: a version part above 255, an SDB position that does not
    // exist, or satellite 85 when the indexes end at 84. A database that cannot be saved or a path
    // that cannot be written gives 1.
    const Case cases[] = {
        {{"save", VEXO_SAMPLE_BIN, "-o", outFile, "--version", "300.1"},
         2,
         "error: Major Version should be less than 256\n"},
        {{"save", VEXO_SAMPLE_BIN, "-o", outFile, "--version", "1.256"},
         2,
         "error: Minor Version should be less than 256\n"},
        {{"save", VEXO_SAMPLE_BIN, "-o", outFile, "--only-sdb", "3"},
         2,
         "vexo save: --only-sdb: no SDB at position 3\n"},
        {{"save", VEXO_SAMPLE_BIN, "-o", outFile, "--compress-sdb", "9", "on"},
         2,
         "vexo save: --compress-sdb: no SDB at position 9\n"},
        {{"save", VEXO_SAMPLE_BIN, "-o", outFile, "--only-sdb", "1", "--satellites", "85"},
         2,
         "vexo save: --satellites: the SDB has no satellite 85\n"},
        {{"save", empty, "-o", outFile},
         1,
         "information: Invalid SDB(s) - 1 . \\nNOTE: Valid SDB should contain atleast one "
         "satellite record.\n"},
        {{"save", empty, "-o", outFile, "--only-sdb", "1"},
         1,
         "information: Invalid SDB. \\nNOTE: Valid SDB should contain atleast one satellite "
         "record.\n"},
        {{"save", VEXO_SAMPLE_BIN, "-o", dir.file("none").string() + "/x.bin"}, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome r = vexo(c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.err)
            EXPECT_EQ(r.err, c.err);
        else
            EXPECT_NE(r.err.find("warning: Error No: -11 \\n Save as BIN File"), std::string::npos)
                << r.err;
        // The cases share one output path, so this also makes sure that no earlier case has left a
        // file there.
        EXPECT_FALSE(std::filesystem::exists(outFile));
    }
    EXPECT_EQ(vexo({"save", VEXO_SAMPLE_BIN, "-o", outFile, "--compress-sdb", "1", "maybe"}).status,
              2);
    // A satellite list is accepted only together with --only-sdb, since the indexes refer to one
    // SDB.
    EXPECT_EQ(vexo({"save", VEXO_SAMPLE_BIN, "-o", outFile, "--satellites", "1"}).status, 2);
}

TEST_F(Cli, CompareTellsSameOrDifferent) {
    const std::string a = file(testsupport::sampleImage(1, 1, 1).bytes(), "a.bin");
    testsupport::Container c;
    // The same image as in the first file, but wrapped in a container with a name. The comparison
    // has to tell the two apart although the records are equal.
    c.sdbs = {entry("A", testsupport::sampleImage(1, 1, 1))};
    const std::string b = file(c.bytes(), "b.bin");
    const Outcome same = vexo({"compare", b, b});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "same\n");
    const Outcome different = vexo({"compare", a, b});
    EXPECT_EQ(different.status, 1);
    EXPECT_EQ(different.out, "different\n");
    const Outcome missing = vexo({"compare", b, dir.file("none.bin").string()});
    // Status 1 covers both a difference and a file that cannot be read. Only the output tells them
    // apart: "different" on one stream or an error on the other.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "error: Error No: -3 \\n File Access Error!!!\n");
    EXPECT_EQ(vexo({"compare", b}).status, 2);
}

TEST_F(Cli, DefaultsFileIsWrittenAndShown) {
    const std::string path = dir.file("Vexo_settings.ini").string();
    ASSERT_EQ(vexo({"defaults", "write", path}).status, 0);
    EXPECT_EQ(std::filesystem::file_size(path), 36u);
    const Outcome shown = vexo({"defaults", "show", path});
    ASSERT_EQ(shown.status, 0);
    const auto j = nlohmann::json::parse(shown.out);
    EXPECT_EQ(j["defaultsLoaded"], true);
    EXPECT_EQ(j["carrier"]["symbolRate"], 1000);
    EXPECT_EQ(j["carrier"]["frequency"], 3000);
    EXPECT_EQ(j["service"]["videoPid"], 8192);
    EXPECT_EQ(j["satellite"]["name"], "Satellite");
    EXPECT_EQ(j["lnb"]["freq1"], 5150);
    EXPECT_EQ(j["ubi"]["words"][0], 0x004C4802);

    // A file that is not a defaults file yields the built-in records.
    const std::string junk = file(Bytes(36, 0x42), "junk.ini");
    const auto k = nlohmann::json::parse(vexo({"defaults", "show", junk}).out);
    EXPECT_EQ(k["defaultsLoaded"], false);
    // The written file holds the built-in records, so both ways lead to the same carrier and only
    // defaultsLoaded shows where it came from.
    EXPECT_EQ(k["carrier"], j["carrier"]);
    EXPECT_EQ(vexo({"defaults", "write", dir.file("none").string() + "/x.ini"}).status, 1);
    EXPECT_EQ(vexo({"defaults"}).status, 2);
}

TEST_F(Cli, ImportWritesTheImportBinOrAddsItToADatabase) {
    vexo::exchange::test::SdxLine a;
    // Copied before the changes, so both lines agree in all but name and service id and must still
    // become two services.
    vexo::exchange::test::SdxLine b = a;
    b.name = "ORF2 HD ";
    b.serviceId = "04912";
    const std::string list = dir.file("list.sdx").string();
    // The temporary stream is closed at the end of this statement, so the list is complete on disk
    // before the import reads it.
    std::ofstream(list, std::ios::binary) << vexo::exchange::test::sdxFile({a, b});

    const std::string bare = dir.file("bare.bin").string();
    const Outcome r = vexo({"import", list, "-o", bare});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes bytes = readBytes(bare);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes[0], 'K');
    EXPECT_EQ(bytes[4], 0);                 // a bare image, no container
    // The format number is stored low byte first in bytes 6 and 7.
    EXPECT_EQ(bytes[6] | bytes[7] << 8, 5); // format 5
    auto j = nlohmann::json::parse(vexo({"dump", bare}).out);
    ASSERT_EQ(j["sdbs"].size(), 1u);
    EXPECT_EQ(j["sdbs"][0]["services"].size(), 2u);

    const std::string merged = dir.file("merged.bin").string();
    // With --into the imported list is added behind the SDBs of the given file. The sample has
    // two, so the new one comes third and is named "SDB3", and the sample's UBI is kept.
    const Outcome into = vexo({"import", list, "--into", VEXO_SAMPLE_BIN, "-o", merged});
    ASSERT_EQ(into.status, 0) << into.err;
    j = nlohmann::json::parse(vexo({"dump", merged}).out);
    ASSERT_EQ(j["sdbs"].size(), 3u);
    EXPECT_EQ(j["sdbs"][0]["name"], "Europe");
    EXPECT_EQ(j["sdbs"][2]["name"], "SDB3");
    EXPECT_EQ(j["sdbs"][2]["services"].size(), 2u);
    EXPECT_EQ(j["ubis"].size(), 1u);
}

TEST_F(Cli, ImportRefusesWhatIsNoList) {
    // The file can be opened and read, so the refusal comes from its content. Nothing may be
    // written at the output path in that case.
    const std::string junk = file(Bytes{'h', 'e', 'l', 'l', 'o', '!', '!', '!'}, "junk.sdx");
    const Outcome r = vexo({"import", junk, "-o", dir.file("x.bin").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: Error - Invalid File\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.bin")));
    // Without -o there is no place for the result, which is a usage error and gives 2, although
    // the list itself is bad too.
    EXPECT_EQ(vexo({"import", junk}).status, 2);
}

} // namespace
} // namespace vexo::cli
