// `vexo ecf`: building a configuration file from its description, the Settings dialog's lists,
// what InitConfig reads, and the bundled configuration that the build makes.

#include "app/configuration.h"
#include "app/ecf.h"
#include "app/ecf_description.h"
#include "app/product_profile.h"
#include "cli/commands.h"
#include "platform/temp_dir.h"
#include "run_vexo.h"
#include "support/recording_prompt.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vexo::cli {
namespace {

using nlohmann::json;

// Reads the whole file in binary mode, so no newline translation can alter the bytes compared. A
// file that cannot be opened gives an empty string rather than an error.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two manufacturers (ids 10 and 255) and a third (id 1); the first has two products, the first
// of them two configurations that differ in every field InitConfig reads.
json twoManufacturers() {
    // Tests pick entries by position, counted from 0, not by id: position 1 is id 255, and
    // position 2 is id 1, which has no products at all. Optional keys are left out in many places
    // (Beta's configurations have just a name), so the defaults are built too. Changing an order,
    // id or size here changes the expected values in several tests.
    return json::parse(R"({"manufacturers": [
      { "id": 10, "products": [
        { "name": "Alpha", "productByte": 7, "switchFieldLevel": 1,
          "entries": ["000102030405060708090A0B0C0D0E0F10111213",
                      "FFFEFDFCFBFAF9F8F7F6F5F4F3F2F1F0EFEEEDEC"],
          "secondGroupCount": 1,
          "configurations": [
            { "name": "Normal", "byte128": 1, "byte129": 2,
              "partitions": [
                { "recordName": "SDB Data", "label": "Channel data", "compressed": 1,
                  "imageType": 0, "targetCode": 4, "startAddress": "0x00280000",
                  "endAddress": "0x00300000", "extraAddress": "0x00100000" },
                { "recordName": "ADB Data", "label": "Receiver database", "imageType": 3,
                  "targetCode": 4, "startAddress": "0x00300000", "endAddress": "0x00348000" } ],
              "urtParams": { "headerTag": "0xF1", "dataTag": "0xF2", "sectionKb": 64,
                             "packetSize": 1024 },
              "e2pRegions": [ { "id": 0, "start": 0, "size": 96 },
                              { "id": 2, "rounding": 1, "bitCount": 12, "size": 100 },
                              { "id": 9, "rounding": 1, "bitCount": 40, "size": 100 },
                              { "id": 6, "size": 0 } ],
              "extraBlock": "0102030405060708",
              "osdLanguages": [ { "code": "ENG", "label": "English" },
                                { "code": "DEU", "label": "Deutsch" } ],
              "audioLanguages": [ { "code": "ENG", "label": "English" } ] },
            { "name": "Second", "byte128": 200, "byte129": 201,
              "partitions": [ { "recordName": "Only", "imageType": 5 } ],
              "urtParams": { "headerTag": 1, "dataTag": 2, "sectionKb": 3, "packetSize": 4 },
              "e2pRegions": [ { "id": 255, "size": 4294967295 } ],
              "osdLanguages": [],
              "audioLanguages": [ { "code": "FRA", "label": "Francais" } ] } ] },
        { "name": "Beta", "configurations": [ { "name": "B0" }, { "name": "B1" } ] } ] },
      { "id": 255, "products": [ { "name": "Gamma", "configurations": [ { "name": "G" } ] } ] },
      { "id": 1 } ]})");
}

// Runs `vexo ecf` as a user would and judges it by exit status, output and error text. GoogleTest
// makes a new fixture object for each test, so files written by one test are not seen by another.
class EcfCli : public ::testing::Test {
  protected:
    // Writes the description as JSON, has the tool build it and returns the path of the result. A
    // second call with the same name in one test overwrites both files. The checks are EXPECTs
    // because a function that returns a value cannot use ASSERT, so the path comes back even when
    // the build failed.
    std::string build(const json& description, const std::string& name = "conf") {
        const std::string source = dir.file(name + ".json").string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool reads it.
        std::ofstream(source) << description.dump(2);
        const std::string target = dir.file(name + ".ecf").string();
        const Outcome r = vexo({"ecf", "build", source, "-o", target});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return target;
    }
    // Puts the subcommand and the file in front of the given options, then parses what the tool
    // prints. A failed run yields a null value instead of a parse exception on empty output, so
    // the status and error text stay the first failure reported.
    json show(const std::string& ecf, std::vector<std::string> positions = {}) {
        positions.insert(positions.begin(), {"ecf", "show", ecf});
        const Outcome r = vexo(positions);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.status == 0 ? json::parse(r.out) : json();
    }
    platform::TempDir dir = *platform::TempDir::create();
};

// Round trip: what `build` writes, `show` must read back, for both configurations of Alpha. Fields
// that pass through unchanged are compared with the description itself; those that change form on
// the way have literal expectations.
TEST_F(EcfCli, BuildThenShowReproducesTheDescription) {
    const json d = twoManufacturers();
    const std::string ecf = build(d);
    const json& product = d["manufacturers"][0]["products"][0];
    // The product's values are expected to be the same for both positions, while the
    // configuration's own must follow k.
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const json& config = product["configurations"][k];
        const json j =
            show(ecf, {"--manufacturer", "0", "--product", "0", "--config", std::to_string(k)});
        const json& s = j["settings"];
        EXPECT_EQ(s["configIndex"], k);
        EXPECT_EQ(s["manufacturerId"], 10);
        EXPECT_EQ(s["productByte"], 7);
        EXPECT_EQ(s["productName"], "Alpha");
        EXPECT_EQ(s["configName"], config["name"]);
        EXPECT_EQ(s["configByte128"], config["byte128"]);
        EXPECT_EQ(s["configByte129"], config["byte129"]);
        EXPECT_EQ(s["partitionCount"], config["partitions"].size());
        EXPECT_EQ(s["eepromBlockCount"], config["e2pRegions"].size());
        EXPECT_EQ(j["switchFieldLevel"], 1);
        // Alpha's secondGroupCount is 1, so of its two entries the last one goes into the second
        // group. The count covers both groups.
        EXPECT_EQ(j["productEntryCount"], 2);
        // Group header, the first entry, second group header, the second entry.
        EXPECT_EQ(j["productTable"],
                  std::string(16, '0') + "000102030405060708090A0B0C0D0E0F10111213" +
                      std::string(16, '0') + "FFFEFDFCFBFAF9F8F7F6F5F4F3F2F1F0EFEEEDEC");
        EXPECT_EQ(j["osdLanguages"], config["osdLanguages"]);
        EXPECT_EQ(j["audioLanguages"], config["audioLanguages"]);
        EXPECT_TRUE(j["validConfigFile"]);
    }

    // Without options, `show` takes position 0 for the manufacturer, the product and the
    // configuration.
    const json normal = show(ecf);
    ASSERT_EQ(normal["partitions"].size(), 2u);
    // Addresses may be given as hex strings but are shown as numbers: "0x00280000" becomes
    // 2621440, "0x00300000" becomes 3145728 and "0x00100000" becomes 1048576.
    EXPECT_EQ(normal["partitions"][0],
              json::parse(R"({"recordName": "SDB Data", "label": "Channel data",
                "compressed": 1, "imageType": 0, "targetCode": 4, "startAddress": 2621440,
                "endAddress": 3145728, "extraAddress": 1048576})"));
    EXPECT_EQ(normal["partitions"][1]["imageType"], 3);
    EXPECT_EQ(normal["partitions"][1]["endAddress"], 0x00348000);
    // The tags were given as hex strings as well: 0xF1 is 241 and 0xF2 is 242.
    EXPECT_EQ(normal["urtParams"], json::parse(R"({"headerTag": 241, "dataTag": 242,
                "sectionKb": 64, "packetSize": 1024})"));
    // Rounded regions grow by a word more than their bits take in whole words: 12 bits are two
    // bytes and add 4; 40 bits are five bytes and add 8.
    EXPECT_EQ(normal["e2pRegionSize"], json::parse(R"({"0": 96, "2": 104, "9": 108, "6": 0})"));

    // Reads a configuration that is not the first, so an error in skipping the records of the one
    // before it would show up here as wrong values.
    const json second = show(ecf, {"--config", "1"});
    EXPECT_EQ(second["partitions"][0]["recordName"], "Only");
    EXPECT_EQ(second["partitions"][0]["imageType"], 5);
    EXPECT_EQ(second["urtParams"], json::parse(R"({"headerTag": 1, "dataTag": 2,
                "sectionKb": 3, "packetSize": 4})"));
    // Both numbers are at a limit: 255 is the largest id a byte holds and 4294967295 the largest
    // unsigned 32-bit size. A signed or narrower type anywhere on the way would change them.
    EXPECT_EQ(second["e2pRegionSize"], json::parse(R"({"255": 4294967295})"));
}

// Gamma and Beta carry little more than names, so this covers the defaults as well as the choice
// of position.
TEST_F(EcfCli, ShowReadsTheChosenManufacturerAndProduct) {
    const std::string ecf = build(twoManufacturers());
    const json gamma = show(ecf, {"--manufacturer", "1"});
    EXPECT_EQ(gamma["settings"]["manufacturerId"], 255);
    EXPECT_EQ(gamma["settings"]["productName"], "Gamma");
    EXPECT_EQ(gamma["settings"]["configName"], "G");
    // Empty lists must appear as an empty array and an empty object; a null or a missing key would
    // not compare equal.
    EXPECT_EQ(gamma["partitions"], json::array());
    EXPECT_EQ(gamma["e2pRegionSize"], json::object());
    // With no entries the table is one group header of eight zero bytes. The second header seen in
    // Alpha's table is absent.
    EXPECT_EQ(gamma["productTable"], std::string(16, '0'));
    // Product 0 of every manufacturer is examined: Alpha qualifies.
    EXPECT_TRUE(gamma["validConfigFile"]);

    // The validity flag depends on the chosen product position, so it can be false here although
    // Alpha, in the same file and under the same manufacturer, qualifies.
    const json beta = show(ecf, {"--product", "1", "--config", "1"});
    EXPECT_EQ(beta["settings"]["productName"], "Beta");
    EXPECT_EQ(beta["settings"]["configName"], "B1");
    // No configuration of the second products (Beta; Gamma has none) has partitions and
    // regions.
    EXPECT_FALSE(beta["validConfigFile"]);
}

// The number before each name is the decimal position that the options take, and the asterisk
// marks the current choice. Manufacturer ids are in upper-case hex without prefix or padding: 10
// prints as A, 255 as FF.
TEST_F(EcfCli, ListPrintsTheDialogsListsWithHexIds) {
    const std::string ecf = build(twoManufacturers());
    Outcome r = vexo({"ecf", "list", ecf});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Manufacture Id\n*0 A\n 1 FF\n 2 1\n"
                     "Product Id\n*0 Alpha\n 1 Beta\n"
                     "Configuration List\n*0 Normal\n 1 Second\n");

    // Choosing a manufacturer shows its products and the configurations of its first one.
    r = vexo({"ecf", "list", ecf, "--manufacturer", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Manufacture Id\n 0 A\n*1 FF\n 2 1\n"
                     "Product Id\n*0 Gamma\n"
                     "Configuration List\n*0 G\n");

    // The manufacturer stays at position 0 and the configuration list follows the chosen product.
    r = vexo({"ecf", "list", ecf, "--product", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Manufacture Id\n*0 A\n 1 FF\n 2 1\n"
                     "Product Id\n 0 Alpha\n*1 Beta\n"
                     "Configuration List\n*0 B0\n 1 B1\n");

    // A manufacturer without products is a valid choice for `list`: the headings are still
    // printed, with nothing below them. `show` refuses the same position because it needs a
    // product to read.
    r = vexo({"ecf", "list", ecf, "--manufacturer", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Manufacture Id\n 0 A\n 1 FF\n*2 1\nProduct Id\nConfiguration List\n");
}

// These positions are well-formed numbers that this particular file does not contain. They count
// as usage errors, status 2, whereas a file that cannot be read gives status 1.
TEST_F(EcfCli, PositionsTheFileDoesNotHaveAreUsageErrors) {
    const std::string ecf = build(twoManufacturers());
    // The limits depend on the choices before them: product 1 exists under manufacturer 0 but not
    // under manufacturer 1, which has just Gamma. Manufacturer 2 has no products, so even the
    // default product position 0 is reported.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"list", ecf, "--manufacturer", "3"}, "the file has no manufacturer at position 3"},
        {{"list", ecf, "--manufacturer", "1", "--product", "1"},
         "the manufacturer has no product at position 1"},
        {{"show", ecf, "--config", "2"}, "the product has no configuration at position 2"},
        {{"show", ecf, "--manufacturer", "2"}, "the manufacturer has no product at position 0"},
        {{"show", ecf, "--product", "2"}, "the manufacturer has no product at position 2"},
    };
    // The message must be the entire error text, and nothing may reach standard output, so a
    // script never receives half a result.
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "ecf");
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome r = vexo(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "vexo ecf: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// The cases are missing operands or options, numbers out of range, and an option the subcommand
// does not take: `list` refuses --config. The value 256 matters because cut down to eight bits it
// would be 0, a position that exists. The wording is left open; there just has to be some message.
TEST_F(EcfCli, CommandLineMistakesGiveStatusTwo) {
    const std::string ecf = build(twoManufacturers());
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"ecf"},
                                               {"ecf", "build", "x.json"},
                                               {"ecf", "build", "-o", "x.ecf"},
                                               {"ecf", "list"},
                                               {"ecf", "show", ecf, "--manufacturer", "256"},
                                               {"ecf", "show", ecf, "--config", "-1"},
                                               {"ecf", "list", ecf, "--config", "0"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome r = vexo(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err, "");
    }
}

// The manufacturer has no id. The message must name the source file and the place inside it, with
// the index counted from 0.
TEST_F(EcfCli, ABadDescriptionIsReportedAndWritesNothing) {
    const std::string source = dir.file("bad.json").string();
    std::ofstream(source) << R"({"manufacturers": [{"products": []}]})";
    const std::string target = dir.file("out.ecf").string();
    // The target exists beforehand, so the test can tell whether a failed build touched it. This
    // requires the description to be parsed completely before the output is opened; opening first
    // would truncate the old file.
    std::ofstream(target) << "previous";
    const Outcome r = vexo({"ecf", "build", source, "-o", target});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: " + source + ": manufacturers[0]: missing key \"id\"\n");
    EXPECT_EQ(readText(target), "previous");

    // A description that cannot be read has its own message, distinct from one that is read but is
    // wrong.
    const std::string missing = dir.file("missing.json").string();
    const Outcome m = vexo({"ecf", "build", missing, "-o", target});
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(m.err, "error: Could not read the description \"" + missing + "\".\n");
}

// An empty manufacturers list is accepted as a description, so the run gets as far as writing. The
// target's parent directories do not exist, and the tool is expected to report that rather than
// create them.
TEST_F(EcfCli, AFileThatCannotBeWrittenIsReported) {
    const std::string source = dir.file("ok.json").string();
    std::ofstream(source) << R"({"manufacturers": []})";
    const std::string target = dir.file("no/such/dir/x.ecf").string();
    const Outcome r = vexo({"ecf", "build", source, "-o", target});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: Could not write the configuration file \"" + target + "\".\n");
}

// `show` and `list` use different readers, so the same fault gives a different text in each. The
// texts are compared exactly, including the reader's name at the end.
TEST_F(EcfCli, TheReadersMessagesAreShownWithStatusOne) {
    const std::string missing = dir.file("missing.ecf").string();
    const std::string notEcf = dir.file("not.ecf").string();
    // This file opens and has content but does not begin with the magic id, which separates the
    // mismatch from the access error.
    std::ofstream(notEcf) << std::string(64, 'x');
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"show", missing}, "error: File access error - UpdateConfig\n"},
        {{"show", notEcf}, "error: Magic Id mismatch - InitConfig\n"},
        {{"list", missing}, "error: File access error - AddConfigurationListToComboBox\n"},
        {{"list", notEcf}, "error: Config magic id mismatch - AddConfigurationListToComboBox\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "ecf");
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome r = vexo(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// The configuration that the build makes from data/config/vexo.ecf.json and ships with the
// program, checked against what the transfers need of it.
class BundledConfiguration : public ::testing::Test {
  protected:
    // What InitConfig reads for one configuration position of the first product.
    app::Configuration read(std::uint8_t configIndex) {
        // Leaves everything but the path and the configuration index at its default. InitConfig
        // returns 1 for success, not 0, and a good file must cause no message to the user.
        app::Configuration config;
        config.configFilePath = VEXO_BUNDLED_ECF;
        config.settings.configIndex = configIndex;
        testsupport::RecordingPrompt prompt;
        EXPECT_EQ(app::InitConfig(config, prompt), 1);
        EXPECT_TRUE(prompt.messages.empty());
        return config;
    }
    // The E2P region records as the description gives them, in file order.
    static std::vector<app::EcfE2pRegionDescription> regions(std::size_t configIndex) {
        // Goes back to the description because the table InitConfig fills is indexed by region id,
        // which shows neither the order of the records nor a repeated id. The at() calls throw if
        // a position is missing, which fails the test.
        const app::EcfDescription d =
            app::parseEcfDescriptionText(readText(VEXO_BUNDLED_ECF_SOURCE));
        return d.manufacturers.at(0).products.at(0).configurations.at(configIndex).e2pRegions;
    }
    // The one partition record of the image type: the transfers take the first or the last of
    // a type, and with one they cannot disagree.
    static const app::PartitionRecord* only(const app::Configuration& config, int imageType) {
        // Gives nullptr both when there is no such record and when there are several. The pointer
        // refers into the caller's configuration, so that object must outlive it: keep the result
        // of read() in a variable and do not pass it here as a temporary.
        const auto& p = config.tables.partitions;
        const auto ofType = [&](const app::PartitionRecord& r) { return r.imageType == imageType; };
        if (std::count_if(p.begin(), p.end(), ofType) != 1)
            return nullptr;
        return &*std::find_if(p.begin(), p.end(), ofType);
    }
};

// Receiver tables, in bytes.
constexpr std::uint32_t kLnbTable = 16 * 8;
// 2380 bytes; with the LNB table's 128 that makes 2508, the least that R3 may be.
constexpr std::uint32_t kSatelliteTable = 85 * 28;
constexpr std::uint32_t kServicesAndCarriers = 220000; // the upload's limit for both tables
// 9998 bytes, the least for R5.
constexpr std::uint32_t kServiceOrder = 4999 * 2;
// 56352 bytes, the least for R6.
constexpr std::uint32_t kFavourites = 8 * 7044;
constexpr std::uint32_t kOstraBlock = 96;
constexpr std::uint32_t kUserSettingsBlock = 64;
// In normal mode a marker precedes each block, so R0 needs 8 + 96 = 104 bytes and R2 needs 8 + 64
// = 72. E2P mode has no markers and needs 96 and 64.
constexpr std::uint32_t kCopyMarker = 8;
// Equal to kOstraBlock + kUserSettingsBlock, 96 + 64.
constexpr std::uint32_t kE2pDownloadEnd = 160; // the download asks for addresses 0 to 160

TEST_F(BundledConfiguration, IsAUsableFileWithTwoConfigurations) {
    testsupport::RecordingPrompt prompt;
    app::Configuration config;
    config.configFilePath = VEXO_BUNDLED_ECF;
    EXPECT_EQ(app::validateConfigFile(config, app::productProfile(), prompt), 1);
    // Also for a product that will only take configurations with the extra block.
    app::ProductProfile strict = app::productProfile();
    // Set on a local copy, so the profile used by the check above stays as it was.
    strict.configRequired = true;
    EXPECT_EQ(app::validateConfigFile(config, strict, prompt), 1);
    EXPECT_TRUE(prompt.messages.empty());

    app::ConfigurationLists lists;
    ASSERT_EQ(
        app::AddConfigurationListToComboBox(VEXO_BUNDLED_ECF, lists, true, true, true, prompt), 1);
    EXPECT_EQ(lists.manufacturers.size(), 1u);
    EXPECT_EQ(lists.products.size(), 1u);
    EXPECT_EQ(lists.configurations.size(), 2u);
}

TEST_F(BundledConfiguration, BothModesHaveTheTransferParametersAndTheSdbRecord) {
    // Position 0 is normal mode and position 1 is E2P mode, so the order of the configurations in
    // the bundled description matters.
    for (const std::uint8_t k : {std::uint8_t{0}, std::uint8_t{1}}) {
        // The conversion makes the trace print a number; a std::uint8_t would be printed as a
        // character.
        SCOPED_TRACE(int{k});
        const app::Configuration config = read(k);
        const app::UrtParams& u = config.tables.urtParams;
        EXPECT_EQ(u.headerTag, 0xF1);
        EXPECT_EQ(u.dataTag, 0xF2);
        EXPECT_EQ(u.packetSize, 1024);
        EXPECT_EQ(u.sectionKb, 64);
        const app::PartitionRecord* sdb = only(config, 0);
        ASSERT_NE(sdb, nullptr);
        // The addresses are unsigned, so a reversed range would wrap to a huge difference and pass
        // the size check below. This check catches it.
        EXPECT_GE(sdb->endAddress, sdb->startAddress);
        EXPECT_GE(sdb->endAddress - sdb->startAddress, 128u * 1024u);
        EXPECT_EQ(config.settings.eepromBlockCount, 7);
        const auto r = regions(k);
        // Seven records together with each id from 0 to 6 found exactly once leaves no room for
        // duplicates or other ids. It also guarantees that the list is not empty when its last
        // record is read below.
        ASSERT_EQ(r.size(), 7u);
        for (int id = 0; id <= 6; ++id)
            EXPECT_EQ(std::count_if(r.begin(), r.end(), [&](const auto& e) { return e.id == id; }),
                      1)
                << "region " << id;
        // The download refuses a configuration whose last region record has size 0.
        EXPECT_NE(r.back().size, 0u);
    }
}

TEST_F(BundledConfiguration, TheAdbRegionHoldsTheReceiverLayoutInBothModes) {
    for (const std::uint8_t k : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{k});
        const app::Configuration config = read(k);
        const auto& size = config.tables.e2pRegionSize;
        // The table is indexed by region id, so r3 is the size of region 3 whatever its place in
        // the file.
        const std::uint32_t r0 = size[0], r3 = size[3], r4 = size[4], r5 = size[5], r6 = size[6];
        // Services start at R3, above the LNB and satellite tables.
        EXPECT_GE(r3, kLnbTable + kSatelliteTable);
        EXPECT_GE(r4, kServicesAndCarriers);
        EXPECT_GE(r5, kServiceOrder);
        EXPECT_GE(r6, kFavourites);
        const app::PartitionRecord* adb = only(config, 3);
        ASSERT_NE(adb, nullptr);
        // Must hold before the subtraction, which would otherwise wrap and make the region look
        // far larger than it is.
        ASSERT_GE(adb->endAddress, adb->startAddress);
        const std::uint32_t region = adb->endAddress - adb->startAddress;
        // With each size at its minimum this is 2508 + 220000 + 9998 + 56352 = 288858 bytes.
        const std::uint32_t database = r3 + r4 + r5 + r6;
        EXPECT_GE(region, database);
        if (k == 0) {
            // Normal mode: the OstraBlock behind its marker at R3 + R4 + R5 + R6 must end
            // before the UserSettingsBlock's marker at R0 + R3 + R4 + R5 + R6, and both lie in
            // the region.
            EXPECT_GE(r0, kCopyMarker + kOstraBlock);
            EXPECT_GE(size[2], kCopyMarker + kUserSettingsBlock);
            // The second marker starts R0 bytes after the database. At the minimum sizes the
            // region must reach 288858 + 104 + 72 = 289034 bytes.
            EXPECT_GE(region, database + r0 + kCopyMarker + kUserSettingsBlock);
            // All of R2 must fit, not just the part that the marker and block fill.
            EXPECT_GE(region, database + r0 + size[2]);
        }
    }
}

TEST_F(BundledConfiguration, TheE2pModeSendsBothBlocksInTheDownloadsRegion) {
    const app::Configuration config = read(1);
    const auto& size = config.tables.e2pRegionSize;
    // The OstraBlock at 0, the UserSettingsBlock at R0, the image R0 + R2 long.
    EXPECT_GE(size[0], kOstraBlock);
    EXPECT_GE(size[2], kUserSettingsBlock);
    // An exact match, unlike the minimums above. Since R0 is at least 96 and R2 at least 64, a sum
    // of 160 forces them to be exactly 96 and 64, so neither region can grow.
    EXPECT_EQ(size[0] + size[2], kE2pDownloadEnd);
}

TEST_F(BundledConfiguration, TheLanguageTablesOfferEnglishAmongOthers) {
    for (const std::uint8_t k : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{k});
        const app::Configuration config = read(k);
        // Pointers let one loop body check both tables without copying them; this works because
        // the two have the same type.
        for (const auto* table : {&config.tables.osdLanguages, &config.tables.audioLanguages}) {
            EXPECT_GE(table->size(), 3u);
            EXPECT_TRUE(std::any_of(table->begin(), table->end(),
                                    [](const auto& e) { return e.code == "ENG"; }));
            for (const auto& e : *table)
                EXPECT_FALSE(e.label.empty()) << e.code;
        }
    }
}

// Building again here and comparing every byte catches a bundled file left over from an older
// description. It relies on buildEcf giving the same bytes each time for the same description.
TEST_F(BundledConfiguration, TheBuiltFileIsItsDescriptionsFile) {
    // The build rule ran the tool on the description that ships beside it.
    const std::string built = readText(VEXO_BUNDLED_ECF);
    const std::vector<std::uint8_t> expected =
        app::buildEcf(app::parseEcfDescriptionText(readText(VEXO_BUNDLED_ECF_SOURCE)));
    // Converting char to std::uint8_t keeps each byte's value modulo 256, so bytes above 127
    // compare correctly even where char is signed.
    EXPECT_EQ(std::vector<std::uint8_t>(built.begin(), built.end()), expected);
}

} // namespace
} // namespace vexo::cli
