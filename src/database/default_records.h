#pragma once
// The default records: every new LNB, satellite, carrier, service and UBI starts as a copy of
// one of them. They start from built-in values, take the user's values from the defaults file
// when there is one, and are written back to it when the program ends.

#include "database/records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vexo::database {

// Default of the setting that holds the key of the defaults file. Every defaults file written so
// far uses it; a file written under another key is read only with that same setting.
inline constexpr std::string_view kDefaultsFileKey = "Qtmsalv";

inline constexpr std::size_t kDefaultsHeaderSize = 4;
inline constexpr std::size_t kDefaultsBodySize = 32;
inline constexpr std::array<std::uint8_t, kDefaultsHeaderSize> kDefaultsHeader{'D', 'V', 1, 0x20};

struct DefaultRecords {
    LnbRecord lnb;
    SatelliteRecord satellite;
    CarrierRecord carrier;
    ServiceRecord service;
    UserBoxInfo ubi;
    // The four SDB defaults in the 32-byte form of the defaults file, as eight words. Bits that
    // no field uses keep what the file had, so a file written by another tool loses nothing.
    std::array<std::uint32_t, 8> packed{};
    // The defaults file was read and `packed` holds its body.
    bool defaultsLoaded = false;
};

// All 28 bytes of the default UBI: no summer time, zone " 00:00", 4:3, RGB, PAL-G on UHF
// channel 38, English everywhere, no parental code.
void initDefaultUbi(DefaultRecords& defaults);

// The four SDB defaults from the body of the defaults file when it was loaded, else from the
// built-in values. Either way the names, the service's lock and flag bits come out the same.
void initDefaultRecords(DefaultRecords& defaults);

// Moves every field of the four SDB defaults to its place in `packed`; the places that no field
// uses are left as they are.
void packDefaultRecords(DefaultRecords& defaults);

// Reads the defaults file into `packed` and sets `defaultsLoaded`. A file that is missing,
// cannot be read, is too short or is not a defaults file gives false, leaves `packed` alone and
// `defaultsLoaded` clear; the built-in values are then used without a word to the user.
bool loadDefaultsFile(DefaultRecords& defaults, const std::filesystem::path& path,
                      std::string_view key);

// Writes `packed` as a defaults file. The file is written beside the target first and renamed
// over it only when complete, so a failed save leaves the previous file as it was. False when
// the file could not be written; the caller does not report that.
bool saveDefaultsFile(const DefaultRecords& defaults, const std::filesystem::path& path,
                      std::string_view key);

} // namespace vexo::database
