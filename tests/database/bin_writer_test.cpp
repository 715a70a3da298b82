// Writing BIN files: the exact bytes of the container, the renumbering to file order, padding,
// pads, format 5 for chosen satellites, compression, and saves that must not lose the old file.

#include "database/bin_writer.h"
#include "support/reader_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/resource.h>

namespace vexo::database {
namespace {

using platform::Icon;
using testsupport::Bytes;
using testsupport::containerOf;
using testsupport::entry;
using testsupport::Image;
using testsupport::ubiBlock;

// Reads the whole file without interpreting it, so tests can compare exact bytes and offsets. A
// file that can't be opened gives an empty result rather than an error; a test that then indexes
// into the result would read out of bounds.
Bytes readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The records a default LNB and a filler satellite carry with the built-in default values.
testsupport::Lnb defaultLnb() {
    testsupport::Lnb l;
    l.freq1 = 5150;
    l.freq2 = 5150;
    l.lnbType = 0;
    l.power = 1;
    l.tone22k = 2;
    return l;
}

// `n` counts the fillers from 1 and is not the slot number. With 3 real satellites, slot 3 holds
// "NewSat 1" and slot 84 holds "NewSat 82".
testsupport::Satellite filler(int n) {
    testsupport::Satellite s;
    s.name = "NewSat " + std::to_string(n);
    s.notFactoryDefault = 1;
    s.east = 0;
    s.angle = 0;
    return s;
}

// An image as this program writes it: renumbered links, 16 LNBs, 85 satellites.
Image savedImage(std::size_t satellites, std::size_t carriers, std::size_t services) {
    Image image = testsupport::sampleImage(satellites, carriers, services);
    image.initials = "ABC";
    // Cut to the real satellites first, so that the fillers start right after them and are
    // numbered from 1. The loop then stops at 85 entries: 3 real satellites get 82 fillers.
    image.satellites.resize(satellites);
    for (std::size_t k = 1; image.satellites.size() < 85; ++k)
        image.satellites.push_back(filler(static_cast<int>(k)));
    return image;
}

// Adds what a save test needs on top of the reader fixture: a target path, a way to read the
// result back, and lists of service names. Saving renumbers services, so indices from before and
// after a save can't be compared directly, while names can.
class BinWriter : public testsupport::ReaderFixture {
  protected:
    std::filesystem::path out(const std::string& name = "out.bin") { return files.file(name); }

    // Reads `path` into a new database and returns it; the fixture's own database stays.
    std::unique_ptr<Database> reread(const std::filesystem::path& path) {
        // The second database shares `prompt` with the fixture, so a message raised while reading
        // back would land among those of the save. The result is checked with EXPECT, so a failed
        // read is reported but the caller still gets a database and runs on.
        auto other = std::make_unique<Database>(32, 16);
        EXPECT_EQ(openBinFile(*other, prompt, temp, path), 1);
        return other;
    }

    // Turns the stored order into names, which stay the same when a save changes the indices. `at`
    // throws on an index outside the service table, so a broken link fails the test instead of
    // reading past the end.
    static std::vector<std::string> serviceNamesInOrder(const StaticDatabase& sdb) {
        std::vector<std::string> names;
        for (std::uint16_t i : sdb.serviceOrder)
            names.push_back(sdb.services.at(i)->name());
        return names;
    }
    // Does the same for the member list of a favourite group; `members` must hold indices into
    // this `sdb`, not into the database it was saved from.
    static std::vector<std::string> memberNames(const StaticDatabase& sdb,
                                                const std::vector<std::uint16_t>& members) {
        std::vector<std::string> names;
        for (std::uint16_t i : members)
            names.push_back(sdb.services.at(i)->name());
        return names;
    }
};

// Selects which parts of the source file are compressed: the container as a whole, the first SDB
// entry, and the UBI block. The second SDB is built the same way in each case.
struct ExactCase {
    const char* name;
    bool whole, entries, ubis;
};

class BinWriterExact : public BinWriter, public ::testing::WithParamInterface<ExactCase> {};

// Opens a built file and saves it unchanged. The test sets no compression flag on the database
// itself, so equal bytes require that the form of each part is remembered from reading. In the
// compressed cases the writer must also produce the same compressed stream as the test support
// code.
TEST_P(BinWriterExact, ASavedFileIsByteForByteTheFileItWasReadFrom) {
    const ExactCase c = GetParam();
    Image first = savedImage(3, 2, 3);
    first.groups[0].tvName = "News";
    first.groups[0].tvActive = 1;
    // Indices may go up to 17, as 3 satellites with 2 carriers of 3 services make 18. The five
    // members of this group and the single one of group 5 are odd counts, so pads are part of the
    // compared bytes.
    first.groups[0].tvMembers = {4, 0, 17};
    first.groups[0].radioMembers = {3, 7};
    first.groups[5].radioMembers = {1};
    // Since 7 and 18 have no common factor, i * 7 % 18 reaches each service exactly once: 0, 7,
    // 14, 3, 10, 17, 6 and so on. The result is a valid order that differs from storage order, so
    // a writer that reset it would be caught.
    first.order = std::vector<std::uint16_t>(18);
    for (std::uint16_t i = 0; i < 18; ++i)
        (*first.order)[i] = static_cast<std::uint16_t>((i * 7) % 18);
    Image second = savedImage(1, 1, 1);
    for (std::size_t i = 10; i < 16; ++i) // some LNBs as a new one comes
        first.lnbs[i] = defaultLnb();
    testsupport::Container file =
        containerOf({entry("Europe", first, c.entries), entry("Asia", second)}, ubiBlock(2));
    file.initials = "ABC";
    file.compressedWhole = c.whole;
    file.ubis->compressed = c.ubis;
    const Bytes original = file.bytes();
    ASSERT_EQ(open(original), 1);

    ASSERT_EQ(writeBinFile(*db, prompt, out(), BinSelection::everything(*db)), 1);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(readAll(out()), original);
}

INSTANTIATE_TEST_SUITE_P(Forms, BinWriterExact,
                         ::testing::Values(ExactCase{"Plain", false, false, false},
                                           ExactCase{"SdbCompressed", false, true, false},
                                           ExactCase{"UbisCompressed", false, false, true},
                                           ExactCase{"WholeFile", true, false, false},
                                           ExactCase{"Everything", true, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(BinWriter, SmallTablesArePaddedWithTheDefaultRecords) {
    Image image = testsupport::sampleImage(3, 1, 1);
    // Leaves 2 LNBs and 3 satellites, fewer than the 16 and 85 a saved image holds, so the writer
    // has to supply the remaining records.
    image.lnbs.resize(2);
    image.satellites.resize(3);
    ASSERT_EQ(open(image.bytes()), 1);
    ASSERT_EQ(writeBinFile(*db, prompt, out(), BinSelection::everything(*db)), 1);

    const auto back = reread(out());
    const StaticDatabase& sdb = back->sdbSlots[0];
    ASSERT_EQ(sdb.lnbCount, 16u);
    ASSERT_EQ(sdb.satelliteCount(), 85u);
    const Bytes lnb = defaultLnb().bytes();
    for (std::size_t i = 2; i < 16; ++i) {
        EXPECT_EQ(sdb.lnbs[i].w[0], loadU32(lnb.data()));
        EXPECT_EQ(sdb.lnbs[i].w[1], loadU32(lnb.data() + 4));
    }
    EXPECT_EQ(sdb.lnbs[1].freq1(), 9751u);
    // Slot s holds filler s - 2, because numbering starts at 1 after the three real satellites:
    // slot 3 is "NewSat 1". Both leading words are compared as well as the name, so wrong default
    // values fail too.
    for (std::size_t s = 3; s < 85; ++s) {
        SCOPED_TRACE(s);
        const Bytes expected = filler(static_cast<int>(s - 2)).bytes();
        EXPECT_EQ(sdb.satellites[s]->name(), "NewSat " + std::to_string(s - 2));
        EXPECT_EQ(sdb.satellites[s]->w[0], loadU32(expected.data()));
        EXPECT_EQ(sdb.satellites[s]->w[1], loadU32(expected.data() + 4));
        EXPECT_TRUE(sdb.satellites[s]->carrierList.empty());
    }
    EXPECT_EQ(sdb.satellites[2]->name(), "Sat 3");
}

TEST_F(BinWriter, LinksAreRenumberedToTheFileOrderAfterServicesWereDeletedAndAdded) {
    ASSERT_EQ(open(savedImage(2, 2, 2).bytes()), 1); // carriers C0..C3 with 2 services each
    StaticDatabase& sdb = db->sdbSlots[0];

    // Delete service 1 (the second of the first carrier) and renumber what names services.
    ServiceRecord* gone = sdb.services[1].get();
    auto& list0 = sdb.carriers[0]->serviceList;
    list0.erase(std::find(list0.begin(), list0.end(), gone));
    sdb.services.erase(sdb.services.begin() + 1);
    sdb.serviceOrder = {6, 5, 4, 3, 2, 1, 0}; // reversed, over the 7 left
    // Add a service to the first carrier: last in storage, second in carrier order.
    auto added = std::make_unique<ServiceRecord>();
    added->setName("Added");
    added->carrier = sdb.carriers[0].get();
    list0.push_back(added.get());
    sdb.services.push_back(std::move(added));
    // Gives {6, 5, 7, 4, 3, 2, 1, 0}. Index 7 is "Added", third in the user's order but last in
    // storage.
    sdb.serviceOrder.insert(sdb.serviceOrder.begin() + 2, 7);
    // In storage numbering these are "Added", "Svc 8" and "Svc 1", and the radio member 2 is "Svc
    // 4". In the file the same services have the numbers 1, 7, 0 and 3, so copying the members
    // unchanged would name the wrong services.
    sdb.favourites[1].tvMembers = {7, 6, 0};
    sdb.favourites[1].radioMembers = {2};
    sdb.favourites[1].syncCounts();
    sdb.carriers[2]->setLnbIndex(9); // stale copy of the satellite's LNB index
    // Names are collected before the save, because saving also updates link fields in this
    // database and the expectation must not depend on that.
    const auto orderBefore = serviceNamesInOrder(sdb);
    const auto tvBefore = memberNames(sdb, sdb.favourites[1].tvMembers);

    ASSERT_EQ(writeBinFile(*db, prompt, out(), BinSelection::everything(*db)), 1);

    // The file order: C0's services (Svc 1, Added), then C1's, and so on.
    const auto back = reread(out());
    const StaticDatabase& read = back->sdbSlots[0];
    std::vector<std::string> stored;
    for (const auto& s : read.services)
        stored.push_back(s->name());
    EXPECT_EQ(stored, (std::vector<std::string>{"Svc 1", "Added", "Svc 3", "Svc 4", "Svc 5",
                                                "Svc 6", "Svc 7", "Svc 8"}));
    EXPECT_EQ(serviceNamesInOrder(read), orderBefore);
    EXPECT_EQ(memberNames(read, read.favourites[1].tvMembers), tvBefore);
    EXPECT_EQ(memberNames(read, read.favourites[1].radioMembers),
              std::vector<std::string>{"Svc 4"});
    for (std::size_t c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        // The first carrier lost one service and gained one, so each carrier has two again and
        // carrier c starts at 2 * c. The stale LNB index 9 must be gone as well: the file takes
        // the value from the carrier's satellite.
        EXPECT_EQ(read.carriers[c]->firstService(), 2 * c);
        EXPECT_EQ(read.carriers[c]->lnbIndex(), read.carriers[c]->satellite->lnbIndex());
        for (const ServiceRecord* s : read.carriers[c]->serviceList)
            EXPECT_EQ(s->carrierIndex(), c);
    }
    // The model itself now says what the file says.
    EXPECT_EQ(sdb.carriers[2]->lnbIndex(), sdb.satellites[1]->lnbIndex());
    // Only the link fields were refreshed. The storage order is untouched, so "Added" is still
    // last here although it is second in the file. Its carrier index was never set by the test and
    // comes from the save.
    EXPECT_EQ(sdb.services.back()->name(), "Added");
    EXPECT_EQ(sdb.services.back()->carrierIndex(), 0u);
}

TEST_F(BinWriter, OddCountsArePadded) {
    Image image = savedImage(1, 1, 3);
    image.groups[0].tvMembers = {0};
    image.groups[0].radioMembers = {1, 2}; // 3 members: a pad follows
    image.groups[1].tvMembers = {0};
    image.groups[1].radioMembers = {1}; // 2 members: none
    ASSERT_EQ(open(containerOf({entry("P", image)}).bytes()), 1);
    ASSERT_EQ(writeBinFile(*db, prompt, out(), BinSelection::everything(*db)), 1);

    const Bytes file = readAll(out());
    // The container header takes 24 bytes, and the first entry holds the offset of its image at
    // byte 16.
    const std::size_t imageAt = loadU32(file.data() + 24 + 16);
    // Skips the 24-byte image header and four blocks, each a 16-byte header plus its records: 16
    // LNBs of 8 bytes, 85 satellites of 28, one carrier of 36 and three services of 32. That puts
    // the order block 2728 bytes into the image.
    const std::size_t osl =
        imageAt + 24 + (16 + 16 * 8) + (16 + 85 * 28) + (16 + 36) + (16 + 3 * 32);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + osl)), "OSL");
    EXPECT_EQ(loadU16(file.data() + osl + 12), 3);
    // Three 16-bit indices fill 6 bytes; the pad 0xFFFF makes it 8, so the next block starts on a
    // multiple of four. The group members below follow the same rule after their 44-byte record.
    EXPECT_EQ(loadU16(file.data() + osl + 16 + 6), 0xFFFF);
    const std::size_t fgl = osl + 16 + 8;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + fgl)), "FGLblk");
    const std::size_t group0 = fgl + 16;
    EXPECT_EQ(loadU16(file.data() + group0 + 44 + 6), 0xFFFF);
    const std::size_t group1 = group0 + 44 + 8;
    // One member count starts at bit 4 and the other at bit 16, and both are 1 here. The mask
    // leaves out the lowest and the highest four bits, which this test doesn't check.
    EXPECT_EQ(loadU32(file.data() + group1) & 0x0FFFFFF0u, 1u << 4 | 1u << 16);
    const std::size_t group2 = group1 + 44 + 4; // no pad after two members
    // Finding the third group's name here proves that no pad was written after two members; a pad
    // would have moved the name by some bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + group2 + 4)), "Favourite3");
}

TEST_F(BinWriter, ChosenSatellitesAreWrittenInFormatFiveInListOrder) {
    Image image = savedImage(3, 2, 2);
    image.satellites[2].lnbIndex = 7;
    image.groups[0].tvMembers = {1};
    ASSERT_EQ(open(containerOf({entry("Main", image)}, ubiBlock(1)).bytes()), 1);

    // SDBs are counted from 1 but satellites from 0, so this picks the third and then the first
    // satellite of the first SDB. The list order decides the order in the file.
    ASSERT_EQ(writeBinFile(*db, prompt, out(), BinSelection::someSatellites(*db, 1, {2, 0})), 1);
    const Bytes file = readAll(out());
    EXPECT_EQ(loadU16(file.data() + 20), 1);       // one SDB
    EXPECT_EQ(loadU16(file.data() + 22), 0);       // no UBI
    EXPECT_EQ(loadU16(file.data() + 24 + 24), 4u); // carriers of the two satellites
    EXPECT_EQ(loadU16(file.data() + 24 + 26), 8u);
    const std::size_t imageAt = loadU32(file.data() + 24 + 16);
    EXPECT_EQ(loadU16(file.data() + imageAt + 6), 5); // format version

    const auto back = reread(out());
    const StaticDatabase& sdb = back->sdbSlots[0];
    ASSERT_EQ(sdb.satelliteCount(), 85u);
    EXPECT_EQ(sdb.satellites[0]->name(), "Sat 3");
    EXPECT_EQ(sdb.satellites[1]->name(), "Sat 1");
    EXPECT_EQ(sdb.satellites[2]->name(), "NewSat 1");
    ASSERT_EQ(sdb.carrierCount(), 4u);
    // Carriers follow their satellites: the old carriers 4 and 5 become 0 and 1, and the old 0 and
    // 1 become 2 and 3. Services move along, so old service 8, "Svc 9", becomes 0, and the last
    // carrier starts at service 6.
    EXPECT_EQ(sdb.carriers[0]->name(), "TP 3.1");
    EXPECT_EQ(sdb.carriers[0]->satelliteIndex(), 0u);
    EXPECT_EQ(sdb.carriers[0]->lnbIndex(), 7u);
    EXPECT_EQ(sdb.carriers[3]->name(), "TP 1.2");
    EXPECT_EQ(sdb.carriers[3]->satelliteIndex(), 1u);
    EXPECT_EQ(sdb.carriers[3]->firstService(), 6u);
    EXPECT_EQ(sdb.services[0]->name(), "Svc 9");
    EXPECT_EQ(sdb.services[7]->carrierIndex(), 3u);
    // The order is simply 0 to 7, numbered anew for the eight services written.
    EXPECT_EQ(sdb.serviceOrder, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(sdb.favourites[0].tvMembers.empty()); // no favourite block
    EXPECT_EQ(back->ubiCount(), 0u);

    // The database itself keeps its own numbering.
    EXPECT_EQ(db->sdbSlots[0].carriers[4]->satelliteIndex(), 2u);
    EXPECT_EQ(db->sdbSlots[0].carriers[4]->firstService(), 8u);
}

TEST_F(BinWriter, OneSdbIsWrittenAloneWithoutUbis) {
    ASSERT_EQ(open(containerOf({entry("A", savedImage(1, 1, 1)), entry("B", savedImage(2, 1, 1))},
                               ubiBlock(2))
                       .bytes()),
              1);
    ASSERT_EQ(writeBinFile(*db, prompt, out(), BinSelection::oneSdb(*db, 2)), 1);
    const Bytes file = readAll(out());
    EXPECT_EQ(loadU16(file.data() + 20), 1);
    EXPECT_EQ(loadU16(file.data() + 22), 0);
    // With a 24-byte header, one 28-byte entry and the image length taken from byte 12 of that
    // entry, the sum leaves no room for anything else in the file.
    EXPECT_EQ(file.size(), 24 + 28 + loadU32(file.data() + 24 + 12)); // no UBI entry or block
    const auto back = reread(out());
    EXPECT_EQ(back->tree.root(0)->label(), "B");
    EXPECT_EQ(back->ubiCount(), 0u);
}

TEST_F(BinWriter, NamesAndHeaderFieldsOfTheContainer) {
    ASSERT_EQ(open(containerOf({entry("LongNa", savedImage(1, 0, 0))}, ubiBlock(1)).bytes()), 1);
    db->tree.setLabel(db->tree.root(0), "Sevenxx"); // longer than an entry holds
    // All eight characters would fill the name field and leave no end mark, so the file is
    // expected to hold "EightCh" and a zero.
    db->tree.setLabel(boxInfosRoot(*db)->child(0), "EightChr");
    db->sdbVersionMajor = 3;
    db->sdbVersionMinor = 14;
    setFieldText(db->userInitials.data(), db->userInitials.size(), "JQ");
    ASSERT_EQ(writeBinFile(*db, prompt, out(), BinSelection::everything(*db)), 1);
    const Bytes file = readAll(out());
    // Bytes 2 and 3 are the version set above, and the initials start at byte 8. The image repeats
    // both at its bytes 16, 20 and 21. It was built with the initials "ABC", so finding 'J' there
    // shows that the database's current value is written.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12),
              (Bytes{'K', 'v', 3, 14, 0x10, 0, 0, 0xFF, 'J', 'Q', 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 32),
              (Bytes{'S', 'e', 'v', 'e', 'n', 'x', 0, 0}));
    // The UBI entry comes right after the single SDB entry: 24 + 28 = 52.
    EXPECT_EQ(Bytes(file.begin() + 52, file.begin() + 59),
              (Bytes{'U', 'B', 'I', 'b', 'l', 'k', 0}));
    const std::size_t ubiAt = loadU32(file.data() + 52 + 16);
    EXPECT_EQ(Bytes(file.begin() + static_cast<long>(ubiAt) + 16,
                    file.begin() + static_cast<long>(ubiAt) + 24),
              (Bytes{'E', 'i', 'g', 'h', 't', 'C', 'h', 0}));
    const std::size_t imageAt = loadU32(file.data() + 24 + 16);
    EXPECT_EQ(file[imageAt + 16], 'J');
    EXPECT_EQ(file[imageAt + 20], 3);
    EXPECT_EQ(file[imageAt + 21], 14);
}

TEST_F(BinWriter, CompressedFilesReadBackAsTheSameDatabase) {
    Image image = savedImage(4, 3, 5);
    image.groups[2].tvMembers = {1, 2, 3};
    ASSERT_EQ(open(containerOf({entry("Z", image)}, ubiBlock(3)).bytes()), 1);
    db->sdbSlots[0].compressOnSave = 1;
    db->ubiCompressOnSave = 1;
    db->compressWholeFile = 1;
    ASSERT_EQ(writeBinFile(*db, prompt, out(), BinSelection::everything(*db)), 1);
    const Bytes file = readAll(out());
    // This flag must stay readable in a file compressed as a whole, since it tells a reader to
    // unpack the rest.
    EXPECT_EQ(file[11], 1);
    // The satellites and services alone need 85 * 28 + 60 * 32 = 4300 bytes uncompressed, so a
    // file below 4000 must really have been packed.
    EXPECT_LT(file.size(), 4000u);

    const auto back = reread(out());
    EXPECT_EQ(back->compressWholeFile, 1u);
    EXPECT_EQ(back->ubiCompressOnSave, 1u);
    EXPECT_EQ(back->sdbSlots[0].compressOnSave, 1u);
    ASSERT_EQ(back->sdbSlots[0].serviceCount(), 60u);
    for (std::size_t i = 0; i < 60; ++i)
        EXPECT_EQ(back->sdbSlots[0].services[i]->w, db->sdbSlots[0].services[i]->w);
    EXPECT_EQ(back->sdbSlots[0].favourites[2].tvMembers, (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(back->ubiTable[2]->parentalCode, 1002u);
}

TEST_F(BinWriter, ASaveThatCannotBeCreatedSaysSo) {
    ASSERT_EQ(open(savedImage(1, 0, 0).bytes()), 1);
    // The parent folder doesn't exist, so creating the file fails before anything is written.
    const auto target = files.file("no-such-folder") / "out.bin";
    EXPECT_EQ(writeBinFile(*db, prompt, target, BinSelection::everything(*db)), 0);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Could not creat file \"" + target.string() + "\".");
    EXPECT_EQ(prompt.messages[0].icon, Icon::Error);
    EXPECT_EQ(prompt.messages[0].owner, platform::Owner::None);
}

TEST_F(BinWriter, ASaveThatFailsHalfWayLeavesTheOldFileAsItWas) {
    // The image has 1800 services of 32 bytes, far more than the limit set below. It must be
    // opened before that limit applies.
    ASSERT_EQ(open(savedImage(3, 30, 20).bytes()), 1); // a file of about 70 KB
    const Bytes old = {'o', 'l', 'd'};
    testsupport::writeFile(out(), old);

    // Let no file grow beyond 8 KiB: the write stops half way with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit is restored. The limit holds for the
    // whole process, so later tests would otherwise fail on their own files.
    const int result = writeBinFile(*db, prompt, out(), BinSelection::everything(*db));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(readAll(out()), old);
    // Nothing of the half-written file is left beside it: only the file read and the old one.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(files.path()))
        names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out.bin", "test.bin"}));
    EXPECT_EQ(prompt.texts(),
              std::vector<std::string>{"Could not creat file \"" + out().string() + "\"."});
}

TEST_F(BinWriter, SizeLimitOfSdbData) {
    struct Case {
        std::size_t size;
        int result;
    };
    // The limit of 131072 bytes (128 KiB) is itself still allowed; one byte more is refused. The
    // contents are zeros in each case, so only the size makes the difference.
    for (const Case c : {Case{100, 1}, Case{131072, 1}, Case{131073, 0}}) {
        SCOPED_TRACE(c.size);
        prompt.messages.clear();
        testsupport::writeFile(out(), Bytes(c.size, 0));
        EXPECT_EQ(checkBinSizeLimit(prompt, out()), c.result);
        EXPECT_EQ(prompt.texts(), c.result ? std::vector<std::string>{}
                                           : std::vector<std::string>{
                                                 "File size exceeds the limit. Can not continue."});
    }
    prompt.messages.clear();
    // A file that isn't there is also refused, but with an error message different from the one
    // for size.
    EXPECT_EQ(checkBinSizeLimit(prompt, files.file("missing.bin")), 0);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Error No: -11 \n Save as BIN File"});
    EXPECT_EQ(prompt.messages[0].icon, Icon::Error);
}

TEST_F(BinWriter, CompressOnSaveIsToggledOnTheRootsAndShownInTheirImages) {
    ASSERT_EQ(open(containerOf({entry("A", savedImage(1, 0, 0)), entry("B", savedImage(1, 0, 0))},
                               ubiBlock(1))
                       .bytes()),
              1);
    Node* b = db->tree.root(1);
    toggleCompressOnSave(*db, b);
    // The slot is looked up through the node's tag, because the position of a root in the tree
    // need not be its slot number. The flag of "A" is checked too, so a toggle that hits the wrong
    // SDB shows up.
    EXPECT_EQ(db->sdbSlots[b->tag().sdbSlot].compressOnSave, 1u);
    EXPECT_EQ(db->sdbSlots[db->tree.root(0)->tag().sdbSlot].compressOnSave, 0u);
    EXPECT_EQ(b->image(), NodeImage::Compressed);
    toggleCompressOnSave(*db, b);
    EXPECT_EQ(db->sdbSlots[b->tag().sdbSlot].compressOnSave, 0u);
    EXPECT_EQ(b->image(), NodeImage::Normal);

    Node* box = boxInfosRoot(*db);
    toggleCompressOnSave(*db, box);
    // All UBIs share this one flag, which belongs to the database and is switched on the root
    // above them.
    EXPECT_EQ(db->ubiCompressOnSave, 1u);
    EXPECT_EQ(box->image(), NodeImage::Compressed);

    // Other nodes have no such switch.
    Node* folder = sdbFolder(b, NodeKind::LnbFolder);
    toggleCompressOnSave(*db, folder);
    EXPECT_EQ(folder->image(), NodeImage::Normal);
    // Still 1 from the toggle above: a call on a folder must leave the shared flag alone as well
    // as the folder's own image.
    EXPECT_EQ(db->ubiCompressOnSave, 1u);
}

} // namespace
} // namespace vexo::database
