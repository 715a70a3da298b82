#pragma once
// The receiver's records, in the exact bit layout in which the receiver and the BIN file keep
// them. Reading and writing a record is a copy of its words; every field has a named accessor over
// those words. The links of the in-memory form follow the file fields.

#include "database/bits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::database {

// A getter and a setter for one bit field of one word of the record.
#define VEXO_FIELD(getter, setter, wordIndex, first, width)                                        \
    std::uint32_t getter() const {                                                                 \
        return bits(w[wordIndex], first, width);                                                   \
    }                                                                                              \
    void setter(std::uint32_t v) {                                                                 \
        setBits(w[wordIndex], first, width, v);                                                    \
    }

inline constexpr std::size_t kNameFieldSize = 20; // 19 characters and the NUL

// Text of a fixed-size, NUL-terminated name field: the bytes up to the first NUL, or the whole
// field when the file left no NUL in it.
std::string fieldText(const char* field, std::size_t size);
// Writes at most size-1 characters and a NUL; the rest of the field is cleared.
void setFieldText(char* field, std::size_t size, std::string_view text);

using NameField = std::array<char, kNameFieldSize>;

inline constexpr std::uint32_t kNoPid = 0x2000; // 8192: no such stream

struct LnbRecord {
    static constexpr std::size_t kFileSize = 8;
    std::array<std::uint32_t, 2> w{};

    VEXO_FIELD(freq1, setFreq1, 0, 0, 14)
    VEXO_FIELD(freq2, setFreq2, 0, 14, 14)
    VEXO_FIELD(lnbType, setLnbType, 0, 28, 2)
    VEXO_FIELD(power, setPower, 0, 30, 1)
    VEXO_FIELD(diseqcInput, setDiseqcInput, 1, 2, 3)
    VEXO_FIELD(switchInput, setSwitchInput, 1, 5, 5)
    VEXO_FIELD(toneBurstInput, setToneBurstInput, 1, 10, 2)
    VEXO_FIELD(tone22k, setTone22k, 1, 15, 2)
    VEXO_FIELD(switchType, setSwitchType, 1, 17, 2)
    VEXO_FIELD(mount, setMount, 1, 19, 1)

    void load(const std::uint8_t* p);
    void store(std::uint8_t* p) const;
};

struct CarrierRecord;
struct ServiceRecord;

struct SatelliteRecord {
    static constexpr std::size_t kFileSize = 28;
    std::array<std::uint32_t, 2> w{};
    NameField nameField{};

    VEXO_FIELD(carrierCount, setCarrierCount, 0, 0, 16)
    VEXO_FIELD(lnbIndex, setLnbIndex, 0, 16, 8)
    VEXO_FIELD(position, setPosition, 0, 24, 8)
    VEXO_FIELD(notFactoryDefault, setNotFactoryDefault, 1, 0, 1)
    VEXO_FIELD(east, setEast, 1, 1, 1)
    VEXO_FIELD(angle, setAngle, 1, 2, 12)

    std::string name() const { return fieldText(nameField.data(), nameField.size()); }
    void setName(std::string_view text) { setFieldText(nameField.data(), nameField.size(), text); }

    void load(const std::uint8_t* p);
    void store(std::uint8_t* p) const;

    // In memory: the satellite's carriers, in order.
    std::vector<CarrierRecord*> carrierList;
};

struct CarrierRecord {
    static constexpr std::size_t kFileSize = 36;
    std::array<std::uint32_t, 3> w{};
    NameField nameField{};
    std::uint32_t frequency = 0; // MHz

    VEXO_FIELD(symbolRate, setSymbolRate, 0, 0, 24)
    VEXO_FIELD(lnbIndex, setLnbIndex, 0, 24, 8)
    VEXO_FIELD(firstService, setFirstService, 1, 0, 16)
    VEXO_FIELD(serviceCount, setServiceCount, 1, 16, 16)
    VEXO_FIELD(satelliteIndex, setSatelliteIndex, 2, 0, 10)
    VEXO_FIELD(polarization, setPolarization, 2, 10, 2)
    VEXO_FIELD(fec, setFec, 2, 12, 3)
    VEXO_FIELD(notFactoryDefault, setNotFactoryDefault, 2, 15, 1)

    std::string name() const { return fieldText(nameField.data(), nameField.size()); }
    void setName(std::string_view text) { setFieldText(nameField.data(), nameField.size(), text); }

    void load(const std::uint8_t* p);
    void store(std::uint8_t* p) const;

    // In memory: the parent satellite and the carrier's services, in order.
    SatelliteRecord* satellite = nullptr;
    std::vector<ServiceRecord*> serviceList;
};

struct ServiceRecord {
    static constexpr std::size_t kFileSize = 32;
    std::array<std::uint32_t, 3> w{};
    NameField nameField{};

    VEXO_FIELD(programNumber, setProgramNumber, 0, 0, 16)
    VEXO_FIELD(carrierIndex, setCarrierIndex, 0, 16, 16)
    VEXO_FIELD(videoPid, setVideoPid, 1, 0, 14)
    VEXO_FIELD(audioPid, setAudioPid, 1, 14, 14)
    VEXO_FIELD(receiverFlags, setReceiverFlags, 1, 28, 4)
    VEXO_FIELD(pcrPid, setPcrPid, 2, 0, 14)
    VEXO_FIELD(serviceType, setServiceType, 2, 14, 2)
    VEXO_FIELD(freeToAir, setFreeToAir, 2, 16, 1)
    VEXO_FIELD(favouriteMask, setFavouriteMask, 2, 17, 8)
    VEXO_FIELD(unlocked, setUnlocked, 2, 25, 1)
    VEXO_FIELD(notFactoryDefault, setNotFactoryDefault, 2, 26, 1)
    VEXO_FIELD(nameFlag, setNameFlag, 2, 27, 1)
    VEXO_FIELD(pidFlag, setPidFlag, 2, 28, 1)

    static constexpr std::uint32_t kTv = 1;
    static constexpr std::uint32_t kRadio = 2;

    std::string name() const { return fieldText(nameField.data(), nameField.size()); }
    void setName(std::string_view text) { setFieldText(nameField.data(), nameField.size(), text); }

    void load(const std::uint8_t* p);
    void store(std::uint8_t* p) const;

    // In memory: the parent carrier and its place within the satellite's carrier list.
    CarrierRecord* carrier = nullptr;
    std::uint16_t carrierPosition = 0;
};

inline constexpr std::size_t kFavouriteGroups = 8;
inline constexpr std::size_t kMaxTvMembers = 2500;
inline constexpr std::size_t kMaxRadioMembers = 1000;

struct FavouriteGroup {
    static constexpr std::size_t kFileSize = 44;
    std::array<std::uint32_t, 1> w{};
    NameField tvNameField{};
    NameField radioNameField{};

    VEXO_FIELD(tvActive, setTvActive, 0, 0, 1)
    VEXO_FIELD(radioActive, setRadioActive, 0, 1, 1)
    VEXO_FIELD(tvLocked, setTvLocked, 0, 2, 1)
    VEXO_FIELD(radioLocked, setRadioLocked, 0, 3, 1)
    VEXO_FIELD(tvCount, setTvCount, 0, 4, 12)
    VEXO_FIELD(radioCount, setRadioCount, 0, 16, 12)

    std::string tvName() const { return fieldText(tvNameField.data(), tvNameField.size()); }
    std::string radioName() const {
        return fieldText(radioNameField.data(), radioNameField.size());
    }
    void setTvName(std::string_view t) { setFieldText(tvNameField.data(), tvNameField.size(), t); }
    void setRadioName(std::string_view t) {
        setFieldText(radioNameField.data(), radioNameField.size(), t);
    }

    void load(const std::uint8_t* p);
    void store(std::uint8_t* p) const;

    // In memory: the members of both halves, as indices into the SDB's services. The two
    // counts of the word always equal the sizes of these lists.
    std::vector<std::uint16_t> tvMembers;
    std::vector<std::uint16_t> radioMembers;
    void syncCounts() {
        setTvCount(static_cast<std::uint32_t>(tvMembers.size()));
        setRadioCount(static_cast<std::uint32_t>(radioMembers.size()));
    }
};

struct UserBoxInfo {
    static constexpr std::size_t kFileSize = 28;
    static constexpr std::size_t kOlderFileSize = 24; // before the parental code
    static constexpr std::size_t kNameSize = 8;       // name stored in front, 7 characters + NUL
    using Language = std::array<char, 4>;

    std::array<std::uint32_t, 1> w{};
    Language osdLanguage{};
    std::array<Language, 4> audioLanguages{};
    std::uint32_t parentalCode = 0;

    VEXO_FIELD(summerTime, setSummerTime, 0, 0, 1)
    VEXO_FIELD(tzPositive, setTzPositive, 0, 1, 1)
    VEXO_FIELD(tzHalfHours, setTzHalfHours, 0, 2, 5)
    VEXO_FIELD(screenAspect, setScreenAspect, 0, 7, 2)
    VEXO_FIELD(arConversion, setArConversion, 0, 9, 2)
    VEXO_FIELD(videoOutput, setVideoOutput, 0, 11, 1)
    VEXO_FIELD(tvType, setTvType, 0, 12, 2)
    VEXO_FIELD(uhfStandard, setUhfStandard, 0, 14, 3)
    VEXO_FIELD(uhfChannel, setUhfChannel, 0, 17, 7)
    VEXO_FIELD(osdTransparency, setOsdTransparency, 0, 24, 7)

    static std::string languageText(const Language& l) { return fieldText(l.data(), l.size()); }

    // A record of the older 24-byte form has no parental code; it reads as 0.
    void load(const std::uint8_t* p, std::size_t recordSize);
    void store(std::uint8_t* p) const;
};

#undef VEXO_FIELD

} // namespace vexo::database
