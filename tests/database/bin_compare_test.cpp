// Telling whether two container files hold the same database.

#include "database/bin_compare.h"
#include "support/reader_fixture.h"

#include <gtest/gtest.h>

namespace vexo::database {
namespace {

using testsupport::Bytes;
using testsupport::containerOf;
using testsupport::entry;
using testsupport::ubiBlock;

// Tests build their files in memory, and compare writes them as a.bin and b.bin and hands both
// paths to binFilesAreSame. A result of 1 means the same and 0 means different. A failure gives 0
// too, so the messages kept in prompt are what tells a broken file from a differing one.
class BinCompare : public testsupport::ReaderFixture {
  protected:
    int compare(const Bytes& a, const Bytes& b) {
        return binFilesAreSame(prompt, temp, write(a, "a.bin"), write(b, "b.bin"));
    }
    // The first entry has 2 x 2 x 2 = 8 services and the second has 1. The entries flag packs only
    // the first image, while whole packs the file.
    static testsupport::Container sample(bool whole = false, bool entries = false) {
        testsupport::Image first = testsupport::sampleImage(2, 2, 2);
        first.groups[0].tvMembers = {1, 2};
        testsupport::Container c = containerOf(
            {entry("One", first, entries), entry("Two", testsupport::sampleImage(1, 1, 1))},
            ubiBlock(2));
        c.compressedWhole = whole;
        return c;
    }
};

TEST_F(BinCompare, EqualFilesAreTheSameInEveryStoredForm) {
    for (bool whole : {false, true})
        for (bool entries : {false, true}) {
            SCOPED_TRACE(std::to_string(whole) + std::to_string(entries));
            EXPECT_EQ(compare(sample(whole, entries).bytes(), sample(whole, entries).bytes()), 1);
        }
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(BinCompare, HeaderDifferencesMakeFilesDifferent) {
    const Bytes base = sample().bytes();
    testsupport::Container fewerSdbs = sample();
    fewerSdbs.sdbs.pop_back();
    testsupport::Container noUbis = sample();
    noUbis.ubis.reset();
    // Each pair is compared in both directions, so the answer cannot depend on which file holds
    // more.
    for (const Bytes& other : {fewerSdbs.bytes(), noUbis.bytes(), sample(true).bytes()}) {
        EXPECT_EQ(compare(base, other), 0);
        EXPECT_EQ(compare(other, base), 0);
    }
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(BinCompare, AnyChangeInAnImageOrTheUbisMakesFilesDifferent) {
    const Bytes base = sample().bytes();
    testsupport::Container renamed = sample();
    renamed.sdbs[1].image.services[0].name = "Svc X";
    testsupport::Container regrouped = sample();
    // The group keeps the same two members; only their order changes, and that already counts as a
    // difference.
    regrouped.sdbs[0].image.groups[0].tvMembers = {2, 1};
    testsupport::Container ubi = sample();
    ubi.ubis->ubis[1].second.parentalCode = 9;
    testsupport::Container packed = sample(false, true); // same records, stored compressed
    for (const auto& other : {renamed, regrouped, ubi, packed}) {
        EXPECT_EQ(compare(base, other.bytes()), 0);
    }
    // Only the header of the compressed files is the same; their contents are compared inflated.
    testsupport::Container wholeRenamed = sample(true);
    wholeRenamed.sdbs[0].image.carriers[0].frequency = 12000;
    EXPECT_EQ(compare(sample(true).bytes(), wholeRenamed.bytes()), 0);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(BinCompare, DifferentCountsInTheDirectoryMakeFilesDifferent) {
    Bytes a = sample().bytes();
    Bytes b = a;
    // The header takes 24 bytes and an entry 28, so byte 50 belongs to the first entry. Both
    // images stay equal, which leaves the directory as the one place where the files differ.
    b[24 + 26] ^= 1; // service count of the first entry
    EXPECT_EQ(compare(a, b), 0);
}

TEST_F(BinCompare, AFileThatCannotBeOpenedIsDifferent) {
    write(sample().bytes(), "a.bin");
    EXPECT_EQ(binFilesAreSame(prompt, temp, files.file("a.bin"), files.file("missing.bin")), 0);
    EXPECT_EQ(binFilesAreSame(prompt, temp, files.file("missing.bin"), files.file("a.bin")), 0);
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0].text, "Error No: -3 \n File Access Error!!!");
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Error);
}

TEST_F(BinCompare, BrokenFilesAreDifferentAndSaySo) {
    Bytes cut = sample().bytes();
    // The UBI block stands last, so the cut falls there and the SDB images before it stay
    // complete.
    cut.resize(cut.size() - 40);
    EXPECT_EQ(compare(sample().bytes(), cut), 0);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Invalid or unknown file format."});

    prompt.messages.clear();
    Bytes spoiled = sample(true).bytes();
    // Ten bytes near the end change while the length stays, so the file still has its full size
    // and the error comes from inflating it.
    for (std::size_t i = spoiled.size() - 30; i < spoiled.size() - 20; ++i)
        spoiled[i] ^= 0x33;
    EXPECT_EQ(compare(sample(true).bytes(), spoiled), 0);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Decompression failed."});
}

TEST_F(BinCompare, AWorkingCopyThatCannotBeMadeIsReported) {
    // A folder under the working copy's name keeps a file from being created there.
    const auto blocker = temp.file("~01tmp.bin");
    std::filesystem::create_directory(blocker);
    EXPECT_EQ(compare(sample(true).bytes(), sample(true).bytes()), 0);
    EXPECT_EQ(prompt.texts(),
              std::vector<std::string>{"File access error \"" + blocker.string() + "\"."});
    std::filesystem::remove(blocker);
}

} // namespace
} // namespace vexo::database
