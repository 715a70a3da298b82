#include "database/default_records.h"

#include "database/bits.h"
#include "database/file_source.h"
#include "database/rc4.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace vexo::database {

namespace fs = std::filesystem;

namespace {

// One field of the packed form: its place in the body and how it is read from and written to
// the default records. Unpacking and packing both walk this one table, so every field goes back
// to the very place it came from, and bits that no entry names are never touched.
struct PackedPlace {
    unsigned word;
    unsigned first;
    unsigned width;
    std::uint32_t (*get)(const DefaultRecords&);
    void (*set)(DefaultRecords&, std::uint32_t);
};

// A field of a record word that has no accessor of its own.
template <auto member, std::size_t word, unsigned first, unsigned width>
constexpr PackedPlace rawBits(unsigned packedWord, unsigned packedFirst) {
    return {
        packedWord, packedFirst, width,
        [](const DefaultRecords& d) { return bits((d.*member).w[word], first, width); },
        [](DefaultRecords& d, std::uint32_t v) { setBits((d.*member).w[word], first, width, v); }};
}

#define VEXO_PLACE(packedWord, packedFirst, width, record, getter, setter)                         \
    PackedPlace {                                                                                  \
        packedWord, packedFirst, width, [](const DefaultRecords& d) { return d.record.getter(); }, \
            [](DefaultRecords& d, std::uint32_t v) { d.record.setter(v); }                         \
    }

constexpr PackedPlace kPackedPlaces[] = {
    VEXO_PLACE(0, 0, 14, lnb, freq1, setFreq1),
    VEXO_PLACE(0, 14, 14, lnb, freq2, setFreq2),
    VEXO_PLACE(0, 28, 2, lnb, lnbType, setLnbType),
    rawBits<&DefaultRecords::lnb, 1, 0, 2>(0, 30),
    VEXO_PLACE(1, 0, 1, lnb, power, setPower),
    rawBits<&DefaultRecords::lnb, 1, 12, 3>(1, 1),
    VEXO_PLACE(1, 4, 2, lnb, tone22k, setTone22k),
    VEXO_PLACE(1, 6, 2, lnb, toneBurstInput, setToneBurstInput),
    VEXO_PLACE(1, 8, 3, lnb, diseqcInput, setDiseqcInput),
    VEXO_PLACE(1, 11, 5, lnb, switchInput, setSwitchInput),
    VEXO_PLACE(1, 16, 8, satellite, position, setPosition),
    VEXO_PLACE(1, 24, 8, satellite, lnbIndex, setLnbIndex),
    VEXO_PLACE(2, 0, 24, carrier, symbolRate, setSymbolRate),
    PackedPlace{3, 0, 32, [](const DefaultRecords& d) { return d.carrier.frequency; },
                [](DefaultRecords& d, std::uint32_t v) { d.carrier.frequency = v; }},
    VEXO_PLACE(4, 0, 14, service, audioPid, setAudioPid),
    VEXO_PLACE(4, 14, 14, service, videoPid, setVideoPid),
    VEXO_PLACE(4, 31, 1, satellite, east, setEast),
    VEXO_PLACE(5, 0, 12, satellite, angle, setAngle),
    VEXO_PLACE(5, 12, 2, carrier, polarization, setPolarization),
    VEXO_PLACE(5, 14, 2, service, serviceType, setServiceType),
    VEXO_PLACE(5, 16, 14, service, pcrPid, setPcrPid),
    VEXO_PLACE(5, 31, 1, service, freeToAir, setFreeToAir),
    VEXO_PLACE(6, 0, 3, carrier, fec, setFec),
    VEXO_PLACE(6, 3, 1, satellite, notFactoryDefault, setNotFactoryDefault),
    VEXO_PLACE(6, 4, 1, carrier, notFactoryDefault, setNotFactoryDefault),
    VEXO_PLACE(6, 5, 1, service, notFactoryDefault, setNotFactoryDefault),
    VEXO_PLACE(6, 7, 2, lnb, switchType, setSwitchType),
    VEXO_PLACE(6, 9, 1, lnb, mount, setMount),
    // The three receiver flags below bit 31 of the service's word 1 are kept in reverse order.
    rawBits<&DefaultRecords::service, 1, 30, 1>(6, 11),
    rawBits<&DefaultRecords::service, 1, 29, 1>(6, 12),
    rawBits<&DefaultRecords::service, 1, 28, 1>(6, 13),
    rawBits<&DefaultRecords::lnb, 1, 20, 12>(7, 0),
};

#undef VEXO_PLACE

void setBuiltInValues(DefaultRecords& d) {
    d.lnb.setFreq1(5150);
    d.lnb.setFreq2(5150);
    d.lnb.setLnbType(0); // Normal
    d.lnb.setPower(1);
    d.lnb.setTone22k(2);    // Auto
    d.lnb.setSwitchType(0); // None, and so are all the inputs
    d.lnb.setMount(0);      // Fixed

    d.satellite.setNotFactoryDefault(1);

    d.carrier.setSymbolRate(1000);
    d.carrier.setPolarization(0); // Horizontal
    d.carrier.setFec(0);          // Auto
    d.carrier.setNotFactoryDefault(1);
    d.carrier.frequency = 3000;

    d.service.setVideoPid(kNoPid);
    d.service.setAudioPid(kNoPid);
    d.service.setPcrPid(kNoPid);
    d.service.setReceiverFlags(0xF);
    d.service.setServiceType(ServiceRecord::kTv);
    d.service.setFreeToAir(1);
    d.service.setNotFactoryDefault(1);
}

} // namespace

void initDefaultUbi(DefaultRecords& defaults) {
    UserBoxInfo& ubi = defaults.ubi;
    ubi = UserBoxInfo{};
    ubi.setTzPositive(1);  // " 00:00"
    ubi.setVideoOutput(1); // RGB
    ubi.setUhfStandard(1); // PAL-G
    ubi.setUhfChannel(38);
    constexpr UserBoxInfo::Language english{'E', 'N', 'G', '\0'};
    ubi.osdLanguage = english;
    ubi.audioLanguages.fill(english);
    ubi.parentalCode = 0;
}

void initDefaultRecords(DefaultRecords& defaults) {
    // Start from empty records, links included, so nothing of an earlier state shows through.
    defaults.lnb = LnbRecord{};
    defaults.satellite = SatelliteRecord{};
    defaults.carrier = CarrierRecord{};
    defaults.service = ServiceRecord{};

    if (defaults.defaultsLoaded) {
        for (const PackedPlace& place : kPackedPlaces)
            place.set(defaults, bits(defaults.packed[place.word], place.first, place.width));
    } else {
        setBuiltInValues(defaults);
    }

    // The file keeps no names and no favourite state: a new record never starts in a group,
    // locked, or marked as renamed or re-PIDed.
    defaults.satellite.setName("Satellite");
    defaults.carrier.setName("Carrier");
    defaults.service.setName("Service");
    setBits(defaults.service.w[1], 31, 1, 1);
    defaults.service.setUnlocked(1);
    defaults.service.setFavouriteMask(0);
    defaults.service.setNameFlag(0);
    defaults.service.setPidFlag(0);
}

void packDefaultRecords(DefaultRecords& defaults) {
    for (const PackedPlace& place : kPackedPlaces)
        setBits(defaults.packed[place.word], place.first, place.width, place.get(defaults));
}

bool loadDefaultsFile(DefaultRecords& defaults, const fs::path& path, std::string_view key) {
    defaults.defaultsLoaded = false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;

    std::array<std::uint8_t, kDefaultsHeaderSize> header{};
    in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
    if (in.gcount() != static_cast<std::streamsize>(header.size()))
        return false;
    rc4Crypt(header, key);
    // Only the signature identifies the file; the other two header bytes are not checked.
    if (header[0] != 'D' || header[1] != 'V')
        return false;

    std::array<std::uint8_t, kDefaultsBodySize> body{};
    in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()));
    if (in.gcount() != static_cast<std::streamsize>(body.size()))
        return false;
    rc4Crypt(body, key);

    for (std::size_t i = 0; i < defaults.packed.size(); ++i)
        defaults.packed[i] = loadU32(body.data() + 4 * i);
    defaults.defaultsLoaded = true;
    return true;
}

bool saveDefaultsFile(const DefaultRecords& defaults, const fs::path& path, std::string_view key) {
    std::array<std::uint8_t, kDefaultsHeaderSize> header = kDefaultsHeader;
    std::array<std::uint8_t, kDefaultsBodySize> body{};
    for (std::size_t i = 0; i < defaults.packed.size(); ++i)
        storeU32(body.data() + 4 * i, defaults.packed[i]);
    // Header and body are encrypted separately, each from the start of the key stream.
    rc4Crypt(header, key);
    rc4Crypt(body, key);

    std::array<std::uint8_t, kDefaultsHeaderSize + kDefaultsBodySize> file{};
    std::copy(header.begin(), header.end(), file.begin());
    std::copy(body.begin(), body.end(), file.begin() + kDefaultsHeaderSize);
    return replaceFile(path, file.data(), file.size());
}

} // namespace vexo::database
