#pragma once
// The one channel database of a run: the SDB slots with their records, the UBI table, the flags
// that saving uses, and the editor's tree of all of it. The application makes one and passes it
// by reference; nothing here is global.

#include "database/default_records.h"
#include "database/node_tree.h"
#include "database/records.h"
#include "platform/prompt.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::database {

inline constexpr std::size_t kMaxSdbSlots = 32;
inline constexpr std::size_t kMaxLnbs = 16;
inline constexpr std::size_t kMaxSatellites = 85;
inline constexpr std::size_t kMaxCarriers = 65534;
inline constexpr std::size_t kMaxServices = 65534;
inline constexpr std::size_t kSdbNameLength = 6;
inline constexpr std::size_t kUbiNameLength = 7;
inline constexpr std::size_t kMaxBinFileSize = 0x20000;
// Written into saved files until the user enters initials of their own.
inline constexpr std::string_view kDefaultUserInitials = "ABC";

inline constexpr std::string_view kMemoryMessage =
    "Memory allocation failure. Cannot continue. \nClose one or more applications and continue.";
inline constexpr std::string_view kCannotAddNodeMessage =
    "Error No: -1 \n( Invalid Process ) Can't Add Information";

struct StaticDatabase {
    std::array<LnbRecord, kMaxLnbs> lnbs{};
    std::uint32_t lnbCount = 0;
    std::vector<std::unique_ptr<SatelliteRecord>> satellites; // at most 85
    std::vector<std::unique_ptr<CarrierRecord>> carriers;     // file order, grouped by satellite
    std::vector<std::unique_ptr<ServiceRecord>> services;     // storage order, grouped by carrier
    std::vector<std::uint16_t> serviceOrder;                  // a permutation of the services
    std::uint32_t compressOnSave = 0;
    std::array<FavouriteGroup, kFavouriteGroups> favourites{};

    std::size_t satelliteCount() const { return satellites.size(); }
    std::size_t carrierCount() const { return carriers.size(); }
    std::size_t serviceCount() const { return services.size(); }
};

class Database {
  public:
    Database(std::uint8_t maxSdbs, std::uint8_t maxUbis);

    std::array<StaticDatabase, kMaxSdbSlots> sdbSlots{};
    std::uint32_t sdbSlotMask = 0;
    std::uint8_t currentSdbSlot = 0;
    std::vector<std::unique_ptr<UserBoxInfo>> ubiTable;
    std::uint32_t ubiCompressOnSave = 0;
    std::uint32_t compressWholeFile = 0;
    std::uint8_t sdbVersionMajor = 1;
    std::uint8_t sdbVersionMinor = 0;
    std::array<char, 4> userInitials{}; // three characters and a NUL
    std::uint8_t maxSdbs;
    std::uint8_t maxUbis;
    // Where the LNB switching fields live (0: in the LNB records); the configuration sets it and
    // reading an SDB image sets it back to 0.
    std::uint8_t switchFieldLevel = 0;
    // The records every new record copies; built-in values until the defaults file is read.
    DefaultRecords defaults;
    NodeTree tree;

    // One SDB is open for every slot bit, so the count is the mask's population.
    std::uint8_t sdbCount() const { return static_cast<std::uint8_t>(std::popcount(sdbSlotMask)); }
    std::size_t ubiCount() const { return ubiTable.size(); }
    StaticDatabase& currentSdb() { return sdbSlots[currentSdbSlot]; }
    bool slotInUse(std::size_t slot) const { return slot < 32 && ((sdbSlotMask >> slot) & 1u); }
};

// Empties an SDB: counts 0, no records, not compressed, and the eight favourite groups back to
// their default names with no members (bits 28-31 of each group word stay).
void resetSdb(StaticDatabase& sdb);
// Gives back every record and list of the SDB; the favourite groups keep names and flags.
void releaseSdb(StaticDatabase& sdb);
// The lowest free slot below maxSdbs. Callers make sure that one is free.
std::uint8_t claimSdbSlot(const Database& db);

// Node operations. Each returns the new node, or nothing after telling the user that the tree
// refused it; the caller then abandons its work.
Node* registerSdb(Database& db, platform::Prompt& prompt, std::uint8_t slot, std::uint32_t position,
                  std::string_view name, std::uint32_t compress);
Node* registerBoxInfos(Database& db, platform::Prompt& prompt);
Node* addUbiNode(Database& db, platform::Prompt& prompt, std::string_view name, UserBoxInfo& ubi);
Node* addLnbNode(Database& db, platform::Prompt& prompt, std::uint8_t slot,
                 std::uint32_t sdbPosition, std::uint32_t number, LnbRecord& lnb, Place place);
Node* addSatelliteNode(Database& db, platform::Prompt& prompt, std::uint8_t slot,
                       std::uint32_t sdbPosition, std::uint32_t number, SatelliteRecord& sat,
                       Place place);
Node* addCarrierNode(Database& db, platform::Prompt& prompt, std::uint8_t slot,
                     std::uint32_t number, CarrierRecord& carrier, Node* satelliteNode,
                     Place place);

// Lookups in the tree.
Node* sdbRootAt(const Database& db, std::uint32_t position); // 1-based among the SDB roots
Node* sdbRootOfSlot(const Database& db, std::uint8_t slot);
Node* boxInfosRoot(const Database& db);
Node* sdbFolder(Node* sdbRoot, NodeKind kind);
std::vector<Node*> sdbRootsInTreeOrder(const Database& db);

// Makes `node` the selected tree node; a node of an SDB makes that SDB the current one.
void selectNode(Database& db, Node* node);

// Takes one SDB out of the database again: its records, its slot and its tree root.
void removeSdb(Database& db, std::uint8_t slot);
// Closes the whole database: every SDB, every UBI and the tree.
void closeDatabase(Database& db);

// 1 when every open SDB has at least one satellite; otherwise tells which do not and returns 0.
int checkSdbsHaveSatellites(const Database& db, platform::Prompt& prompt);

// Called when an allocation failed: tells the user, gives back every SDB's records. The caller
// then ends the program.
void failOutOfMemory(Database& db, platform::Prompt& prompt);

} // namespace vexo::database
