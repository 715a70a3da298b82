#pragma once
// The application settings and the tables of the chosen receiver configuration, read from an ECF
// configuration file.

#include "link/port_settings.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexo::app {

struct AppSettings {
    link::PortSettings port;
    std::uint8_t manufacturerIndex = 0; // position of the chosen manufacturer in the file
    std::uint8_t productIndex = 0;      // position of the chosen product within it
    std::uint8_t configIndex = 0;       // position of the chosen configuration within that
    std::uint8_t manufacturerId = 0;
    std::uint8_t productByte = 0;   // kept with the selection, not interpreted
    std::uint8_t configByte128 = 0; // go into converted images
    std::uint8_t configByte129 = 0;
    std::uint8_t swMajor = 1; // software version that goes into converted images
    std::uint8_t swMinor = 0;
    std::uint8_t pidHex = 0; // PIDs shown and entered in hexadecimal
    std::uint8_t partitionCount = 0;
    std::uint8_t eepromBlockCount = 0;
    std::string productName;
    std::string configName;
    std::uint8_t sdbFormatMultiple = 1; // a BIN file always holds several SDBs
};

// One image that can be placed into the receiver's memory (96 bytes in the file).
struct PartitionRecord {
    std::string recordName; // 16 bytes in the file
    std::string label;      // 32 bytes in the file
    std::uint8_t compressed = 0;
    std::uint8_t imageType = 0; // 0 SDB data, 3 ADB partition image, ...
    std::uint8_t targetCode = 0;
    std::uint32_t startAddress = 0;
    std::uint32_t endAddress = 0;
    std::uint32_t extraAddress = 0;
    std::array<std::uint8_t, 96> raw{}; // the record as read
};

struct UrtParams {
    std::uint8_t headerTag = 0;
    std::uint16_t dataTag = 0;
    std::uint16_t sectionKb = 0;
    std::uint16_t packetSize = 0;
};

struct LanguageEntry {
    std::string code;  // at most 3 characters
    std::string label; // at most 31 characters
};

// What the chosen configuration says. Reading a configuration replaces the partitions, the URT
// parameters and the region sizes (empty when it has none); each language table is replaced only
// by a language block of its kind and otherwise keeps its previous contents.
struct ConfigTables {
    std::vector<PartitionRecord> partitions;
    UrtParams urtParams;
    std::array<std::uint32_t, 256> e2pRegionSize{}; // by E2P region id
    std::vector<LanguageEntry> osdLanguages;
    std::vector<LanguageEntry> audioLanguages;
    std::uint8_t switchFieldLevel = 0; // 0: LNB records, 1: satellites, 2: carriers
    std::uint8_t productEntryCount = 0;
    std::vector<std::uint8_t> productTable; // the product's table as read, group headers included
};

struct Configuration {
    AppSettings settings;
    ConfigTables tables;
    std::string configFilePath; // the ECF in use, at most 259 characters
    std::string parserFilePath; // the path the Settings dialog last checked
};

// Port defaults, version 1.0, PIDs in decimal, the first manufacturer, product and configuration.
void resetAppSettings(AppSettings& settings);

} // namespace vexo::app
