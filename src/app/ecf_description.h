#pragma once
// A readable JSON description of an ECF configuration file, and the writer that turns it into the
// binary file the Settings dialog and InitConfig read. The bundled configuration is kept in this
// form (data/config/vexo.ecf.json) and built with `vexo ecf build`; docs/ecf-description.md
// describes the keys.

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::app {

// Field sizes of the ECF records; a name is stored NUL-terminated, so it holds one byte less.
inline constexpr std::size_t kEcfHeaderSize = 24;
inline constexpr std::size_t kEcfManufacturerSize = 8;
inline constexpr std::size_t kEcfProductSize = 48;
inline constexpr std::size_t kEcfConfigurationSize = 148;
inline constexpr std::size_t kEcfBlockHeaderSize = 16;
inline constexpr std::size_t kEcfPartitionSize = 96;
inline constexpr std::size_t kEcfUrtParamsSize = 8;
inline constexpr std::size_t kEcfE2pRegionSize = 16;
inline constexpr std::size_t kEcfExtraDataSize = 8;
inline constexpr std::size_t kEcfLanguageHeaderSize = 8;
inline constexpr std::size_t kEcfLanguageEntrySize = 36;
inline constexpr std::size_t kEcfProductGroupHeaderSize = 8;
inline constexpr std::size_t kEcfProductEntrySize = 20;

inline constexpr std::size_t kEcfProductNameMax = 32;
inline constexpr std::size_t kEcfConfigNameMax = 127;
inline constexpr std::size_t kEcfRecordNameMax = 15;
inline constexpr std::size_t kEcfLabelMax = 31;
inline constexpr std::size_t kEcfLanguageCodeMax = 3;
inline constexpr std::size_t kEcfLanguageLabelMax = 31;

// Kind byte of a language block.
inline constexpr std::uint8_t kEcfOsdLanguageKind = 0;
inline constexpr std::uint8_t kEcfAudioLanguageKind = 1;

struct EcfPartitionDescription {
    std::string recordName;
    std::string label;
    std::uint8_t compressed = 0;
    std::uint8_t imageType = 0;
    std::uint8_t targetCode = 0;
    std::uint32_t startAddress = 0;
    std::uint32_t endAddress = 0;
    std::uint32_t extraAddress = 0;
};

struct EcfUrtParamsDescription {
    std::uint8_t headerTag = 0;
    std::uint16_t dataTag = 0;
    std::uint16_t sectionKb = 0;
    std::uint16_t packetSize = 0;
};

struct EcfE2pRegionDescription {
    std::uint8_t id = 0;
    std::uint8_t rounding = 0;
    std::uint8_t bitCount = 0;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
};

struct EcfLanguageDescription {
    std::string code;
    std::string label;
};

struct EcfConfigurationDescription {
    std::string name;
    std::uint8_t byte128 = 0;
    std::uint8_t byte129 = 0;
    std::vector<EcfPartitionDescription> partitions;
    // Stored behind the partition records, so only a configuration with partitions has them.
    EcfUrtParamsDescription urtParams;
    std::vector<EcfE2pRegionDescription> e2pRegions;
    std::optional<std::array<std::uint8_t, kEcfExtraDataSize>> extraBlock;
    // A table that is absent gets no language block; an empty one gets a block of no entries.
    std::optional<std::vector<EcfLanguageDescription>> osdLanguages;
    std::optional<std::vector<EcfLanguageDescription>> audioLanguages;
};

struct EcfProductDescription {
    std::string name;
    std::uint8_t productByte = 0;
    std::uint8_t switchFieldLevel = 0;
    std::vector<std::array<std::uint8_t, kEcfProductEntrySize>> entries;
    std::uint8_t secondGroupCount = 0; // how many of the entries, counted from the end
    std::vector<EcfConfigurationDescription> configurations;
};

struct EcfManufacturerDescription {
    std::uint8_t id = 0;
    std::vector<EcfProductDescription> products;
};

struct EcfDescription {
    std::vector<EcfManufacturerDescription> manufacturers;
};

// A description that cannot become an ECF file. what() names the place in the description
// ("manufacturers[0].products[1].name") and what is wrong with it.
class EcfDescriptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

EcfDescription parseEcfDescription(const nlohmann::json& description);
// The JSON text itself; a syntax error is an EcfDescriptionError too.
EcfDescription parseEcfDescriptionText(std::string_view text);

// The ECF file of the description: the header, then each manufacturer followed by its products,
// each product by its configurations with their data blocks and then its 20-byte table, every
// "next" offset pointing at the record that follows. Bytes the reader does not use are 0.
std::vector<std::uint8_t> buildEcf(const EcfDescription& description);

} // namespace vexo::app
