// Reading broken and hostile BIN files: every failure the user is told about, and files whose
// counts do not fit the database, which are read as far as they make sense and never outside the
// reader's own arrays.

#include "database/bin_reader.h"
#include "support/reader_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <set>

namespace vexo::database {
namespace {

using platform::Icon;
using platform::Owner;
using testsupport::Bytes;
using testsupport::containerOf;
using testsupport::entry;
using testsupport::Image;
using testsupport::ubiBlock;

constexpr const char* kInvalid = "Invalid or unknown file format.";

// Tests change one detail of a well-formed file, open it, and check the result, the message and
// what is left in db. Calling limits(32, 16) between the rounds of a loop gives the next round an
// empty database; prompt has to be cleared separately, because its messages add up over calls.
class DamagedBin : public testsupport::ReaderFixture {
  protected:
    // The one message a failed call showed.
    void expectOnly(const std::string& text, Icon icon = Icon::Error) {
        // The assertion guards the access to element 0 below. It leaves this helper only, so the
        // calling test goes on after a failure here.
        ASSERT_EQ(prompt.messages.size(), 1u) << ::testing::PrintToString(prompt.texts());
        EXPECT_EQ(prompt.messages[0].text, text);
        EXPECT_EQ(prompt.messages[0].icon, icon);
    }
    // Nothing of a failed SDB stays: no slot, no root, no records.
    void expectNoSdb() {
        // Slot 0 is the one to look at because the first SDB of an empty database goes there. A
        // root count of 0 also means that no Box Infos root was made, so this check does not suit
        // a test in which an earlier SDB was loaded.
        EXPECT_EQ(db->sdbCount(), 0);
        EXPECT_EQ(db->sdbSlotMask, 0u);
        EXPECT_EQ(db->tree.rootCount(), 0u);
        EXPECT_EQ(db->sdbSlots[0].serviceCount(), 0u);
    }
    // The warning about records left out, split into its lines after the first.
    std::vector<std::string> lossLines() {
        std::vector<std::string> lines;
        for (const auto& m : prompt.messages) {
            if (m.icon != Icon::Warning)
                continue;
            // The first line names the SDB and is skipped by starting at its line break. A text of
            // "Some records:\n- 1 a\n- 2 b" gives "- 1 a" and "- 2 b". A warning of one line gives
            // nothing, as find returns npos and the loop does not run.
            std::size_t at = m.text.find('\n');
            while (at != std::string::npos) {
                const std::size_t next = m.text.find('\n', at + 1);
                // The last line has no break after it; passing npos as the length then takes the
                // rest of the text.
                lines.push_back(
                    m.text.substr(at + 1, next == std::string::npos ? next : next - at - 1));
                at = next;
            }
        }
        return lines;
    }
};

// A compact image: one satellite, `carriers` carriers with `services` services each.
Image smallImage(std::size_t carriers = 2, std::size_t services = 2) {
    // The records agree with each other, so a test can spoil a single count or index. All carriers
    // belong to satellite 0, and Astra has none. Services are stored carrier by carrier, which
    // puts service s of carrier c at file index c * services + s: with 3 services each, S1.2 is
    // number 5.
    Image image;
    image.lnbs.resize(16);
    image.satellites.resize(2);
    image.satellites[0].name = "Hot Bird";
    image.satellites[0].carrierCount = static_cast<std::uint32_t>(carriers);
    image.satellites[1].name = "Astra";
    for (std::size_t c = 0; c < carriers; ++c) {
        testsupport::Carrier car;
        car.name = "C" + std::to_string(c);
        car.serviceCount = static_cast<std::uint32_t>(services);
        image.carriers.push_back(car);
        for (std::size_t s = 0; s < services; ++s) {
            testsupport::Service svc;
            svc.name = "S" + std::to_string(c) + "." + std::to_string(s);
            image.services.push_back(svc);
        }
    }
    return image;
}

// --- What the user is told ---------------------------------------------------------------

TEST_F(DamagedBin, FileThatCannotBeOpened) {
    EXPECT_EQ(openBinFile(*db, prompt, temp, files.file("missing.bin")), 0);
    EXPECT_EQ(openBinFile(*db, prompt, temp, files.path()), 0); // a folder
    ASSERT_EQ(prompt.messages.size(), 2u);
    for (const auto& m : prompt.messages) {
        EXPECT_EQ(m.text, "Error No: -3 \n File Access Error!!!");
        EXPECT_EQ(m.icon, Icon::Error);
    }
}

TEST_F(DamagedBin, ContainerOfAnotherFileVersion) {
    testsupport::Container file = containerOf({entry("S", smallImage())});
    file.fileVersion = 1;
    EXPECT_EQ(open(file.bytes()), 0);
    expectOnly("Unsupport file version. can not open!.");
    expectNoSdb();
}

TEST_F(DamagedBin, WorkingFileThatCannotBeCreated) {
    // The flags choose which part is stored compressed, and each such part is unpacked through a
    // working file of its own: a whole file through ~00tmp.bin, an SDB image through TempSDB.bin
    // and a UBI block through TempUBI.bin.
    struct Case {
        const char* workingFile;
        bool whole, entries, ubis;
    };
    for (const Case c :
         {Case{"~00tmp.bin", true, false, false}, Case{"TempSDB.bin", false, true, false},
          Case{"TempUBI.bin", false, false, true}}) {
        SCOPED_TRACE(c.workingFile);
        limits(32, 16);
        prompt.messages.clear();
        // A folder of that name stands where the working file would go.
        const auto blocker = temp.file(c.workingFile);
        std::filesystem::create_directory(blocker);
        testsupport::Container file =
            containerOf({entry("S", smallImage(), c.entries)}, ubiBlock(1));
        file.compressedWhole = c.whole;
        file.ubis->compressed = c.ubis;
        EXPECT_EQ(open(file.bytes()), 0);
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(prompt.messages[0].text, "File access error \"" + blocker.string() + "\".");
        EXPECT_EQ(prompt.messages[0].icon, Icon::Error);
        EXPECT_EQ(prompt.messages[0].owner, Owner::None);
        // The folder must go before the next round, which expects a failure at a different working
        // file.
        std::filesystem::remove(blocker);
    }
}

TEST_F(DamagedBin, StoredPartsLargerThanTheFile) {
    struct Case {
        const char* name;
        bool whole, entries, ubis;
    };
    for (const Case c :
         {Case{"whole file", true, false, false}, Case{"SDB image", false, true, false},
          Case{"UBI block", false, false, true}}) {
        SCOPED_TRACE(c.name);
        limits(32, 16);
        prompt.messages.clear();
        testsupport::Container file = containerOf({entry("S", smallImage(), c.entries)});
        // The UBI block is added just for its own case. In the other two the image stays the last
        // part of the file, so the cut below hits the part the case is named after.
        if (c.ubis) {
            file.ubis = ubiBlock(1);
            file.ubis->compressed = true;
        }
        file.compressedWhole = c.whole;
        Bytes bytes = file.bytes();
        bytes.resize(bytes.size() - 5); // the last stored part lacks its end
        EXPECT_EQ(open(bytes), 0);
        expectOnly(kInvalid);
    }
}

TEST_F(DamagedBin, CorruptCompressedParts) {
    struct Case {
        const char* name;
        bool whole, entries;
    };
    for (const Case c : {Case{"whole file", true, false}, Case{"SDB image", false, true}}) {
        SCOPED_TRACE(c.name);
        limits(32, 16);
        prompt.messages.clear();
        testsupport::Container file = containerOf({entry("S", smallImage(), c.entries)});
        file.compressedWhole = c.whole;
        Bytes bytes = file.bytes();
        // Spoil the deflate data in the middle of the last stream, keeping its length.
        const std::size_t at = bytes.size() - 20;
        for (std::size_t i = at; i < at + 8; ++i)
            bytes[i] ^= 0x5A;
        EXPECT_EQ(open(bytes), 0);
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(prompt.messages[0].text, "Decompression failed.");
        EXPECT_EQ(prompt.messages[0].caption, "Compression");
        expectNoSdb();
    }
}

TEST_F(DamagedBin, ImageThatInflatesToAnotherSizeThanDeclared) {
    for (std::int64_t delta : {-1, +1}) {
        SCOPED_TRACE(delta);
        limits(32, 16);
        prompt.messages.clear();
        testsupport::Entry e = entry("S", smallImage(), true);
        // The stream is intact; only the declared size is wrong. With -1 the data inflates to one
        // byte more than declared, with +1 to one byte less, and both must be refused.
        e.imageSize = static_cast<std::uint32_t>(e.image.bytes().size() + delta);
        EXPECT_EQ(open(containerOf({e}).bytes()), 0);
        expectOnly("Decompression failed.");
        expectNoSdb();
    }
}

TEST_F(DamagedBin, DeclaredSizesNoRealFileCanHaveAreRefusedBeforeAnythingIsAllocated) {
    testsupport::Container whole = containerOf({entry("S", smallImage())});
    whole.compressedWhole = true;
    // This claims nearly 4 GiB for the payload, and the entry below claims nearly 2 GiB for its
    // image. The expected text is the one for an invalid format and not the one for failed
    // decompression, which shows that the sizes are turned down before inflating starts.
    whole.payloadSizeOverride = 0xFFFFFFF0u;
    EXPECT_EQ(open(whole.bytes(), "a.bin"), 0);

    testsupport::Entry e = entry("S", smallImage(), true);
    e.imageSize = 0x7FFFFFFFu;
    EXPECT_EQ(open(containerOf({e}).bytes(), "b.bin"), 0);

    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{kInvalid, kInvalid}));
    expectNoSdb();
}

TEST_F(DamagedBin, ImageWithoutTheMagic) {
    // The four images are an empty file, a single byte, a header's length of zeros and a complete
    // image with one byte of its magic changed. Files too short to hold the magic get the same
    // message as those with a wrong one.
    for (const Bytes& image : {Bytes{}, Bytes{'K'}, Bytes(24, 0), [] {
                                   Bytes b = smallImage().bytes();
                                   b[1] = 'x';
                                   return b;
                               }()}) {
        SCOPED_TRACE(image.size());
        limits(32, 16);
        prompt.messages.clear();
        EXPECT_EQ(open(image), 0);
        expectOnly("StaticDB file magic ID mismatch. Input a valid SDB.");
        expectNoSdb();
    }
}

TEST_F(DamagedBin, MoreThanSixteenLnbs) {
    Image image = smallImage();
    // One more than the 16 allowed, so the test sits right at the limit. Too many LNBs fail the
    // whole image; they are not cut off with a warning as surplus carriers or favourite groups
    // are.
    image.lnbs.resize(17);
    EXPECT_EQ(open(containerOf({entry("S", image)}).bytes()), 0);
    expectOnly("LNB records exceeds the limit 16. Can not continue.");
    expectNoSdb();
}

TEST_F(DamagedBin, MoreThanEightyFiveSatellites) {
    Image image = smallImage();
    image.satellites.resize(86);
    EXPECT_EQ(open(containerOf({entry("S", image)}).bytes()), 0);
    expectOnly("Satellite records exceeds the limit 85. Can not continue.");
    expectNoSdb();
}

TEST_F(DamagedBin, TreeThatRefusesANode) {
    // Room for the SDB's folders and groups but not for all of its LNBs.
    db->tree.setNodeLimit(1 + 8 + 16 + 3);
    EXPECT_EQ(open(containerOf({entry("S", smallImage())}).bytes()), 0);
    expectOnly("Error No: -1 \n( Invalid Process ) Can't Add Information");
    expectNoSdb();
    // The 28 nodes added before the refusal must be gone too, not just the root's place in the
    // list.
    EXPECT_EQ(db->tree.nodeCount(), 0u);
}

TEST_F(DamagedBin, TruncatedImagesAreRefusedWhereverTheyEnd) {
    const Bytes whole = smallImage(2, 3).bytes();
    // Cut inside the header, each block header and each block of records up to the services;
    // the order list and what follows it may be missing (see the reader tests).
    for (std::size_t cut : {10u, 30u, 24u + 16u + 20u, 24u + 16u + 128u + 8u,
                            24u + 16u + 128u + 16u + 30u, 24u + 16u + 128u + 16u + 56u + 16u + 40u,
                            24u + 16u + 128u + 16u + 56u + 16u + 72u + 16u + 100u}) {
        SCOPED_TRACE(cut);
        limits(32, 16);
        prompt.messages.clear();
        EXPECT_EQ(open(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))), 0);
        ASSERT_EQ(prompt.messages.size(), 1u);
        // Which of the two texts appears depends on how much is left: a cut at 10 bytes does not
        // even leave a whole image header. Either one is accepted, as long as it is the only
        // message.
        EXPECT_TRUE(prompt.messages[0].text == kInvalid ||
                    prompt.messages[0].text ==
                        "StaticDB file magic ID mismatch. Input a valid SDB.")
            << prompt.messages[0].text;
        expectNoSdb();
    }
}

TEST_F(DamagedBin, TruncatedFavouriteBlockIsRefused) {
    Image image = smallImage();
    image.groups[0].tvMembers = {0, 1, 2};
    Bytes bytes = image.bytes();
    // The cut ends inside the favourite groups. A block that has begun must be complete, whereas
    // an image that stops before its favourites is accepted, as the test with the short order list
    // shows.
    bytes.resize(bytes.size() - 100);
    EXPECT_EQ(open(bytes), 0);
    expectOnly(kInvalid);
    expectNoSdb();
}

TEST_F(DamagedBin, FailedImageLeavesTheSdbsReadBeforeIt) {
    Image broken = smallImage();
    // Only the second entry is bad. The call as a whole returns 0, yet the first SDB stays with
    // its slot, its root and its records.
    broken.lnbs.resize(20);
    EXPECT_EQ(
        open(containerOf({entry("Good", smallImage()), entry("Bad", broken)}, ubiBlock(1)).bytes()),
        0);
    expectOnly("LNB records exceeds the limit 16. Can not continue.");
    ASSERT_EQ(db->sdbCount(), 1);
    EXPECT_EQ(db->sdbSlotMask, 1u);
    ASSERT_EQ(db->tree.rootCount(), 2u);
    EXPECT_EQ(db->tree.root(0)->label(), "Good");
    EXPECT_EQ(db->tree.root(1)->label(), "Box Infos");
    // The next SDB gets the slot the failed one had.
    ASSERT_EQ(open(smallImage().bytes(), "next.bin"), 1);
    // Slots count from 0 and the index in the tag from 1, so the second SDB has slot 1 and index
    // 2. It is also placed before Box Infos, which held root 1 until now.
    EXPECT_EQ(db->tree.root(1)->tag().sdbSlot, 1);
    EXPECT_EQ(db->tree.root(1)->tag().index, 2u);
}

TEST_F(DamagedBin, ContainerHeaderCutShort) {
    Bytes bytes = containerOf({entry("S", smallImage())}).bytes();
    // Twenty bytes end just before the entry count at byte 20, inside the 24-byte header.
    bytes.resize(20);
    EXPECT_EQ(open(bytes), 0);
    expectOnly(kInvalid);
}

TEST_F(DamagedBin, ImageOffsetOutsideTheFile) {
    testsupport::Entry e = entry("S", smallImage());
    // An offset of 1 GiB lies far past the end of this small file, so the image must be refused
    // before anything is read from there.
    e.offset = 1u << 30;
    EXPECT_EQ(open(containerOf({e}).bytes()), 0);
    expectOnly(kInvalid);
    expectNoSdb();
}

TEST_F(DamagedBin, DirectoryLongerThanTheFile) {
    Bytes bytes = containerOf({entry("S", smallImage())}).bytes();
    // One real entry ends at 24 + 28 = 52, so entries two and three would take bytes 52 to 107,
    // where the image is stored. The first SDB is loaded before the second entry proves wrong,
    // which is why the call fails and one SDB remains.
    bytes[20] = 3; // three entries; what stands where the second would be is image data
    EXPECT_EQ(open(bytes), 0);
    expectOnly(kInvalid);
    EXPECT_EQ(db->sdbCount(), 1);

    // An image whose entry points at the very end of the file has nothing to read.
    Bytes empty = containerOf({entry("S", smallImage())}).bytes();
    // Exactly the header and one entry are left. The image then has a length of zero and fails on
    // its magic, like an empty file.
    empty.resize(24 + 28);
    prompt.messages.clear();
    EXPECT_EQ(open(empty, "b.bin"), 0);
    expectOnly("StaticDB file magic ID mismatch. Input a valid SDB.");
}

TEST_F(DamagedBin, BytesAfterABareImageThatAreNoUbiRecord) {
    Bytes bytes = smallImage().bytes();
    // Five bytes are too few for a 16-byte block header, so what follows the image cannot be a UBI
    // block and the call fails.
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(open(bytes), 0);
    expectOnly(kInvalid);
    EXPECT_EQ(db->ubiCount(), 0u);
}

TEST_F(DamagedBin, BareImageUbiOfAnotherProjectIsSkipped) {
    // Records of 24 and 28 bytes are the two forms the reader knows. Other sizes are passed over
    // with a notice instead of an error: the call returns 1 and the SDB is kept.
    for (std::uint32_t size : {20u, 32u, 400u}) {
        SCOPED_TRACE(size);
        limits(32, 16);
        prompt.messages.clear();
        Bytes bytes = smallImage().bytes();
        const Bytes header = testsupport::blockHeader("UserBox", size, 1);
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.resize(bytes.size() + size, 0x77);
        EXPECT_EQ(open(bytes), 1);
        expectOnly("Project type mismatch!!. Can not open user box information.",
                   Icon::Information);
        EXPECT_EQ(db->ubiCount(), 0u);
        EXPECT_EQ(db->sdbCount(), 1);
    }
}

TEST_F(DamagedBin, TruncatedUbiBlock) {
    Bytes bytes = containerOf({entry("S", smallImage())}, ubiBlock(3)).bytes();
    // The cut takes the end of the third record. The two before it were added by then and stay,
    // although the call returns 0.
    bytes.resize(bytes.size() - 10);
    EXPECT_EQ(open(bytes), 0);
    expectOnly(kInvalid);
    EXPECT_EQ(db->ubiCount(), 2u); // the complete ones
}

// --- Counts that do not fit the database ---------------------------------------------------

TEST_F(DamagedBin, CarrierOfASatelliteNotInUseIsLeftOutWithItsServices) {
    Image image = smallImage(3, 2);
    // Carrier 1 owns the services with file indices 2 and 3. Dropping them turns the order 5, 3,
    // 2, 1, 4, 0 into 5, 1, 4, 0, and closing the gap in the numbering gives 3, 1, 2, 0. Of the
    // members 2, 4, 3 just 4 survives, as 2.
    image.carriers[1].satelliteIndex = 2; // only satellites 0 and 1 exist
    image.order = std::vector<std::uint16_t>{5, 3, 2, 1, 4, 0};
    image.groups[0].tvMembers = {2, 4, 3};
    ASSERT_EQ(open(containerOf({entry("Sky", image)}).bytes()), 1);

    const StaticDatabase& sdb = db->sdbSlots[0];
    ASSERT_EQ(sdb.carrierCount(), 2u);
    EXPECT_EQ(sdb.carriers[0]->name(), "C0");
    EXPECT_EQ(sdb.carriers[1]->name(), "C2");
    ASSERT_EQ(sdb.serviceCount(), 4u);
    EXPECT_EQ(sdb.services[2]->name(), "S2.0");
    EXPECT_EQ(sdb.satellites[0]->carrierCount(), 2u);
    EXPECT_EQ(sdb.satellites[0]->carrierList.size(), 2u);
    // File indices 2 and 3 were the left-out carrier's; 4 and 5 are now 2 and 3.
    EXPECT_EQ(sdb.serviceOrder, (std::vector<std::uint16_t>{3, 1, 2, 0}));
    EXPECT_EQ(sdb.favourites[0].tvMembers, (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(sdb.favourites[0].tvCount(), 1u);

    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].icon, Icon::Warning);
    // The order entries and favourite members that went with the left-out services get no lines of
    // their own; the line about the services accounts for them.
    EXPECT_EQ(prompt.messages[0].text, "Some records of Sky could not be used and were left out:"
                                       "\n- 1 carrier(s) of a satellite the SDB does not hold"
                                       "\n- 2 service(s) of the carriers left out");
}

TEST_F(DamagedBin, SatelliteCarrierListsHoldTheCarriersThatNameThem) {
    Image image = smallImage(4, 1);
    // Both stored counts are wrong on purpose. The lists and counts are built from the satellite
    // index in each carrier, so satellite 0 ends up with 4 and satellite 1 with 0, and no warning
    // is given.
    image.satellites[0].carrierCount = 1; // four carriers name it
    image.satellites[1].carrierCount = 9; // none names it
    ASSERT_EQ(open(image.bytes()), 1);
    EXPECT_TRUE(prompt.messages.empty());
    const StaticDatabase& sdb = db->sdbSlots[0];
    ASSERT_EQ(sdb.satellites[0]->carrierList.size(), 4u);
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_EQ(sdb.satellites[0]->carrierList[c], sdb.carriers[c].get());
    EXPECT_EQ(sdb.satellites[0]->carrierCount(), 4u);
    EXPECT_EQ(sdb.satellites[1]->carrierCount(), 0u);
    EXPECT_TRUE(sdb.satellites[1]->carrierList.empty());
    EXPECT_EQ(sdbFolder(db->tree.root(0), NodeKind::SatelliteFolder)->child(0)->childCount(), 4u);
    // With one service per carrier, service 3 belongs to carrier 3, the fourth in its satellite's
    // list; the position counts from 0.
    EXPECT_EQ(sdb.services[3]->carrierPosition, 3);
}

TEST_F(DamagedBin, ServiceBlockShorterThanTheCarriersCount) {
    Image image = smallImage(3, 2);
    // The carriers promise 3 x 2 = 6 services. The last carrier's count is lowered to the one
    // service found, and member 4, which names that service, stays valid.
    image.services.resize(5); // the last carrier counts 2 but only 1 is there
    image.groups[0].tvMembers = {4};
    ASSERT_EQ(open(image.bytes()), 1);
    const StaticDatabase& sdb = db->sdbSlots[0];
    ASSERT_EQ(sdb.serviceCount(), 5u);
    EXPECT_EQ(sdb.carriers[2]->serviceCount(), 1u);
    EXPECT_EQ(sdb.carriers[2]->serviceList.size(), 1u);
    EXPECT_EQ(sdb.serviceOrder, (std::vector<std::uint16_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(sdb.favourites[0].tvMembers, (std::vector<std::uint16_t>{4}));
    EXPECT_EQ(lossLines(),
              (std::vector<std::string>{
                  "- 1 service(s) counted by their carriers but missing from the file"}));
}

TEST_F(DamagedBin, ServicesBeyondWhatTheCarriersCountAreLeftOut) {
    Image image = smallImage(2, 2);
    // The carriers now account for 2 + 1 = 3 services, so the one with file index 3 has no owner.
    // It also leaves the order list and the group, where the members 3, 2 shrink to 2.
    image.carriers[1].serviceCount = 1; // the block holds 4
    image.groups[0].tvMembers = {3, 2};
    ASSERT_EQ(open(image.bytes()), 1);
    const StaticDatabase& sdb = db->sdbSlots[0];
    ASSERT_EQ(sdb.serviceCount(), 3u);
    EXPECT_EQ(sdb.serviceOrder, (std::vector<std::uint16_t>{0, 1, 2}));
    // The groups after the order list are still found where they are.
    EXPECT_EQ(sdb.favourites[0].tvMembers, (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(lossLines(), (std::vector<std::string>{"- 1 service(s) that belong to no carrier"}));
}

TEST_F(DamagedBin, OrderListIsRepairedIntoAPermutation) {
    Image image = smallImage(2, 2);
    // Four services allow the indices 0 to 3. The second 3 is a repeat and 9 is out of range,
    // which makes two invalid entries. What remains is 3, 0, and the missing services 1 and 2 are
    // added after it in ascending order.
    image.order = std::vector<std::uint16_t>{3, 3, 9, 0};
    ASSERT_EQ(open(image.bytes()), 1);
    EXPECT_EQ(db->sdbSlots[0].serviceOrder, (std::vector<std::uint16_t>{3, 0, 1, 2}));
    EXPECT_EQ(lossLines(),
              (std::vector<std::string>{"- 2 invalid entr(y/ies) of the service order"}));
}

TEST_F(DamagedBin, OrderListCutShortIsCompletedInStorageOrder) {
    Image image = smallImage(2, 3);
    image.order = std::vector<std::uint16_t>{5, 4};
    // Leaving out the favourites makes the file end right after the two order entries. Services 0
    // to 3, which the list no longer names, follow in storage order, and the image still loads.
    image.withFavourites = false;
    Bytes bytes = image.bytes();
    ASSERT_EQ(open(bytes), 1);
    EXPECT_EQ(db->sdbSlots[0].serviceOrder, (std::vector<std::uint16_t>{5, 4, 0, 1, 2, 3}));
}

TEST_F(DamagedBin, FavouriteMembersNamingNoServiceAreDropped) {
    Image image = smallImage(1, 3);
    // The services are 0, 1 and 2. Here 7 names none of them, and neither does radio member 3
    // below, which gives the two members in the warning; 0xFFFF is dropped without being counted.
    image.groups[2].tvMembers = {0, 0xFFFF, 7, 2};
    image.groups[2].radioMembers = {3};
    ASSERT_EQ(open(image.bytes()), 1);
    const FavouriteGroup& g = db->sdbSlots[0].favourites[2];
    EXPECT_EQ(g.tvMembers, (std::vector<std::uint16_t>{0, 2}));
    EXPECT_TRUE(g.radioMembers.empty());
    EXPECT_EQ(g.tvCount(), 2u);
    EXPECT_EQ(g.radioCount(), 0u);
    // 0xFFFF is how a saved member that named no service is written: not reported.
    EXPECT_EQ(lossLines(), (std::vector<std::string>{"- 2 favourite member(s) naming no service"}));
}

TEST_F(DamagedBin, FavouriteHalvesBeyondTheirLimitAreCut) {
    Image image = smallImage(2, 2000); // 4000 services
    for (auto& s : image.services)
        s.favouriteMask = 1u << 4; // members of group 5
    // The TV half gets 2600 members and keeps 2500, services 0 to 2499. The radio half runs down
    // from 3999 and keeps 1000, ending at 3000, so service 2999 is cut. That makes 100 + 1 = 101
    // members left out.
    for (std::uint16_t i = 0; i < 2600; ++i)
        image.groups[4].tvMembers.push_back(i);
    for (std::uint16_t i = 0; i < 1001; ++i)
        image.groups[4].radioMembers.push_back(static_cast<std::uint16_t>(3999 - i));
    ASSERT_EQ(open(image.bytes()), 1);

    const StaticDatabase& sdb = db->sdbSlots[0];
    const FavouriteGroup& g = sdb.favourites[4];
    ASSERT_EQ(g.tvMembers.size(), 2500u);
    EXPECT_EQ(g.tvMembers.back(), 2499);
    ASSERT_EQ(g.radioMembers.size(), 1000u);
    EXPECT_EQ(g.radioMembers.back(), 3000);
    EXPECT_EQ(g.tvCount(), 2500u);
    EXPECT_EQ(g.radioCount(), 1000u);
    // The services cut from the group no longer carry its mark; those kept do.
    EXPECT_EQ(sdb.services[2499]->favouriteMask(), 1u << 4);
    EXPECT_EQ(sdb.services[2500]->favouriteMask(), 0u);
    EXPECT_EQ(sdb.services[2999]->favouriteMask(), 0u);
    EXPECT_EQ(sdb.services[3000]->favouriteMask(), 1u << 4);
    EXPECT_EQ(lossLines(), (std::vector<std::string>{
                               "- 101 favourite member(s) beyond the limit of their group"}));
}

TEST_F(DamagedBin, GroupsBeyondTheEighthAreReadOverAndLeftOut) {
    Image image = smallImage();
    // The ninth and tenth groups have members of their own, so their length must be worked out
    // even though they are not kept. Otherwise the UBI record appended below would be looked for
    // in the wrong place.
    image.groups.resize(10);
    image.groups[8].tvName = "Ninth";
    image.groups[8].tvMembers = {1, 2, 3};
    image.groups[9].radioMembers = {0};
    image.groups[7].tvName = "Eighth";
    Bytes bytes = image.bytes();
    // A UBI record after the image is still found.
    const Bytes header = testsupport::blockHeader("UserBox", 28, 1);
    const Bytes ubi = testsupport::Ubi{}.bytes(28);
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), ubi.begin(), ubi.end());
    ASSERT_EQ(open(bytes), 1);
    EXPECT_EQ(db->sdbSlots[0].favourites[7].tvName(), "Eighth");
    EXPECT_EQ(sdbFolder(db->tree.root(0), NodeKind::TvFavourites)->child(7)->label(), "Eighth");
    ASSERT_EQ(db->ubiCount(), 1u);
    EXPECT_EQ(db->ubiTable[0]->parentalCode, 1234u);
    EXPECT_EQ(lossLines(), (std::vector<std::string>{"- 2 favourite group(s) beyond the eighth"}));
}

TEST_F(DamagedBin, CarriersAndServicesBeyondTheLimitAreLeftOut) {
    // 65535 carriers of one service each: one more than an SDB holds.
    Image image;
    image.lnbs.resize(16);
    image.satellites.resize(1);
    image.carriers.resize(65535);
    image.services.resize(65535);
    for (auto& c : image.carriers)
        c.serviceCount = 1;
    image.order = std::vector<std::uint16_t>(65535);
    // Filling backwards makes the list run from 65534 down to 0. The first entry names the service
    // of the carrier left out, so the kept list must start with 65533.
    std::iota(image.order->rbegin(), image.order->rend(), std::uint16_t{0});
    ASSERT_EQ(open(image.bytes()), 1);
    const StaticDatabase& sdb = db->sdbSlots[0];
    EXPECT_EQ(sdb.carrierCount(), 65534u);
    EXPECT_EQ(sdb.serviceCount(), 65534u);
    EXPECT_EQ(sdb.satellites[0]->carrierCount(), 65534u);
    ASSERT_EQ(sdb.serviceOrder.size(), 65534u);
    EXPECT_EQ(sdb.serviceOrder.front(), 65533);
    // A set drops repeats, so an equal size shows that no service is listed twice.
    EXPECT_EQ(std::set<std::uint16_t>(sdb.serviceOrder.begin(), sdb.serviceOrder.end()).size(),
              65534u);
    EXPECT_EQ(lossLines(), (std::vector<std::string>{"- 1 carrier(s) beyond the limit of 65534",
                                                     "- 1 service(s) of the carriers left out"}));
}

} // namespace
} // namespace vexo::database

namespace vexo::database {
namespace {

TEST_F(DamagedBin, CountsInTheFileDoNotDecideHowMuchMemoryIsTaken) {
    // Every carrier claims the most services a count can say, and the file holds none: what is
    // taken must follow what is there, not what the counts promise (65535 x 65535 pointers).
    Image image;
    image.lnbs.resize(16);
    image.satellites.resize(85);
    for (auto& s : image.satellites)
        s.carrierCount = 0xFFFF;
    image.carriers.resize(65535);
    for (std::size_t c = 0; c < image.carriers.size(); ++c) {
        image.carriers[c].serviceCount = 0xFFFF;
        // 65535 is 85 x 771, so the carriers spread evenly and each satellite is named by 771 of
        // them. The one beyond the limit, 65534, belongs to satellite 84, which leaves satellite 0
        // with its full 771.
        image.carriers[c].satelliteIndex = static_cast<std::uint32_t>(c % 85);
    }
    ASSERT_EQ(open(image.bytes()), 1);
    const StaticDatabase& sdb = db->sdbSlots[0];
    EXPECT_EQ(sdb.carrierCount(), 65534u);
    // The missing services do not make the call fail. Each carrier's count comes down to what was
    // found, here 0.
    EXPECT_EQ(sdb.serviceCount(), 0u);
    EXPECT_EQ(sdb.carriers[0]->serviceCount(), 0u);
    EXPECT_EQ(sdb.satellites[0]->carrierCount(), 771u);
}

} // namespace
} // namespace vexo::database
