// The ECF description: the writer's bytes against the record layouts, offset by offset, and the
// descriptions it refuses with the place and the reason.

#include "app/ecf_description.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace vexo::app {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Little helpers that put values at absolute offsets of an expected file image; they know
// nothing of the records, the offsets below are worked out by hand from the record sizes
// (header 24, manufacturer 8, product 48, configuration 148, block header 16, partition 96,
// urtParams 8, E2P region 16, extra data 8, language header 8, language entry 36, product group
// header 8, product entry 20).
struct Image {
    // The image starts as zeros, so an expected file names only its other bytes; padding or an
    // unset field that is not mentioned is thereby expected to be zero.
    explicit Image(std::size_t size) : bytes(size, 0) {}
    // at() throws for an offset beyond the image, so a wrongly worked-out offset fails the test
    // instead of writing past the vector.
    void u8(std::size_t at, std::uint8_t v) { bytes.at(at) = v; }
    // Low byte first: u16(438, 0x01F2) puts 0xF2 at 438 and 0x01 at 439.
    void u16(std::size_t at, std::uint16_t v) {
        u8(at, static_cast<std::uint8_t>(v));
        u8(at + 1, static_cast<std::uint8_t>(v >> 8));
    }
    // Low byte first again: 0x00120000 becomes the bytes 00 00 12 00.
    void u32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(at + i, static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Writes no terminator; the zeros already in the image supply the NUL and the rest of the
    // field.
    void text(std::size_t at, const std::string& s) {
        for (std::size_t i = 0; i < s.size(); ++i)
            u8(at + i, static_cast<std::uint8_t>(s[i]));
    }
    void fill(std::size_t at, std::size_t n, std::uint8_t v) {
        for (std::size_t i = 0; i < n; ++i)
            u8(at + i, v);
    }
    Bytes bytes;
};

// Two manufacturers; the first has a product with two configurations (one with every block, one
// with none) and a 20-byte table of three entries, one of them in the second group, and a
// product with two uninterpreted entries and no configuration; the second has no product.
json fullDescription() {
    // Alpha's empty "entries" list is only a placeholder, replaced below before anything parses
    // the description. Left empty, it would make secondGroupCount 1 out of range. Numbers appear
    // both plainly and as hexadecimal texts, so the image test covers both forms.
    json d = json::parse(R"({
      "comment": "every block of the format once",
      "manufacturers": [
        { "id": 10,
          "products": [
            { "name": "Alpha", "productByte": "0x5A", "switchFieldLevel": 2,
              "entries": [], "secondGroupCount": 1,
              "configurations": [
                { "name": "Full", "byte128": 129, "byte129": "0x92",
                  "partitions": [
                    { "recordName": "SDB", "label": "Static data", "compressed": 1,
                      "imageType": 0, "targetCode": 4, "startAddress": "0x00100000",
                      "endAddress": "0x00120000", "extraAddress": "0x00200000" },
                    { "recordName": "ADB", "label": "Receiver", "imageType": 3,
                      "targetCode": 5, "startAddress": "0x00340000",
                      "endAddress": "0x00388000" } ],
                  "urtParams": { "headerTag": "0xF1", "dataTag": "0x01F2", "sectionKb": 64,
                                 "packetSize": 1024 },
                  "e2pRegions": [
                    { "id": 0, "rounding": 1, "bitCount": 12, "start": "0x10", "size": 100 },
                    { "id": 6, "start": "0x20", "size": 56352 } ],
                  "extraBlock": "01 02 03 04 05 06 07 08",
                  "osdLanguages": [ { "code": "ENG", "label": "English" } ],
                  "audioLanguages": [ { "code": "ENG", "label": "English" },
                                      { "code": "DEU", "label": "German" } ] },
                { "name": "Bare" } ] },
            { "name": "Beta", "entryCount": 2 } ] },
        { "id": 255 } ] })");
    // Entries of 0x11, 0x22 and 0x33 bytes.
    d["manufacturers"][0]["products"][0]["entries"] = {std::string(40, '1'), std::string(40, '2'),
                                                       std::string(40, '3')};
    return d;
}

// The 968 bytes are 24 for the header, 8 for manufacturer 0, 832 for Alpha, 96 for Beta and 8 for
// manufacturer 1. The links to a next record are absolute file offsets, so a record that changes
// its size moves the offsets and links of what follows it, and they must be worked out again here.
Bytes expectedFullImage() {
    Image f(968);
    // Header: magic, two manufacturers.
    f.text(0, "KC");
    f.u16(14, 2);
    // Manufacturer 0 at 24: id 10, two products, next at 960.
    f.u8(24, 10);
    f.u16(26, 2);
    // The link skips the manufacturer's products as a whole: 32 + 832 for Alpha + 96 for Beta =
    // 960.
    f.u32(28, 960);
    // Product "Alpha" at 32.
    f.u8(35, 0x5A);
    // The name may fill 32 bytes, 36 to 67, and 68 is left for its NUL, which is why the counts
    // begin at 69.
    f.text(36, "Alpha");
    f.u8(69, 2); // configurations
    f.u8(70, 2); // switchFieldLevel
    // 3 counts the entries of both groups together; with 1 of them in the second group, 2 are left
    // for the first.
    f.u8(71, 3); // n
    f.u8(74, 1); // m
    // Alpha ends after its 48-byte record, the configurations of 560 and 148 bytes and a table of
    // 76: 32 + 48 + 560 + 148 + 76 = 864.
    f.u32(76, 864);
    // Configuration "Full" at 80.
    f.text(80, "Full");
    // The configuration's name field takes 128 bytes, 80 to 207, so byte128 lies at 80 + 128 =
    // 208.
    f.u8(208, 129);
    f.u8(209, 0x92);
    // These four bytes do not follow the order of the blocks in the file: the partitions, counted
    // third, come first, then the E2P regions, the extra block and the languages.
    f.u8(212, 1); // extra block
    f.u8(213, 2); // E2P records
    f.u8(214, 2); // partitions
    f.u8(215, 2); // language blocks
    // "Full" takes 148 bytes for its record, 216 for the partition block with urtParams, 48 for
    // E2P, 24 for the extra block, 44 for the OSD languages and 80 for the audio ones: 560 in all,
    // and 80 + 560 = 640.
    f.u32(224, 640);
    // Partition block at 228: header, records at 244 and 340, urtParams at 436.
    f.u8(237, 2);
    // Within a 96-byte partition record the name has 16 bytes and the label 32. The single-byte
    // values lie at 48 to 51, the three addresses start at 52, and the bytes from 64 on stay zero.
    f.text(244, "SDB");
    f.text(244 + 16, "Static data");
    f.u8(244 + 48, 1);
    f.u8(244 + 50, 0);
    f.u8(244 + 51, 4);
    f.u32(244 + 52, 0x00100000);
    f.u32(244 + 56, 0x00120000);
    f.u32(244 + 60, 0x00200000);
    f.text(340, "ADB");
    f.text(340 + 16, "Receiver");
    // This partition gives neither "compressed" nor "extraAddress", so its byte 48 and its bytes
    // 60 to 63 are expected to be zero.
    f.u8(340 + 50, 3);
    f.u8(340 + 51, 5);
    f.u32(340 + 52, 0x00340000);
    f.u32(340 + 56, 0x00388000);
    // The urtParams have no header of their own and follow the last partition directly: 340 + 96 =
    // 436. Byte 437 stays zero, and the 16-bit values start at the even offset 438.
    f.u8(436, 0xF1);
    f.u16(438, 0x01F2);
    f.u16(440, 64);
    f.u16(442, 1024);
    // E2P block at 444: header, records at 460 and 476.
    f.u8(453, 2);
    f.u8(460, 0);
    f.u8(462, 1);
    f.u8(463, 12);
    f.u32(468, 0x10);
    f.u32(472, 100);
    // The second region leaves out rounding and bitCount, so 478 and 479 stay zero.
    f.u8(476, 6);
    f.u32(484, 0x20);
    f.u32(488, 56352);
    // Extra block at 492: header, data at 508.
    for (std::uint8_t i = 0; i < 8; ++i)
        f.u8(508 + i, static_cast<std::uint8_t>(i + 1));
    // OSD language block at 516, one entry at 524.
    f.text(516, "LG");
    // In a language block the entry count comes at offset 3 and the kind at offset 4: 0 here for
    // OSD, 1 in the audio block at 560.
    f.u8(519, 1);
    f.u8(520, 0);
    f.text(524, "ENG");
    f.text(528, "English");
    // Audio language block at 560, entries at 568 and 604.
    f.text(560, "LG");
    f.u8(563, 2);
    f.u8(564, 1);
    f.text(568, "ENG");
    f.text(572, "English");
    f.text(604, "DEU");
    f.text(608, "German");
    // Configuration "Bare" at 640, nothing follows it.
    f.text(640, "Bare");
    // The last configuration has a link too. With no configuration after it, the link gives the
    // start of the product's table: 640 + 148 = 788.
    f.u32(640 + 144, 788);
    // Alpha's table at 788: group header, two entries, second group header, one entry; it ends
    // where Beta begins.
    f.fill(796, 20, 0x11);
    f.fill(816, 20, 0x22);
    // The first group ends at 816 + 20 = 836. The 8 bytes from there to 843 are the second group's
    // header, expected to be zero like the first one at 788.
    f.fill(844, 20, 0x33);
    // Product "Beta" at 864, its table (header and two zero entries) at 912..960.
    f.text(868, "Beta");
    f.u8(864 + 39, 2);
    // Beta's link is set although no product follows: 864 + 48 + 8 + 2 x 20 = 960, where the next
    // manufacturer begins.
    f.u32(864 + 44, 960);
    // Manufacturer 1 at 960: id 255, no products, next at the end of the file.
    f.u8(960, 255);
    f.u32(964, 968);
    return f.bytes;
}

TEST(EcfWriter, EveryRecordAndBlockLiesAtItsOffset) {
    const Bytes ecf = buildEcf(parseEcfDescription(fullDescription()));
    const Bytes expected = expectedFullImage();
    // The sizes must agree before the loop, which indexes both vectors with the same i.
    ASSERT_EQ(ecf.size(), expected.size());
    // Stops at the first difference, since one displaced record would make many later bytes differ
    // as well. The widening to int makes a failure print numbers instead of characters.
    for (std::size_t i = 0; i < ecf.size(); ++i)
        ASSERT_EQ(int{ecf[i]}, int{expected[i]}) << "at offset " << i;
}

TEST(EcfWriter, AnEmptyDescriptionIsTheHeaderAlone) {
    // The manufacturer count at offset 14 is zero, so the magic is all that differs from zero.
    Bytes expected(24, 0);
    expected[0] = 'K';
    expected[1] = 'C';
    EXPECT_EQ(buildEcf(parseEcfDescriptionText(std::string_view(R"({"manufacturers": []})"))),
              expected);
}

// A product without entries still has its 8-byte group header; the reader counts 8 bytes back
// from the next product for it.
TEST(EcfWriter, AProductWithoutEntriesEndsInItsGroupHeader) {
    // "configurations" and "entries" are both left out here, so only the fixed parts of a product
    // remain.
    const Bytes ecf = buildEcf(parseEcfDescriptionText(
        std::string_view(R"({"manufacturers": [{"id": 1, "products": [{"name": "P"}]}]})")));
    // Header 24, manufacturer 8, product 48, group header 8.
    ASSERT_EQ(ecf.size(), 88u);
    EXPECT_EQ(ecf[32 + 39], 0);                        // n
    // Reads just the low two bytes of the 32-bit link, which is enough for 88. Both links give the
    // end of the file, as neither a product nor a manufacturer follows.
    EXPECT_EQ(ecf[32 + 44] | (ecf[32 + 45] << 8), 88); // next product
    EXPECT_EQ(ecf[28] | (ecf[29] << 8), 88);           // next manufacturer
}

// Texts that fill their field keep the NUL, and the field after them is untouched.
TEST(EcfWriter, NamesAtTheirLimitKeepTheirNul) {
    // The empty objects are filled in below. They would not parse as they stand, because a
    // language entry needs its code and label.
    json d = json::parse(R"({"manufacturers": [{"id": 1, "products": [{"configurations": [{
        "partitions": [{}], "osdLanguages": [{}] }]}]}]})");
    auto& product = d["manufacturers"][0]["products"][0];
    product["name"] = std::string(32, 'p');
    // This value, byte128 and "compressed" are non-zero so that the fields behind the full-length
    // texts have something recognisable to lose if a text ran over.
    product["switchFieldLevel"] = 1;
    auto& config = product["configurations"][0];
    config["name"] = std::string(127, 'c');
    config["byte128"] = 0xAB;
    config["partitions"][0]["recordName"] = std::string(15, 'r');
    config["partitions"][0]["label"] = std::string(31, 'l');
    config["partitions"][0]["compressed"] = 1;
    config["osdLanguages"][0]["code"] = "ABC";
    config["osdLanguages"][0]["label"] = std::string(31, 'x');
    const Bytes ecf = buildEcf(parseEcfDescription(d));

    // The language entry follows one partition (96), the urtParams (8) that come with any
    // partition block, and the language header (8): 244 + 112 = 356. There is no E2P or extra
    // block in between.
    const std::size_t p = 32, c = 80, part = 80 + 148 + 16, lang = part + 96 + 8 + 8;
    EXPECT_EQ(std::string(ecf.begin() + p + 4, ecf.begin() + p + 36), std::string(32, 'p'));
    EXPECT_EQ(ecf[p + 36], 0);
    EXPECT_EQ(ecf[p + 37], 1); // configurations
    EXPECT_EQ(ecf[p + 38], 1); // switchFieldLevel
    EXPECT_EQ(ecf[c + 126], 'c');
    EXPECT_EQ(ecf[c + 127], 0);
    EXPECT_EQ(ecf[c + 128], 0xAB);
    // 15 characters fill bytes 0 to 14, the NUL takes 15 and the label starts at 16. Its 31
    // characters then end at 46, with the NUL at 47 and "compressed" at 48.
    EXPECT_EQ(ecf[part + 14], 'r');
    EXPECT_EQ(ecf[part + 15], 0);
    EXPECT_EQ(ecf[part + 16], 'l');
    EXPECT_EQ(ecf[part + 46], 'l');
    EXPECT_EQ(ecf[part + 47], 0);
    EXPECT_EQ(ecf[part + 48], 1);
    // The explicit length 4 keeps the NUL in the expected string; without it the literal would end
    // after "ABC".
    EXPECT_EQ(std::string(ecf.begin() + lang, ecf.begin() + lang + 4), std::string("ABC\0", 4));
    EXPECT_EQ(ecf[lang + 4 + 30], 'x');
    EXPECT_EQ(ecf[lang + 4 + 31], 0);
}

TEST(EcfDescription, HexadecimalTextsAndNumbersMeanTheSame) {
    // Both arguments are JSON source, not plain values: "254" becomes a number, while a
    // hexadecimal text must bring its own quotes. In the nested braces, a list of name and value
    // pairs becomes an object, and one more pair of braces around it an array with that single
    // object.
    const auto parse = [](const char* id, const char* start) {
        return parseEcfDescription(json{{"manufacturers",
                                         {{{"id", json::parse(id)},
                                           {"products",
                                            {{{"name", "P"},
                                              {"configurations",
                                               {{{"name", "C"},
                                                 {"partitions",
                                                  {{{"recordName", "R"},
                                                    {"startAddress", json::parse(start)},
                                                    {"endAddress", 0xFFFFFFFFu}}}}}}}}}}}}}});
    };
    // Covers lower-case digits, an upper-case 0X prefix and leading zeros: 0xfe is 254 and
    // 0X00010000 is 65536.
    const EcfDescription a = parse(R"("0xfe")", R"("0X00010000")");
    const EcfDescription b = parse("254", "65536");
    EXPECT_EQ(a.manufacturers[0].id, 0xFE);
    EXPECT_EQ(b.manufacturers[0].id, 0xFE);
    const auto& pa = a.manufacturers[0].products[0].configurations[0].partitions[0];
    EXPECT_EQ(pa.startAddress, 0x10000u);
    // The largest 32-bit value must be accepted; the bad cases below show that 0x100000000, one
    // more, is refused.
    EXPECT_EQ(pa.endAddress, 0xFFFFFFFFu);
    EXPECT_EQ(buildEcf(a), buildEcf(b));
}

TEST(EcfDescription, LeftOutValuesAreZeroAndLeftOutTablesGetNoBlock) {
    // Sets an absent list against an empty one: "osdLanguages" is left out and gets no block,
    // while "audioLanguages" is given as [] and gets a block without entries.
    const EcfDescription d =
        parseEcfDescriptionText(std::string_view(R"({"manufacturers": [{"id": 1,
        "products": [{"name": "P", "configurations": [{"name": "C",
        "partitions": [{"recordName": "R"}], "e2pRegions": [{"id": 3, "size": 7}],
        "audioLanguages": []}]}]}]})"));
    const auto& c = d.manufacturers[0].products[0].configurations[0];
    EXPECT_EQ(c.urtParams.packetSize, 0);
    EXPECT_EQ(c.partitions[0].imageType, 0);
    EXPECT_EQ(c.e2pRegions[0].rounding, 0);
    EXPECT_FALSE(c.extraBlock);
    EXPECT_FALSE(c.osdLanguages);
    ASSERT_TRUE(c.audioLanguages);
    EXPECT_TRUE(c.audioLanguages->empty());
    const Bytes ecf = buildEcf(d);
    const std::size_t config = 24 + 8 + 48;
    EXPECT_EQ(ecf[config + 132], 0); // no extra block
    EXPECT_EQ(ecf[config + 135], 1); // one language block, of no entries
    // Everything before the language block is counted: the configuration (148), partition header
    // and record (16 + 96), urtParams (8), E2P header and record (16 + 16). The urtParams take
    // their 8 bytes even though the description leaves them out. 80 + 300 = 380.
    const std::size_t lg = config + 148 + 16 + 96 + 8 + 16 + 16;
    EXPECT_EQ(std::string(ecf.begin() + lg, ecf.begin() + lg + 3), std::string("LG\0", 3));
    EXPECT_EQ(ecf[lg + 3], 0);
    EXPECT_EQ(ecf[lg + 4], 1);         // the audio kind
    EXPECT_EQ(ecf.size(), lg + 8 + 8); // the product's group header follows
}

// A description put together in code is held to the same limits before it is written, so a long
// name can never spill into the next field.
TEST(EcfDescription, TheWriterRefusesWhatTheFileCannotHold) {
    // Filled in directly, so the parser's checks are bypassed and only buildEcf can refuse it.
    EcfDescription d;
    d.manufacturers.resize(1);
    d.manufacturers[0].products.resize(1);
    d.manufacturers[0].products[0].name = std::string(33, 'n');
    try {
        buildEcf(d);
        FAIL() << "written";
    } catch (const EcfDescriptionError& e) {
        EXPECT_STREQ(e.what(), ("manufacturers[0].products[0].name: \"" + std::string(33, 'n') +
                                "\" is longer than 32 bytes")
                                   .c_str());
    }
    // The name has to be valid again before the second attempt: EXPECT_THROW looks only at the
    // type of the exception, and the old name would satisfy it without the group count being
    // tested.
    d.manufacturers[0].products[0].name = "ok";
    d.manufacturers[0].products[0].entries.resize(2);
    // Three entries in the second group cannot come out of two in all.
    d.manufacturers[0].products[0].secondGroupCount = 3;
    EXPECT_THROW(buildEcf(d), EcfDescriptionError);
}

// One way to spoil the good description, with the exact message expected for it.
struct BadCase {
    const char* name;
    // A JSON pointer into the good description and the value put there; an empty pointer
    // replaces the whole description.
    const char* pointer;
    json value;
    std::string message;
};

// The starting point of the bad cases, holding what they need to spoil: two regions so that an id
// can be repeated, a partition from 16 to 32 so that an end of 15 lies below its start, and an
// "entries" list so that adding "entryCount" alone makes a conflict. It must stay acceptable
// itself, or a case could fail for a reason other than its own.
json goodDescription() {
    return json::parse(R"({"manufacturers": [{"id": 1, "products": [{"name": "P",
        "entries": [], "configurations": [{"name": "C",
        "partitions": [{"recordName": "R", "startAddress": 16, "endAddress": 32}],
        "e2pRegions": [{"id": 0, "size": 4}, {"id": 1, "size": 4}],
        "osdLanguages": [{"code": "ENG", "label": "English"}]}]}]}]})");
}

// Returns JSON text, not a json value, so the caller parses it again. With 256 it gives one
// configuration more than a one-byte count can hold.
std::string manyNames(std::size_t n) {
    json list = json::array();
    for (std::size_t i = 0; i < n; ++i)
        list.push_back({{"name", "C"}});
    return list.dump();
}

// GoogleTest finds this overload through the namespace of BadCase and prints the case's name for a
// parameter, so it has to stay in the same namespace as the struct.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BadDescription : public ::testing::TestWithParam<BadCase> {};

// Spoils the good description in one place and expects the whole message, so a change of wording
// in the parser has to be repeated in the table below.
TEST_P(BadDescription, IsRefusedWithItsPlaceAndReason) {
    const BadCase& c = GetParam();
    json d = goodDescription();
    // Compares the content, as the pointer is a C string. Assigning through a JSON pointer
    // replaces a member that exists and adds one that does not, which is how the unknown keys get
    // in.
    if (std::string(c.pointer).empty())
        d = c.value;
    else
        d[json::json_pointer(c.pointer)] = c.value;
    try {
        parseEcfDescription(d);
        FAIL() << "accepted: " << d.dump();
    } catch (const EcfDescriptionError& e) {
        EXPECT_EQ(e.what(), c.message);
    }
}

const std::string kP = "manufacturers[0].products[0]";
// Built from kP, so it must stay below it: objects at namespace scope in one file are initialised
// in the order of their definitions.
const std::string kC = kP + ".configurations[0]";

// Many cases lie one step past a limit: id 256, dataTag 65536, a name of 33 bytes, 256 list
// entries. To test a missing key, a case replaces the whole enclosing object by one without it;
// MissingId, for instance, leaves a manufacturer with just "products". In
// SecondGroupLargerThanEntries the range is 0..0 because the good product has no entries. The
// lambda at the end turns each case's name into part of a test name, so the names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    EcfDescription, BadDescription,
    ::testing::Values(
        BadCase{"NotAnObject", "", json::array(), "expected an object"},
        BadCase{"NoManufacturers", "", json::object(), "missing key \"manufacturers\""},
        BadCase{"UnknownTopKey", "/manufacturer", 1, "unknown key \"manufacturer\""},
        BadCase{"UnknownPartitionKey",
                "/manufacturers/0/products/0/configurations/0/partitions/0/"
                "recordname",
                "x", kC + ".partitions[0]: unknown key \"recordname\""},
        BadCase{"CommentNotText", "/manufacturers/0/comment", 5,
                "manufacturers[0].comment: expected a text or a list of texts"},
        BadCase{"ManufacturersNotAList", "/manufacturers", json::object(),
                "manufacturers: expected a list"},
        BadCase{"MissingId",
                "/manufacturers/0",
                {{"products", json::array()}},
                "manufacturers[0]: missing key \"id\""},
        BadCase{"IdTooLarge", "/manufacturers/0/id", 256,
                "manufacturers[0].id: 256 is out of range 0..255"},
        BadCase{"IdNegative", "/manufacturers/0/id", -1,
                "manufacturers[0].id: -1 is out of range 0..255"},
        BadCase{"IdFraction", "/manufacturers/0/id", 1.5,
                "manufacturers[0].id: expected a number, not 1.5"},
        BadCase{"IdBoolean", "/manufacturers/0/id", true,
                "manufacturers[0].id: expected a number, not true"},
        BadCase{"IdBadHex", "/manufacturers/0/id", "0x1G",
                "manufacturers[0].id: expected a number or a hexadecimal text \"0x...\", not "
                "\"0x1G\""},
        BadCase{"IdDecimalText", "/manufacturers/0/id", "12",
                "manufacturers[0].id: expected a number or a hexadecimal text \"0x...\", not "
                "\"12\""},
        BadCase{"AddressBeyond32Bits",
                "/manufacturers/0/products/0/configurations/0/partitions/0/startAddress",
                "0x100000000",
                kC + ".partitions[0].startAddress: 4294967296 is out of range 0..4294967295"},
        BadCase{"DataTagBeyond16Bits",
                "/manufacturers/0/products/0/configurations/0/urtParams",
                {{"dataTag", 65536}},
                kC + ".urtParams.dataTag: 65536 is out of range 0..65535"},
        BadCase{"ProductNameTooLong", "/manufacturers/0/products/0/name", std::string(33, 'x'),
                kP + ".name: \"" + std::string(33, 'x') + "\" is longer than 32 bytes"},
        BadCase{"ProductNameMissing",
                "/manufacturers/0/products/0",
                {{"configurations", json::array()}},
                kP + ": missing key \"name\""},
        BadCase{"ProductNameNotText", "/manufacturers/0/products/0/name", 7,
                kP + ".name: expected a text, not 7"},
        BadCase{"ConfigNameTooLong", "/manufacturers/0/products/0/configurations/0/name",
                std::string(128, 'c'),
                kC + ".name: \"" + std::string(128, 'c') + "\" is longer than 127 bytes"},
        BadCase{"NameWithNul", "/manufacturers/0/products/0/configurations/0/name",
                std::string("a\0b", 3), kC + ".name: a text cannot hold a NUL character"},
        BadCase{"RecordNameTooLong",
                "/manufacturers/0/products/0/configurations/0/partitions/0/recordName",
                std::string(16, 'r'),
                kC + ".partitions[0].recordName: \"" + std::string(16, 'r') +
                    "\" is longer than 15 bytes"},
        BadCase{"LabelTooLong", "/manufacturers/0/products/0/configurations/0/partitions/0/label",
                std::string(32, 'l'),
                kC + ".partitions[0].label: \"" + std::string(32, 'l') +
                    "\" is longer than 31 bytes"},
        BadCase{"LanguageCodeTooLong",
                "/manufacturers/0/products/0/configurations/0/osdLanguages/0/code", "ENGL",
                kC + ".osdLanguages[0].code: \"ENGL\" is longer than 3 bytes"},
        BadCase{
            "LanguageLabelMissing", "/manufacturers/0/products/0/configurations/0/audioLanguages",
            json::parse(R"([{"code": "ENG"}])"), kC + ".audioLanguages[0]: missing key \"label\""},
        BadCase{"TooManyLanguages", "/manufacturers/0/products/0/configurations/0/osdLanguages",
                json(std::vector<json>(256, {{"code", "E"}, {"label", "L"}})),
                kC + ".osdLanguages: 256 entries, more than the 255 the file can count"},
        BadCase{"TooManyConfigurations", "/manufacturers/0/products/0/configurations",
                json::parse(manyNames(256)),
                kP + ".configurations: 256 entries, more than the 255 the file can count"},
        BadCase{"SwitchFieldLevel3", "/manufacturers/0/products/0/switchFieldLevel", 3,
                kP + ".switchFieldLevel: 3 is out of range 0..2"},
        BadCase{"CompressedFlag2",
                "/manufacturers/0/products/0/configurations/0/partitions/0/compressed", 2,
                kC + ".partitions[0].compressed: 2 is out of range 0..1"},
        BadCase{"RoundingFlag2",
                "/manufacturers/0/products/0/configurations/0/e2pRegions/1/rounding", 2,
                kC + ".e2pRegions[1].rounding: 2 is out of range 0..1"},
        BadCase{"RegionWithoutSize",
                "/manufacturers/0/products/0/configurations/0/e2pRegions/0",
                {{"id", 0}},
                kC + ".e2pRegions[0]: missing key \"size\""},
        BadCase{"RegionIdTwice", "/manufacturers/0/products/0/configurations/0/e2pRegions/1/id", 0,
                kC + ".e2pRegions[1]: region id 0 is already described"},
        BadCase{"RegionEndsBeforeItStarts",
                "/manufacturers/0/products/0/configurations/0/partitions/0/endAddress", 15,
                kC + ".partitions[0]: endAddress is below startAddress"},
        BadCase{"UrtParamsWithoutPartitions",
                "/manufacturers/0/products/0/configurations/0",
                {{"name", "C"}, {"urtParams", {{"packetSize", 1024}}}},
                kC + ".urtParams: a configuration without partitions cannot hold them"},
        BadCase{"SecondGroupLargerThanEntries", "/manufacturers/0/products/0/secondGroupCount", 1,
                kP + ".secondGroupCount: 1 is out of range 0..0"},
        BadCase{"EntriesAndEntryCount", "/manufacturers/0/products/0/entryCount", 2,
                kP + ": give either \"entries\" or \"entryCount\", not both"},
        BadCase{"EntryOfNineteenBytes", "/manufacturers/0/products/0/entries",
                json::array({std::string(38, '0')}),
                kP + ".entries[0]: expected 20 bytes (40 hexadecimal digits), not 38 digits"},
        BadCase{"ExtraBlockNotHex", "/manufacturers/0/products/0/configurations/0/extraBlock",
                "00112233445566zz", kC + ".extraBlock: \"z\" is not a hexadecimal digit"},
        BadCase{"ExtraBlockTooShort", "/manufacturers/0/products/0/configurations/0/extraBlock",
                "0011",
                kC + ".extraBlock: expected 8 bytes (16 hexadecimal digits), not 4 digits"}),
    [](const ::testing::TestParamInfo<BadCase>& p) { return std::string(p.param.name); });

TEST(EcfDescription, NameLimitsCountBytes) {
    json d = goodDescription();
    // "é" takes two bytes: 16 of them are 32 bytes and fit, one more letter does not.
    std::string name;
    // Written as escaped bytes, so the length does not depend on the encoding of the source file.
    for (int i = 0; i < 16; ++i)
        name += "\xC3\xA9";
    d["manufacturers"][0]["products"][0]["name"] = name;
    EXPECT_NO_THROW(parseEcfDescription(d));
    // Now 33 bytes but only 17 characters, so a limit that counted characters would wrongly let it
    // pass.
    d["manufacturers"][0]["products"][0]["name"] = name + "x";
    EXPECT_THROW(parseEcfDescription(d), EcfDescriptionError);
}

TEST(EcfDescription, TextThatIsNotJsonIsRefused) {
    try {
        // The text breaks off inside the list, so it fails as JSON before any key is looked at.
        parseEcfDescriptionText(std::string_view("{\"manufacturers\": ["));
        FAIL() << "accepted";
    } catch (const EcfDescriptionError& e) {
        // rfind with position 0 can match only at the very start, so this checks the prefix and
        // leaves the detail after it open.
        EXPECT_EQ(std::string(e.what()).rfind("not JSON: ", 0), 0u) << e.what();
    }
}

} // namespace
} // namespace vexo::app
