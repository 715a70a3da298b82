// The default records start every new LNB, satellite, carrier, service and UBI. They must come up
// with the built-in values when there is no defaults file, keep every field at its own place in
// the 32-byte body of the file, keep the bits of the body that no field uses, and read and write
// the file byte for byte in the encrypted form that other tools share with us.

#include "database/default_records.h"

#include "database/rc4.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#endif

namespace vexo::database {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Packed = std::array<std::uint32_t, 8>;

// Masks and byte orders are worked out here, not with bits.h, so that a wrong helper cannot
// agree with itself.
constexpr std::uint32_t maskOf(unsigned first, unsigned width) {
    return static_cast<std::uint32_t>(((std::uint64_t{1} << width) - 1) << first);
}

// ---------------------------------------------------------------------------------------------
// The packed form, field by field: where each field of the four default records sits in the
// eight words of the body.

struct PackedField {
    const char* name;
    std::size_t word;
    unsigned first;
    unsigned width;
    std::uint32_t (*get)(const DefaultRecords&);
    void (*set)(DefaultRecords&, std::uint32_t);
};

#define FIELD(word, first, width, record, getter, setter)                                          \
    PackedField {                                                                                  \
#record "." #getter, word, first, width,                                                   \
            [](const DefaultRecords&                                                               \
                   d) { return d.record.getter(); }, [](DefaultRecords & d,                        \
                                                        std::uint32_t v) { d.record.setter(v); }   \
    }

// Bits of a record word that have no accessor: `width` bits from `recordFirst` of word
// `recordWord`.
#define RAW(word, first, width, record, recordWord, recordFirst)                                   \
    PackedField {                                                                                  \
#record " word " #recordWord " from bit " #recordFirst, word, first, width,              \
            [](const DefaultRecords& d) {                                                        \
                return (d.record.w[recordWord] >> (recordFirst)) & maskOf(0, width);             \
            },                                                                                   \
            [](DefaultRecords& d, std::uint32_t v) {                                             \
                d.record.w[recordWord] = (d.record.w[recordWord] & ~maskOf(recordFirst, width)) | \
                                         ((v & maskOf(0, width)) << (recordFirst));              \
            }         \
    }

const std::vector<PackedField>& packedFields() {
    static const std::vector<PackedField> fields = {
        FIELD(0, 0, 14, lnb, freq1, setFreq1),
        FIELD(0, 14, 14, lnb, freq2, setFreq2),
        FIELD(0, 28, 2, lnb, lnbType, setLnbType),
        RAW(0, 30, 2, lnb, 1, 0),
        FIELD(1, 0, 1, lnb, power, setPower),
        RAW(1, 1, 3, lnb, 1, 12),
        FIELD(1, 4, 2, lnb, tone22k, setTone22k),
        FIELD(1, 6, 2, lnb, toneBurstInput, setToneBurstInput),
        FIELD(1, 8, 3, lnb, diseqcInput, setDiseqcInput),
        FIELD(1, 11, 5, lnb, switchInput, setSwitchInput),
        FIELD(1, 16, 8, satellite, position, setPosition),
        FIELD(1, 24, 8, satellite, lnbIndex, setLnbIndex),
        FIELD(2, 0, 24, carrier, symbolRate, setSymbolRate),
        PackedField{"carrier.frequency", 3, 0, 32,
                    [](const DefaultRecords& d) { return d.carrier.frequency; },
                    [](DefaultRecords& d, std::uint32_t v) { d.carrier.frequency = v; }},
        FIELD(4, 0, 14, service, audioPid, setAudioPid),
        FIELD(4, 14, 14, service, videoPid, setVideoPid),
        FIELD(4, 31, 1, satellite, east, setEast),
        FIELD(5, 0, 12, satellite, angle, setAngle),
        FIELD(5, 12, 2, carrier, polarization, setPolarization),
        FIELD(5, 14, 2, service, serviceType, setServiceType),
        FIELD(5, 16, 14, service, pcrPid, setPcrPid),
        FIELD(5, 31, 1, service, freeToAir, setFreeToAir),
        FIELD(6, 0, 3, carrier, fec, setFec),
        FIELD(6, 3, 1, satellite, notFactoryDefault, setNotFactoryDefault),
        FIELD(6, 4, 1, carrier, notFactoryDefault, setNotFactoryDefault),
        FIELD(6, 5, 1, service, notFactoryDefault, setNotFactoryDefault),
        FIELD(6, 7, 2, lnb, switchType, setSwitchType),
        FIELD(6, 9, 1, lnb, mount, setMount),
        // Bits 11, 12 and 13 hold bits 30, 29 and 28 of the service's word 1, in that order.
        RAW(6, 11, 1, service, 1, 30),
        RAW(6, 12, 1, service, 1, 29),
        RAW(6, 13, 1, service, 1, 28),
        RAW(7, 0, 12, lnb, 1, 20),
    };
    return fields;
}

#undef FIELD
#undef RAW

// The places of the body that no field uses; they are written back as they were read.
struct Place {
    std::size_t word;
    unsigned first;
    unsigned width;
};
constexpr Place kWrittenBackAsRead[] = {{2, 24, 8}, {4, 28, 3},  {5, 30, 1}, {6, 6, 1},
                                        {6, 10, 1}, {6, 14, 18}, {7, 12, 20}};

Packed writtenBackAsReadMask() {
    Packed mask{};
    for (const Place& p : kWrittenBackAsRead)
        mask[p.word] |= maskOf(p.first, p.width);
    return mask;
}

// Two values per field: all ones, and a pattern that is neither all ones nor all zeros for the
// wider fields.
std::vector<std::uint32_t> valuesFor(const PackedField& f) {
    const std::uint32_t max = maskOf(0, f.width);
    return {max, 0x6B5D2E97u & max};
}

// ---------------------------------------------------------------------------------------------
// The defaults file, built by hand.

constexpr std::string_view kKey = "Qtmsalv"; // the key other tools use; spelt out on purpose

Bytes littleEndian(const Packed& words) {
    Bytes out;
    for (std::uint32_t w : words)
        for (unsigned shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>((w >> shift) & 0xFFu));
    return out;
}

Bytes encrypted(Bytes data, std::string_view key = kKey) {
    rc4Crypt(data, key);
    return data;
}

Bytes concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

const Bytes kPlainHeader = {'D', 'V', 1, 0x20};

// A defaults file as other tools write it: header and body encrypted each on its own, each from
// the start of the key stream.
Bytes defaultsFile(const Packed& body, const Bytes& header = kPlainHeader,
                   std::string_view key = kKey) {
    return concat(encrypted(header, key), encrypted(littleEndian(body), key));
}

Bytes prefix(const Bytes& bytes, std::size_t n) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

constexpr Packed kSampleBody = {0x9E3779B9u, 0x7F4A7C15u, 0xF39CC060u, 0x5CEDC834u,
                                0x2FE12A6Bu, 0x85EBCA77u, 0xC2B2AE3Du, 0x27D4EB2Fu};

// Records full of ones, names and links set: whatever initialisation does must not let any of
// it through.
void fillWithJunk(DefaultRecords& d) {
    d.lnb.w.fill(0xFFFFFFFFu);
    d.satellite.w.fill(0xFFFFFFFFu);
    d.carrier.w.fill(0xFFFFFFFFu);
    d.service.w.fill(0xFFFFFFFFu);
    d.carrier.frequency = 0xFFFFFFFFu;
    d.satellite.setName("junk");
    d.carrier.setName("junk");
    d.service.setName("junk");
    d.satellite.carrierList.push_back(&d.carrier);
    d.carrier.satellite = &d.satellite;
    d.carrier.serviceList.push_back(&d.service);
    d.service.carrier = &d.carrier;
    d.service.carrierPosition = 7;
}

void expectBuiltInCarrierAndService(const DefaultRecords& d) {
    EXPECT_EQ(d.carrier.symbolRate(), 1000u);
    EXPECT_EQ(d.carrier.frequency, 3000u);
    EXPECT_EQ(d.carrier.polarization(), 0u); // Horizontal
    EXPECT_EQ(d.carrier.fec(), 0u);          // Auto
    EXPECT_EQ(d.service.serviceType(), 1u);  // TV
    EXPECT_EQ(d.service.freeToAir(), 1u);
    EXPECT_EQ(d.service.videoPid(), 8192u);
    EXPECT_EQ(d.service.audioPid(), 8192u);
    EXPECT_EQ(d.service.pcrPid(), 8192u);
    EXPECT_EQ(d.service.w[1] >> 28, 0xFu);
}

// ---------------------------------------------------------------------------------------------
// Built-in values

TEST(DefaultRecordsTest, WithoutAFileTheBuiltInValuesAreUsed) {
    DefaultRecords d;
    fillWithJunk(d);
    initDefaultRecords(d);

    expectBuiltInCarrierAndService(d);

    // Every word, as the tables of the records put the built-in values together.
    EXPECT_EQ(d.lnb.w[0], 5150u | (5150u << 14) | (1u << 30)); // Normal, power On
    EXPECT_EQ(d.lnb.w[1], 2u << 15);                           // 22 kHz Auto; None, Fixed
    EXPECT_EQ(d.satellite.w[0], 0u);
    EXPECT_EQ(d.satellite.w[1], 1u); // not factory default, West, angle 0
    EXPECT_EQ(d.carrier.w[0], 1000u);
    EXPECT_EQ(d.carrier.w[1], 0u);
    EXPECT_EQ(d.carrier.w[2], 1u << 15);
    EXPECT_EQ(d.service.w[0], 0u);
    EXPECT_EQ(d.service.w[1], 8192u | (8192u << 14) | (0xFu << 28));
    EXPECT_EQ(d.service.w[2],
              8192u | (1u << 14) | (1u << 16) | (1u << 25) | (1u << 26)); // TV, FTA, unlocked
}

TEST(DefaultRecordsTest, InitialisationLeavesNoLinks) {
    for (bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "from the file" : "built-in");
        DefaultRecords d;
        fillWithJunk(d);
        d.defaultsLoaded = loaded;
        initDefaultRecords(d);
        EXPECT_TRUE(d.satellite.carrierList.empty());
        EXPECT_EQ(d.carrier.satellite, nullptr);
        EXPECT_TRUE(d.carrier.serviceList.empty());
        EXPECT_EQ(d.service.carrier, nullptr);
        EXPECT_EQ(d.service.carrierPosition, 0u);
    }
}

TEST(DefaultRecordsTest, NamesLockAndFlagsComeOutTheSameWhereverTheValuesCameFrom) {
    struct Case {
        const char* name;
        bool loaded;
        std::uint32_t bodyWords;
    };
    const Case cases[] = {
        {"built-in", false, 0},
        {"file of zeros", true, 0},
        {"file of ones", true, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultRecords d;
        fillWithJunk(d);
        d.packed.fill(c.bodyWords);
        d.defaultsLoaded = c.loaded;
        initDefaultRecords(d);

        EXPECT_EQ(d.satellite.name(), "Satellite");
        EXPECT_EQ(d.carrier.name(), "Carrier");
        EXPECT_EQ(d.service.name(), "Service");
        EXPECT_EQ(d.service.w[1] >> 31, 1u);
        EXPECT_EQ(d.service.unlocked(), 1u);
        EXPECT_EQ(d.service.favouriteMask(), 0u);
        EXPECT_EQ(d.service.nameFlag(), 0u);
        EXPECT_EQ(d.service.pidFlag(), 0u);
    }
}

TEST(DefaultRecordsTest, UnpackingStartsFromClearedRecords) {
    // A body of zeros leaves only what initialisation always sets.
    DefaultRecords d;
    fillWithJunk(d);
    d.defaultsLoaded = true;
    initDefaultRecords(d);

    EXPECT_EQ(d.lnb.w, (std::array<std::uint32_t, 2>{0, 0}));
    EXPECT_EQ(d.satellite.w, (std::array<std::uint32_t, 2>{0, 0}));
    EXPECT_EQ(d.carrier.w, (std::array<std::uint32_t, 3>{0, 0, 0}));
    EXPECT_EQ(d.carrier.frequency, 0u);
    EXPECT_EQ(d.service.w, (std::array<std::uint32_t, 3>{0, 1u << 31, 1u << 25}));
}

TEST(DefaultRecordsTest, DefaultUbiHasTheFactorySettings) {
    DefaultRecords d;
    d.ubi.w[0] = 0xFFFFFFFFu;
    d.ubi.osdLanguage = {'x', 'x', 'x', 'x'};
    d.ubi.audioLanguages.fill({'x', 'x', 'x', 'x'});
    d.ubi.parentalCode = 1234;
    initDefaultUbi(d);

    // Summer time Off, zone " 00:00", 4:3, no AR conversion, RGB, TV type Auto, PAL-G, UHF
    // channel 38, no transparency, bit 31 clear.
    const std::uint32_t settings = (1u << 1) | (1u << 11) | (1u << 14) | (38u << 17);
    ASSERT_EQ(settings, 0x004C4802u);
    EXPECT_EQ(d.ubi.w[0], settings);

    std::array<std::uint8_t, UserBoxInfo::kFileSize> stored{};
    d.ubi.store(stored.data());
    const std::array<std::uint8_t, UserBoxInfo::kFileSize> expected = {
        0x02, 0x48, 0x4C, 0x00,                   // settings word
        'E',  'N',  'G',  0,    'E', 'N', 'G', 0, // OSD, audio 1
        'E',  'N',  'G',  0,    'E', 'N', 'G', 0, // audio 2, 3
        'E',  'N',  'G',  0,                      // audio 4
        0,    0,    0,    0};                     // parental code
    EXPECT_EQ(stored, expected);
}

// ---------------------------------------------------------------------------------------------
// The packed form

TEST(DefaultRecordsTest, UnpackingReadsEveryFieldFromItsPlace) {
    for (const PackedField& f : packedFields()) {
        SCOPED_TRACE(f.name);
        for (std::uint32_t value : valuesFor(f)) {
            SCOPED_TRACE(::testing::Message() << "value 0x" << std::hex << value);

            // Only this field's bits set: the field reads the value, every other field 0.
            DefaultRecords d;
            d.packed[f.word] = value << f.first;
            d.defaultsLoaded = true;
            initDefaultRecords(d);
            EXPECT_EQ(f.get(d), value);
            for (const PackedField& other : packedFields()) {
                if (&other != &f) {
                    EXPECT_EQ(other.get(d), 0u) << other.name;
                }
            }

            // The complement: every other bit set and the field holding the inverted value.
            DefaultRecords e;
            e.packed.fill(0xFFFFFFFFu);
            e.packed[f.word] &= ~maskOf(f.first, f.width);
            e.packed[f.word] |= (maskOf(0, f.width) & ~value) << f.first;
            e.defaultsLoaded = true;
            initDefaultRecords(e);
            EXPECT_EQ(f.get(e), maskOf(0, f.width) & ~value);
            for (const PackedField& other : packedFields()) {
                if (&other != &f) {
                    EXPECT_EQ(other.get(e), maskOf(0, other.width)) << other.name;
                }
            }
        }
    }
}

TEST(DefaultRecordsTest, PackingWritesEveryFieldToItsPlaceAndNowhereElse) {
    for (const PackedField& f : packedFields()) {
        SCOPED_TRACE(f.name);
        for (std::uint32_t value : valuesFor(f)) {
            SCOPED_TRACE(::testing::Message() << "value 0x" << std::hex << value);
            DefaultRecords d; // records and body all zeros
            f.set(d, value);
            packDefaultRecords(d);
            Packed expected{};
            expected[f.word] = value << f.first;
            EXPECT_EQ(d.packed, expected);
        }
    }
}

TEST(DefaultRecordsTest, EveryBitOfTheBodyIsAFieldOrWrittenBackAsRead) {
    // Guards the two tables above against each other: together they cover the 256 bits of the
    // body, each bit once.
    Packed used = writtenBackAsReadMask();
    for (const PackedField& f : packedFields()) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(used[f.word] & maskOf(f.first, f.width), 0u) << "overlaps another place";
        used[f.word] |= maskOf(f.first, f.width);
    }
    Packed all;
    all.fill(0xFFFFFFFFu);
    EXPECT_EQ(used, all);
}

TEST(DefaultRecordsTest, BuiltInValuesPackToTheirPlaces) {
    DefaultRecords d;
    initDefaultRecords(d);
    packDefaultRecords(d);
    // No file was read, so the places no field uses stay 0.
    const Packed expected = {
        5150u | (5150u << 14),                          // freq1, freq2, Normal
        1u | (2u << 4),                                 // power On, 22 kHz Auto
        1000u,                                          // symbol rate
        3000u,                                          // frequency
        8192u | (8192u << 14),                          // audio and video PID
        (1u << 14) | (8192u << 16) | (1u << 31),        // TV, PCR PID, free-to-air
        (1u << 3) | (1u << 4) | (1u << 5) | (7u << 11), // not factory default x3, flags
        0u,
    };
    EXPECT_EQ(d.packed, expected);
}

TEST(DefaultRecordsTest, UnpackingAndPackingGiveTheBodyBack) {
    const Packed bodies[] = {
        kSampleBody,
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
         0xFFFFFFFFu},
        {0xAAAAAAAAu, 0x55555555u, 0xAAAAAAAAu, 0x55555555u, 0xAAAAAAAAu, 0x55555555u, 0xAAAAAAAAu,
         0x55555555u},
    };
    for (const Packed& body : bodies) {
        SCOPED_TRACE(::testing::Message() << "word 0 0x" << std::hex << body[0]);
        DefaultRecords d;
        d.packed = body;
        d.defaultsLoaded = true;
        initDefaultRecords(d);
        packDefaultRecords(d);
        EXPECT_EQ(d.packed, body);
    }
}

TEST(DefaultRecordsTest, PlacesNoFieldUsesKeepTheBitsTheFileHad) {
    platform::TempDir dir = *platform::TempDir::create();
    const fs::path file = dir.file("Vexo_settings.ini");
    Packed ones;
    ones.fill(0xFFFFFFFFu);
    writeFile(file, defaultsFile(ones));

    DefaultRecords d;
    ASSERT_TRUE(loadDefaultsFile(d, file, kDefaultsFileKey));
    initDefaultRecords(d);
    // The user sets every field to 0 ...
    for (const PackedField& f : packedFields())
        f.set(d, 0);
    packDefaultRecords(d);
    // ... and only the unused places still hold the file's ones.
    EXPECT_EQ(d.packed, writtenBackAsReadMask());
}

TEST(DefaultRecordsTest, DialogChoicesSurviveARestart) {
    struct Case {
        std::uint32_t switchType, mount, satelliteNfd, carrierNfd, serviceNfd;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0}, // factory default everywhere: the opposite of the built-in values
        {1, 1, 1, 0, 1}, // Tone Burst, Motor
        {2, 1, 0, 1, 0}, // DiSEqC 1.0
        {2, 0, 1, 1, 1},
    };
    platform::TempDir dir = *platform::TempDir::create();
    const fs::path file = dir.file("Vexo_settings.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "switch " << c.switchType << " mount " << c.mount << " factory "
                     << c.satelliteNfd << c.carrierNfd << c.serviceNfd);
        // One run: built-in values, the user's choices, the closing sequence.
        DefaultRecords before;
        initDefaultRecords(before);
        before.lnb.setSwitchType(c.switchType);
        before.lnb.setMount(c.mount);
        before.satellite.setNotFactoryDefault(c.satelliteNfd);
        before.carrier.setNotFactoryDefault(c.carrierNfd);
        before.service.setNotFactoryDefault(c.serviceNfd);
        packDefaultRecords(before);
        ASSERT_TRUE(saveDefaultsFile(before, file, kDefaultsFileKey));

        // The next run.
        DefaultRecords after;
        ASSERT_TRUE(loadDefaultsFile(after, file, kDefaultsFileKey));
        initDefaultRecords(after);
        EXPECT_EQ(after.lnb.switchType(), c.switchType);
        EXPECT_EQ(after.lnb.mount(), c.mount);
        EXPECT_EQ(after.satellite.notFactoryDefault(), c.satelliteNfd);
        EXPECT_EQ(after.carrier.notFactoryDefault(), c.carrierNfd);
        EXPECT_EQ(after.service.notFactoryDefault(), c.serviceNfd);
        // The rest came back as it was.
        EXPECT_EQ(after.lnb.w[0], before.lnb.w[0]);
        EXPECT_EQ(after.lnb.tone22k(), 2u);
        expectBuiltInCarrierAndService(after);
    }
}

// ---------------------------------------------------------------------------------------------
// The defaults file

TEST(DefaultsFileTest, SaveWritesHeaderAndBodyEachEncryptedFromTheStartOfTheKeyStream) {
    platform::TempDir dir = *platform::TempDir::create();
    const fs::path file = dir.file("Vexo_settings.ini");
    DefaultRecords d;
    d.packed = kSampleBody;
    ASSERT_TRUE(saveDefaultsFile(d, file, kDefaultsFileKey));

    const Bytes expected = concat(encrypted(kPlainHeader), encrypted(littleEndian(kSampleBody)));
    ASSERT_EQ(expected.size(), 36u);
    EXPECT_EQ(readFile(file), expected);
    // Nothing else is left beside it.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Vexo_settings.ini"});
}

TEST(DefaultsFileTest, SaveReplacesAnOldFileWhole) {
    platform::TempDir dir = *platform::TempDir::create();
    const fs::path file = dir.file("Vexo_settings.ini");
    writeFile(file, Bytes(100, 0xEE));
    DefaultRecords d;
    d.packed = kSampleBody;
    ASSERT_TRUE(saveDefaultsFile(d, file, kDefaultsFileKey));
    EXPECT_EQ(readFile(file), defaultsFile(kSampleBody));
}

TEST(DefaultsFileTest, LoadReadsAFileBuiltByHand) {
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"as written", defaultsFile(kSampleBody)},
        // Only 'D', 'V' mark the file; the two bytes after them are not checked.
        {"other version bytes", defaultsFile(kSampleBody, {'D', 'V', 2, 0})},
        {"bytes after the body", concat(defaultsFile(kSampleBody), Bytes(8, 0x11))},
    };
    platform::TempDir dir = *platform::TempDir::create();
    const fs::path file = dir.file("Vexo_settings.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file, c.file);
        DefaultRecords d;
        EXPECT_TRUE(loadDefaultsFile(d, file, kDefaultsFileKey));
        EXPECT_TRUE(d.defaultsLoaded);
        EXPECT_EQ(d.packed, kSampleBody);

        initDefaultRecords(d);
        EXPECT_EQ(d.carrier.symbolRate(), kSampleBody[2] & 0xFFFFFFu);
        EXPECT_EQ(d.carrier.frequency, kSampleBody[3]);
        EXPECT_EQ(d.lnb.freq1(), kSampleBody[0] & 0x3FFFu);
    }
}

TEST(DefaultsFileTest, FilesThatAreNotDefaultsFilesAreIgnored) {
    const Packed body = kSampleBody;
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"empty", {}},
        {"part of a header", prefix(encrypted(kPlainHeader), 3)},
        {"header only", encrypted(kPlainHeader)},
        {"body one byte short", prefix(defaultsFile(body), 35)},
        {"first decrypted bytes 'D', 'W'", defaultsFile(body, {'D', 'W', 1, 0x20})},
        {"first decrypted bytes 'V', 'D'", defaultsFile(body, {'V', 'D', 1, 0x20})},
        {"not encrypted", concat(kPlainHeader, littleEndian(body))},
        {"encrypted under another key", defaultsFile(body, kPlainHeader, "Qtmsalw")},
    };
    platform::TempDir dir = *platform::TempDir::create();
    const fs::path file = dir.file("Vexo_settings.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file, c.file);
        DefaultRecords d;
        EXPECT_FALSE(loadDefaultsFile(d, file, kDefaultsFileKey));
        EXPECT_FALSE(d.defaultsLoaded);
        EXPECT_EQ(d.packed, Packed{});
        initDefaultRecords(d);
        expectBuiltInCarrierAndService(d);
    }
}

TEST(DefaultsFileTest, MissingOrUnreadableFileIsIgnored) {
    platform::TempDir dir = *platform::TempDir::create();
    const fs::path paths[] = {
        dir.file("Vexo_settings.ini"), // missing
        dir.path(),                    // a directory
        dir.path() / "no such dir" / "Vexo_settings.ini",
    };
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        DefaultRecords d;
        EXPECT_FALSE(loadDefaultsFile(d, path, kDefaultsFileKey));
        EXPECT_FALSE(d.defaultsLoaded);
        EXPECT_EQ(d.packed, Packed{});
        initDefaultRecords(d);
        expectBuiltInCarrierAndService(d);
    }
}

TEST(DefaultsFileTest, TheKeyIsTheCallersSetting) {
    platform::TempDir dir = *platform::TempDir::create();
    const fs::path file = dir.file("Vexo_settings.ini");
    DefaultRecords d;
    d.packed = kSampleBody;
    ASSERT_TRUE(saveDefaultsFile(d, file, "another key"));
    EXPECT_EQ(readFile(file), defaultsFile(kSampleBody, kPlainHeader, "another key"));

    DefaultRecords withOtherKey;
    EXPECT_TRUE(loadDefaultsFile(withOtherKey, file, "another key"));
    EXPECT_EQ(withOtherKey.packed, kSampleBody);
    DefaultRecords withDefaultKey;
    EXPECT_FALSE(loadDefaultsFile(withDefaultKey, file, kDefaultsFileKey));
}

TEST(DefaultsFileTest, SaveIntoAMissingDirectoryFails) {
    platform::TempDir dir = *platform::TempDir::create();
    DefaultRecords d;
    EXPECT_FALSE(
        saveDefaultsFile(d, dir.path() / "missing" / "Vexo_settings.ini", kDefaultsFileKey));
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(DefaultsFileTest, SaveBelowARegularFileFailsAndLeavesItAlone) {
    // Root writes anywhere despite permission bits, but not below something that is no
    // directory.
    platform::TempDir dir = *platform::TempDir::create();
    const fs::path notADir = dir.file("plain file");
    const Bytes content = {'k', 'e', 'e', 'p'};
    writeFile(notADir, content);
    DefaultRecords d;
    EXPECT_FALSE(saveDefaultsFile(d, notADir / "Vexo_settings.ini", kDefaultsFileKey));
    EXPECT_EQ(readFile(notADir), content);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"plain file"});
}

TEST(DefaultsFileTest, SaveOverADirectoryFailsAndLeavesItAndNoWorkingFile) {
    platform::TempDir dir = *platform::TempDir::create();
    const fs::path target = dir.file("Vexo_settings.ini");
    fs::create_directory(target);
    writeFile(target / "inside", {'x'});
    DefaultRecords d;
    d.packed = kSampleBody;
    EXPECT_FALSE(saveDefaultsFile(d, target, kDefaultsFileKey));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(readFile(target / "inside"), Bytes{'x'});
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Vexo_settings.ini"});
}

#if !defined(_WIN32)
// Lets no file of this process grow beyond `limit` bytes while it lives; writes past it fail
// (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limit) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = limit;
        active_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

TEST(DefaultsFileTest, AWriteThatFailsHalfWayKeepsTheOldFile) {
    platform::TempDir dir = *platform::TempDir::create();
    const fs::path file = dir.file("Vexo_settings.ini");
    const Bytes old = defaultsFile(kSampleBody);
    writeFile(file, old);

    DefaultRecords d;
    initDefaultRecords(d);
    packDefaultRecords(d);
    {
        // The disk "fills up" after 20 of the 36 bytes.
        FileSizeLimit limit(20);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(saveDefaultsFile(d, file, kDefaultsFileKey));
    }
    EXPECT_EQ(readFile(file), old);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Vexo_settings.ini"});

    // With room again the same save goes through.
    EXPECT_TRUE(saveDefaultsFile(d, file, kDefaultsFileKey));
    DefaultRecords reread;
    ASSERT_TRUE(loadDefaultsFile(reread, file, kDefaultsFileKey));
    EXPECT_EQ(reread.packed, d.packed);
}
#endif

} // namespace
} // namespace vexo::database
