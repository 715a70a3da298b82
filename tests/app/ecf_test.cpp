// Reading ECF configuration files: the chosen manufacturer, product and configuration into the
// settings and tables, the check of a file at start-up, and the three selection lists of the
// Settings dialog. Every file is built byte by byte (support/ecf_bytes.h).

#include "app/ecf.h"
#include "platform/temp_dir.h"
#include "support/ecf_bytes.h"
#include "support/recording_prompt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vexo::app {
namespace {

namespace ecf = testsupport::ecf;
using platform::Icon;
using testsupport::Bytes;
using testsupport::RecordingPrompt;
using Texts = std::vector<std::string>;

// This text is expected when a file has the right magic bytes but its records do not hold
// together. A wrong magic value and a file that cannot be opened have texts of their own.
constexpr const char* kDamaged = "Configuration file is damaged.";

// The sample formulas are worked out in std::size_t and narrowed here. The cast drops the higher
// bits without complaint, so a formula must stay within 255 for its indices to remain
// distinguishable.
std::uint8_t u8(std::size_t v) {
    return static_cast<std::uint8_t>(v);
}
std::uint16_t u16(std::size_t v) {
    return static_cast<std::uint16_t>(v);
}
std::uint32_t u32(std::size_t v) {
    return static_cast<std::uint32_t>(v);
}

// Gives the position as dotted text, so tag(1, 2) is "1.2". The same text goes into the sample
// names and into the failure traces, which lets a wrong name be matched to its record by eye.
std::string tag(std::size_t k, std::size_t j) {
    return std::to_string(k) + "." + std::to_string(j);
}
std::string tag(std::size_t k, std::size_t j, std::size_t c) {
    return tag(k, j) + "." + std::to_string(c);
}

// Leaves the block's name as the builder presets it, so the block counts as valid until a test
// overwrites the name. Kind 0 is expected to land in the OSD table, and the non-zero kinds used
// here in the audio table.
ecf::LanguageBlock languageBlock(std::uint8_t kind, std::vector<ecf::Language> entries) {
    ecf::LanguageBlock block;
    block.kind = kind;
    block.entries = std::move(entries);
    return block;
}

// Every value of configuration c of product j of manufacturer k tells where it came from, so a
// reader that takes a field from the wrong record or the wrong place cannot pass.
ecf::Config sampleConfig(std::size_t k, std::size_t j, std::size_t c) {
    ecf::Config cfg;
    cfg.name = "Config " + tag(k, j, c);
    // Packs the three indices into separate bits: c in bits 0 and 1, j in bits 2 and 3, k from bit
    // 4. Position 1.1.1 gives 0x80 | 0x10 | 0x04 | 0x01 = 0x95. Both j and c must stay below 4 or
    // they run into the next field.
    cfg.byte128 = u8(0x80 | k << 4 | j << 2 | c);
    // Counts positions in base 3, so the values differ as long as j and c stay below 3. Position
    // 1.1.1 gives 0x40 + 13 = 0x4D.
    cfg.byte129 = u8(0x40 + 9 * k + 3 * j + c);
    // Configuration c gets c + 1 partitions, so neighbouring configurations differ in their count
    // and a sample configuration always has at least one.
    for (std::size_t r = 0; r <= c; ++r) {
        ecf::Partition p;
        p.recordName = "Part" + std::to_string(100 * k + 10 * j + c) + "/" + std::to_string(r);
        p.label = "Label " + tag(k, j, c) + "/" + std::to_string(r);
        p.compressed = u8(r % 2);
        p.imageType = r == 0 ? 0 : 3;
        p.targetCode = u8(0x10 + 4 * r + c);
        // Each index has its own hexadecimal digit. For k = j = c = r = 1 the start is 0x00411110,
        // the end 0x00419111 and the extra address 0xA0411110, so swapped address fields show at
        // once.
        p.startAddress = u32(0x00400000 + k * 0x10000 + j * 0x1000 + c * 0x100 + r * 0x10);
        p.endAddress = p.startAddress + 0x8000 + u32(r);
        p.extraAddress = 0xA0000000u + p.startAddress;
        cfg.partitions.push_back(p);
    }
    // For position 1.1.1 this gives header tag 0x31, data tag 0x1201, 65 for the section size and
    // 1024 + 111 = 1135 for the packet size.
    cfg.urt = {u8(0x30 + k), u16(0x1200 + j), u16(64 + c), u16(1024 + 100 * k + 10 * j + c)};
    // The two region ids are c and 4 + j, which cannot meet while c is below 4. The second value,
    // the rounding flag, is 0, so the size must arrive unchanged: 0x115 and 0x20015 for position
    // 1.1.1.
    cfg.e2p = {{u8(c), 0, 0, 0x1000, u32(0x100 + 16 * k + 4 * j + c)},
               {u8(4 + j), 0, 0, 0x2000, u32(0x20000 + 16 * k + 4 * j + c)}};
    // Only odd configurations carry the extra block, so samples with several configurations cover
    // the layout with it and without it.
    cfg.extra = c % 2 == 1;
    // The order matters to the tests, which take languages[0] as the OSD table and languages[1] as
    // the audio table. The audio kind runs from 1 to 3 with c, so a reader that accepts just one
    // non-zero value fails.
    cfg.languages = {
        languageBlock(0, {{"ENG", "English " + tag(k, j, c)}, {"GER", "Deutsch " + tag(k, j, c)}}),
        languageBlock(u8(1 + c), {{"FRE", "Francais " + tag(k, j, c)}})};
    return cfg;
}

// Passing 0 configurations gives a product with an empty list, which some tests then fill with
// configurations of their own.
ecf::Product sampleProduct(std::size_t k, std::size_t j, std::size_t configurations) {
    ecf::Product p;
    p.productByte = u8(0x50 + 3 * k + j);
    p.name = "Product " + tag(k, j);
    p.switchFieldLevel = u8(j % 3);
    // j + 1 entries, the last j of them in the second group: none for the first product.
    for (std::size_t e = 0; e <= j; ++e) {
        // An entry is 20 bytes, and byte b holds 0x10 * k + 4 * j + e + b. The values rise by one
        // along the entry, so a table read from a shifted start does not compare equal.
        std::array<std::uint8_t, 20> entry{};
        for (std::size_t b = 0; b < entry.size(); ++b)
            entry[b] = u8(0x10 * k + 4 * j + e + b);
        p.entries.push_back(entry);
    }
    // Product j has j + 1 entries, so one always remains in the first group. For j = 1 there is
    // one entry in either group.
    p.secondGroup = u8(j);
    for (std::size_t c = 0; c < configurations; ++c)
        p.configurations.push_back(sampleConfig(k, j, c));
    return p;
}

// The ids are out of order and differ from their positions, so mixing up an index and an id shows.
// They also cover zero, one-digit values and 0xFF for the hexadecimal list. sampleFile indexes
// this array, so it can build at most six manufacturers.
constexpr std::uint8_t kSampleIds[] = {0x21, 0x0A, 0xFF, 0x01, 0x00, 0x10};

// The defaults give three records on each level: a first, a middle and a last one. Position 3 is
// then the first that matches nothing.
ecf::File sampleFile(std::size_t manufacturers = 3, std::size_t products = 3,
                     std::size_t configurations = 3) {
    ecf::File f;
    for (std::size_t k = 0; k < manufacturers; ++k) {
        ecf::Manufacturer m;
        m.id = kSampleIds[k];
        for (std::size_t j = 0; j < products; ++j)
            m.products.push_back(sampleProduct(k, j, configurations));
        f.manufacturers.push_back(std::move(m));
    }
    return f;
}

// Language tables as code and label pairs, to compare them whole.
using Langs = std::vector<std::pair<std::string, std::string>>;

// The two overloads bring the reader's table and the builder's block to the same type, so one
// EXPECT_EQ checks count, order, codes and labels together.
Langs langs(const std::vector<LanguageEntry>& table) {
    Langs out;
    for (const auto& e : table)
        out.emplace_back(e.code, e.label);
    return out;
}
Langs langs(const ecf::LanguageBlock& block) {
    Langs out;
    for (const auto& e : block.entries)
        out.emplace_back(e.code, e.label);
    return out;
}

void expectPartitions(const std::vector<PartitionRecord>& got,
                      const std::vector<ecf::Partition>& want) {
    // A failed ASSERT leaves only this helper, not the calling test. It is needed here because the
    // loop indexes `got` by the size of `want`.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("partition " + std::to_string(i));
        EXPECT_EQ(got[i].recordName, want[i].recordName);
        EXPECT_EQ(got[i].label, want[i].label);
        EXPECT_EQ(got[i].compressed, want[i].compressed);
        EXPECT_EQ(got[i].imageType, want[i].imageType);
        EXPECT_EQ(got[i].targetCode, want[i].targetCode);
        EXPECT_EQ(got[i].startAddress, want[i].startAddress);
        EXPECT_EQ(got[i].endAddress, want[i].endAddress);
        EXPECT_EQ(got[i].extraAddress, want[i].extraAddress);
        // The raw copy is compared with the builder's own encoding of the record, which also
        // catches a difference in bytes that the named fields do not show.
        const Bytes raw = want[i].bytes();
        EXPECT_EQ(Bytes(got[i].raw.begin(), got[i].raw.end()), raw);
    }
}

void expectUrt(const UrtParams& got, const ecf::Urt& want) {
    EXPECT_EQ(got.headerTag, want.headerTag);
    EXPECT_EQ(got.dataTag, want.dataTag);
    EXPECT_EQ(got.sectionKb, want.sectionKb);
    EXPECT_EQ(got.packetSize, want.packetSize);
}

// Region sizes of records without the rounding flag; every other id is 0.
void expectRegionSizes(const ConfigTables& tables, const std::vector<ecf::E2pRegion>& regions) {
    // All 256 sizes are compared, not just those with a record. A size left over from the
    // configuration read before therefore fails the check.
    std::array<std::uint32_t, 256> want{};
    for (const auto& r : regions)
        want[r.id] = r.size;
    EXPECT_EQ(tables.e2pRegionSize, want);
}

// Everything InitConfig takes from manufacturer k, product j and configuration c of `file`.
void expectChosen(const Configuration& got, const ecf::File& file, std::size_t k, std::size_t j,
                  std::size_t c) {
    // The expected values come from the builder's description of the file, not from a second
    // reading of its bytes. The chosen configuration must have its OSD block first and its audio
    // block second, as sampleConfig makes them.
    const ecf::Manufacturer& m = file.manufacturers[k];
    const ecf::Product& p = m.products[j];
    const ecf::Config& cfg = p.configurations[c];
    const AppSettings& s = got.settings;
    const ConfigTables& t = got.tables;
    EXPECT_EQ(s.manufacturerId, m.id);
    EXPECT_EQ(s.productByte, p.productByte);
    EXPECT_EQ(s.productName, p.name);
    EXPECT_EQ(t.switchFieldLevel, p.switchFieldLevel);
    EXPECT_EQ(t.productEntryCount, p.entries.size());
    // The table is compared as one run of bytes, with the group headers as well as the entries, so
    // the split into two groups is checked too.
    EXPECT_EQ(t.productTable, p.table());
    EXPECT_EQ(s.configName, cfg.name);
    EXPECT_EQ(s.configByte128, cfg.byte128);
    EXPECT_EQ(s.configByte129, cfg.byte129);
    EXPECT_EQ(s.partitionCount, cfg.partitions.size());
    EXPECT_EQ(s.eepromBlockCount, cfg.e2p.size());
    expectPartitions(t.partitions, cfg.partitions);
    expectUrt(t.urtParams, cfg.urt);
    expectRegionSizes(t, cfg.e2p);
    EXPECT_EQ(langs(t.osdLanguages), langs(cfg.languages[0]));
    EXPECT_EQ(langs(t.audioLanguages), langs(cfg.languages[1]));
}

// How many files the process holds open; a reader must close the file on every path.
std::size_t openDescriptors() {
#if defined(__linux__)
    // The iterator holds a descriptor of its own while it counts, and that one is included on each
    // call. The result is thus only good for comparing two calls, where the extra one cancels out.
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
#else
    // Without /proc the count is a constant, so the comparisons before and after a call hold
    // trivially and leaks are only noticed on Linux.
    return 0;
#endif
}

// GoogleTest makes a new fixture for each test, so the directory, the configuration and the
// recorded messages start afresh. Within one test they persist, and loops over cases must clear or
// reset what they check.
class EcfTest : public ::testing::Test {
  protected:
    // The directory is set in the initializer list because path() in the constructor body already
    // uses it.
    EcfTest() : dir(*platform::TempDir::create()) { config.configFilePath = path().string(); }

    std::filesystem::path path() const { return dir.file("receiver.ecf"); }
    void write(const Bytes& bytes) { testsupport::writeFile(path(), bytes); }
    void write(const ecf::File& file) { write(file.bytes()); }

    // The indices are stored as bytes, so a position above 255 would wrap round to a small one.
    // The largest used here is 200.
    void choose(std::size_t k, std::size_t j, std::size_t c) {
        config.settings.manufacturerIndex = u8(k);
        config.settings.productIndex = u8(j);
        config.settings.configIndex = u8(c);
    }
    // Returns InitConfig's result: 1 when the file was read, 0 when it was refused. The
    // configuration is not reset first, so values from an earlier read stay visible unless this
    // one replaces them.
    int read(std::size_t k, std::size_t j, std::size_t c) {
        choose(k, j, c);
        return InitConfig(config, prompt);
    }

    // Compares the whole list of texts, so a second message or a missing one fails as well as a
    // wrong one. Call it after clearing the messages if the prompt has been used before.
    void expectOnlyMessage(const std::string& text) {
        EXPECT_EQ(prompt.texts(), Texts{text});
        for (const auto& m : prompt.messages)
            EXPECT_EQ(m.icon, Icon::Error) << m.text;
    }

    platform::TempDir dir;
    Configuration config;
    RecordingPrompt prompt;
};

// --- InitConfig ------------------------------------------------------------------------------

class EcfInitConfigTest : public EcfTest {};

// The positions are read one after another into the same configuration object, in both layouts. A
// field that a read forgets to replace still holds the values of the position before and fails.
TEST_F(EcfInitConfigTest, ReadsEveryFieldOfTheChosenManufacturerProductAndConfiguration) {
    struct Position {
        std::size_t k, j, c;
    };
    // The first three positions have equal indices. The last two have unequal ones, so a reader
    // that uses one level's index for another is caught.
    const Position positions[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {2, 0, 1}, {1, 2, 0}};
    for (const auto placement : {ecf::Placement::InOrder, ecf::Placement::Scattered}) {
        ecf::File file = sampleFile();
        file.placement = placement;
        ecf::Placed placed;
        // Building the bytes also fills `placed` with the offset of each record, which the
        // assertions below need to prove that the scattered layout really is out of order.
        write(file.bytes(&placed));
        if (placement == ecf::Placement::Scattered) {
            // Later siblings lie before earlier ones, and products' configurations apart from
            // the tables before the next product: only the offsets lead to them.
            ASSERT_LT(placed.manufacturers[2], placed.manufacturers[1]);
            ASSERT_LT(placed.products[1][2], placed.products[1][1]);
            ASSERT_LT(placed.configurations[1][1][2], placed.configurations[1][1][1]);
        }
        for (const auto& pos : positions) {
            SCOPED_TRACE(
                std::string(placement == ecf::Placement::InOrder ? "in order " : "scattered ") +
                tag(pos.k, pos.j, pos.c));
            prompt.messages.clear();
            EXPECT_EQ(read(pos.k, pos.j, pos.c), 1);
            EXPECT_TRUE(prompt.messages.empty());
            expectChosen(config, file, pos.k, pos.j, pos.c);
        }
    }
}

// The expected values are written out as numbers here. The other checks take them from the sample
// formulas, so this test still notices when those formulas or the comparing helpers change.
TEST_F(EcfInitConfigTest, SecondOfEachLevel) {
    write(sampleFile());
    ASSERT_EQ(read(1, 1, 1), 1);
    const AppSettings& s = config.settings;
    const ConfigTables& t = config.tables;
    EXPECT_EQ(s.manufacturerId, 0x0A);
    EXPECT_EQ(s.productByte, 0x54);
    EXPECT_EQ(s.productName, "Product 1.1");
    EXPECT_EQ(t.switchFieldLevel, 1);
    EXPECT_EQ(s.configName, "Config 1.1.1");
    EXPECT_EQ(s.configByte128, 0x95);
    EXPECT_EQ(s.configByte129, 0x40 + 9 + 3 + 1);
    EXPECT_EQ(s.partitionCount, 2);
    EXPECT_EQ(s.eepromBlockCount, 2);
    ASSERT_EQ(t.partitions.size(), 2u);
    EXPECT_EQ(t.partitions[1].recordName, "Part111/1");
    EXPECT_EQ(t.partitions[1].label, "Label 1.1.1/1");
    EXPECT_EQ(t.partitions[1].compressed, 1);
    EXPECT_EQ(t.partitions[1].imageType, 3);
    EXPECT_EQ(t.partitions[1].targetCode, 0x15);
    EXPECT_EQ(t.partitions[1].startAddress, 0x00411110u);
    EXPECT_EQ(t.partitions[1].endAddress, 0x00419111u);
    EXPECT_EQ(t.partitions[1].extraAddress, 0xA0411110u);
    EXPECT_EQ(t.urtParams.headerTag, 0x31);
    EXPECT_EQ(t.urtParams.dataTag, 0x1201);
    EXPECT_EQ(t.urtParams.sectionKb, 65);
    EXPECT_EQ(t.urtParams.packetSize, 1135);
    EXPECT_EQ(t.e2pRegionSize[1], 0x115u);
    EXPECT_EQ(t.e2pRegionSize[5], 0x20015u);
    // Two entries, the last one in a second group: two headers of 8 bytes.
    EXPECT_EQ(t.productEntryCount, 2);
    // Two entries of 20 bytes and two headers of 8 make 56 bytes.
    EXPECT_EQ(t.productTable.size(), 2u * 20u + 16u);
    EXPECT_EQ(langs(t.osdLanguages), (Langs{{"ENG", "English 1.1.1"}, {"GER", "Deutsch 1.1.1"}}));
    EXPECT_EQ(langs(t.audioLanguages), (Langs{{"FRE", "Francais 1.1.1"}}));
}

// The cases sit on both sides of each step. 24 bits are 3 bytes, so 100 becomes 100 + 0 + 4 = 104.
// 25 bits need a fourth byte, so the result is 100 + 4 + 4 = 108. An exact multiple of four bytes
// still gains the extra word: 255 bits are 32 bytes, giving 100 + 32 + 4 = 136.
TEST_F(EcfInitConfigTest, RoundsFlaggedE2pRegionsUpByTheirBitFieldInWholeWords) {
    // size + 4 * floor(B / 4) + 4 with B the bit count in whole bytes, when the flag is set.
    struct Case {
        std::uint8_t id, rounding, bits;
        std::uint32_t size, expected;
    };
    const Case cases[] = {
        {0, 1, 12, 100, 104},   // B = 2
        {1, 1, 40, 100, 108},   // B = 5
        {2, 0, 40, 100, 100},   // no flag, no rounding
        {3, 1, 0, 100, 104},    // B = 0: still one word
        {4, 1, 8, 100, 104},    // B = 1
        {5, 1, 24, 100, 104},   // B = 3
        {6, 1, 25, 100, 108},   // B = 4
        {7, 1, 32, 100, 108},   // B = 4
        {8, 1, 255, 100, 136},  // B = 32
        {9, 7, 64, 5000, 5012}, // any non-zero flag; B = 8
        {255, 1, 1, 7, 11},     // the highest id
    };
    ecf::File file = sampleFile(1, 1, 1);
    ecf::Config& cfg = file.manufacturers[0].products[0].configurations[0];
    // The sample regions use ids that also occur in the cases, so they must go before the cases
    // are added.
    cfg.e2p.clear();
    for (const auto& c : cases)
        cfg.e2p.push_back({c.id, c.rounding, c.bits, 0x4000, c.size});
    write(file);
    ASSERT_EQ(read(0, 0, 0), 1);
    EXPECT_EQ(config.settings.eepromBlockCount, std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        EXPECT_EQ(config.tables.e2pRegionSize[c.id], c.expected);
    }
    // Id 10 has no record among the cases and must stay at zero.
    EXPECT_EQ(config.tables.e2pRegionSize[10], 0u);
}

// Four configurations are read in turn into the same object. Partitions, URT values and region
// sizes are replaced on each read, even by nothing, while a language table changes only when the
// configuration brings a block for it.
TEST_F(EcfInitConfigTest, EachConfigurationReplacesTablesAndKeepsLanguagesItHasNoneOf) {
    // The product starts without configurations, and the list assigned below defines positions 0
    // to 3 in the order a, b, c, d.
    ecf::File file = sampleFile(1, 1, 0);
    auto& configs = file.manufacturers[0].products[0].configurations;
    ecf::Config a = sampleConfig(0, 0, 2); // three partitions, both language tables
    // Taken from product position 1 so that its names and addresses differ from those of `a`. With
    // equal values, a table that was not replaced would go unnoticed.
    ecf::Config b = sampleConfig(0, 1, 0); // one partition, no language blocks
    b.languages.clear();
    b.e2p = {{5, 0, 0, 0x100, 4096}};
    ecf::Config c; // no partitions, no regions, an audio table only
    c.name = "Audio only";
    // Kind 9 lies outside the 1 to 3 of the samples and is still expected in the audio table.
    c.languages = {languageBlock(9, {{"SPA", "Espanol"}, {"POR", "Portugues"}})};
    ecf::Config d; // an OSD table only
    d.name = "OSD only";
    d.languages = {languageBlock(0, {{"TUR", "Turkce"}})};
    configs = {a, b, c, d};
    write(file);

    ASSERT_EQ(read(0, 0, 0), 1);
    expectPartitions(config.tables.partitions, a.partitions);

    ASSERT_EQ(read(0, 0, 1), 1);
    expectPartitions(config.tables.partitions, b.partitions);
    expectUrt(config.tables.urtParams, b.urt);
    expectRegionSizes(config.tables, b.e2p); // the regions of `a` are gone
    // Configuration b has no language blocks, so both tables still hold what `a` brought.
    EXPECT_EQ(langs(config.tables.osdLanguages), langs(a.languages[0]));
    EXPECT_EQ(langs(config.tables.audioLanguages), langs(a.languages[1]));

    ASSERT_EQ(read(0, 0, 2), 1);
    EXPECT_EQ(config.settings.partitionCount, 0);
    EXPECT_EQ(config.settings.eepromBlockCount, 0);
    EXPECT_TRUE(config.tables.partitions.empty());
    // Configuration c leaves its URT values at the builder's defaults, so the packet size of `b`
    // must have been overwritten with 0.
    EXPECT_EQ(config.tables.urtParams.packetSize, 0);
    expectRegionSizes(config.tables, {});
    EXPECT_EQ(langs(config.tables.osdLanguages), langs(a.languages[0]));
    EXPECT_EQ(langs(config.tables.audioLanguages), langs(c.languages[0]));

    ASSERT_EQ(read(0, 0, 3), 1);
    EXPECT_EQ(langs(config.tables.osdLanguages), langs(d.languages[0]));
    // Only the OSD table comes from `d`. The audio table is still the one from `c`, two languages
    // read one step earlier.
    EXPECT_EQ(langs(config.tables.audioLanguages), langs(c.languages[0]));
    EXPECT_TRUE(prompt.messages.empty());
}

// A wrong name is reported with its own text, not as a damaged file, and the read ends with 0
// after part of the configuration has already been stored.
TEST_F(EcfInitConfigTest, LanguageBlockOfAnotherNameStopsTheReading) {
    struct Case {
        const char* name;
        std::size_t badBlock;
    };
    // The names are near misses: one wrong letter, the wrong case, one letter too many and the
    // letters swapped. The comparison must cover the whole field and respect case.
    const Case cases[] = {
        {"LX", 1}, {"lg", 1}, {"LGX", 1}, // "LGX" fills the field: no NUL after the name
        {"", 1},   {"GL", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("name \"") + c.name + "\" in block " + std::to_string(c.badBlock));
        ecf::File file = sampleFile(1, 1, 1);
        ecf::Config& cfg = file.manufacturers[0].products[0].configurations[0];
        cfg.languages[c.badBlock].name = c.name;
        write(file);
        prompt.messages.clear();
        const std::vector<LanguageEntry> oldOsd{{"OLD", "Old menu"}};
        const std::vector<LanguageEntry> oldAudio{{"OLD", "Old audio"}};
        // Recognisable old tables show which of the two was replaced before the reading stopped.
        config.tables.osdLanguages = oldOsd;
        config.tables.audioLanguages = oldAudio;
        const std::size_t descriptors = openDescriptors();

        EXPECT_EQ(read(0, 0, 0), 0);
        expectOnlyMessage("Language block name mismatch - InitConfig");
        EXPECT_EQ(openDescriptors(), descriptors);
        // What was read before the bad block stays.
        EXPECT_EQ(config.settings.configName, cfg.name);
        expectPartitions(config.tables.partitions, cfg.partitions);
        expectRegionSizes(config.tables, cfg.e2p);
        // The blocks are stored as they are read. With block 0 bad neither table changes, and with
        // block 1 bad the OSD table is already the new one while the audio table is still old.
        EXPECT_EQ(langs(config.tables.osdLanguages),
                  c.badBlock == 0 ? langs(oldOsd) : langs(cfg.languages[0]));
        EXPECT_EQ(langs(config.tables.audioLanguages), langs(oldAudio));
    }
}

// A file too short for its header gets the same message as one with wrong magic bytes, not the one
// for damage. That holds even for the 20-byte case, whose first two bytes are correct but whose
// 24-byte header is incomplete.
TEST_F(EcfInitConfigTest, FileThatIsNotAnEcf) {
    const Bytes good = sampleFile(1, 1, 1).bytes();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes wrongFirst = good, wrongSecond = good, swapped = good;
    wrongFirst[0] = 'k';
    wrongSecond[1] = 'D';
    swapped[0] = 'C';
    swapped[1] = 'K';
    const Case cases[] = {
        {"first magic byte", wrongFirst},
        {"second magic byte", wrongSecond},
        {"magic bytes swapped", swapped},
        {"empty file", {}},
        {"one byte", {'K'}},
        {"header cut short", Bytes(good.begin(), good.begin() + 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.bytes);
        prompt.messages.clear();
        // These values stand for an earlier configuration. They must survive, because the header
        // is checked before any setting is written.
        config.settings.manufacturerId = 0x99;
        config.settings.configName = "before";
        EXPECT_EQ(read(0, 0, 0), 0);
        expectOnlyMessage("Magic Id mismatch - InitConfig");
        EXPECT_EQ(config.settings.manufacturerId, 0x99);
        EXPECT_EQ(config.settings.configName, "before");
    }
}

TEST_F(EcfInitConfigTest, FileThatCannotBeOpened) {
    // The second target is the directory itself: the path exists but cannot be read as a file, and
    // it must give the same message as a missing one.
    for (const auto& target : {dir.file("missing.ecf"), dir.path()}) {
        SCOPED_TRACE(target.string());
        config.configFilePath = target.string();
        prompt.messages.clear();
        choose(0, 0, 0);
        EXPECT_EQ(InitConfig(config, prompt), 0);
        expectOnlyMessage("File access error - UpdateConfig");
    }
}

// An index past the end of its level is not an error. The call returns 1 without a message, and
// only the levels that were found are written.
TEST_F(EcfInitConfigTest, PositionsThatMatchNothingLeaveThePreviousValues) {
    const ecf::File file = sampleFile();
    write(file);
    struct Case {
        std::size_t k, j, c;
        bool manufacturerFound, productFound;
    };
    // Every count in the file is 3, so index 3 is the first without a record. The flags say how
    // far the search gets: in {1, 3, 0} it finds the manufacturer but no product.
    const Case cases[] = {
        {3, 0, 0, false, false},
        {200, 0, 0, false, false},
        {1, 3, 0, true, false},
        {1, 1, 3, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tag(c.k, c.j, c.c));
        Configuration before;
        before.configFilePath = config.configFilePath;
        before.settings.manufacturerId = 0x99;
        before.settings.productByte = 0x77;
        before.settings.productName = "old product";
        before.settings.configName = "old config";
        before.settings.configByte128 = 0x55;
        before.settings.configByte129 = 0x66;
        before.settings.partitionCount = 1;
        before.settings.eepromBlockCount = 1;
        before.tables.partitions.resize(1);
        before.tables.partitions[0].recordName = "old";
        before.tables.urtParams.packetSize = 512;
        before.tables.e2pRegionSize[0] = 1234;
        before.tables.switchFieldLevel = 2;
        before.tables.productEntryCount = 9;
        before.tables.productTable = {1, 2, 3};
        // Restores all old values for each case, because a case that finds its manufacturer or
        // product changes some of them.
        config = before;
        prompt.messages.clear();

        EXPECT_EQ(read(c.k, c.j, c.c), 1);
        EXPECT_TRUE(prompt.messages.empty());
        const AppSettings& s = config.settings;
        const ConfigTables& t = config.tables;
        // The levels are stored one by one on the way down. Case {1, 3, 0} therefore takes the new
        // id 0x0A although the product and the configuration keep their old values.
        EXPECT_EQ(s.manufacturerId, c.manufacturerFound ? file.manufacturers[c.k].id : 0x99);
        if (c.productFound) {
            const ecf::Product& p = file.manufacturers[c.k].products[c.j];
            EXPECT_EQ(s.productName, p.name);
            EXPECT_EQ(t.productTable, p.table());
        } else {
            EXPECT_EQ(s.productByte, 0x77);
            EXPECT_EQ(s.productName, "old product");
            EXPECT_EQ(t.switchFieldLevel, 2);
            EXPECT_EQ(t.productEntryCount, 9);
            EXPECT_EQ(t.productTable, (std::vector<std::uint8_t>{1, 2, 3}));
        }
        EXPECT_EQ(s.configName, "old config");
        EXPECT_EQ(s.configByte128, 0x55);
        EXPECT_EQ(s.configByte129, 0x66);
        EXPECT_EQ(s.partitionCount, 1);
        EXPECT_EQ(s.eepromBlockCount, 1);
        ASSERT_EQ(t.partitions.size(), 1u);
        EXPECT_EQ(t.partitions[0].recordName, "old");
        EXPECT_EQ(t.urtParams.packetSize, 512);
        EXPECT_EQ(t.e2pRegionSize[0], 1234u);
    }
}

TEST_F(EcfInitConfigTest, LastRecordsOfEachLevelLeadNowhere) {
    // After the last manufacturer, product or configuration the reader stops counting, so what
    // their "next" offsets hold does not matter, except the product's, which marks its table.
    ecf::File file = sampleFile(2, 1, 2);
    // With two manufacturers, position 1 is the last one. Followed as a link, this offset would
    // lead far outside the file and the read would fail.
    file.manufacturers[1].next.to = 0xFFFFFFF0u;
    file.manufacturers[1].products[0].configurations[1].next.to = 3;
    write(file);
    EXPECT_EQ(read(1, 0, 1), 1);
    EXPECT_TRUE(prompt.messages.empty());
    expectChosen(config, file, 1, 0, 1);
}

TEST_F(EcfInitConfigTest, ReadsTheProductsOfTheChosenManufacturerOnly) {
    // A damaged product record in another manufacturer's section is never reached.
    ecf::File file = sampleFile(2, 2, 1);
    file.manufacturers[1].products[1].name = std::string(33, 'N'); // no room for the NUL
    write(file);
    EXPECT_EQ(read(0, 1, 0), 1);
    EXPECT_TRUE(prompt.messages.empty());
    // Product 0 is chosen here and is intact, yet the read fails: the records of all products of
    // the chosen manufacturer are read, including the damaged second one.
    EXPECT_EQ(read(1, 0, 0), 0);
    expectOnlyMessage(kDamaged);
}

// --- Damaged and hostile files ---------------------------------------------------------------

// A file whose records do not hold together; `records` when the damage lies in the records the
// selection lists walk too (not only in the data blocks or the table InitConfig reads).
struct Hostile {
    const char* name;
    std::function<Bytes()> make;
    bool records;
};

// Builds a file, learns where its records lie, changes it and builds it again. The record sizes
// do not depend on the offsets, so the places stay.
Bytes rebuilt(ecf::File file,
              const std::function<void(ecf::File&, const ecf::Placed&, std::size_t size)>& change) {
    ecf::Placed placed;
    // The first build serves only to learn the offsets and the total size. The change may use
    // both, but it must not alter the size of a record, or the offsets would no longer fit the
    // second build.
    const std::size_t size = file.bytes(&placed).size();
    change(file, placed, size);
    return file.bytes();
}

// One record on each level, so position 0.0.0 reaches the changed configuration and little data
// follows it.
Bytes small(const std::function<void(ecf::Config&)>& change) {
    ecf::File file = sampleFile(1, 1, 1);
    change(file.manufacturers[0].products[0].configurations[0]);
    return file.bytes();
}

Bytes truncatedAt(const std::function<std::size_t(const ecf::Placed&)>& where) {
    ecf::Placed placed;
    Bytes bytes = sampleFile(1, 1, 1).bytes(&placed);
    // Keeps the bytes before the given offset. The offset must lie within the file, because resize
    // would otherwise add zeros instead of cutting.
    bytes.resize(where(placed));
    return bytes;
}

std::vector<Hostile> hostileFiles() {
    using ecf::File;
    using ecf::Placed;
    return {
        {"a manufacturer's next offset points to its own record",
         [] {
             File f = sampleFile();
             // Three manufacturers are announced, so the third would be read from the second one's
             // place. Followed blindly, such a link gives the same record again.
             f.manufacturers[1].next.self = true;
             return f.bytes();
         },
         true},
        {"a manufacturer's next offset points back to the first manufacturer",
         [] {
             File f = sampleFile();
             // The header takes 24 bytes, so 24 is where the first manufacturer record starts.
             f.manufacturers[1].next.to = 24;
             return f.bytes();
         },
         true},
        {"a manufacturer's next offset points into the header",
         [] {
             File f = sampleFile();
             // Offset 2 lies inside the 24-byte header, before any place where a record may start.
             f.manufacturers[0].next.to = 2;
             return f.bytes();
         },
         true},
        {"a manufacturer's next offset points into a product record already read",
         [] {
             return rebuilt(sampleFile(), [](File& f, const Placed& p, std::size_t) {
                 // Four bytes into the second product of the first manufacturer. The target lies
                 // inside the file, so a check against the file size alone would let it through.
                 f.manufacturers[0].next.to = p.products[0][1] + 4;
             });
         },
         true},
        {"a manufacturer's next offset makes its record overlap a configuration record",
         [] {
             // The overlapped manufacturer is the last one: nothing read after it would fail.
             return rebuilt(sampleFile(2), [](File& f, const Placed& p, std::size_t) {
                 // A manufacturer record takes 8 bytes. Starting four bytes before the
                 // configuration, its second half covers the configuration's first four bytes. The
                 // start itself is in no way unusual, so the whole extent of the record must be
                 // compared.
                 f.manufacturers[0].next.to = p.configurations[0][0][1] - 4;
             });
         },
         true},
        {"a manufacturer's next offset lies beyond the end of the file",
         [] {
             File f = sampleFile();
             f.manufacturers[0].next.to = 0xFFFFFFF0u;
             return f.bytes();
         },
         true},
        {"a manufacturer's next offset leaves no room for the record",
         [] {
             return rebuilt(sampleFile(), [](File& f, const Placed&, std::size_t size) {
                 // The record would start inside the file, but only four of its 8 bytes would be
                 // there. Checking the start alone is not enough.
                 f.manufacturers[1].next.to = u32(size - 4);
             });
         },
         true},
        {"a product's next offset points to its own record",
         [] {
             File f = sampleFile();
             f.manufacturers[0].products[1].next.self = true;
             return f.bytes();
         },
         true},
        {"a product's next offset points back to the first product",
         [] {
             File f = sampleFile();
             // The first product follows the 24-byte header and the 8-byte manufacturer record, so
             // it starts at 32.
             f.manufacturers[0].products[1].next.to = 24 + 8;
             return f.bytes();
         },
         true},
        {"a product's next offset lies beyond the end of the file",
         [] {
             File f = sampleFile();
             f.manufacturers[0].products[1].next.to = 0x7FFFFFFFu;
             return f.bytes();
         },
         true},
        {"a configuration's next offset points to its own record",
         [] {
             File f = sampleFile();
             f.manufacturers[0].products[0].configurations[1].next.self = true;
             return f.bytes();
         },
         true},
        {"a configuration's next offset points back to the first configuration",
         [] {
             File f = sampleFile();
             // The first configuration follows the header, the manufacturer and the 48-byte
             // product record, so it starts at 24 + 8 + 48 = 80.
             f.manufacturers[0].products[0].configurations[1].next.to = 24 + 8 + 48;
             return f.bytes();
         },
         true},
        {"more manufacturers than the file holds",
         [] {
             File f = sampleFile(1, 1, 1);
             // The count promises 65535 manufacturers where one exists, so the walk follows that
             // one's next offset and must stop there instead of trusting the count.
             f.manufacturerCount = 0xFFFF;
             return f.bytes();
         },
         true},
        {"more products than the file holds",
         [] {
             File f = sampleFile(1, 1, 1);
             f.manufacturers[0].productCount = 0xFFFF;
             return f.bytes();
         },
         true},
        {"more configurations than the file holds",
         [] {
             File f = sampleFile(1, 1, 1);
             f.manufacturers[0].products[0].configurationCount = 0xFF;
             return f.bytes();
         },
         true},
        {"a product name without its NUL",
         [] {
             File f = sampleFile(1, 2, 1);
             // The name fills all 33 bytes of its field. The damaged product is the second one, so
             // reading the first must still notice it.
             f.manufacturers[0].products[1].name = std::string(33, 'P');
             return f.bytes();
         },
         true},
        {"a configuration name without its NUL",
         [] { return small([](ecf::Config& c) { c.name = std::string(128, 'C'); }); }, true},
        {"the file ends after the header",
         [] { return truncatedAt([](const Placed&) -> std::size_t { return 24; }); }, true},
        {"the file ends inside a configuration record",
         [] {
             // A configuration record takes 148 bytes, so this cut leaves its first 100.
             return truncatedAt([](const Placed& p) { return p.configurations[0][0][0] + 100u; });
         },
         true},
        {"more partitions than the file holds",
         [] {
             return small([](ecf::Config& c) {
                 // Both counts are raised together. If only one were, the read would already fail
                 // because the two disagree, and the size of the block would not be tested.
                 c.partitionCount = 0xFF;
                 c.partitionHeaderCount = 0xFF;
             });
         },
         false},
        {"more E2P region records than the file holds",
         [] {
             return small([](ecf::Config& c) {
                 // Without the language blocks and the extra block, less data follows the region
                 // records, so the 255 announced ones cannot be filled with bytes of later blocks.
                 c.languages.clear();
                 c.extra = false;
                 c.e2pCount = 0xFF;
                 c.e2pHeaderCount = 0xFF;
             });
         },
         false},
        {"more language entries than the file holds",
         [] { return small([](ecf::Config& c) { c.languages[1].count = 0xFF; }); }, false},
        {"a partition block header that disagrees with the configuration record",
         [] { return small([](ecf::Config& c) { c.partitionHeaderCount = 2; }); }, false},
        {"an E2P block header that disagrees with the configuration record",
         [] { return small([](ecf::Config& c) { c.e2pHeaderCount = 1; }); }, false},
        {"a partition name without its NUL",
         [] {
             return small(
                 [](ecf::Config& c) { c.partitions[0].recordName = std::string(16, 'R'); });
         },
         false},
        {"a partition label without its NUL",
         [] { return small([](ecf::Config& c) { c.partitions[0].label = std::string(32, 'L'); }); },
         false},
        {"a language code without its NUL",
         [] { return small([](ecf::Config& c) { c.languages[0].entries[1].code = "ENGL"; }); },
         false},
        {"a language label without its NUL",
         [] {
             return small(
                 [](ecf::Config& c) { c.languages[1].entries[0].label = std::string(32, 'F'); });
         },
         false},
        {"a product table that would start before the beginning of the file",
         [] {
             File f = sampleFile(1, 1, 1);
             // The table ends at a place given by the product's next offset, and its start is
             // found by counting back from there. 200 entries of 20 bytes are already 4000 bytes,
             // more than lies before that place in this small file.
             f.manufacturers[0].products[0].entryCount = 200;
             return f.bytes();
         },
         false},
        {"a product's next offset that leaves its table outside the file",
         [] {
             return rebuilt(sampleFile(1, 1, 1), [](File& f, const Placed&, std::size_t size) {
                 // This is the only product, so its next offset is not followed to another record.
                 // It still gives the place of the table, which would now lie past the end of the
                 // file.
                 f.manufacturers[0].products[0].next.to = u32(size + 16);
             });
         },
         false},
        {"the file ends inside a data block",
         [] {
             // Skips the 148 bytes of the configuration record and 30 bytes of the data after it.
             // The records the lists need are still complete, so only InitConfig can notice.
             return truncatedAt(
                 [](const Placed& p) { return p.configurations[0][0][0] + 148u + 30u; });
         },
         false},
        {"the file ends inside the product table",
         [] { return truncatedAt([](const Placed& p) { return p.tables[0][0] + 4u; }); }, false},
    };
}

// All kinds of damage end the same way: result 0, a single message and no file left open. The
// number of descriptors is taken just before the read because the file has been written and closed
// by then.
TEST_F(EcfTest, InitConfigRefusesDamagedFiles) {
    for (const auto& h : hostileFiles()) {
        SCOPED_TRACE(h.name);
        write(h.make());
        prompt.messages.clear();
        const std::size_t descriptors = openDescriptors();
        EXPECT_EQ(read(0, 0, 0), 0);
        expectOnlyMessage(kDamaged);
        EXPECT_EQ(openDescriptors(), descriptors);
    }
}

TEST_F(EcfTest, SelectionListsRefuseDamagedRecords) {
    for (const auto& h : hostileFiles()) {
        // The lists do not look at the data blocks or the product table, so damage that lies only
        // there must not be expected to stop them.
        if (!h.records)
            continue;
        SCOPED_TRACE(h.name);
        write(h.make());
        prompt.messages.clear();
        ConfigurationLists lists;
        // The old entries show that a refused file leaves the lists empty, neither with their
        // former content nor with the part read before the damage.
        lists.manufacturers = {"old"};
        lists.products = {"old"};
        lists.configurations = {"old"};
        EXPECT_EQ(
            AddConfigurationListToComboBox(config.configFilePath, lists, true, true, true, prompt),
            0);
        expectOnlyMessage(kDamaged);
        EXPECT_TRUE(lists.manufacturers.empty());
        EXPECT_TRUE(lists.products.empty());
        EXPECT_TRUE(lists.configurations.empty());
    }
}

TEST_F(EcfTest, ValidationRefusesDamagedRecords) {
    // No configuration qualifies before the damage, so the walk reaches it.
    ecf::File file = sampleFile(3, 1, 1);
    // A configuration without E2P regions cannot serve. If one in the first manufacturer did, the
    // walk could end with success before it met the bad link in the second.
    for (auto& m : file.manufacturers)
        m.products[0].configurations[0].e2p.clear();
    file.manufacturers[1].next.self = true;
    write(file);
    EXPECT_EQ(validateConfigFile(config, productProfile(), prompt), 0);
    expectOnlyMessage(kDamaged);
}

TEST_F(EcfTest, ValidationPassesOverManufacturersWithoutTheChosenProduct) {
    // The first manufacturer has no second product, so its damaged first product is never read.
    ecf::File file = sampleFile(2, 2, 1);
    // Leaves the first manufacturer with one product, so index 1 exists only in the second
    // manufacturer, where it leads to an intact product.
    file.manufacturers[0].products.pop_back();
    file.manufacturers[0].products[0].name = std::string(33, 'P');
    write(file);
    config.settings.productIndex = 1;
    EXPECT_EQ(validateConfigFile(config, productProfile(), prompt), 1);
    EXPECT_TRUE(prompt.messages.empty());
    // With index 0 the first manufacturer does have the chosen product. Its record is read now,
    // and the same file that passed above is refused.
    config.settings.productIndex = 0;
    EXPECT_EQ(validateConfigFile(config, productProfile(), prompt), 0);
    expectOnlyMessage(kDamaged);
}

// --- validateConfigFile ----------------------------------------------------------------------

class EcfValidateTest : public EcfTest {};

// Holds just what the usability check depends on: the number of partition records, the number of
// E2P region records and whether there is an extra block.
struct Shape {
    std::uint8_t partitions, regions;
    bool extra;
};

// Manufacturers of products of configurations of the given shapes.
ecf::File shapedFile(const std::vector<std::vector<std::vector<Shape>>>& shapes) {
    ecf::File file;
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        ecf::Manufacturer m;
        m.id = u8(k + 1);
        for (std::size_t j = 0; j < shapes[k].size(); ++j) {
            ecf::Product p = sampleProduct(k, j, 0);
            for (std::size_t c = 0; c < shapes[k][j].size(); ++c) {
                const Shape& s = shapes[k][j][c];
                ecf::Config cfg = sampleConfig(k, j, 0);
                // The sample at c = 0 starts with one partition and two regions. resize cuts them
                // down or adds default records, which is enough because only the counts matter to
                // this check.
                cfg.partitions.resize(s.partitions);
                cfg.e2p.resize(s.regions);
                cfg.extra = s.extra;
                p.configurations.push_back(cfg);
            }
            m.products.push_back(p);
        }
        file.manufacturers.push_back(m);
    }
    return file;
}

// A configuration serves when it has at least one partition and one region, and also the extra
// block if the profile requires it. One configuration must meet all of this: with {0, 1, true}
// beside {1, 1, false} the required case still gives 0.
TEST_F(EcfValidateTest, UsableWhenAConfigurationOfTheChosenProductCanServe) {
    const Shape none{0, 0, false}, serves{1, 1, false}, servesWithExtra{2, 3, true};
    struct Case {
        const char* name;
        std::vector<std::vector<std::vector<Shape>>> shapes;
        std::size_t productIndex;
        bool required;
        int expected;
    };
    const Case cases[] = {
        {"partitions and regions", {{{serves}}}, 0, false, 1},
        {"no extra block where it is required", {{{serves}}}, 0, true, 0},
        {"extra block where it is required", {{{servesWithExtra}}}, 0, true, 1},
        {"no E2P region record", {{{{1, 0, true}}}}, 0, false, 0},
        {"no partition record", {{{{0, 1, true}}}}, 0, false, 0},
        {"the second configuration serves", {{{none, serves}}}, 0, false, 1},
        {"required: one has the extra block, the other the records",
         {{{{0, 1, true}, serves}}},
         0,
         true,
         0},
        {"only another product serves", {{{none}, {serves}}}, 0, false, 0},
        {"the chosen product serves", {{{none}, {serves}}}, 1, false, 1},
        {"the chosen product of a later manufacturer serves", {{{none}}, {{serves}}}, 0, false, 1},
        {"a manufacturer without the chosen product is passed over",
         {{{serves}}, {{none}, {servesWithExtra}}},
         1,
         true,
         1},
        {"no manufacturer has the chosen product", {{{serves}}, {{serves}}}, 1, false, 0},
        {"no manufacturers", {}, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(shapedFile(c.shapes));
        prompt.messages.clear();
        ProductProfile profile = productProfile();
        // Starts from the real product profile and changes only this flag, so the cases do not
        // depend on how the profile itself is set.
        profile.configRequired = c.required;
        config.settings.productIndex = u8(c.productIndex);
        // The chosen manufacturer and configuration play no part.
        config.settings.manufacturerIndex = 5;
        config.settings.configIndex = 7;
        EXPECT_EQ(validateConfigFile(config, profile, prompt), c.expected);
        EXPECT_TRUE(prompt.messages.empty());
    }
}

// InitConfig reports a missing file, but this check only returns 0 and leaves any message to its
// caller.
TEST_F(EcfValidateTest, MissingFileIsNotUsableAndSaysNothing) {
    config.configFilePath = dir.file("missing.ecf").string();
    EXPECT_EQ(validateConfigFile(config, productProfile(), prompt), 0);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(EcfValidateTest, FileThatIsNotAnEcf) {
    // The data is long enough for a header, so it is the first two bytes that make the check fail,
    // not the length.
    write(Bytes{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(validateConfigFile(config, productProfile(), prompt), 0);
    // The expected text names the list function although validateConfigFile was called, so the
    // text does not tell which of the two entry points ran.
    expectOnlyMessage("Config magic id mismatch - AddConfigurationListToComboBox");
}

// --- AddConfigurationListToComboBox ----------------------------------------------------------

class EcfListsTest : public EcfTest {
  protected:
    // The flags say which lists to fill again. The positions stored in `lists` choose the
    // manufacturer and product whose names are read.
    int fill(ConfigurationLists& lists, bool manufacturers, bool products, bool configurations) {
        return AddConfigurationListToComboBox(config.configFilePath, lists, manufacturers, products,
                                              configurations, prompt);
    }
};

// The ids cover the edges of the format: 0x0A loses its leading zero, 0x10 keeps its trailing one,
// and 0x00 gives "0" and not an empty text.
TEST_F(EcfListsTest, ManufacturerIdsInUpperCaseHexadecimalWithoutLeadingZeros) {
    ecf::File file = sampleFile(6, 1, 1); // ids 0x21, 0x0A, 0xFF, 0x01, 0x00, 0x10
    write(file);
    ConfigurationLists lists;
    ASSERT_EQ(fill(lists, true, true, true), 1);
    EXPECT_EQ(lists.manufacturers, (Texts{"21", "A", "FF", "1", "0", "10"}));
    EXPECT_TRUE(prompt.messages.empty());
}

// A list that is filled again has its position set to 0, and the others keep both content and
// position. The order counts: the new product position decides whose configurations are read.
TEST_F(EcfListsTest, RefillsTheListsItIsAskedToAndKeepsTheOthers) {
    ecf::File file = sampleFile(3, 3, 3);
    file.placement = ecf::Placement::Scattered;
    write(file);
    const Texts allIds{"21", "A", "FF"};
    auto products = [](std::size_t k) {
        return Texts{"Product " + tag(k, 0), "Product " + tag(k, 1), "Product " + tag(k, 2)};
    };
    auto configurations = [](std::size_t k, std::size_t j) {
        return Texts{"Config " + tag(k, j, 0), "Config " + tag(k, j, 1), "Config " + tag(k, j, 2)};
    };
    struct Case {
        const char* name;
        // Initializers give the three lists first and then the three positions, in the order
        // manufacturer, product, configuration. In the second case product 2 was selected, but
        // filling the products resets it to 0, so the configurations are those of product 1.0.
        ConfigurationLists before;
        bool m, p, c;
        ConfigurationLists after;
    };
    const Texts kept{"kept"};
    const Case cases[] = {
        {"all three from position 0",
         {kept, kept, kept, 2, 2, 2},
         true,
         true,
         true,
         {allIds, products(0), configurations(0, 0), 0, 0, 0}},
        {"another manufacturer: its products and its first product's configurations",
         {allIds, products(0), configurations(0, 0), 1, 2, 2},
         false,
         true,
         true,
         {allIds, products(1), configurations(1, 0), 1, 0, 0}},
        {"another product: its configurations",
         {kept, kept, configurations(1, 0), 1, 2, 1},
         false,
         false,
         true,
         {kept, kept, configurations(1, 2), 1, 2, 0}},
        {"the manufacturers alone",
         {kept, kept, kept, 1, 1, 1},
         true,
         false,
         false,
         {allIds, kept, kept, 0, 1, 1}},
        {"nothing", {kept, kept, kept, 2, 1, 2}, false, false, false, {kept, kept, kept, 2, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are constant and the call changes its lists, so it works on a copy.
        ConfigurationLists lists = c.before;
        EXPECT_EQ(fill(lists, c.m, c.p, c.c), 1);
        EXPECT_EQ(lists.manufacturers, c.after.manufacturers);
        EXPECT_EQ(lists.products, c.after.products);
        EXPECT_EQ(lists.configurations, c.after.configurations);
        EXPECT_EQ(lists.manufacturer, c.after.manufacturer);
        EXPECT_EQ(lists.product, c.after.product);
        EXPECT_EQ(lists.configuration, c.after.configuration);
    }
    EXPECT_TRUE(prompt.messages.empty());
}

// An empty level is a valid file, not damage: the call returns 1 and has no first product whose
// configurations it could list.
TEST_F(EcfListsTest, ManufacturerWithoutProductsGivesEmptyProductAndConfigurationLists) {
    ecf::File file = sampleFile(2, 2, 2);
    file.manufacturers[1].products.clear();
    write(file);
    ConfigurationLists lists;
    lists.manufacturer = 1;
    ASSERT_EQ(fill(lists, false, true, true), 1);
    EXPECT_TRUE(lists.products.empty());
    EXPECT_TRUE(lists.configurations.empty());
}

TEST_F(EcfListsTest, FileThatIsNotAnEcfLeavesTheListsEmpty) {
    // 64 bytes are more than the header needs, so the refusal comes from the magic bytes.
    write(Bytes(64, 'x'));
    // The lists start filled, so the checks below prove that they are emptied even when no record
    // can be read.
    ConfigurationLists lists{{"21"}, {"Product"}, {"Config"}, 0, 0, 0};
    EXPECT_EQ(fill(lists, true, true, true), 0);
    expectOnlyMessage("Config magic id mismatch - AddConfigurationListToComboBox");
    EXPECT_TRUE(lists.manufacturers.empty());
    EXPECT_TRUE(lists.products.empty());
    EXPECT_TRUE(lists.configurations.empty());
}

// Unlike the start-up check, filling the lists does report a file it cannot open, and the old
// entries are removed in this case too.
TEST_F(EcfListsTest, FileThatCannotBeOpenedLeavesTheListsEmpty) {
    config.configFilePath = dir.file("missing.ecf").string();
    ConfigurationLists lists{{"21"}, {"Product"}, {"Config"}, 0, 0, 0};
    EXPECT_EQ(fill(lists, true, true, true), 0);
    expectOnlyMessage("File access error - AddConfigurationListToComboBox");
    EXPECT_TRUE(lists.manufacturers.empty());
    EXPECT_TRUE(lists.products.empty());
    EXPECT_TRUE(lists.configurations.empty());
}

// --- setDefaultSettings and the defaults -----------------------------------------------------

TEST(ConfigurationDefaultsTest, ResetGivesTheDefaultsOfEveryField) {
    AppSettings s;
    // All the values set here differ from the defaults expected below, so a field that the reset
    // forgets keeps its odd value and fails.
    s.port = {"COM3", 3, 2, 1, 2};
    s.manufacturerIndex = s.productIndex = s.configIndex = 4;
    s.swMajor = 7;
    s.swMinor = 9;
    s.pidHex = 1;
    s.partitionCount = 5;
    s.eepromBlockCount = 6;
    s.sdbFormatMultiple = 0;
    resetAppSettings(s);
    EXPECT_EQ(s.port.portName, "COM1");
    EXPECT_EQ(s.port.baudIndex, 12);
    EXPECT_EQ(s.port.parityIndex, 0);
    EXPECT_EQ(s.port.dataBitsIndex, 4);
    EXPECT_EQ(s.port.stopBitsIndex, 0);
    EXPECT_EQ(s.manufacturerIndex, 0);
    EXPECT_EQ(s.productIndex, 0);
    EXPECT_EQ(s.configIndex, 0);
    EXPECT_EQ(s.swMajor, 1);
    EXPECT_EQ(s.swMinor, 0);
    EXPECT_EQ(s.pidHex, 0);
    EXPECT_EQ(s.partitionCount, 0);
    EXPECT_EQ(s.eepromBlockCount, 0);
    EXPECT_EQ(s.sdbFormatMultiple, 1);
}

class EcfDefaultsTest : public EcfTest {
  protected:
    // Position 2.2.2 exists in the sample file. If the defaults did not reset the indices before
    // reading, the read would succeed with the wrong configuration and only the comparison with
    // 0.0.0 would tell.
    void spoil() {
        config.settings.port.portName = "COM4";
        config.settings.port.baudIndex = 2;
        choose(2, 2, 2);
        config.settings.swMajor = 8;
        config.settings.pidHex = 1;
    }
};

TEST_F(EcfDefaultsTest, ReadsTheFirstConfigurationOfTheFile) {
    const ecf::File file = sampleFile();
    write(file);
    spoil();
    // Covers both halves of the call: the port, version and selection go back to their defaults,
    // and then the configuration at position 0.0.0 is read into the same object.
    EXPECT_EQ(setDefaultSettings(config, prompt), 1);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(config.settings.port.portName, "COM1");
    EXPECT_EQ(config.settings.port.baudIndex, 12);
    EXPECT_EQ(config.settings.swMajor, 1);
    EXPECT_EQ(config.settings.pidHex, 0);
    EXPECT_EQ(config.settings.manufacturerIndex, 0);
    expectChosen(config, file, 0, 0, 0);
}

TEST_F(EcfDefaultsTest, SaysSoWhenTheConfigurationCannotBeRead) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* readerMessage;
    };
    const Case cases[] = {
        {"missing file", [this] { config.configFilePath = dir.file("none.ecf").string(); },
         "File access error - UpdateConfig"},
        {"not an ECF", [this] { write(Bytes(30, 0)); }, "Magic Id mismatch - InitConfig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case points the path at a missing file, so the path is put back before the
        // next case writes and reads its own.
        config.configFilePath = path().string();
        c.prepare();
        // Runs after the preparation and leaves the file path alone, so the failure prepared above
        // stays in place.
        spoil();
        prompt.messages.clear();
        EXPECT_EQ(setDefaultSettings(config, prompt), 0);
        // Two messages are expected, in this order: the reader gives the cause first, and then
        // setDefaultSettings adds its own general text.
        EXPECT_EQ(prompt.texts(), (Texts{c.readerMessage, "Cannot read Configuration details."}));
        for (const auto& m : prompt.messages)
            EXPECT_EQ(m.icon, Icon::Error);
        // The defaults are set all the same.
        EXPECT_EQ(config.settings.port.portName, "COM1");
        EXPECT_EQ(config.settings.swMajor, 1);
        EXPECT_EQ(config.settings.manufacturerIndex, 0);
    }
}

} // namespace
} // namespace vexo::app
