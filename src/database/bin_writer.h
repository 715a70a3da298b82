#pragma once
// Writing the database, or part of it, as a BIN file, and the switches and checks around saving.

#include "database/database.h"
#include "platform/prompt.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vexo::database {

// What a file is to hold. SDBs are chosen by their tree position (entry i = position i+1), UBIs
// by their place in the UBI table; the counts of the container follow the choices.
struct BinSelection {
    enum class Mode { WholeSdbs, Satellites };

    std::vector<bool> sdbs;
    std::vector<bool> ubis;
    Mode mode = Mode::WholeSdbs;
    // With Mode::Satellites: 0-based satellite indices of the one chosen SDB, in writing order.
    std::vector<std::uint16_t> satellites;

    // Save and Save As: every SDB and every UBI.
    static BinSelection everything(const Database& db);
    // "Save as seperate bin": one SDB, no UBI.
    static BinSelection oneSdb(const Database& db, std::uint32_t position);
    // "Save Satellite" / "Save Selected Satellite(s)": the listed satellites of one SDB.
    static BinSelection someSatellites(const Database& db, std::uint32_t position,
                                       std::vector<std::uint16_t> satellites);
};

using ImageBytes = std::vector<std::uint8_t>;

// The SDB image in format 6 (with the favourite block). Renumbers the SDB's own links to the
// file order as it goes: each carrier's lnbIndex, firstService and satelliteIndex and each
// service's carrierIndex then hold what the file says.
ImageBytes buildSdbImage(const Database& db, StaticDatabase& sdb);
// The image in format 5 holding only the listed satellites, renumbered in list order; the SDB
// itself is left as it is.
ImageBytes buildSelectedSatellites(const Database& db, const StaticDatabase& sdb,
                                   const std::vector<std::uint16_t>& satellites);

// The same images written to a file: the file's size, or 0 after "Can not create file.".
std::size_t writeSdbImage(const Database& db, StaticDatabase& sdb, platform::Prompt& prompt,
                          const std::filesystem::path& path);
std::size_t writeSelectedSatellites(const Database& db, const StaticDatabase& sdb,
                                    platform::Prompt& prompt, const std::filesystem::path& path,
                                    const std::vector<std::uint16_t>& satellites);

// Writes the chosen part of the database as a container. The file is written beside the target
// and put in its place only when complete, so a failed save leaves the old file as it was.
// 1 on success, 0 after telling the user why not.
int writeBinFile(Database& db, platform::Prompt& prompt, const std::filesystem::path& path,
                 const BinSelection& selection);

// 1 when the file exists and fits the receiver's 128 KiB for SDB data.
int checkBinSizeLimit(platform::Prompt& prompt, const std::filesystem::path& path);

// Flips compress-on-save of the SDB of an SDB root, or of the UBIs for the "Box Infos" root, and
// shows it in the node's image.
void toggleCompressOnSave(Database& db, Node* node);

} // namespace vexo::database
