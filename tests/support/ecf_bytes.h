#pragma once
// Builds ECF configuration files byte by byte from the file format, for tests. Nothing here uses
// the program's reader or its records, so a reader test cannot agree with it on a shared
// mistake. Counts and "next" offsets are taken from the contents unless a test overrides them to
// make a broken file. Bytes the reader does not interpret are filled with patterns, never zero,
// so that a field read from the wrong place shows.

#include "support/bin_builder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo::testsupport::ecf {

// Where a record's "next" offset points when a test wants it elsewhere.
struct Link {
    std::optional<std::uint32_t> to; // an absolute offset
    bool self = false;               // the record's own offset
};

struct Partition {
    std::string recordName = "SDB";     // 16-byte field
    std::string label = "Channel data"; // 32-byte field
    std::uint8_t compressed = 0, imageType = 0, targetCode = 0;
    std::uint32_t startAddress = 0, endAddress = 0, extraAddress = 0;
    Bytes bytes() const; // 96 bytes
};

struct Urt {
    std::uint8_t headerTag = 0;
    std::uint16_t dataTag = 0, sectionKb = 0, packetSize = 0;
    Bytes bytes() const; // 8 bytes
};

struct E2pRegion {
    std::uint8_t id = 0, rounding = 0, bitCount = 0;
    std::uint32_t start = 0, size = 0;
    Bytes bytes() const; // 16 bytes
};

struct Language {
    std::string code;  // 4-byte field
    std::string label; // 32-byte field
};

struct LanguageBlock {
    std::uint8_t kind = 0; // 0 OSD, anything else audio
    std::vector<Language> entries;
    std::string name = "LG";           // written into 3 bytes: a NUL follows when it fits
    std::optional<std::uint8_t> count; // entry count of the header
    Bytes bytes() const;
};

struct Config {
    std::string name = "Config"; // 128-byte field
    std::uint8_t byte128 = 0, byte129 = 0;
    std::vector<Partition> partitions; // the partition block, written when not empty
    Urt urt;
    std::vector<E2pRegion> e2p; // the E2P block, written when not empty
    bool extra = false;         // the extra block
    std::vector<LanguageBlock> languages;
    // Overrides of the counts in the record and in the block headers.
    std::optional<std::uint8_t> partitionCount, e2pCount, languageBlockCount, extraFlag;
    std::optional<std::uint8_t> partitionHeaderCount, e2pHeaderCount;
    Link next;
    Bytes record(std::uint32_t nextOffset) const; // 148 bytes
    Bytes blocks() const;                         // the data blocks that follow the record
};

struct Product {
    std::uint8_t productByte = 0;
    std::string name = "Product"; // 33-byte field
    std::uint8_t switchFieldLevel = 0;
    std::vector<std::array<std::uint8_t, 20>> entries; // the product's 20-byte entries
    std::uint8_t secondGroup = 0; // how many of the last entries form the second group (m)
    std::vector<Config> configurations;
    std::optional<std::uint8_t> configurationCount, entryCount;
    Link next;
    Bytes record(std::uint32_t nextOffset) const; // 48 bytes
    // The group header, the first n - m entries and, when m > 0, the second header and the last
    // m entries: what lies right before the next product record.
    Bytes table() const;
};

struct Manufacturer {
    std::uint8_t id = 0;
    std::vector<Product> products;
    std::optional<std::uint16_t> productCount;
    Link next;
    Bytes record(std::uint32_t nextOffset) const; // 8 bytes
};

enum class Placement {
    InOrder,   // every section follows the one before it
    Scattered, // the first of each level stays where the reader looks for it; the others go to
               // the end of the file in reverse order with filler bytes between sections
};

// Where the builder put each record, by position.
struct Placed {
    std::vector<std::uint32_t> manufacturers;
    std::vector<std::vector<std::uint32_t>> products;
    std::vector<std::vector<std::vector<std::uint32_t>>> configurations;
    std::vector<std::vector<std::uint32_t>> tables; // start of each product's table
};

struct File {
    std::array<std::uint8_t, 2> magic = {'K', 'C'};
    std::vector<Manufacturer> manufacturers;
    std::optional<std::uint16_t> manufacturerCount;
    Placement placement = Placement::InOrder;
    Bytes bytes(Placed* placed = nullptr) const;
};

} // namespace vexo::testsupport::ecf
