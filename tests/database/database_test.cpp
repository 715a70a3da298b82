// The database model: SDB slots and their life, the tree nodes each SDB and record gets, the
// check before saving and the out-of-memory stop.

#include "database/database.h"
#include "support/recording_prompt.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexo::database {
namespace {

using platform::Icon;
using platform::Owner;
using testsupport::RecordingPrompt;

constexpr const char* kRefusal = "Error No: -1 \n( Invalid Process ) Can't Add Information";
// One root, eight folders, and eight groups under each of the two favourites folders: 1 + 8 + 16 =
// 25 nodes.
constexpr std::size_t kNodesPerSdb = 1 + 8 + 2 * 8;

struct FolderRow {
    NodeKind kind;
    const char* label;
};
// The order the folders have under every SDB root.
constexpr FolderRow kFolders[] = {
    {NodeKind::AllLnbs, "All LNB(s)"},         {NodeKind::AllSatellites, "All Satellite(s)"},
    {NodeKind::AllCarriers, "All Carrier(s)"}, {NodeKind::AllServices, "All Service(s)"},
    {NodeKind::LnbFolder, "LNB Information"},  {NodeKind::SatelliteFolder, "Satellite Information"},
    {NodeKind::TvFavourites, "TV Favourite"},  {NodeKind::RadioFavourites, "Radio Favourite"},
};

// The ASSERT guards the reads below it but returns only from this helper, so a test that goes on
// to use the node itself needs its own null check.
void expectTag(const Node* node, unsigned slot, NodeKind kind, std::uint32_t index) {
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->tag().sdbSlot, slot) << node->label();
    EXPECT_EQ(node->tag().kind, kind) << node->label();
    EXPECT_EQ(node->tag().index, index) << node->label();
}

// Gives nullptr when the tag holds another type of record or none, so a wrong type fails the
// caller's comparison instead of throwing.
template <typename T> T* recordOf(const Node* node) {
    T* const* p = std::get_if<T*>(&node->tag().record);
    return p ? *p : nullptr;
}

// Fills an SDB with some records of every kind, as a reader would.
void fill(StaticDatabase& sdb, std::size_t satellites, std::size_t carriers, std::size_t services) {
    // Records are appended to what the SDB already holds, and no tree nodes are made for them. The
    // group members are fixed numbers, set even when no services are asked for.
    sdb.lnbCount = 3;
    for (std::size_t i = 0; i < satellites; ++i)
        sdb.satellites.push_back(std::make_unique<SatelliteRecord>());
    for (std::size_t i = 0; i < carriers; ++i)
        sdb.carriers.push_back(std::make_unique<CarrierRecord>());
    for (std::size_t i = 0; i < services; ++i) {
        sdb.services.push_back(std::make_unique<ServiceRecord>());
        // The order runs backwards, so 4 services give 3, 2, 1, 0, which differs from the order of
        // the records.
        sdb.serviceOrder.push_back(static_cast<std::uint16_t>(services - 1 - i));
    }
    for (auto& group : sdb.favourites) {
        group.tvMembers = {0, 1};
        group.radioMembers = {2};
        // Called after both member lists are set, so that the counts kept in the group agree with
        // them.
        group.syncCounts();
    }
}

// The counts of a group are checked apart from its lists, because clearing a list alone would not
// prove that the stored count went too. Names and compressOnSave are not looked at; tests that
// care check them themselves.
void expectEmpty(const StaticDatabase& sdb) {
    EXPECT_EQ(sdb.lnbCount, 0u);
    EXPECT_EQ(sdb.satelliteCount(), 0u);
    EXPECT_EQ(sdb.carrierCount(), 0u);
    EXPECT_EQ(sdb.serviceCount(), 0u);
    EXPECT_TRUE(sdb.serviceOrder.empty());
    for (const auto& group : sdb.favourites) {
        EXPECT_TRUE(group.tvMembers.empty());
        EXPECT_TRUE(group.radioMembers.empty());
        EXPECT_EQ(group.tvCount(), 0u);
        EXPECT_EQ(group.radioCount(), 0u);
    }
}

class DatabaseTest : public ::testing::Test {
  protected:
    // Opens an SDB the way the program does: next slot, next position, and "Box Infos" after
    // the first one.
    Node* openSdb(const std::string& name, std::uint32_t compress = 0) {
        // Claiming only finds a free slot; it is registerSdb that marks the slot as used. Two
        // claims in a row without a registration give the same slot.
        const std::uint8_t slot = claimSdbSlot(db);
        // The position is counted from 1 and taken before the new SDB is registered, hence the +
        // 1.
        Node* root = registerSdb(db, prompt, slot, db.sdbCount() + 1u, name, compress);
        // The look-up keeps a second "Box Infos" from appearing when all SDBs were removed and the
        // count comes back to 1, as removing SDBs leaves that root in place.
        if (root && db.sdbCount() == 1 && boxInfosRoot(db) == nullptr)
            registerBoxInfos(db, prompt);
        return root;
    }

    std::vector<std::string> rootLabels() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < db.tree.rootCount(); ++i)
            out.push_back(db.tree.root(i)->label());
        return out;
    }

    // Room for 32 SDBs and 16 UBIs, in that order.
    Database db{32, 16};
    RecordingPrompt prompt;
};

// --- registerSdb ---------------------------------------------------------------------------

TEST_F(DatabaseTest, RegisterSdbBuildsRootFoldersAndGroups) {
    // Slot 5 and position 1 differ on purpose here: a tag that mixed up the two numbers would be
    // noticed.
    Node* root = registerSdb(db, prompt, 5, 1, "Europe", 0);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(prompt.messages.empty());

    EXPECT_EQ(db.tree.root(0), root);
    EXPECT_EQ(root->label(), "Europe");
    expectTag(root, 5, NodeKind::Sdb, 1);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(root->tag().record));
    EXPECT_EQ(root->image(), NodeImage::Normal);
    EXPECT_TRUE(root->expanded());
    EXPECT_EQ(db.sdbSlotMask, 1u << 5);
    EXPECT_EQ(db.sdbCount(), 1);
    EXPECT_TRUE(db.slotInUse(5));
    EXPECT_EQ(db.sdbSlots[5].compressOnSave, 0u);
    EXPECT_EQ(db.tree.nodeCount(), kNodesPerSdb);

    // The loop below indexes the children by row of kFolders, so a different count has to stop the
    // test first.
    ASSERT_EQ(root->childCount(), std::size(kFolders));
    for (std::size_t i = 0; i < std::size(kFolders); ++i) {
        SCOPED_TRACE(kFolders[i].label);
        const Node* folder = root->child(i);
        expectTag(folder, 5, kFolders[i].kind, 1);
        EXPECT_EQ(folder->label(), kFolders[i].label);
        EXPECT_EQ(folder->image(), NodeImage::Normal);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(folder->tag().record));
        EXPECT_EQ(sdbFolder(root, kFolders[i].kind), folder);
        // A new SDB has no records, so only the two favourites folders start with children.
        const bool favourites = kFolders[i].kind == NodeKind::TvFavourites ||
                                kFolders[i].kind == NodeKind::RadioFavourites;
        EXPECT_EQ(folder->childCount(), favourites ? 8u : 0u);
        if (favourites) {
            EXPECT_TRUE(folder->expanded());
        }
    }
}

TEST_F(DatabaseTest, RegisterSdbAddsEightTvAndEightRadioGroups) {
    Node* root = registerSdb(db, prompt, 2, 1, "SDB", 0);
    ASSERT_NE(root, nullptr);
    struct Half {
        NodeKind folder;
        NodeKind kind;
    };
    // Both halves point at the same records: TV group g and radio group g each carry the address
    // of favourites[g - 1]. Group numbers in tags and labels start at 1, while the array and the
    // child positions start at 0.
    for (const Half half : {Half{NodeKind::TvFavourites, NodeKind::TvGroup},
                            Half{NodeKind::RadioFavourites, NodeKind::RadioGroup}}) {
        const Node* folder = sdbFolder(root, half.folder);
        ASSERT_NE(folder, nullptr);
        ASSERT_EQ(folder->childCount(), 8u);
        for (std::uint32_t g = 1; g <= 8; ++g) {
            SCOPED_TRACE(::testing::Message() << folder->label() << " group " << g);
            const Node* node = folder->child(g - 1);
            expectTag(node, 2, half.kind, g);
            EXPECT_EQ(recordOf<FavouriteGroup>(node), &db.sdbSlots[2].favourites[g - 1]);
            EXPECT_EQ(node->label(), "Favourite" + std::to_string(g));
            EXPECT_EQ(node->image(), NodeImage::Normal);
        }
    }
}

TEST_F(DatabaseTest, RegisterSdbResetsWhateverTheSlotHeldBefore) {
    // Filled directly, without registering, so the slot still counts as free while it holds old
    // data. registerSdb has to clear it before making the group nodes, whose labels would
    // otherwise show the old names.
    StaticDatabase& sdb = db.sdbSlots[0];
    fill(sdb, 4, 5, 6);
    sdb.favourites[3].setTvName("Old news");
    sdb.favourites[3].setRadioName("Old music");
    Node* root = registerSdb(db, prompt, 0, 1, "SDB", 0);
    ASSERT_NE(root, nullptr);
    expectEmpty(sdb);
    EXPECT_EQ(sdbFolder(root, NodeKind::TvFavourites)->child(3)->label(), "Favourite4");
    EXPECT_EQ(sdbFolder(root, NodeKind::RadioFavourites)->child(3)->label(), "Favourite4");
}

TEST_F(DatabaseTest, CompressedSdbGetsTheCompressedImage) {
    // The last argument sets both compressOnSave and the image of the root. The folders below keep
    // the normal image.
    Node* root = registerSdb(db, prompt, 0, 1, "Packed", 1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->image(), NodeImage::Compressed);
    EXPECT_EQ(db.sdbSlots[0].compressOnSave, 1u);
    for (std::size_t i = 0; i < root->childCount(); ++i)
        EXPECT_EQ(root->child(i)->image(), NodeImage::Normal) << root->child(i)->label();
}

TEST_F(DatabaseTest, LaterSdbsGoAfterTheEarlierOnesAndBeforeBoxInfos) {
    Node* first = openSdb("First");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rootLabels(), (std::vector<std::string>{"First", "Box Infos"}));
    Node* second = openSdb("Second");
    Node* third = openSdb("Third");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    // "Box Infos" stays last: each new SDB goes in just before it, not at the end of the roots.
    EXPECT_EQ(rootLabels(), (std::vector<std::string>{"First", "Second", "Third", "Box Infos"}));

    // Slots count from 0 and positions from 1, so with nothing removed the second SDB has slot 1
    // and position 2.
    expectTag(second, 1, NodeKind::Sdb, 2);
    expectTag(third, 2, NodeKind::Sdb, 3);
    expectTag(sdbFolder(third, NodeKind::SatelliteFolder), 2, NodeKind::SatelliteFolder, 3);
    EXPECT_EQ(sdbRootAt(db, 1), first);
    EXPECT_EQ(sdbRootAt(db, 2), second);
    EXPECT_EQ(sdbRootAt(db, 3), third);
    EXPECT_EQ(sdbRootAt(db, 4), nullptr); // that is "Box Infos"
    EXPECT_EQ(sdbRootAt(db, 0), nullptr);
    EXPECT_EQ(sdbRootsInTreeOrder(db), (std::vector<Node*>{first, second, third}));
    EXPECT_EQ(db.sdbSlotMask, 0b111u);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(DatabaseTest, BoxInfosRoot) {
    ASSERT_NE(openSdb("SDB"), nullptr);
    Node* box = boxInfosRoot(db);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->label(), "Box Infos");
    // This root belongs to no SDB. Its slot 0 is only a filler and must not be taken for the SDB
    // in slot 0.
    expectTag(box, 0, NodeKind::BoxInfos, 0);
    EXPECT_EQ(box->image(), NodeImage::Normal);

    // The flag is set before registering, since the image is expected on the node that the call
    // returns. This database has no SDB, so the root does not depend on one.
    Database packed(32, 16);
    packed.ubiCompressOnSave = 1;
    Node* packedBox = registerBoxInfos(packed, prompt);
    ASSERT_NE(packedBox, nullptr);
    EXPECT_EQ(packedBox->image(), NodeImage::Compressed);
    EXPECT_TRUE(prompt.messages.empty());
}

// --- resetSdb, releaseSdb ------------------------------------------------------------------

TEST(ResetSdbTest, EmptiesTheSdbAndRestoresTheGroups) {
    StaticDatabase sdb;
    fill(sdb, 3, 4, 5);
    sdb.compressOnSave = 1;
    for (auto& group : sdb.favourites) {
        // Setting every bit lets the check below tell the bits that a reset clears from those it
        // keeps.
        group.w[0] = 0xFFFFFFFFu;
        group.setTvName("Sports");
        group.setRadioName("Jazz");
    }
    // This gives 0xAFFFFFFF, with bits 28 and 30 off. The other groups have all four top bits on,
    // so only this one shows that the reset keeps the bits and does not simply set them: it must
    // end as 0xA0000000.
    sdb.favourites[6].w[0] = 0xA0000000u | 0x0FFFFFFFu;

    resetSdb(sdb);
    expectEmpty(sdb);
    EXPECT_EQ(sdb.compressOnSave, 0u);
    for (std::size_t g = 0; g < kFavouriteGroups; ++g) {
        SCOPED_TRACE(g);
        const FavouriteGroup& group = sdb.favourites[g];
        const std::string name = "Favourite" + std::to_string(g + 1);
        EXPECT_EQ(group.tvName(), name);
        EXPECT_EQ(group.radioName(), name);
        // Flags and both counts are cleared, bits 28-31 stay as they were.
        EXPECT_EQ(group.w[0], g == 6 ? 0xA0000000u : 0xF0000000u);
    }
}

TEST(ReleaseSdbTest, GivesBackEveryRecordAndList) {
    StaticDatabase sdb;
    // Called on a bare SDB without tree or slot mask: releasing concerns the records and lists
    // alone, and removeSdb deals with the slot and the nodes.
    fill(sdb, 85, 200, 900);
    releaseSdb(sdb);
    expectEmpty(sdb);
}

// --- slots ---------------------------------------------------------------------------------

TEST_F(DatabaseTest, ClaimTakesTheLowestFreeSlot) {
    // These claims are only questions. No slot is taken by them, which is why slot 1 is still
    // there for openSdb further down.
    EXPECT_EQ(claimSdbSlot(db), 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(openSdb("S" + std::to_string(i)), nullptr);
    EXPECT_EQ(claimSdbSlot(db), 5);

    removeSdb(db, 3);
    EXPECT_EQ(claimSdbSlot(db), 3);
    removeSdb(db, 1);
    EXPECT_EQ(claimSdbSlot(db), 1);

    // The next SDB fills the hole in the slots but its root still comes last among the SDBs.
    Node* again = openSdb("Again");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->tag().sdbSlot, 1);
    // S0, S2 and S4 are left, so the new SDB is the fourth by position although it sits in slot 1.
    EXPECT_EQ(again->tag().index, 4u);
    EXPECT_EQ(rootLabels(), (std::vector<std::string>{"S0", "S2", "S4", "Again", "Box Infos"}));
    EXPECT_EQ(claimSdbSlot(db), 3);
}

TEST(ClaimSdbSlotTest, StaysBelowMaxSdbs) {
    Database db(4, 16);
    RecordingPrompt prompt;
    // Slot 2 is left out, so the lowest free slot lies below one that is in use; counting the SDBs
    // would wrongly give 3.
    const std::uint8_t slots[] = {0, 1, 3};
    for (std::uint8_t slot : slots)
        ASSERT_NE(registerSdb(db, prompt, slot, db.sdbCount() + 1u, "S", 0), nullptr);
    EXPECT_EQ(claimSdbSlot(db), 2);
    ASSERT_NE(registerSdb(db, prompt, 2, db.sdbCount() + 1u, "S", 0), nullptr);
    EXPECT_EQ(db.sdbCount(), db.maxSdbs);
    // No usable slot is left; whatever comes back must not be one of slots 0-3.
    EXPECT_GE(claimSdbSlot(db), 4);
}

// The slot mask has 32 bits, one for each slot, so a larger request is cut down to 32. The limit
// for UBIs is a separate number and stays as given.
TEST(ClaimSdbSlotTest, NeverMoreThanThirtyTwoSdbs) {
    Database db(40, 16);
    EXPECT_EQ(db.maxSdbs, 32);
    EXPECT_EQ(db.maxUbis, 16);
}

TEST_F(DatabaseTest, SdbCountFollowsTheSlotMask) {
    // Both ends of the mask are used. The count is the number of bits set, 3 here, and does not
    // depend on the highest slot.
    const std::uint8_t slots[] = {0, 4, 31};
    for (std::uint8_t slot : slots)
        ASSERT_NE(registerSdb(db, prompt, slot, db.sdbCount() + 1u, "S", 0), nullptr);
    EXPECT_EQ(db.sdbSlotMask, (1u << 0) | (1u << 4) | (1u << 31));
    EXPECT_EQ(db.sdbCount(), 3);
    removeSdb(db, 4);
    EXPECT_EQ(db.sdbCount(), 2);
    EXPECT_FALSE(db.slotInUse(4));
    EXPECT_TRUE(db.slotInUse(31));
}

TEST_F(DatabaseTest, RemoveSdbTakesRecordsSlotAndRoot) {
    Node* a = openSdb("A");
    Node* b = openSdb("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The second SDB gets the same records as the first, to show that removing slot 0 leaves its
    // neighbour alone.
    fill(db.sdbSlots[0], 2, 3, 4);
    fill(db.sdbSlots[1], 2, 3, 4);
    const std::size_t nodes = db.tree.nodeCount();

    removeSdb(db, 0);
    expectEmpty(db.sdbSlots[0]);
    EXPECT_EQ(db.sdbSlots[1].satelliteCount(), 2u);
    EXPECT_EQ(db.sdbSlotMask, 1u << 1);
    EXPECT_EQ(rootLabels(), (std::vector<std::string>{"B", "Box Infos"}));
    // The root goes with its folders and groups, 25 nodes in all. The records made by fill had no
    // nodes, so they do not change the sum.
    EXPECT_EQ(db.tree.nodeCount(), nodes - kNodesPerSdb);
}

// --- record nodes --------------------------------------------------------------------------

TEST_F(DatabaseTest, SatelliteNodes) {
    ASSERT_NE(openSdb("One"), nullptr);
    Node* root = openSdb("Two");
    ASSERT_NE(root, nullptr);
    Node* folder = sdbFolder(root, NodeKind::SatelliteFolder);

    // The tag of a node keeps the address of the caller's record, as the recordOf check shows, so
    // a record has to stay where it is for as long as its node is used.
    SatelliteRecord unnamed;
    unnamed.setNotFactoryDefault(0);
    // The numbers are the slot (1), the position of the SDB (2) and the number of the satellite
    // (3). The last one goes into the label as given, even though this is the first node in the
    // folder.
    Node* n3 = addSatelliteNode(db, prompt, 1, 2, 3, unnamed, Place::last());
    ASSERT_NE(n3, nullptr);
    EXPECT_EQ(unnamed.name(), "Satellite3"); // the record keeps the name from now on
    EXPECT_EQ(n3->label(), "[ 3 ] Satellite3");
    expectTag(n3, 1, NodeKind::Satellite, 3);
    EXPECT_EQ(recordOf<SatelliteRecord>(n3), &unnamed);
    EXPECT_EQ(n3->parent(), folder);
    // The image follows the record's flag: 0 means it is still the factory default, 1 gives the
    // normal image.
    EXPECT_EQ(n3->image(), NodeImage::FactoryDefault);
    EXPECT_TRUE(folder->expanded());

    SatelliteRecord astra;
    astra.setName("Astra 19.2E");
    astra.setNotFactoryDefault(1);
    Node* n1 = addSatelliteNode(db, prompt, 1, 2, 1, astra, Place::first());
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(astra.name(), "Astra 19.2E");
    EXPECT_EQ(n1->label(), "[ 1 ] Astra 19.2E");
    EXPECT_EQ(n1->image(), NodeImage::Normal);

    SatelliteRecord hotbird;
    hotbird.setName("Hotbird");
    // The nodes are added in the order 3, 1, 2; the place argument alone puts them in the order 1,
    // 2, 3.
    Node* n2 = addSatelliteNode(db, prompt, 1, 2, 2, hotbird, Place::after(n1));
    ASSERT_NE(n2, nullptr);
    ASSERT_EQ(folder->childCount(), 3u);
    EXPECT_EQ(folder->child(0), n1);
    EXPECT_EQ(folder->child(1), n2);
    EXPECT_EQ(folder->child(2), n3);

    // The first SDB got nothing.
    EXPECT_EQ(sdbFolder(sdbRootAt(db, 1), NodeKind::SatelliteFolder)->childCount(), 0u);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(DatabaseTest, LnbNodes) {
    Node* root = openSdb("SDB");
    ASSERT_NE(root, nullptr);
    Node* folder = sdbFolder(root, NodeKind::LnbFolder);
    std::array<LnbRecord, 3> lnbs{};
    Node* n1 = addLnbNode(db, prompt, 0, 1, 1, lnbs[0], Place::last());
    Node* n3 = addLnbNode(db, prompt, 0, 1, 3, lnbs[2], Place::last());
    // Added last but placed after the first, so it must end up in the middle. Record n of the
    // array has number n + 1, which is why number 2 goes with lnbs[1].
    Node* n2 = addLnbNode(db, prompt, 0, 1, 2, lnbs[1], Place::after(n1));
    ASSERT_NE(n1, nullptr);
    ASSERT_NE(n2, nullptr);
    ASSERT_NE(n3, nullptr);
    EXPECT_EQ(n2->label(), "[ 2 ] LNB");
    expectTag(n2, 0, NodeKind::Lnb, 2);
    EXPECT_EQ(recordOf<LnbRecord>(n2), &lnbs[1]);
    EXPECT_EQ(n2->image(), NodeImage::Normal);
    ASSERT_EQ(folder->childCount(), 3u);
    EXPECT_EQ(folder->child(0)->label(), "[ 1 ] LNB");
    EXPECT_EQ(folder->child(1), n2);
    EXPECT_EQ(folder->child(2)->label(), "[ 3 ] LNB");
    EXPECT_TRUE(folder->expanded());
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(DatabaseTest, CarrierNodes) {
    Node* root = openSdb("SDB");
    ASSERT_NE(root, nullptr);
    SatelliteRecord sat;
    sat.setName("Astra");
    Node* satNode = addSatelliteNode(db, prompt, 0, 1, 1, sat, Place::last());
    ASSERT_NE(satNode, nullptr);
    // A satellite starts collapsed; adding a carrier below it is what opens it, as checked at the
    // end.
    EXPECT_FALSE(satNode->expanded());

    CarrierRecord edited;
    edited.setName("11362 H");
    edited.setNotFactoryDefault(1);
    CarrierRecord factory;
    factory.setName("12188 V");
    CarrierRecord inserted;
    // An empty carrier name stays empty and the label ends after the number, while an unnamed
    // satellite is given a default name.
    inserted.setName("");

    Node* c1 = addCarrierNode(db, prompt, 0, 1, edited, satNode, Place::last());
    Node* c2 = addCarrierNode(db, prompt, 0, 2, factory, satNode, Place::last());
    // The parent node is passed in directly, so no SDB position is needed. The number 2 is now
    // used twice: adding a carrier does not renumber those after it, and c2 keeps its label.
    Node* c3 = addCarrierNode(db, prompt, 0, 2, inserted, satNode, Place::after(c1));
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(c2, nullptr);
    ASSERT_NE(c3, nullptr);
    EXPECT_EQ(c1->label(), "[ 1 ] 11362 H");
    EXPECT_EQ(c1->image(), NodeImage::Normal);
    EXPECT_EQ(c2->label(), "[ 2 ] 12188 V");
    EXPECT_EQ(c2->image(), NodeImage::FactoryDefault);
    EXPECT_EQ(c3->label(), "[ 2 ] ");
    expectTag(c2, 0, NodeKind::Carrier, 2);
    EXPECT_EQ(recordOf<CarrierRecord>(c2), &factory);
    ASSERT_EQ(satNode->childCount(), 3u);
    EXPECT_EQ(satNode->child(0), c1);
    EXPECT_EQ(satNode->child(1), c3);
    EXPECT_EQ(satNode->child(2), c2);
    EXPECT_TRUE(satNode->expanded());
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(DatabaseTest, UbiNodesAreNumberedAfterTheUbisAlreadyThere) {
    ASSERT_NE(openSdb("SDB"), nullptr);
    Node* box = boxInfosRoot(db);
    ASSERT_NE(box, nullptr);

    // The number comes from the size of this table and not from the nodes under "Box Infos". Two
    // entries without nodes therefore make the next UBI number 3.
    for (int i = 0; i < 2; ++i)
        db.ubiTable.push_back(std::make_unique<UserBoxInfo>());
    UserBoxInfo ubi;
    Node* node = addUbiNode(db, prompt, "Lounge", ubi);
    ASSERT_NE(node, nullptr);
    expectTag(node, 0, NodeKind::Ubi, 3);
    EXPECT_EQ(recordOf<UserBoxInfo>(node), &ubi);
    EXPECT_EQ(node->label(), "Lounge");
    EXPECT_EQ(node->parent(), box);
    EXPECT_EQ(node->image(), NodeImage::Normal);
    EXPECT_TRUE(box->expanded());
    EXPECT_TRUE(prompt.messages.empty());
}

// --- a full tree ---------------------------------------------------------------------------

TEST_F(DatabaseTest, EveryNodeOperationReportsAFullTree) {
    Node* root = openSdb("SDB");
    ASSERT_NE(root, nullptr);
    SatelliteRecord sat;
    sat.setName("Astra");
    Node* satNode = addSatelliteNode(db, prompt, 0, 1, 1, sat, Place::last());
    ASSERT_NE(satNode, nullptr);
    LnbRecord lnb;
    CarrierRecord carrier;
    UserBoxInfo ubi;
    SatelliteRecord sat2;

    // Each call is wrapped in a function, so that it runs inside the loop below, after the tree
    // has been closed to new nodes.
    struct Case {
        const char* what;
        std::function<Node*()> add;
    };
    const std::vector<Case> cases = {
        {"registerSdb", [&] { return registerSdb(db, prompt, 1, 2, "More", 0); }},
        {"registerBoxInfos", [&] { return registerBoxInfos(db, prompt); }},
        {"addUbiNode", [&] { return addUbiNode(db, prompt, "UBI1", ubi); }},
        {"addLnbNode", [&] { return addLnbNode(db, prompt, 0, 1, 1, lnb, Place::last()); }},
        {"addSatelliteNode",
         [&] { return addSatelliteNode(db, prompt, 0, 1, 2, sat2, Place::last()); }},
        {"addCarrierNode",
         [&] { return addCarrierNode(db, prompt, 0, 1, carrier, satNode, Place::last()); }},
    };
    // With the limit equal to the present count, not one more node fits. The nodes the cases need,
    // such as satNode, had to be made before this.
    db.tree.setNodeLimit(db.tree.nodeCount());
    const std::size_t nodes = db.tree.nodeCount();
    const std::uint32_t mask = db.sdbSlotMask;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that one message means one from this call.
        prompt.messages.clear();
        EXPECT_EQ(c.add(), nullptr);
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(prompt.messages[0].text, kRefusal);
        EXPECT_EQ(prompt.messages[0].icon, Icon::Error);
        EXPECT_EQ(prompt.messages[0].caption, ""); // the program's title
        EXPECT_EQ(db.tree.nodeCount(), nodes);
        // Only registerSdb could change the mask. Slot 1 must stay free when its SDB was refused.
        EXPECT_EQ(db.sdbSlotMask, mask);
    }
}

TEST(RegisterSdbRefusedTest, LeavesNoPartialRootAndNoSlot) {
    // Wherever the tree fills up while the SDB's nodes go in, nothing of it stays.
    for (std::size_t room = 0; room < kNodesPerSdb; ++room) {
        SCOPED_TRACE(::testing::Message() << "room for " << room << " nodes");
        Database db(32, 16);
        RecordingPrompt prompt;
        ASSERT_NE(registerSdb(db, prompt, 0, 1, "First", 0), nullptr);
        ASSERT_NE(registerBoxInfos(db, prompt), nullptr);
        const std::size_t before = db.tree.nodeCount();
        // 25 nodes of the first SDB and the "Box Infos" root make 26, so the limit runs from 26 to
        // 50.
        db.tree.setNodeLimit(before + room);

        EXPECT_EQ(registerSdb(db, prompt, 1, 2, "Second", 0), nullptr);
        EXPECT_EQ(db.sdbSlotMask, 1u);
        EXPECT_EQ(db.sdbCount(), 1);
        EXPECT_EQ(db.tree.nodeCount(), before);
        ASSERT_EQ(db.tree.rootCount(), 2u);
        EXPECT_EQ(db.tree.root(0)->label(), "First");
        EXPECT_EQ(db.tree.root(1)->label(), "Box Infos");
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(prompt.messages[0].text, kRefusal);
        EXPECT_EQ(prompt.messages[0].icon, Icon::Error);
        // The slot is still on offer, so a later attempt can use it.
        EXPECT_EQ(claimSdbSlot(db), 1);
    }
}

TEST(RegisterSdbRefusedTest, FitsExactlyWhenThereIsRoomForAllItsNodes) {
    Database db(32, 16);
    RecordingPrompt prompt;
    // Counterpart of the test above: a limit of exactly 25 on an empty tree must be enough, which
    // catches a limit that is off by one.
    db.tree.setNodeLimit(kNodesPerSdb);
    EXPECT_NE(registerSdb(db, prompt, 0, 1, "Only", 0), nullptr);
    EXPECT_TRUE(prompt.messages.empty());
}

// --- checkSdbsHaveSatellites ---------------------------------------------------------------

TEST_F(DatabaseTest, CheckWithNoSdbSaysNothingAndFails) {
    // The result is 1 when saving may go on and 0 when it may not. With nothing open it is 0 as
    // well, but there is no SDB to name and so no message.
    EXPECT_EQ(checkSdbsHaveSatellites(db, prompt), 0);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(DatabaseTest, CheckNamesTheSdbsWithoutSatellites) {
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(openSdb("S" + std::to_string(i)), nullptr);
    // One satellite is enough; carriers and services play no part in this check.
    fill(db.sdbSlots[0], 1, 0, 0);
    fill(db.sdbSlots[2], 2, 0, 0);
    // Slots 1 and 3 have none; they are SDBs 2 and 4 to the user.
    EXPECT_EQ(checkSdbsHaveSatellites(db, prompt), 0);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "Invalid SDB(s) - 2 4 . \nNOTE: Valid SDB should contain atleast one satellite "
              "record.");
    EXPECT_EQ(prompt.messages[0].icon, Icon::Information);
    EXPECT_EQ(prompt.messages[0].caption, "");
}

// Three SDBs with one satellite each are the least that passes, and the user is not bothered with
// a message then.
TEST_F(DatabaseTest, CheckPassesWhenEverySdbHasASatellite) {
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(openSdb("S" + std::to_string(i)), nullptr);
    for (int i = 0; i < 3; ++i)
        fill(db.sdbSlots[i], 1, 0, 0);
    EXPECT_EQ(checkSdbsHaveSatellites(db, prompt), 1);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(DatabaseTest, CheckLooksAtSlotsNotTreePositions) {
    // After SDB 1 was closed the remaining ones keep their slot numbers.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(openSdb("S" + std::to_string(i)), nullptr);
    removeSdb(db, 0);
    // Slot 1 is now valid and slot 2 is not. The message calls it 3, the slot number plus 1,
    // although its root is by now the second in the tree.
    fill(db.sdbSlots[1], 1, 0, 0);
    EXPECT_EQ(checkSdbsHaveSatellites(db, prompt), 0);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "Invalid SDB(s) - 3 . \nNOTE: Valid SDB should contain atleast one satellite "
              "record.");
}

// --- failOutOfMemory, closeDatabase, selectNode --------------------------------------------

TEST_F(DatabaseTest, OutOfMemoryTellsTheUserAndReleasesEverySdb) {
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(openSdb("S" + std::to_string(i)), nullptr);
    // Leaves a gap between the slots in use, so the release must get past slot 1 and still reach
    // slot 2.
    removeSdb(db, 1);
    fill(db.sdbSlots[0], 5, 6, 7);
    fill(db.sdbSlots[2], 1, 2, 3);

    failOutOfMemory(db, prompt);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Memory allocation failure. Cannot continue. \nClose one "
                                       "or more applications and continue.");
    EXPECT_EQ(prompt.messages[0].icon, Icon::Error);
    // The message has no owner window, unlike a message tied to one of the program's windows.
    EXPECT_EQ(prompt.messages[0].owner, Owner::None);
    EXPECT_EQ(prompt.messages[0].caption, "");
    expectEmpty(db.sdbSlots[0]);
    expectEmpty(db.sdbSlots[2]);
}

TEST_F(DatabaseTest, CloseDatabaseEmptiesEverything) {
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(openSdb("S" + std::to_string(i)), nullptr);
    fill(db.sdbSlots[0], 5, 6, 7);
    fill(db.sdbSlots[2], 1, 2, 3);
    db.ubiTable.push_back(std::make_unique<UserBoxInfo>());
    ASSERT_NE(addUbiNode(db, prompt, "UBI1", *db.ubiTable.back()), nullptr);
    // Something has to be selected before closing, or the check that the selection is gone would
    // prove nothing.
    selectNode(db, sdbRootAt(db, 3));

    closeDatabase(db);
    EXPECT_EQ(db.tree.rootCount(), 0u);
    EXPECT_EQ(db.tree.nodeCount(), 0u);
    EXPECT_EQ(db.tree.selected(), nullptr);
    EXPECT_EQ(db.sdbSlotMask, 0u);
    EXPECT_EQ(db.sdbCount(), 0);
    EXPECT_EQ(db.ubiCount(), 0u);
    // Slot 1 was never filled; it is checked along with the others because every slot that was
    // opened must end up empty.
    for (std::size_t slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        expectEmpty(db.sdbSlots[slot]);
    }

    // A new run of opening starts over from slot 0 and position 1.
    Node* again = openSdb("New");
    ASSERT_NE(again, nullptr);
    expectTag(again, 0, NodeKind::Sdb, 1);
    EXPECT_EQ(rootLabels(), (std::vector<std::string>{"New", "Box Infos"}));
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(DatabaseTest, SelectingFollowsTheSdbButNotTheUbis) {
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(openSdb("S" + std::to_string(i)), nullptr);
    // S1, S2 and S3 are now the first to third roots but keep slots 1 to 3, so the third root has
    // slot 3 and not 2.
    removeSdb(db, 0); // so that tree positions and slots differ
    UserBoxInfo ubi;
    Node* ubiNode = addUbiNode(db, prompt, "UBI1", ubi);
    ASSERT_NE(ubiNode, nullptr);

    // Looked up by slot. sdbRootAt takes a position instead, and sdbRootAt(db, 3) is this same
    // root only because slot 0 was removed.
    Node* s3 = sdbRootOfSlot(db, 3);
    ASSERT_NE(s3, nullptr);
    selectNode(db, s3);
    EXPECT_EQ(db.currentSdbSlot, 3);
    EXPECT_EQ(&db.currentSdb(), &db.sdbSlots[3]);
    EXPECT_EQ(db.tree.selected(), s3);

    // Nodes of UBIs carry slot 0 in their tags. Following the tag here would make slot 0 current,
    // whose SDB has been removed, so the selection moves while the current SDB stays at 3.
    selectNode(db, ubiNode);
    EXPECT_EQ(db.tree.selected(), ubiNode);
    EXPECT_EQ(db.currentSdbSlot, 3);
    selectNode(db, boxInfosRoot(db));
    EXPECT_EQ(db.currentSdbSlot, 3);

    // Any node inside an SDB makes it the current one.
    Node* s2 = sdbRootOfSlot(db, 2);
    // A favourite group lies two levels below the root. The slot comes from the node's own tag,
    // which each node of an SDB carries.
    selectNode(db, sdbFolder(s2, NodeKind::TvFavourites)->child(5));
    EXPECT_EQ(db.currentSdbSlot, 2);
    selectNode(db, sdbFolder(sdbRootOfSlot(db, 1), NodeKind::AllServices));
    EXPECT_EQ(db.currentSdbSlot, 1);
}

} // namespace
} // namespace vexo::database
