// Reading valid BIN files: containers and bare images, every compression, UBI forms, favourite
// groups, limits and the tree the reader builds.

#include "database/bin_reader.h"
#include "support/reader_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace vexo::database {
namespace {

using platform::Icon;
using testsupport::Bytes;
using testsupport::containerOf;
using testsupport::entry;
using testsupport::Image;
using testsupport::ubiBlock;

// Tests describe an image with the builder, turn it into bytes, load it with open and compare db
// with the description. The fixture also keeps the messages in prompt, so a test can tell a silent
// success from one with a notice. Opening further files in the same test adds to the same db.
class BinReader : public testsupport::ReaderFixture {};

// Words as the builder packs them, for comparing what the reader kept.
std::uint32_t word(const Bytes& record, std::size_t i) {
    // Here i counts 32-bit words, so word 2 starts at byte 8. The record must hold at least 4 * i
    // + 4 bytes.
    return loadU32(record.data() + 4 * i);
}

TEST_F(BinReader, ContainerLoadsEveryRecordWithItsLinks) {
    // The arguments multiply: 3 satellites with 2 carriers each make 6 carriers, and 2 services
    // each make 12. The builder fills the satellites up to 85, and the ones it adds have no
    // carriers.
    Image image = testsupport::sampleImage(3, 2, 2);
    ASSERT_EQ(open(containerOf({entry("Europe", image)}, ubiBlock(2)).bytes()), 1);
    EXPECT_TRUE(prompt.messages.empty());

    ASSERT_EQ(db->sdbCount(), 1);
    const StaticDatabase& sdb = db->sdbSlots[0];
    EXPECT_EQ(sdb.lnbCount, 16u);
    ASSERT_EQ(sdb.satelliteCount(), 85u);
    ASSERT_EQ(sdb.carrierCount(), 6u);
    ASSERT_EQ(sdb.serviceCount(), 12u);

    for (std::size_t i = 0; i < 16; ++i) {
        const Bytes raw = image.lnbs[i].bytes();
        EXPECT_EQ(sdb.lnbs[i].w[0], word(raw, 0));
        EXPECT_EQ(sdb.lnbs[i].w[1], word(raw, 1));
    }
    for (std::size_t s = 0; s < 85; ++s) {
        SCOPED_TRACE(s);
        const SatelliteRecord& sat = *sdb.satellites[s];
        EXPECT_EQ(sat.name(), image.satellites[s].name);
        EXPECT_EQ(sat.w[0], word(image.satellites[s].bytes(), 0));
        EXPECT_EQ(sat.carrierList.size(), s < 3 ? 2u : 0u);
    }
    // The added satellites are numbered from 1 after the 3 real ones, so index 84 is number 82.
    EXPECT_EQ(sdb.satellites[84]->name(), "NewSat 82");

    // Carriers in file order, each in its satellite's list; services grouped by carrier.
    for (std::size_t c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        const CarrierRecord& carrier = *sdb.carriers[c];
        EXPECT_EQ(carrier.name(), image.carriers[c].name);
        EXPECT_EQ(carrier.frequency, image.carriers[c].frequency);
        // With two carriers per satellite, c / 2 gives the satellite and c % 2 the place in its
        // list: carrier 5 is the second of satellite 2. The links are compared as pointers in both
        // directions, so an equal copy of a record would not pass.
        EXPECT_EQ(carrier.satellite, sdb.satellites[c / 2].get());
        EXPECT_EQ(carrier.satellite->carrierList[c % 2], &carrier);
        ASSERT_EQ(carrier.serviceList.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            const ServiceRecord* service = carrier.serviceList[k];
            EXPECT_EQ(service, sdb.services[2 * c + k].get());
            EXPECT_EQ(service->carrier, &carrier);
            // This is the carrier's place among the carriers of its satellite, not the place of
            // the service within the carrier.
            EXPECT_EQ(service->carrierPosition, c % 2);
        }
    }
    for (std::size_t v = 0; v < 12; ++v) {
        const Bytes raw = image.services[v].bytes();
        EXPECT_EQ(sdb.services[v]->w[2], word(raw, 2));
        EXPECT_EQ(sdb.services[v]->name(), image.services[v].name);
    }
    std::vector<std::uint16_t> identity(12);
    std::iota(identity.begin(), identity.end(), std::uint16_t{0});
    EXPECT_EQ(sdb.serviceOrder, identity);

    ASSERT_EQ(db->ubiCount(), 2u);
    // The builder raises the values by one from record to record, so a reader that mixed up the
    // two boxes would be noticed.
    EXPECT_EQ(db->ubiTable[1]->w[0], 0x12346u);
    EXPECT_EQ(db->ubiTable[1]->parentalCode, 1001u);
    EXPECT_EQ(UserBoxInfo::languageText(db->ubiTable[0]->audioLanguages[1]), "GER");
}

TEST_F(BinReader, TreeHoldsTheSdbWithItsFoldersAndTheBoxInfosRootLast) {
    Image image = testsupport::sampleImage(2, 3, 1);
    // The two flags are changed in opposite directions: the satellite must get the factory default
    // image and the carrier the normal one.
    image.satellites[1].notFactoryDefault = 0;
    image.carriers[4].notFactoryDefault = 1;
    ASSERT_EQ(open(containerOf({entry("Europe", image)}, ubiBlock(1)).bytes()), 1);

    ASSERT_EQ(db->tree.rootCount(), 2u);
    Node* root = db->tree.root(0);
    EXPECT_EQ(root->label(), "Europe");
    EXPECT_EQ(root->tag().kind, NodeKind::Sdb);
    EXPECT_EQ(root->tag().index, 1u);
    EXPECT_EQ(db->tree.root(1)->label(), "Box Infos");
    ASSERT_EQ(db->tree.root(1)->childCount(), 1u);
    EXPECT_EQ(db->tree.root(1)->child(0)->label(), "Box1");
    EXPECT_EQ(db->tree.root(1)->child(0)->tag().index, 1u);

    Node* lnbs = sdbFolder(root, NodeKind::LnbFolder);
    ASSERT_EQ(lnbs->childCount(), 16u);
    EXPECT_EQ(lnbs->child(15)->label(), "[ 16 ] LNB");
    // The tag points to the record inside the database itself, so a node and its record cannot
    // drift apart.
    EXPECT_EQ(std::get<LnbRecord*>(lnbs->child(15)->tag().record), &db->sdbSlots[0].lnbs[15]);

    Node* sats = sdbFolder(root, NodeKind::SatelliteFolder);
    ASSERT_EQ(sats->childCount(), 85u);
    EXPECT_EQ(sats->child(0)->label(), "[ 1 ] Sat 1");
    EXPECT_EQ(sats->child(84)->label(), "[ 85 ] NewSat 83");
    EXPECT_EQ(sats->child(1)->image(), NodeImage::FactoryDefault);
    Node* sat2 = sats->child(1);
    ASSERT_EQ(sat2->childCount(), 3u);
    EXPECT_EQ(sat2->child(0)->label(), "[ 1 ] TP 2.1");
    EXPECT_EQ(sat2->child(2)->tag().index, 3u);
    // File index 4 is 1 x 3 + 1, the second carrier of the second satellite, hence child 1 of this
    // node.
    EXPECT_EQ(sat2->child(1)->image(), NodeImage::Normal); // carrier 4 in file order
    EXPECT_EQ(std::get<CarrierRecord*>(sat2->child(2)->tag().record),
              db->sdbSlots[0].carriers[5].get());

    // The first SDB the call added is selected and current.
    EXPECT_EQ(db->tree.selected(), root);
    // The slot counts from 0, while the index in the root's tag, checked above, counts from 1.
    EXPECT_EQ(db->currentSdbSlot, 0);
}

TEST_F(BinReader, UnusedBitsOfEveryRecordAreKeptAsRead) {
    Image image = testsupport::sampleImage(1, 1, 1);
    // Fields that the tests otherwise leave alone get values here that would show up if the reader
    // masked or rebuilt a word. The checks compare complete words with the stored bytes, so
    // neighbouring bits must survive as well.
    image.lnbs[0].w0bit31 = 1;
    image.lnbs[0].w1low2 = 3;
    image.lnbs[0].w1mid = 5;
    image.lnbs[0].w1high = 0xABC;
    image.satellites[0].w1high = 0x2FFFF;
    image.carriers[0].w2high = 0xBEEF;
    image.services[0].receiverFlags = 0x5;
    image.services[0].w2high = 0x7;
    image.groups[3].high4 = 0xA;
    ASSERT_EQ(open(containerOf({entry("Bits", image)}).bytes()), 1);

    const StaticDatabase& sdb = db->sdbSlots[0];
    const Bytes lnb = image.lnbs[0].bytes();
    EXPECT_EQ(sdb.lnbs[0].w[0], word(lnb, 0));
    EXPECT_EQ(sdb.lnbs[0].w[1], word(lnb, 1));
    EXPECT_EQ(sdb.satellites[0]->w[1], word(image.satellites[0].bytes(), 1));
    EXPECT_EQ(sdb.carriers[0]->w[2], word(image.carriers[0].bytes(), 2));
    EXPECT_EQ(sdb.services[0]->w[1], word(image.services[0].bytes(), 1));
    EXPECT_EQ(sdb.services[0]->w[2], word(image.services[0].bytes(), 2));
    // The shift leaves the top four bits of the group's first word, where the builder put 0xA.
    EXPECT_EQ(sdb.favourites[3].w[0] >> 28, 0xAu);
}

TEST_F(BinReader, SatelliteLnbIndexOutsideTheTableBecomesZero) {
    // The table has 16 LNBs, so 15 is the highest index that stays. From 16 on the satellite falls
    // back to LNB 0, and the file is still accepted.
    for (std::uint32_t lnbIndex : {15u, 16u, 100u, 255u}) {
        SCOPED_TRACE(lnbIndex);
        limits(32, 16);
        Image image = testsupport::sampleImage(1, 0, 0);
        image.satellites[0].lnbIndex = lnbIndex;
        ASSERT_EQ(open(containerOf({entry("S", image)}).bytes()), 1);
        EXPECT_EQ(db->sdbSlots[0].satellites[0]->lnbIndex(), lnbIndex < 16 ? lnbIndex : 0u);
    }
}

// The three flags are independent of each other: the file as a whole, the first SDB image and the
// UBI block. The name becomes part of the test name, where GoogleTest allows no spaces.
struct CompressionCase {
    const char* name;
    bool whole, entries, ubis;
};

class BinReaderCompression : public testsupport::ReaderFixture,
                             public ::testing::WithParamInterface<CompressionCase> {};

TEST_P(BinReaderCompression, EveryFormOfCompressionReadsTheSameRecords) {
    const CompressionCase c = GetParam();
    Image first = testsupport::sampleImage(4, 3, 5);
    Image second = testsupport::sampleImage(2, 1, 7);
    second.groups[0].tvMembers = {0, 2, 4};
    second.groups[0].radioMembers = {3};
    testsupport::Container file =
        containerOf({entry("One", first, c.entries), entry("Two", second, false)}, ubiBlock(3));
    file.ubis->compressed = c.ubis;
    file.compressedWhole = c.whole;
    // The flag starts with the opposite of what the file says; a reader that left it alone would
    // fail the check below.
    db->compressWholeFile = c.whole ? 0 : 1; // the reader sets it from the file either way
    ASSERT_EQ(open(file.bytes()), 1);
    EXPECT_TRUE(prompt.messages.empty());

    ASSERT_EQ(db->sdbCount(), 2);
    EXPECT_EQ(db->sdbSlots[0].serviceCount(), 60u);
    // 4 x 3 x 5 makes 60 services, so this looks at the very last one and shows that the image was
    // unpacked to its end.
    EXPECT_EQ(db->sdbSlots[0].services[59]->name(), "Svc 60");
    EXPECT_EQ(db->sdbSlots[1].carriers[1]->name(), "TP 2.1");
    EXPECT_EQ(db->sdbSlots[1].favourites[0].tvMembers, (std::vector<std::uint16_t>{0, 2, 4}));
    EXPECT_EQ(db->ubiCount(), 3u);
    EXPECT_EQ(db->ubiTable[2]->parentalCode, 1002u);

    EXPECT_EQ(db->compressWholeFile, c.whole ? 1u : 0u);
    EXPECT_EQ(db->ubiCompressOnSave, c.ubis ? 1u : 0u);
    // How each part was stored is remembered part by part, for the next save and for the image of
    // its root node.
    EXPECT_EQ(db->sdbSlots[0].compressOnSave, c.entries ? 1u : 0u);
    EXPECT_EQ(db->sdbSlots[1].compressOnSave, 0u);
    EXPECT_EQ(db->tree.root(0)->image(), c.entries ? NodeImage::Compressed : NodeImage::Normal);
    EXPECT_EQ(boxInfosRoot(*db)->image(), c.ubis ? NodeImage::Compressed : NodeImage::Normal);
}

INSTANTIATE_TEST_SUITE_P(Forms, BinReaderCompression,
                         ::testing::Values(CompressionCase{"Plain", false, false, false},
                                           CompressionCase{"WholeFile", true, false, false},
                                           CompressionCase{"Entries", false, true, false},
                                           CompressionCase{"Ubis", false, false, true},
                                           CompressionCase{"Everything", true, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(BinReader, BareImageIsNamedAfterItsPositionAndTakesItsUbi) {
    Bytes first = testsupport::sampleImage(1, 1, 1).bytes();
    ASSERT_EQ(open(first, "a.bin"), 1);

    Bytes second = testsupport::sampleImage(2, 2, 2).bytes();
    // A bare image has no directory, so its single box record follows directly as a block with a
    // 16-byte header, here with one record of 28 bytes.
    const Bytes ubiHeader = testsupport::blockHeader("UserBox", 28, 1);
    testsupport::Ubi ubi;
    ubi.parentalCode = 4321;
    second.insert(second.end(), ubiHeader.begin(), ubiHeader.end());
    const Bytes ubiRaw = ubi.bytes(28);
    second.insert(second.end(), ubiRaw.begin(), ubiRaw.end());
    ASSERT_EQ(open(second, "b.bin"), 1);
    EXPECT_TRUE(prompt.messages.empty());

    ASSERT_EQ(db->sdbCount(), 2);
    EXPECT_EQ(db->tree.root(0)->label(), "SDB1");
    EXPECT_EQ(db->tree.root(1)->label(), "SDB2");
    // Box Infos stays the last root, so the second SDB is put in before it.
    EXPECT_EQ(db->tree.root(2)->label(), "Box Infos");
    EXPECT_EQ(sdbAt(2).serviceCount(), 8u);
    EXPECT_EQ(sdbAt(2).compressOnSave, 0u);
    ASSERT_EQ(db->ubiCount(), 1u);
    EXPECT_EQ(db->ubiTable[0]->parentalCode, 4321u);
    // A box from a bare image is named after its number, unlike the Box1 that comes from a
    // container.
    EXPECT_EQ(boxInfosRoot(*db)->child(0)->label(), "UBI1");
    EXPECT_EQ(db->tree.selected(), db->tree.root(1));
}

TEST_F(BinReader, BareImageUbiOfTheOlderFormHasNoParentalCode) {
    Bytes file = testsupport::sampleImage(1, 0, 0).bytes();
    // The 24-byte record is 4 bytes shorter than the current one and ends before the parental
    // code, which is then read as 0. The settings word is the same in both forms.
    const Bytes header = testsupport::blockHeader("UserBox", 24, 1);
    testsupport::Ubi ubi;
    ubi.settings = 0x80000001u;
    const Bytes raw = ubi.bytes(24);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), raw.begin(), raw.end());
    ASSERT_EQ(open(file), 1);
    ASSERT_EQ(db->ubiCount(), 1u);
    EXPECT_EQ(db->ubiTable[0]->parentalCode, 0u);
    EXPECT_EQ(db->ubiTable[0]->w[0], 0x80000001u);
}

TEST_F(BinReader, BareImageOfFormatFiveKeepsTheDefaultGroupsAndStillFindsItsUbi) {
    Image image = testsupport::sampleImage(1, 1, 3);
    // An image of this format has no favourite block. The reader must go from the order list
    // straight to the UBI header; taking those bytes for groups would spoil the names and lose the
    // box.
    image.formatVersion = 5;
    Bytes file = image.bytes();
    const Bytes header = testsupport::blockHeader("UserBox", 28, 1);
    const Bytes raw = testsupport::Ubi{}.bytes(28);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), raw.begin(), raw.end());
    ASSERT_EQ(open(file), 1);
    EXPECT_TRUE(prompt.messages.empty());

    for (std::size_t g = 0; g < 8; ++g) {
        const std::string name = "Favourite" + std::to_string(g + 1);
        EXPECT_EQ(db->sdbSlots[0].favourites[g].tvName(), name);
        EXPECT_EQ(db->sdbSlots[0].favourites[g].radioName(), name);
    }
    ASSERT_EQ(db->ubiCount(), 1u);
    EXPECT_EQ(db->ubiTable[0]->parentalCode, 1234u);
}

TEST_F(BinReader, ImportImagesWithoutPaddingAreRead) {
    // An import writes only the satellites it found, and no favourite block.
    Image image;
    image.formatVersion = 5;
    image.lnbs.resize(16);
    // The image holds two satellites and no padding, so the count must come from the file and not
    // be taken as 85.
    image.satellites.resize(2);
    image.satellites[0].carrierCount = 1;
    image.satellites[1].name = "";
    image.carriers.resize(1);
    image.carriers[0].serviceCount = 3;
    image.services.resize(3);
    ASSERT_EQ(open(image.bytes()), 1);
    EXPECT_EQ(db->sdbSlots[0].satelliteCount(), 2u);
    // A satellite without a name is named after its number, in the record too.
    EXPECT_EQ(db->sdbSlots[0].satellites[1]->name(), "Satellite2");
    EXPECT_EQ(sdbFolder(db->tree.root(0), NodeKind::SatelliteFolder)->child(1)->label(),
              "[ 2 ] Satellite2");
}

TEST_F(BinReader, FavouriteGroupsAreReadWithTheirMembersAndNameTheirNodes) {
    Image image = testsupport::sampleImage(1, 2, 4);
    image.groups[0].tvName = "News";
    image.groups[0].radioName = "Talk";
    image.groups[0].tvActive = 1;
    image.groups[0].radioLocked = 1;
    // The members are deliberately unsorted: a group keeps the order in which they are stored.
    // With 1 x 2 x 4 = 8 services, the indices 0 to 7 are valid.
    image.groups[0].tvMembers = {5, 1, 0};
    image.groups[0].radioMembers = {3, 7};
    image.groups[7].tvName = "Sports";
    image.groups[7].tvMembers = {2};
    ASSERT_EQ(open(containerOf({entry("Fav", image)}).bytes()), 1);
    EXPECT_TRUE(prompt.messages.empty());

    const FavouriteGroup& g1 = db->sdbSlots[0].favourites[0];
    EXPECT_EQ(g1.tvMembers, (std::vector<std::uint16_t>{5, 1, 0}));
    EXPECT_EQ(g1.radioMembers, (std::vector<std::uint16_t>{3, 7}));
    EXPECT_EQ(g1.tvActive(), 1u);
    EXPECT_EQ(g1.radioLocked(), 1u);
    EXPECT_EQ(g1.tvCount(), 3u);
    EXPECT_EQ(db->sdbSlots[0].favourites[7].tvMembers, (std::vector<std::uint16_t>{2}));

    Node* tv = sdbFolder(db->tree.root(0), NodeKind::TvFavourites);
    Node* radio = sdbFolder(db->tree.root(0), NodeKind::RadioFavourites);
    EXPECT_EQ(tv->child(0)->label(), "News");
    EXPECT_EQ(radio->child(0)->label(), "Talk");
    EXPECT_EQ(tv->child(7)->label(), "Sports");
    // Just the TV name of the eighth group was changed. The two halves are named separately, so
    // the radio node still shows the default.
    EXPECT_EQ(radio->child(7)->label(), "Favourite8");
    EXPECT_EQ(std::get<FavouriteGroup*>(tv->child(7)->tag().record),
              &db->sdbSlots[0].favourites[7]);
}

TEST_F(BinReader, OrderListIsReadAsStoredAndThePadIsSkipped) {
    Image image = testsupport::sampleImage(1, 1, 5);
    // Five entries of 2 bytes make 10 bytes, an odd number of entries, so a pad follows the list.
    // If it were not skipped, the groups would be read from the wrong place and member 4 would not
    // be found.
    image.order = std::vector<std::uint16_t>{4, 2, 0, 1, 3};
    image.groups[1].tvMembers = {4}; // read right after the pad
    ASSERT_EQ(open(containerOf({entry("O", image)}).bytes()), 1);
    EXPECT_EQ(db->sdbSlots[0].serviceOrder, (std::vector<std::uint16_t>{4, 2, 0, 1, 3}));
    EXPECT_EQ(db->sdbSlots[0].favourites[1].tvMembers, (std::vector<std::uint16_t>{4}));
}

TEST_F(BinReader, FileEndingAfterTheOrderHeaderGetsTheStorageOrder) {
    Image image = testsupport::sampleImage(1, 2, 3);
    // Nothing follows the header of the order block, and this counts as a complete file. The 1 x 2
    // x 3 = 6 services are then listed as they are stored, without a message.
    image.withOrderList = false;
    ASSERT_EQ(open(image.bytes()), 1);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(db->sdbSlots[0].serviceOrder, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(BinReader, FurtherFilesAddTheirSdbsAfterTheOpenOnes) {
    ASSERT_EQ(
        open(containerOf({entry("A", testsupport::sampleImage(1, 0, 0))}, ubiBlock(1)).bytes(),
             "a.bin"),
        1);
    ASSERT_EQ(open(containerOf({entry("B", testsupport::sampleImage(1, 0, 0)),
                                entry("C", testsupport::sampleImage(1, 0, 0))},
                               ubiBlock(2))
                       .bytes(),
                   "b.bin"),
              1);
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < db->tree.rootCount(); ++i)
        labels.push_back(db->tree.root(i)->label());
    // The second file's SDBs go in before Box Infos, and its two boxes join the one already there,
    // which makes three.
    EXPECT_EQ(labels, (std::vector<std::string>{"A", "B", "C", "Box Infos"}));
    EXPECT_EQ(db->tree.root(2)->tag().index, 3u);
    EXPECT_EQ(db->ubiCount(), 3u);
    EXPECT_EQ(boxInfosRoot(*db)->child(2)->tag().index, 3u);
    // The first SDB of the second file is the one selected.
    EXPECT_EQ(db->tree.selected(), db->tree.root(1));
    EXPECT_EQ(db->currentSdbSlot, 1);
}

TEST_F(BinReader, NewSdbTakesTheLowestFreeSlot) {
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        ASSERT_EQ(open(testsupport::sampleImage(1, 0, 0).bytes(), name), 1);
    // Removing the first SDB frees slot 0, while the other two move up in the tree. The new SDB
    // then has slot 0 but stands third, so a slot says nothing about the position in the tree.
    removeSdb(*db, 0);
    ASSERT_EQ(open(containerOf({entry("D", testsupport::sampleImage(1, 0, 0))}).bytes()), 1);
    Node* added = db->tree.root(2);
    EXPECT_EQ(added->label(), "D");
    EXPECT_EQ(added->tag().sdbSlot, 0);
    EXPECT_EQ(added->tag().index, 3u);
}

TEST_F(BinReader, ContainerBeyondTheSdbLimitAddsWhatFitsAndStillReadsTheUbis) {
    // Two of three places are taken, so X fits and Y and Z do not. The call still returns 1 and
    // goes on to the UBI block.
    limits(3, 16);
    for (const char* name : {"a.bin", "b.bin"})
        ASSERT_EQ(open(testsupport::sampleImage(1, 0, 0).bytes(), name), 1);
    const int result = open(containerOf({entry("X", testsupport::sampleImage(1, 0, 0)),
                                         entry("Y", testsupport::sampleImage(1, 0, 0)),
                                         entry("Z", testsupport::sampleImage(1, 0, 0))},
                                        ubiBlock(2))
                                .bytes());
    EXPECT_EQ(result, 1);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "Can not open more than 3 SDBs (Opened 1 of 3 SDBs in the bin).");
    EXPECT_EQ(prompt.messages[0].icon, Icon::Information);
    EXPECT_EQ(db->sdbCount(), 3);
    EXPECT_EQ(db->tree.root(2)->label(), "X");
    EXPECT_EQ(db->ubiCount(), 2u);
}

TEST_F(BinReader, BareImageAtTheSdbLimitAddsNothing) {
    limits(1, 16);
    ASSERT_EQ(open(testsupport::sampleImage(1, 0, 0).bytes(), "a.bin"), 1);
    // Nothing is added, but the call still reports success: reaching the limit is a notice and not
    // an error.
    EXPECT_EQ(open(testsupport::sampleImage(2, 0, 0).bytes(), "b.bin"), 1);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "Can not open more than 1 SDBs (opened 0 of 1 SDBs in the bin).");
    EXPECT_EQ(prompt.messages[0].icon, Icon::Information);
    EXPECT_EQ(db->sdbCount(), 1);
    // The two roots are the first SDB and Box Infos, which is there even though no box was read.
    EXPECT_EQ(db->tree.rootCount(), 2u);
}

TEST_F(BinReader, ContainerAtTheSdbLimitAddsNoUbis) {
    limits(1, 16);
    ASSERT_EQ(open(testsupport::sampleImage(1, 0, 0).bytes(), "a.bin"), 1);
    EXPECT_EQ(
        open(containerOf({entry("X", testsupport::sampleImage(1, 0, 0))}, ubiBlock(2)).bytes()), 1);
    EXPECT_EQ(
        prompt.texts(),
        std::vector<std::string>{"Can not open more than 1 SDBs (Opened 0 of 1 SDBs in the bin)."});
    // With no room for even one SDB the UBI block is left unread. This differs from the container
    // above, where one SDB fitted and the boxes were added.
    EXPECT_EQ(db->ubiCount(), 0u);
}

TEST_F(BinReader, OlderUbiRecordsAreAnnouncedOnceAndHaveNoParentalCode) {
    ASSERT_EQ(
        open(containerOf({entry("S", testsupport::sampleImage(1, 0, 0))}, ubiBlock(3, 24)).bytes()),
        1);
    // Three records of the old form give one message, so the notice belongs to the block and not
    // to the record.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "Older version static binary!!. Does not contain parental lock code.");
    EXPECT_EQ(prompt.messages[0].icon, Icon::Information);
    ASSERT_EQ(db->ubiCount(), 3u);
    for (const auto& ubi : db->ubiTable)
        EXPECT_EQ(ubi->parentalCode, 0u);
    EXPECT_EQ(db->ubiTable[2]->w[0], 0x12347u);
    EXPECT_EQ(boxInfosRoot(*db)->child(2)->label(), "Box3");
}

TEST_F(BinReader, UbiRecordsOfAnotherProjectAreSkipped) {
    // Size 0 is included because a record that takes up no bytes must not trouble the walk through
    // the block. Each of these sizes leads to one notice for two records, and the SDB stays
    // loaded.
    for (std::uint32_t size : {0u, 20u, 32u, 255u}) {
        SCOPED_TRACE(size);
        limits(32, 16);
        prompt.messages.clear();
        ASSERT_EQ(
            open(containerOf({entry("S", testsupport::sampleImage(1, 0, 0))}, ubiBlock(2, size))
                     .bytes()),
            1);
        EXPECT_EQ(prompt.texts(),
                  std::vector<std::string>{
                      "Project type mismatch!!. Can not open user box information."});
        EXPECT_EQ(prompt.messages[0].icon, Icon::Information);
        EXPECT_EQ(db->ubiCount(), 0u);
        EXPECT_EQ(db->sdbCount(), 1);
    }
}

TEST_F(BinReader, BareImageUbiBeyondTheUbiLimitFails) {
    limits(32, 1);
    Bytes file = testsupport::sampleImage(1, 0, 0).bytes();
    const Bytes header = testsupport::blockHeader("UserBox", 28, 1);
    const Bytes raw = testsupport::Ubi{}.bytes(28);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), raw.begin(), raw.end());
    // The same bytes are opened twice. The first box fills the limit of 1, so the second call
    // fails at its box and returns 0, with the count unchanged.
    ASSERT_EQ(open(file, "a.bin"), 1);
    EXPECT_EQ(open(file, "b.bin"), 0);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Can't add USER BOX Information. It exceeds the limit 1.");
    EXPECT_EQ(prompt.messages[0].icon, Icon::Error);
    EXPECT_EQ(db->ubiCount(), 1u);
}

TEST_F(BinReader, ContainerUbisAreNotHeldToTheUbiLimit) {
    limits(32, 1);
    ASSERT_EQ(
        open(containerOf({entry("S", testsupport::sampleImage(1, 0, 0))}, ubiBlock(3)).bytes()), 1);
    // The same limit of 1 that stops a box after a bare image does not apply here, so the three
    // boxes of the container are added.
    EXPECT_EQ(db->ubiCount(), 3u);
}

TEST_F(BinReader, WholeFileCompressionFlagFollowsEachFileRead) {
    testsupport::Container packed = containerOf({entry("P", testsupport::sampleImage(1, 0, 0))});
    packed.compressedWhole = true;
    ASSERT_EQ(open(packed.bytes(), "a.bin"), 1);
    EXPECT_EQ(db->compressWholeFile, 1u);
    // The second file is plain and sets the flag back to 0, although the SDB from the packed file
    // is still open. The last file read decides.
    ASSERT_EQ(open(containerOf({entry("Q", testsupport::sampleImage(1, 0, 0))}).bytes(), "b.bin"),
              1);
    EXPECT_EQ(db->compressWholeFile, 0u);
}

TEST_F(BinReader, ReadingResetsTheSwitchFieldLevel) {
    db->switchFieldLevel = 2;
    ASSERT_EQ(open(testsupport::sampleImage(1, 0, 0).bytes()), 1);
    EXPECT_EQ(db->switchFieldLevel, 0);
}

TEST_F(BinReader, NamesKeepTheirLatin1Bytes) {
    Image image = testsupport::sampleImage(1, 1, 1);
    image.satellites[0].name = "T\xFCrksat";
    // The literal is split because a hex escape takes in as many hex digits as follow, and the c
    // of cole would be read as one. The pieces join to 1 + 18 = 19 characters.
    image.services[0].name = "\xC9"
                             "cole 19 chars long";
    ASSERT_EQ(open(containerOf({entry("SDB\xE9", image)}).bytes()), 1);
    EXPECT_EQ(db->sdbSlots[0].satellites[0]->name(), "T\xFCrksat");
    EXPECT_EQ(db->sdbSlots[0].services[0]->name(), "\xC9"
                                                   "cole 19 chars long");
    EXPECT_EQ(db->tree.root(0)->label(), "SDB\xE9");
}

} // namespace
} // namespace vexo::database
