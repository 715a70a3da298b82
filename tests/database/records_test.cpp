// The records must keep every field at the bit position the receiver uses, leave the bits they do
// not use alone, and move between memory and file bytes without touching anything.

#include "database/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexo::database {
namespace {

// Masks are computed here, not with the helpers of bits.h, so a wrong helper cannot agree with
// itself.
std::uint32_t maskOf(unsigned first, unsigned width) {
    // The shift is done in 64 bits because a width of 32 would be undefined on a 32-bit value. For
    // first 14 and width 14 the result is 0x0FFFC000.
    return static_cast<std::uint32_t>(((std::uint64_t{1} << width) - 1) << first);
}

// One row of a record's layout table: the field takes bits first to first + width - 1 of w[word].
// The member pointers let the same checks run over each record type.
template <typename Record> struct Field {
    const char* name;
    std::size_t word;
    unsigned first;
    unsigned width;
    void (Record::*set)(std::uint32_t);
    std::uint32_t (Record::*get)() const;
};

// The last two patterns are complements of each other, so each bit is seen both as 0 and as 1
// among mixed neighbours. The first two show bits wrongly set or wrongly cleared.
constexpr std::uint32_t kPatterns[] = {0x00000000u, 0xFFFFFFFFu, 0xA5C35A3Cu, 0x5A3CA5C3u};

template <typename Record> void checkFieldPositions(const std::vector<Field<Record>>& fields) {
    // The number of words comes from the type of the record's array w, so w must stay a std::array
    // for this template to compile.
    constexpr std::size_t words = std::tuple_size_v<decltype(Record{}.w)>;
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        // mask is the field in its place in the word; fieldMax is the same width moved down to bit
        // 0, which is the largest value the setter can store.
        const std::uint32_t mask = maskOf(f.first, f.width);
        const std::uint32_t fieldMax = maskOf(0, f.width);

        for (std::uint32_t pattern : kPatterns) {
            SCOPED_TRACE(::testing::Message() << "pattern 0x" << std::hex << pattern);
            // Each pattern starts with a new record, so nothing from the previous round can hide a
            // wrong bit.
            Record r;
            r.w.fill(pattern);

            // The getter reads exactly the field's bits.
            EXPECT_EQ((r.*f.get)(), (pattern & mask) >> f.first);

            // Setting the field changes the field's bits and nothing else, in any word.
            const std::uint32_t value = 0x6B5D2E97u & fieldMax;
            (r.*f.set)(value);
            // For freq2 (word 0, bit 14, width 14) the value is cut to 0x2E97. Over the zero
            // pattern, word 0 must become 0x0BA5C000 and word 1 must stay 0.
            for (std::size_t i = 0; i < words; ++i) {
                SCOPED_TRACE(::testing::Message() << "word " << i);
                const std::uint32_t expected =
                    i == f.word ? (pattern & ~mask) | (value << f.first) : pattern;
                EXPECT_EQ(r.w[i], expected);
            }
            EXPECT_EQ((r.*f.get)(), value);

            // The largest value fills the field, zero clears it, the rest stays.
            (r.*f.set)(fieldMax);
            EXPECT_EQ(r.w[f.word], pattern | mask);
            (r.*f.set)(0);
            EXPECT_EQ(r.w[f.word], pattern & ~mask);

            // A value wider than the field is cut to the field.
            if (f.width < 32) {
                (r.*f.set)((fieldMax + 1) | 1u);
                // The value just set has bit 0 and the first bit above the field, 0x4001 for a
                // width of 14. Only the 1 may remain. A 32-bit field is skipped because there is
                // no wider value to pass, and fieldMax + 1 would wrap to 0.
                EXPECT_EQ((r.*f.get)(), 1u);
                // The extra bit must not spill into the neighbouring field either, so the whole
                // word is compared.
                EXPECT_EQ(r.w[f.word], (pattern & ~mask) | (1u << f.first));
                (r.*f.set)(0xFFFFFFFFu);
                EXPECT_EQ((r.*f.get)(), fieldMax);
                EXPECT_EQ(r.w[f.word], pattern | mask);
            }
        }
    }
}

// Setting every field to all ones, starting from zero, gives exactly the bits the table names; the
// reverse leaves exactly the unused bits.
template <typename Record>
void checkUnusedBits(const std::vector<Field<Record>>& fields,
                     const std::vector<std::uint32_t>& usedBits) {
    // The setters run on two records with opposite starting points. A bit that no setter reaches
    // stays 0 in ones and 1 in zeros.
    Record ones;
    Record zeros;
    ones.w.fill(0);
    zeros.w.fill(0xFFFFFFFFu);
    for (const auto& f : fields) {
        (ones.*f.set)(0xFFFFFFFFu);
        (zeros.*f.set)(0);
    }
    // usedBits needs one mask for each word. The ASSERT keeps the loop below from indexing past
    // the shorter of the two.
    ASSERT_EQ(usedBits.size(), ones.w.size());
    for (std::size_t i = 0; i < usedBits.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "word " << i);
        // A field missing from the table, or one that reaches too far, shows up as a difference
        // here. The per-field check cannot notice a missing row.
        EXPECT_EQ(ones.w[i], usedBits[i]);
        EXPECT_EQ(zeros.w[i], ~usedBits[i]);
    }
}

// Neighbouring bytes differ by 37 or 38 modulo 256, so swapped bytes or an offset wrong by one are
// noticed. Seed 0x11 starts with 17, 54, 91.
std::vector<std::uint8_t> patternBytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + 37 * i + (i >> 3));
    return bytes;
}

// The word is put together byte by byte, so the result does not depend on the byte order of the
// machine running the test. The bytes 03 70 F0 FF give 0xFFF07003.
std::uint32_t littleEndianAt(const std::vector<std::uint8_t>& b, std::size_t offset) {
    return static_cast<std::uint32_t>(b[offset]) | static_cast<std::uint32_t>(b[offset + 1]) << 8 |
           static_cast<std::uint32_t>(b[offset + 2]) << 16 |
           static_cast<std::uint32_t>(b[offset + 3]) << 24;
}

template <std::size_t N>
void expectCharsAt(const std::array<char, N>& field, const std::vector<std::uint8_t>& b,
                   std::size_t offset) {
    // char may be signed, so a byte such as 0xE9 would compare as a negative number without the
    // cast.
    for (std::size_t i = 0; i < N; ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(field[i]), b[offset + i]) << "byte " << offset + i;
}

template <typename Record> void expectWordsAt(const Record& r, const std::vector<std::uint8_t>& b) {
    // The bit-field words come first in the file form of each record, so word i starts at byte 4 *
    // i.
    for (std::size_t i = 0; i < r.w.size(); ++i)
        EXPECT_EQ(r.w[i], littleEndianAt(b, 4 * i)) << "word " << i;
}

// --- bit positions -------------------------------------------------------------------------

TEST(LnbRecordTest, FieldsSitAtTheirBits) {
    using R = LnbRecord;
    const std::vector<Field<R>> fields = {
        {"freq1", 0, 0, 14, &R::setFreq1, &R::freq1},
        {"freq2", 0, 14, 14, &R::setFreq2, &R::freq2},
        {"lnbType", 0, 28, 2, &R::setLnbType, &R::lnbType},
        {"power", 0, 30, 1, &R::setPower, &R::power},
        {"diseqcInput", 1, 2, 3, &R::setDiseqcInput, &R::diseqcInput},
        {"switchInput", 1, 5, 5, &R::setSwitchInput, &R::switchInput},
        {"toneBurstInput", 1, 10, 2, &R::setToneBurstInput, &R::toneBurstInput},
        {"tone22k", 1, 15, 2, &R::setTone22k, &R::tone22k},
        {"switchType", 1, 17, 2, &R::setSwitchType, &R::switchType},
        {"mount", 1, 19, 1, &R::setMount, &R::mount},
    };
    checkFieldPositions(fields);
    // Word 0 bit 31 and word 1 bits 0-1, 12-14 and 20-31 belong to no field.
    checkUnusedBits(fields, {maskOf(0, 31), maskOf(2, 10) | maskOf(15, 5)});
}

TEST(SatelliteRecordTest, FieldsSitAtTheirBits) {
    using R = SatelliteRecord;
    // Word 0 is filled completely by 16 + 8 + 8 bits. Word 1 uses only its low 14 bits, so bits 14
    // to 31 must survive each setter.
    const std::vector<Field<R>> fields = {
        {"carrierCount", 0, 0, 16, &R::setCarrierCount, &R::carrierCount},
        {"lnbIndex", 0, 16, 8, &R::setLnbIndex, &R::lnbIndex},
        {"position", 0, 24, 8, &R::setPosition, &R::position},
        {"notFactoryDefault", 1, 0, 1, &R::setNotFactoryDefault, &R::notFactoryDefault},
        {"east", 1, 1, 1, &R::setEast, &R::east},
        {"angle", 1, 2, 12, &R::setAngle, &R::angle},
    };
    checkFieldPositions(fields);
    checkUnusedBits(fields, {0xFFFFFFFFu, maskOf(0, 14)});
}

TEST(CarrierRecordTest, FieldsSitAtTheirBits) {
    using R = CarrierRecord;
    // Words 0 and 1 are full. Word 2 uses 10 + 2 + 3 + 1 = 16 bits, and its upper half belongs to
    // no field.
    const std::vector<Field<R>> fields = {
        {"symbolRate", 0, 0, 24, &R::setSymbolRate, &R::symbolRate},
        {"lnbIndex", 0, 24, 8, &R::setLnbIndex, &R::lnbIndex},
        {"firstService", 1, 0, 16, &R::setFirstService, &R::firstService},
        {"serviceCount", 1, 16, 16, &R::setServiceCount, &R::serviceCount},
        {"satelliteIndex", 2, 0, 10, &R::setSatelliteIndex, &R::satelliteIndex},
        {"polarization", 2, 10, 2, &R::setPolarization, &R::polarization},
        {"fec", 2, 12, 3, &R::setFec, &R::fec},
        {"notFactoryDefault", 2, 15, 1, &R::setNotFactoryDefault, &R::notFactoryDefault},
    };
    checkFieldPositions(fields);
    checkUnusedBits(fields, {0xFFFFFFFFu, 0xFFFFFFFFu, maskOf(0, 16)});
}

TEST(ServiceRecordTest, FieldsSitAtTheirBits) {
    using R = ServiceRecord;
    // Word 1 is full with 14 + 14 + 4 bits. Word 2 uses 29 bits, which leaves bits 29 to 31
    // without a field.
    const std::vector<Field<R>> fields = {
        {"programNumber", 0, 0, 16, &R::setProgramNumber, &R::programNumber},
        {"carrierIndex", 0, 16, 16, &R::setCarrierIndex, &R::carrierIndex},
        {"videoPid", 1, 0, 14, &R::setVideoPid, &R::videoPid},
        {"audioPid", 1, 14, 14, &R::setAudioPid, &R::audioPid},
        {"receiverFlags", 1, 28, 4, &R::setReceiverFlags, &R::receiverFlags},
        {"pcrPid", 2, 0, 14, &R::setPcrPid, &R::pcrPid},
        {"serviceType", 2, 14, 2, &R::setServiceType, &R::serviceType},
        {"freeToAir", 2, 16, 1, &R::setFreeToAir, &R::freeToAir},
        {"favouriteMask", 2, 17, 8, &R::setFavouriteMask, &R::favouriteMask},
        {"unlocked", 2, 25, 1, &R::setUnlocked, &R::unlocked},
        {"notFactoryDefault", 2, 26, 1, &R::setNotFactoryDefault, &R::notFactoryDefault},
        {"nameFlag", 2, 27, 1, &R::setNameFlag, &R::nameFlag},
        {"pidFlag", 2, 28, 1, &R::setPidFlag, &R::pidFlag},
    };
    checkFieldPositions(fields);
    checkUnusedBits(fields, {0xFFFFFFFFu, 0xFFFFFFFFu, maskOf(0, 29)});
}

TEST(ServiceRecordTest, FavouriteGroupBitIsSeventeenPlusGroup) {
    for (unsigned g = 0; g < 8; ++g) {
        SCOPED_TRACE(g);
        // The whole word is compared below, so a new record must start with w[2] at zero. Group 0
        // gives bit 17 and group 7 gives bit 24, just under the unlocked bit.
        ServiceRecord s;
        s.setFavouriteMask(1u << g);
        EXPECT_EQ(s.w[2], 1u << (17 + g));
    }
}

TEST(FavouriteGroupTest, FieldsSitAtTheirBits) {
    using R = FavouriteGroup;
    // The two counts are 12 bits wide and so reach 4095. Bits 28 to 31 belong to no field.
    const std::vector<Field<R>> fields = {
        {"tvActive", 0, 0, 1, &R::setTvActive, &R::tvActive},
        {"radioActive", 0, 1, 1, &R::setRadioActive, &R::radioActive},
        {"tvLocked", 0, 2, 1, &R::setTvLocked, &R::tvLocked},
        {"radioLocked", 0, 3, 1, &R::setRadioLocked, &R::radioLocked},
        {"tvCount", 0, 4, 12, &R::setTvCount, &R::tvCount},
        {"radioCount", 0, 16, 12, &R::setRadioCount, &R::radioCount},
    };
    checkFieldPositions(fields);
    checkUnusedBits(fields, {maskOf(0, 28)});
}

TEST(FavouriteGroupTest, CountsHoldTheLargestMemberLists) {
    FavouriteGroup g;
    // The four flags and the four unused top bits are set beforehand, with both counts at zero, to
    // show that syncCounts() writes the counts and nothing else.
    g.w[0] = 0xF000000Fu;
    g.tvMembers.assign(kMaxTvMembers, 0);
    g.radioMembers.assign(kMaxRadioMembers, 0);
    g.syncCounts();
    EXPECT_EQ(g.tvCount(), 2500u);
    EXPECT_EQ(g.radioCount(), 1000u);
    // 2500 << 4 is 0x9C40 and 1000 << 16 is 0x03E80000, so the word must be 0xF3E89C4F.
    EXPECT_EQ(g.w[0], 0xF000000Fu | (2500u << 4) | (1000u << 16));
}

TEST(UserBoxInfoTest, FieldsSitAtTheirBits) {
    using R = UserBoxInfo;
    // The fields follow each other without a gap from bit 0 to bit 30; only bit 31 is unused.
    const std::vector<Field<R>> fields = {
        {"summerTime", 0, 0, 1, &R::setSummerTime, &R::summerTime},
        {"tzPositive", 0, 1, 1, &R::setTzPositive, &R::tzPositive},
        {"tzHalfHours", 0, 2, 5, &R::setTzHalfHours, &R::tzHalfHours},
        {"screenAspect", 0, 7, 2, &R::setScreenAspect, &R::screenAspect},
        {"arConversion", 0, 9, 2, &R::setArConversion, &R::arConversion},
        {"videoOutput", 0, 11, 1, &R::setVideoOutput, &R::videoOutput},
        {"tvType", 0, 12, 2, &R::setTvType, &R::tvType},
        {"uhfStandard", 0, 14, 3, &R::setUhfStandard, &R::uhfStandard},
        {"uhfChannel", 0, 17, 7, &R::setUhfChannel, &R::uhfChannel},
        {"osdTransparency", 0, 24, 7, &R::setOsdTransparency, &R::osdTransparency},
    };
    checkFieldPositions(fields);
    checkUnusedBits(fields, {maskOf(0, 31)});
}

// --- file bytes ------------------------------------------------------------------------------

TEST(RecordFileFormTest, FileSizes) {
    // The sizes are the sum of the parts: 4 bytes for each word and 20 for each name. A carrier
    // has 12 + 20 + 4 for its frequency, a favourite group 4 + 20 + 20. The older UserBoxInfo
    // lacks the last 4 bytes, the parental code.
    EXPECT_EQ(LnbRecord::kFileSize, 8u);
    EXPECT_EQ(SatelliteRecord::kFileSize, 28u);
    EXPECT_EQ(CarrierRecord::kFileSize, 36u);
    EXPECT_EQ(ServiceRecord::kFileSize, 32u);
    EXPECT_EQ(FavouriteGroup::kFileSize, 44u);
    EXPECT_EQ(UserBoxInfo::kFileSize, 28u);
    EXPECT_EQ(UserBoxInfo::kOlderFileSize, 24u);
}

// Every byte, used or not, comes back as it was read; the stored record is exactly kFileSize long.
template <typename Record, typename Check>
void checkRoundTrip(std::uint8_t seed, Check checkLoaded) {
    const std::size_t n = Record::kFileSize;
    const auto bytes = patternBytes(n, seed);
    Record r;
    r.load(bytes.data());
    // Loading and storing alone would also agree if both used the same wrong offset. checkLoaded
    // compares the fields in memory with the bytes at their expected places.
    checkLoaded(r, bytes);

    // The 8 extra bytes are guards: they must still be 0xEE after store().
    std::vector<std::uint8_t> out(n + 8, 0xEE);
    r.store(out.data());
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)),
              bytes);
    for (std::size_t i = n; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << "store wrote past the record at " << i;
}

TEST(RecordFileFormTest, LnbRoundTripsLittleEndian) {
    checkRoundTrip<LnbRecord>(0x11, [](const LnbRecord& r, const auto& b) {
        expectWordsAt(r, b);
        EXPECT_EQ(r.freq1(), littleEndianAt(b, 0) & 0x3FFFu);
        EXPECT_EQ(r.freq2(), (littleEndianAt(b, 0) >> 14) & 0x3FFFu);
    });
    // A known value: 9750 MHz and 10600 MHz, Universal, power on, bit 31 set.
    const std::uint32_t w0 = 9750u | (10600u << 14) | (2u << 28) | (1u << 30) | (1u << 31);
    const std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(w0),
                                         static_cast<std::uint8_t>(w0 >> 8),
                                         static_cast<std::uint8_t>(w0 >> 16),
                                         static_cast<std::uint8_t>(w0 >> 24),
                                         0x03,
                                         0x70,
                                         0xF0,
                                         0xFF};
    LnbRecord r;
    r.load(b.data());
    EXPECT_EQ(r.freq1(), 9750u);
    EXPECT_EQ(r.freq2(), 10600u);
    EXPECT_EQ(r.lnbType(), 2u);
    EXPECT_EQ(r.power(), 1u);
    // These are exactly the bits of word 1 that no field covers: 0-1, 12-14 and 20-31. They have
    // to be kept in memory so that store() can write them back.
    EXPECT_EQ(r.w[1], 0xFFF07003u);
    std::vector<std::uint8_t> out(8);
    r.store(out.data());
    EXPECT_EQ(out, b);
}

TEST(RecordFileFormTest, SatelliteRoundTrips) {
    checkRoundTrip<SatelliteRecord>(0x23, [](const SatelliteRecord& r, const auto& b) {
        expectWordsAt(r, b);
        expectCharsAt(r.nameField, b, 8);
    });
}

TEST(RecordFileFormTest, CarrierRoundTrips) {
    checkRoundTrip<CarrierRecord>(0x35, [](const CarrierRecord& r, const auto& b) {
        expectWordsAt(r, b);
        // The name follows three words, so it takes bytes 12 to 31 and the frequency starts at 32.
        expectCharsAt(r.nameField, b, 12);
        EXPECT_EQ(r.frequency, littleEndianAt(b, 32));
    });
}

TEST(RecordFileFormTest, ServiceRoundTrips) {
    checkRoundTrip<ServiceRecord>(0x47, [](const ServiceRecord& r, const auto& b) {
        expectWordsAt(r, b);
        expectCharsAt(r.nameField, b, 12);
    });
}

TEST(RecordFileFormTest, FavouriteGroupRoundTrips) {
    // The two names fill bytes 4 to 23 and 24 to 43. The member lists are not part of these 44
    // bytes.
    checkRoundTrip<FavouriteGroup>(0x59, [](const FavouriteGroup& r, const auto& b) {
        expectWordsAt(r, b);
        expectCharsAt(r.tvNameField, b, 4);
        expectCharsAt(r.radioNameField, b, 24);
    });
}

TEST(RecordFileFormTest, UserBoxInfoRoundTrips) {
    // checkRoundTrip does not fit here, because load() also needs the size to tell the two file
    // forms apart. store() takes no size and writes the 28-byte form.
    const std::size_t n = UserBoxInfo::kFileSize;
    const auto bytes = patternBytes(n, 0x6B);
    UserBoxInfo r;
    r.load(bytes.data(), n);
    expectWordsAt(r, bytes);
    expectCharsAt(r.osdLanguage, bytes, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The four language fields of 4 bytes each start at 8, 12, 16 and 20, directly before the
        // parental code at 24.
        expectCharsAt(r.audioLanguages[i], bytes, 8 + 4 * i);
    }
    EXPECT_EQ(r.parentalCode, littleEndianAt(bytes, 24));

    std::vector<std::uint8_t> out(n + 8, 0xEE);
    r.store(out.data());
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)),
              bytes);
    for (std::size_t i = n; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << i;
}

TEST(RecordFileFormTest, OlderUserBoxInfoHasParentalCodeZero) {
    // Exactly 24 bytes: nothing after them may be read.
    const auto bytes = patternBytes(UserBoxInfo::kOlderFileSize, 0x7D);
    UserBoxInfo r;
    // A value other than zero is put in first, so the zero expected below must come from load()
    // and not from a newly made record.
    r.parentalCode = 4321;
    r.load(bytes.data(), UserBoxInfo::kOlderFileSize);
    EXPECT_EQ(r.parentalCode, 0u);
    expectWordsAt(r, bytes);
    expectCharsAt(r.osdLanguage, bytes, 4);
    for (std::size_t i = 0; i < 4; ++i)
        expectCharsAt(r.audioLanguages[i], bytes, 8 + 4 * i);

    // The same bytes followed by a code, read as a 28-byte record, carry that code.
    auto longer = bytes;
    // 0x10E1 is 4321, stored with the low byte first.
    longer.insert(longer.end(), {0xE1, 0x10, 0x00, 0x00});
    r.load(longer.data(), UserBoxInfo::kFileSize);
    EXPECT_EQ(r.parentalCode, 4321u);
}

// --- name fields -----------------------------------------------------------------------------

TEST(NameFieldTest, TextEndsAtTheFirstNul) {
    NameField f;
    f.fill('Z');
    const char text[] = "Astra\0junk";
    // The - 1 leaves out the literal's own terminator, so ten characters are copied and the 'Z'
    // fill stays behind them. The only NUL is the one after "Astra".
    std::copy(std::begin(text), std::end(text) - 1, f.begin());
    EXPECT_EQ(fieldText(f.data(), f.size()), "Astra");
}

TEST(NameFieldTest, FieldWithoutNulIsReadWhole) {
    NameField f;
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<char>('a' + i);
    // All 20 bytes are text here, so reading has to stop at the given size and not search further
    // for a NUL.
    EXPECT_EQ(fieldText(f.data(), f.size()), "abcdefghijklmnopqrst");

    SatelliteRecord sat;
    sat.nameField = f;
    EXPECT_EQ(sat.name().size(), kNameFieldSize);
}

TEST(NameFieldTest, WritingKeepsAtMostNineteenCharactersAndAlwaysANul) {
    struct Case {
        std::string text;
        std::string stored;
    };
    // The limit lies between the third and fourth case: 19 characters fit, and the 20th is dropped
    // to make room for the NUL.
    const Case cases[] = {
        {"", ""},
        {"Hot Bird", "Hot Bird"},
        {"1234567890123456789", "1234567890123456789"},
        {"12345678901234567890", "1234567890123456789"},
        {"a name far longer than the field", "a name far longer t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        NameField f;
        f.fill('#'); // whatever an earlier, longer name left
        setFieldText(f.data(), f.size(), c.text);
        EXPECT_EQ(fieldText(f.data(), f.size()), c.stored);
        EXPECT_EQ(f[19], '\0');
        // The rest of the field is cleared, not just ended by one NUL. Otherwise remains of a
        // longer name would go into the file.
        for (std::size_t i = c.stored.size(); i < f.size(); ++i)
            EXPECT_EQ(f[i], '\0') << "byte " << i << " not cleared";
    }
}

TEST(NameFieldTest, WritingRespectsTheGivenSize) {
    std::array<char, 8> f;
    f.fill('#');
    // The array has 8 bytes but the call is told 4. Three characters and the NUL fit, and the
    // other four bytes must keep their '#'.
    setFieldText(f.data(), 4, "abcdef");
    // The length is given because a string made from the literal alone would end at the NUL.
    EXPECT_EQ(std::string(f.data(), 4), std::string("abc\0", 4));
    EXPECT_EQ(std::string(f.data() + 4, 4), "####");
}

TEST(NameFieldTest, Latin1BytesAreKept) {
    // "Télé Münster" in Latin-1, as the receiver shows it.
    const std::string latin1 = "T\xE9l\xE9 M\xFCnster \xA9\xFF";
    ServiceRecord s;
    s.setName(latin1);
    EXPECT_EQ(s.name(), latin1);
    EXPECT_EQ(static_cast<std::uint8_t>(s.nameField[1]), 0xE9);

    std::vector<std::uint8_t> bytes(ServiceRecord::kFileSize);
    s.store(bytes.data());
    // The name starts at byte 12, after the three words. The text has 15 characters, so its last
    // one, 0xFF, is at byte 12 + 14.
    EXPECT_EQ(bytes[12 + 1], 0xE9);
    EXPECT_EQ(bytes[12 + 14], 0xFF);
    ServiceRecord back;
    back.load(bytes.data());
    EXPECT_EQ(back.name(), latin1);
}

TEST(NameFieldTest, EveryRecordNameUsesItsOwnField) {
    FavouriteGroup g;
    g.setTvName("TV one");
    g.setRadioName("Radio one");
    // Both names are set before either is read, so a setter writing into the other's field would
    // be noticed.
    EXPECT_EQ(g.tvName(), "TV one");
    EXPECT_EQ(g.radioName(), "Radio one");
    EXPECT_EQ(fieldText(g.tvNameField.data(), g.tvNameField.size()), "TV one");
    EXPECT_EQ(fieldText(g.radioNameField.data(), g.radioNameField.size()), "Radio one");

    CarrierRecord c;
    c.setName("12345678901234567890");
    EXPECT_EQ(c.name(), "1234567890123456789");

    UserBoxInfo::Language lang{'E', 'N', 'G', '\0'};
    EXPECT_EQ(UserBoxInfo::languageText(lang), "ENG");
    // A language field has only 4 bytes and may use them all. As with names, text without a NUL is
    // read up to the size of the field.
    UserBoxInfo::Language full{'A', 'B', 'C', 'D'};
    EXPECT_EQ(UserBoxInfo::languageText(full), "ABCD");
}

} // namespace
} // namespace vexo::database
