/*
 * Loads an SDB BIN file into the database and its tree. openBinFile looks at one marker byte and
 * chooses openContainer, which follows a directory and inflates what is compressed, or
 * openBareImage, which reads one image and perhaps a UBI record behind it. Both claim a slot and
 * register the SDB before readSdbImage fills it, because the image reader attaches its nodes to
 * the registered root. Hard format errors stop the run, while single unusable records are left
 * out, counted in Losses and reported in one warning.
 */
#include "database/bin_reader.h"

#include "database/bin_format.h"
#include "database/text_format.h"
#include "database/working_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vexo::database {

namespace fs = std::filesystem;
using platform::Icon;
using platform::Owner;
using platform::Prompt;

namespace {

constexpr std::string_view kFileAccessError = "Error No: -3 \n File Access Error!!!";
constexpr std::string_view kUnsupportedVersion = "Unsupport file version. can not open!.";
constexpr std::string_view kInvalidFormat = kInvalidFormatMessage;
constexpr std::string_view kMagicMismatch = "StaticDB file magic ID mismatch. Input a valid SDB.";
constexpr std::string_view kTooManyLnbs = "LNB records exceeds the limit 16. Can not continue.";
constexpr std::string_view kTooManySatellites =
    "Satellite records exceeds the limit 85. Can not continue.";
constexpr std::string_view kOlderUbi =
    "Older version static binary!!. Does not contain parental lock code.";
constexpr std::string_view kUbiProjectMismatch =
    "Project type mismatch!!. Can not open user box information.";

// Marks a service of the file that was not kept. Kept services are numbered below 65534, so this
// value cannot be mistaken for an index.
constexpr std::uint32_t kDropped = std::numeric_limits<std::uint32_t>::max();

// The field may hold more characters than the database allows for a name, so the text is cut after
// it is decoded.
std::string nameOfField(const std::uint8_t* p, std::size_t size, std::size_t maxLength) {
    std::string name = fieldText(reinterpret_cast<const char*>(p), size);
    if (name.size() > maxLength)
        name.resize(maxLength);
    return name;
}

struct BlockHeader {
    std::string name;
    std::uint16_t recordSize = 0;
    std::uint16_t count = 0;
};

BlockHeader decodeBlockHeader(const std::uint8_t* p) {
    return {
        fieldText(reinterpret_cast<const char*>(p) + binfmt::kBlockName, binfmt::kBlockNameSize),
        loadU16(p + binfmt::kBlockRecordSize), loadU16(p + binfmt::kBlockCount)};
}

// Reads a block header that must be there; nothing (and the format message) when the image ends.
std::optional<BlockHeader> readBlockHeader(FileSource& in, Prompt& prompt) {
    std::uint8_t raw[binfmt::kBlockHeaderSize];
    if (in.read(raw, sizeof raw) != sizeof raw) {
        prompt.show(kInvalidFormat, Icon::Error);
        return std::nullopt;
    }
    return decodeBlockHeader(raw);
}

// What a damaged image lost on the way in, for the one message the user gets about it.
struct Losses {
    std::size_t carriersOverLimit = 0;
    std::size_t carriersWithoutSatellite = 0;
    std::size_t servicesOverLimit = 0;
    std::size_t servicesOfDroppedCarriers = 0;
    std::size_t servicesWithoutCarrier = 0;
    std::size_t servicesMissing = 0;
    std::size_t orderEntriesInvalid = 0;
    std::size_t groupsBeyondEight = 0;
    std::size_t membersOverLimit = 0;
    std::size_t membersInvalid = 0;

    // Gives one line for each count that is not zero. An empty result means that nothing was lost,
    // which is how readSdbImage knows to stay silent.
    std::string describe() const {
        std::string text;
        auto line = [&](std::size_t n, const char* what) {
            if (n)
                text += formatText("\n- %zu %s", n, what);
        };
        line(carriersOverLimit, "carrier(s) beyond the limit of 65534");
        line(carriersWithoutSatellite, "carrier(s) of a satellite the SDB does not hold");
        line(servicesOverLimit, "service(s) beyond the limit of 65534");
        line(servicesOfDroppedCarriers, "service(s) of the carriers left out");
        line(servicesWithoutCarrier, "service(s) that belong to no carrier");
        line(servicesMissing, "service(s) counted by their carriers but missing from the file");
        line(orderEntriesInvalid, "invalid entr(y/ies) of the service order");
        line(groupsBeyondEight, "favourite group(s) beyond the eighth");
        line(membersOverLimit, "favourite member(s) beyond the limit of their group");
        line(membersInvalid, "favourite member(s) naming no service");
        return text;
    }
};

// Finds the slot number by pointer difference, so the SDB must be an element of db.sdbSlots and
// not a copy.
std::uint8_t slotOf(const Database& db, const StaticDatabase& sdb) {
    return static_cast<std::uint8_t>(&sdb - db.sdbSlots.data());
}

// Maps the member indices of one favourite half from file order to the services kept, drops what
// names no service and what goes beyond the half's limit.
void adoptMembers(std::vector<std::uint16_t>& members, const std::vector<std::uint16_t>& raw,
                  const std::vector<std::uint32_t>& serviceIndex, std::size_t limit,
                  StaticDatabase& sdb, std::uint32_t maskBit, Losses& losses) {
    // Starts from an empty list, because raw holds the members as the file numbers them and every
    // index has to pass through serviceIndex first.
    members.clear();
    members.reserve(std::min(raw.size(), limit));
    std::vector<std::uint16_t> overLimit;
    for (std::uint16_t fileIndex : raw) {
        // 0xFFFF is how a member naming no written service is saved: nothing to keep.
        if (fileIndex == 0xFFFF)
            continue;
        // serviceIndex has one entry for each service of the file, kept or not. If file service 2
        // was left out and 0, 1 and 3 were kept, member 3 becomes index 2.
        if (fileIndex >= serviceIndex.size()) {
            ++losses.membersInvalid;
            continue;
        }
        const std::uint32_t index = serviceIndex[fileIndex];
        if (index == kDropped) {
            continue; // the service was left out, and is counted there
        } else if (members.size() >= limit) {
            ++losses.membersOverLimit;
            // Noted for now and unmarked after the loop, where the finished list shows whether the
            // service has a place in it after all.
            overLimit.push_back(static_cast<std::uint16_t>(index));
        } else {
            members.push_back(static_cast<std::uint16_t>(index));
        }
    }
    // A service cut from a group is no longer marked as its member.
    for (std::uint16_t index : overLimit)
        if (std::find(members.begin(), members.end(), index) == members.end()) {
            // A service listed twice, once within the limit and once beyond it, is still a member;
            // the search above keeps its mark. For the others only this group's bit is cleared, so
            // membership in other groups stays.
            ServiceRecord& service = *sdb.services[index];
            service.setFavouriteMask(service.favouriteMask() & ~maskBit);
        }
}

// Reads count 16-bit indices in one go. On a short read the contents of out are of no use and the
// caller must give up the image.
bool readMembers(FileSource& in, std::size_t count, std::vector<std::uint16_t>& out) {
    out.resize(count);
    std::vector<std::uint8_t> raw(count * 2);
    if (in.read(raw.data(), raw.size()) != raw.size())
        return false;
    for (std::size_t i = 0; i < count; ++i)
        out[i] = loadU16(raw.data() + 2 * i);
    return true;
}

// One carrier as it stood in the file. Carriers that are left out need an entry too: the service
// block has no separators, and only these counts tell which services belong to which carrier.
struct FileCarrier {
    CarrierRecord* record = nullptr; // owned by the SDB; nothing when the carrier is left out
    std::uint32_t serviceCount = 0;  // as the file counts them
};

// Reads one UBI record of `recordSize` bytes (24 or 28) into a new entry of the UBI table and
// adds its node.
bool readUbiRecord(Database& db, Prompt& prompt, FileSource& in, std::size_t recordSize,
                   const std::string& name) {
    // The buffer has the size of the newer record and starts as zeros, so an older 24-byte record
    // leaves the last four bytes zero. recordSize must not exceed kFileSize; both callers let only
    // the two known sizes through.
    std::uint8_t raw[UserBoxInfo::kFileSize]{};
    if (in.read(raw, recordSize) != recordSize) {
        prompt.show(kInvalidFormat, Icon::Error);
        return false;
    }
    // The node refers to the record by address. That address stays valid when the owning pointer
    // moves into the table, and if the node cannot be added, the record is released here and the
    // table is unchanged.
    auto ubi = std::make_unique<UserBoxInfo>();
    ubi->load(raw, recordSize);
    if (!addUbiNode(db, prompt, name, *ubi))
        return false;
    db.ubiTable.push_back(std::move(ubi));
    return true;
}

// The UBI block of a container, at the position of `in`.
bool readUbiBlock(Database& db, Prompt& prompt, FileSource& in) {
    std::uint8_t raw[binfmt::kBlockHeaderSize];
    if (in.read(raw, sizeof raw) != sizeof raw) {
        prompt.show(kInvalidFormat, Icon::Error);
        return false;
    }
    const BlockHeader header = decodeBlockHeader(raw);
    // An older record is announced and then read all the same. Records of an unknown size are
    // skipped, but the result is true, so the SDBs already opened still count as a success.
    if (header.recordSize == UserBoxInfo::kOlderFileSize) {
        prompt.show(kOlderUbi, Icon::Information);
    } else if (header.recordSize != UserBoxInfo::kFileSize) {
        prompt.show(kUbiProjectMismatch, Icon::Information);
        return true;
    }
    db.ubiTable.reserve(db.ubiTable.size() + header.count);
    for (std::uint16_t i = 0; i < header.count; ++i) {
        // In a container each record is preceded by a name field. The record behind a bare image
        // has none and gets a made-up name in readTrailingUbi.
        std::uint8_t nameRaw[UserBoxInfo::kNameSize];
        if (in.read(nameRaw, sizeof nameRaw) != sizeof nameRaw) {
            prompt.show(kInvalidFormat, Icon::Error);
            return false;
        }
        if (!readUbiRecord(db, prompt, in, header.recordSize,
                           nameOfField(nameRaw, sizeof nameRaw, kUbiNameLength)))
            return false;
    }
    return true;
}

// After the SDB was registered: the image, and the Box Infos root for the first SDB of the run.
bool addSdbFromImage(Database& db, Prompt& prompt, FileSource& in, std::uint8_t slot,
                     std::uint32_t position) {
    if (!readSdbImage(db, db.sdbSlots[slot], prompt, in, position)) {
        // Nothing half-read stays behind: the slot is free again and its root is gone.
        removeSdb(db, slot);
        return false;
    }
    // Box Infos is shared by all SDBs, so its root is made only with the first one and only if it
    // is not there yet. If that fails, the SDB is taken out again, as after a failed read.
    if (db.sdbCount() == 1 && !boxInfosRoot(db) && !registerBoxInfos(db, prompt)) {
        removeSdb(db, slot);
        return false;
    }
    return true;
}

// The UBI record that may follow a bare SDB image.
int readTrailingUbi(Database& db, Prompt& prompt, FileSource& in) {
    std::uint8_t raw[binfmt::kBlockHeaderSize];
    const std::size_t got = in.read(raw, sizeof raw);
    // The file ending right behind the image is the normal case of a bare SDB without a UBI. Only
    // a header that is cut short is an error.
    if (got == 0)
        return 1;
    if (got != sizeof raw) {
        prompt.show(kInvalidFormat, Icon::Error);
        return 0;
    }
    if (db.ubiCount() >= db.maxUbis) {
        prompt.show(
            formatText("Can't add USER BOX Information. It exceeds the limit %d.", int(db.maxUbis)),
            Icon::Error);
        return 0;
    }
    const BlockHeader header = decodeBlockHeader(raw);
    // Records of another size belong to another receiver project, as in a container.
    if (header.recordSize != UserBoxInfo::kFileSize &&
        header.recordSize != UserBoxInfo::kOlderFileSize) {
        prompt.show(kUbiProjectMismatch, Icon::Information);
        return 1;
    }
    // The record is numbered after those already held: with two UBIs in the database it becomes
    // UBI3.
    return readUbiRecord(db, prompt, in, header.recordSize,
                         formatText("UBI%d", int(db.ubiCount() + 1)))
               ? 1
               : 0;
}

// Opens the SDBs of the directory in order and then the UBI block. A failure removes only the SDB
// being read; those opened before it are still in the database when this returns 0. firstPosition
// is the position that the first new SDB would take.
int openContainer(Database& db, Prompt& prompt, const platform::TempDir& temp, FileSource& file,
                  const std::uint8_t (&header)[binfmt::kContainerHeaderSize],
                  std::uint8_t firstPosition) {
    using namespace binfmt;
    if (header[kHdrFileVersion] != 0) {
        prompt.show(kUnsupportedVersion, Icon::Error);
        return 0;
    }

    // A compressed container is read from an inflated copy: the header, then the payload.
    std::optional<InflatedCopy> wholeCopy;
    // From here on everything reads through this pointer, which is moved to the inflated copy when
    // there is one. The header is put in front of that copy, so the offsets in the directory hold
    // for both.
    FileSource* in = &file;
    if (header[kHdrCompressed]) {
        wholeCopy.emplace(temp.file("~00tmp.bin"));
        if (!wholeCopy->load(prompt, file, loadU32(header + kHdrStoredSize),
                             loadU32(header + kHdrPayloadSize), kMaxPayloadBytes, header,
                             sizeof header))
            return 0;
        file.close();
        in = &wholeCopy->source();
        db.compressWholeFile = 1;
    } else {
        db.compressWholeFile = 0;
    }

    const std::uint16_t sdbEntries = loadU16(header + kHdrSdbCount);
    const std::uint16_t ubiCount = loadU16(header + kHdrUbiCount);
    for (std::uint32_t i = 0; i < sdbEntries; ++i) {
        // Checked before the entry is even read: nothing past the limit is used.
        if (db.sdbCount() >= db.maxSdbs) {
            prompt.show(
                formatText("Can not open more than %d SDBs (Opened %d of %d SDBs in the bin).",
                           int(db.maxSdbs), int(i), int(sdbEntries)),
                Icon::Information);
            // Leaves only the loop: the UBI block is still read, and reaching the limit is not a
            // failure.
            break;
        }
        std::uint8_t entry[kDirectoryEntrySize];
        // Reads the entry and then moves to the image it points to. Both the plain read and the
        // inflating below start from that place.
        if (!in->seek(kContainerHeaderSize + std::uint64_t{kDirectoryEntrySize} * i) ||
            in->read(entry, sizeof entry) != sizeof entry ||
            !in->seek(loadU32(entry + kEntryOffset))) {
            prompt.show(kInvalidFormat, Icon::Error);
            return 0;
        }
        const std::string name = nameOfField(entry + kEntryName, kEntryNameSize, kSdbNameLength);

        // Declared inside the loop so that each copy ends with its entry, before the next one uses
        // the same temporary name.
        std::optional<InflatedCopy> part;
        FileSource* image = in;
        if (entry[kEntryCompressed]) {
            part.emplace(temp.file("TempSDB.bin"));
            // No header is passed here, unlike for the whole file: an inflated image begins with
            // its own header and is read from its start.
            if (!part->load(prompt, *in, loadU32(entry + kEntryStoredSize),
                            loadU32(entry + kEntryImageSize), kMaxImageBytes))
                return 0;
            image = &part->source();
        }

        const std::uint8_t slot = claimSdbSlot(db);
        db.currentSdbSlot = slot;
        // Positions count from 1, so with two SDBs open the new one gets position 3. The value has
        // to be taken before registerSdb is called, and the tree lookups in readSdbImage use the
        // same number.
        const auto position = static_cast<std::uint32_t>(db.sdbCount() + 1);
        if (!registerSdb(db, prompt, slot, position, name, entry[kEntryCompressed] ? 1 : 0))
            return 0;
        if (!addSdbFromImage(db, prompt, *image, slot, position))
            return 0;
    }

    // When no SDB was added, the UBIs of the file are not taken either. With two SDBs open before,
    // firstPosition is 3, and a count still at 2 ends here.
    if (ubiCount == 0 || db.sdbCount() < firstPosition)
        return 1;

    std::uint8_t entry[kDirectoryEntrySize];
    // The UBI entry comes after all SDB entries of the file, so the index is sdbEntries even when
    // the limit stopped the loop earlier.
    if (!in->seek(kContainerHeaderSize + std::uint64_t{kDirectoryEntrySize} * sdbEntries) ||
        in->read(entry, sizeof entry) != sizeof entry || !in->seek(loadU32(entry + kEntryOffset))) {
        prompt.show(kInvalidFormat, Icon::Error);
        return 0;
    }
    const bool compressed = entry[kEntryCompressed] != 0;
    std::optional<InflatedCopy> part;
    if (compressed) {
        part.emplace(temp.file("TempUBI.bin"));
        if (!part->load(prompt, *in, loadU32(entry + kEntryStoredSize),
                        loadU32(entry + kEntryImageSize), kMaxUbiBlockBytes))
            return 0;
    }
    // Set only once the block has been inflated, so a failed load leaves the earlier setting
    // alone. The root's icon is changed along with it.
    db.ubiCompressOnSave = compressed ? 1 : 0;
    if (Node* root = boxInfosRoot(db))
        db.tree.setImage(root, compressed ? NodeImage::Compressed : NodeImage::Normal);
    return readUbiBlock(db, prompt, part ? part->source() : *in) ? 1 : 0;
}

// A bare image carries no directory and so no name; the SDB is named after its position, such as
// SDB3. At the limit nothing is touched and the result is still 1.
int openBareImage(Database& db, Prompt& prompt, FileSource& in) {
    if (db.sdbCount() >= db.maxSdbs) {
        prompt.show(formatText("Can not open more than %d SDBs (opened 0 of 1 SDBs in the bin).",
                               int(db.maxSdbs)),
                    Icon::Information);
        return 1;
    }
    const std::uint8_t slot = claimSdbSlot(db);
    db.currentSdbSlot = slot;
    const auto position = static_cast<std::uint32_t>(db.sdbCount() + 1);
    if (!registerSdb(db, prompt, slot, position, formatText("SDB%d", int(position)), 0))
        return 0;
    // openBinFile has already consumed the first bytes to look for the marker, and they belong to
    // the image header, so reading starts again at 0.
    if (!in.seek(0) || !addSdbFromImage(db, prompt, in, slot, position))
        return 0;
    return readTrailingUbi(db, prompt, in);
}

} // namespace

int openBinFile(Database& db, Prompt& prompt, const platform::TempDir& temp, const fs::path& path) {
    // Kept to tell afterwards whether any SDB was added and where the first new one stands.
    const std::uint8_t before = db.sdbCount();
    FileSource file;
    if (!file.open(path)) {
        prompt.show(kFileAccessError, Icon::Error);
        return 0;
    }

    std::uint8_t header[binfmt::kContainerHeaderSize]{};
    const std::size_t got = file.read(header, sizeof header);
    int result = 0;
    // The length test makes sure that the marker byte was really read. A shorter file goes on as a
    // bare image, where the header check rejects it with a message.
    if (got > binfmt::kHdrMarker && header[binfmt::kHdrMarker] == binfmt::kContainerMarker) {
        if (got != sizeof header) {
            prompt.show(kInvalidFormat, Icon::Error);
            return 0;
        }
        result =
            openContainer(db, prompt, temp, file, header, static_cast<std::uint8_t>(before + 1));
    } else {
        result = openBareImage(db, prompt, file);
    }
    // Selects the first SDB that this call added. If the limit kept every SDB out, the result can
    // be 1 with nothing new, and the selection stays as it was.
    if (result && db.sdbCount() > before)
        selectNode(db, sdbRootAt(db, before + 1u));
    return result;
}

// Reads the blocks strictly in file order, since each one starts where the one before it ended.
// The SDB must be a freshly claimed slot whose root is already registered at position. Records
// come first and their nodes last, when it is settled what is kept. On 0 the SDB is left half
// filled, and the caller has to remove it.
int readSdbImage(Database& db, StaticDatabase& sdb, Prompt& prompt, FileSource& in,
                 std::uint32_t position) {
    using namespace binfmt;
    const std::uint8_t slot = slotOf(db, sdb);
    Losses losses;

    // 1. Image header.
    std::uint8_t header[kImageHeaderSize];
    db.switchFieldLevel = 0;
    if (in.read(header, sizeof header) != sizeof header || header[0] != kMagic0 ||
        header[1] != kMagic1) {
        prompt.show(kMagicMismatch, Icon::Error);
        return 0;
    }
    // Needed only in step 7, where it decides whether a favourite block may follow.
    const std::uint16_t formatVersion = loadU16(header + kImgFormatVersion);

    // 2. LNBs.
    auto block = readBlockHeader(in, prompt);
    if (!block)
        return 0;
    // The count must be checked before the read below, whose buffer has room for exactly kMaxLnbs
    // records.
    if (block->count > kMaxLnbs) {
        prompt.show(kTooManyLnbs, Icon::Error);
        return 0;
    }
    {
        std::uint8_t raw[kMaxLnbs * LnbRecord::kFileSize];
        const std::size_t size = block->count * LnbRecord::kFileSize;
        if (in.read(raw, size) != size) {
            prompt.show(kInvalidFormat, Icon::Error);
            return 0;
        }
        sdb.lnbCount = block->count;
        for (std::size_t i = 0; i < sdb.lnbCount; ++i)
            sdb.lnbs[i].load(raw + i * LnbRecord::kFileSize);
    }

    // 3. Satellites. The file always holds 85; more is not a file of ours.
    block = readBlockHeader(in, prompt);
    if (!block)
        return 0;
    if (block->count > kMaxSatellites) {
        prompt.show(kTooManySatellites, Icon::Error);
        return 0;
    }
    sdb.satellites.reserve(block->count);
    for (std::uint16_t i = 0; i < block->count; ++i) {
        std::uint8_t raw[SatelliteRecord::kFileSize];
        if (in.read(raw, sizeof raw) != sizeof raw) {
            prompt.show(kInvalidFormat, Icon::Error);
            return 0;
        }
        auto sat = std::make_unique<SatelliteRecord>();
        sat->load(raw);
        // An LNB number outside the table is replaced by 0, so that it can be used as an index.
        // The bound is the size of the table, not the number of LNBs this file has.
        if (sat->lnbIndex() >= kMaxLnbs)
            sat->setLnbIndex(0);
        sdb.satellites.push_back(std::move(sat));
    }

    // 4. Carriers, each put into its satellite's list. A carrier of a satellite the SDB does not
    // hold, or one past the limit, is left out together with its services.
    block = readBlockHeader(in, prompt);
    if (!block)
        return 0;
    // Has an entry for every carrier of the file, in file order, so that step 5 can walk the
    // services even of those left out.
    std::vector<FileCarrier> fileCarriers(block->count);
    sdb.carriers.reserve(std::min<std::size_t>(block->count, kMaxCarriers));
    for (FileCarrier& fc : fileCarriers) {
        std::uint8_t raw[CarrierRecord::kFileSize];
        if (in.read(raw, sizeof raw) != sizeof raw) {
            prompt.show(kInvalidFormat, Icon::Error);
            return 0;
        }
        auto carrier = std::make_unique<CarrierRecord>();
        carrier->load(raw);
        // Taken before anything can drop the carrier, and before step 5 overwrites the record's
        // own count with the number of services kept.
        fc.serviceCount = carrier->serviceCount();
        const std::uint32_t satIndex = carrier->satelliteIndex();
        // Tested before the limit, so a carrier without a satellite is counted once and under this
        // reason.
        if (satIndex >= sdb.satelliteCount()) {
            ++losses.carriersWithoutSatellite;
            continue;
        }
        if (sdb.carriers.size() >= kMaxCarriers) {
            ++losses.carriersOverLimit;
            continue;
        }
        SatelliteRecord* sat = sdb.satellites[satIndex].get();
        // The lists grow as records arrive: counts in the file are not trusted with memory.
        carrier->satellite = sat;
        sat->carrierList.push_back(carrier.get());
        // The plain pointers here and in the satellite's list stay valid after the move below,
        // because only the ownership moves and the record remains where it is.
        fc.record = carrier.get();
        sdb.carriers.push_back(std::move(carrier));
    }
    // The lists hold exactly the carriers that name each satellite, so the counts follow them.
    for (auto& sat : sdb.satellites)
        sat->setCarrierCount(static_cast<std::uint32_t>(sat->carrierList.size()));

    // 5. Services, grouped by carrier in carrier order. serviceIndex maps each file index to the
    // index of the service kept, for the order list and the favourite groups.
    block = readBlockHeader(in, prompt);
    if (!block)
        return 0;
    const std::uint16_t fileServices = block->count;
    // Everything starts as dropped, and only a service that is kept gets an index. Those skipped
    // or never reached need no further handling.
    std::vector<std::uint32_t> serviceIndex(fileServices, kDropped);
    sdb.services.reserve(std::min<std::size_t>(fileServices, kMaxServices));
    std::size_t fileIndex = 0;
    bool truncated = false;
    // If the first carrier was left out with 2 services and the second is kept with 3, file
    // indices 0 and 1 stay dropped, and 2, 3 and 4 become services 0, 1 and 2.
    for (FileCarrier& fc : fileCarriers) {
        CarrierRecord* carrier = fc.record;
        // Never takes more than the block still holds. With 10 services in the file, 8 of them
        // read and a carrier that counts 5, take is 2 and 3 are reported as missing.
        const std::size_t take = std::min<std::size_t>(fc.serviceCount, fileServices - fileIndex);
        losses.servicesMissing += fc.serviceCount - take;
        // fileIndex advances in the loop header, so it also moves on when a service is dropped
        // with continue and stays in step with the bytes read.
        for (std::size_t k = 0; k < take && !truncated; ++k, ++fileIndex) {
            std::uint8_t raw[ServiceRecord::kFileSize];
            if (in.read(raw, sizeof raw) != sizeof raw) {
                truncated = true;
                break;
            }
            if (!carrier) {
                ++losses.servicesOfDroppedCarriers;
                continue;
            }
            if (sdb.services.size() >= kMaxServices) {
                ++losses.servicesOverLimit;
                continue;
            }
            auto service = std::make_unique<ServiceRecord>();
            service->load(raw);
            service->carrier = carrier;
            carrier->serviceList.push_back(service.get());
            serviceIndex[fileIndex] = static_cast<std::uint32_t>(sdb.services.size());
            sdb.services.push_back(std::move(service));
        }
        // The count from the file may include services that were missing or over the limit, so it
        // is replaced by the length of the list.
        if (carrier)
            carrier->setServiceCount(static_cast<std::uint32_t>(carrier->serviceList.size()));
        if (truncated)
            break;
    }
    if (truncated) {
        prompt.show(kInvalidFormat, Icon::Error);
        return 0;
    }
    // The carriers account for fewer services than the block holds. The rest is skipped by its
    // size in bytes, because the order list starts right behind it.
    if (fileIndex < fileServices) {
        const std::size_t surplus = fileServices - fileIndex;
        if (in.skip(surplus * ServiceRecord::kFileSize) != surplus * ServiceRecord::kFileSize) {
            prompt.show(kInvalidFormat, Icon::Error);
            return 0;
        }
        losses.servicesWithoutCarrier += surplus;
    }

    // 6. The order list. A file that ends before it gets the storage order; entries that name no
    // kept service, or name one twice, are dropped and the services they miss follow in storage
    // order, so the list is always a permutation.
    {
        // The contents of this header are not used: the list has one entry for each service in the
        // file, so its length is already known. If the file ends here, got becomes 0 and storage
        // order fills the list.
        std::uint8_t raw[kBlockHeaderSize];
        (void)in.read(raw, sizeof raw);
        std::vector<std::uint8_t> list(std::size_t{fileServices} * 2);
        const std::size_t got = fileServices ? in.read(list.data(), list.size()) : 0;
        // The list is padded to a multiple of four bytes: three entries take 6 bytes and 2 more
        // follow. The padding is read so that step 7 starts at the next header.
        if (got == list.size() && (fileServices & 1u)) {
            std::uint8_t pad[2];
            (void)in.read(pad, sizeof pad);
        }
        std::vector<bool> listed(sdb.serviceCount(), false);
        sdb.serviceOrder.reserve(sdb.serviceCount());
        // Only whole entries that arrived are looked at. For three kept services and the entries
        // 2, 2 and 7, the first is taken, the repeated 2 and the 7 are counted as invalid, and the
        // loop after this one adds 0 and 1, giving 2, 0, 1.
        for (std::size_t i = 0; i < got / 2; ++i) {
            const std::uint16_t entry = loadU16(list.data() + 2 * i);
            if (entry >= fileServices) {
                ++losses.orderEntriesInvalid;
                continue;
            }
            const std::uint32_t index = serviceIndex[entry];
            if (index == kDropped)
                continue; // the service itself was left out, and is counted there
            if (listed[index]) {
                ++losses.orderEntriesInvalid;
                continue;
            }
            listed[index] = true;
            sdb.serviceOrder.push_back(static_cast<std::uint16_t>(index));
        }
        // Adds the services that no valid entry named, so that each kept service stands in the
        // order exactly once.
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (!listed[i])
                sdb.serviceOrder.push_back(static_cast<std::uint16_t>(i));
    }

    // 7. Favourite groups, in format 6 only. A block of another name is left unread: after a
    // bare image it is the UBI record's header. Groups past the eighth are read over, so that
    // what follows the image is found where it is.
    if (formatVersion == kFormatWithFavourites) {
        // Remembered because the block's name is known only after its header has been read, and
        // the header has to be given back if it belongs to something else.
        const std::uint64_t blockStart = in.tell();
        std::uint8_t raw[kBlockHeaderSize];
        const std::size_t got = in.read(raw, sizeof raw);
        // A header that is cut short is given back as well. It is then up to the reader of what
        // follows the image to judge it.
        if (got != sizeof raw || decodeBlockHeader(raw).name != kFavouriteBlockName) {
            in.seek(blockStart);
        } else {
            const std::uint16_t groups = decodeBlockHeader(raw).count;
            std::vector<std::uint16_t> tvRaw, radioRaw;
            for (std::uint16_t g = 0; g < groups; ++g) {
                std::uint8_t groupRaw[FavouriteGroup::kFileSize];
                if (in.read(groupRaw, sizeof groupRaw) != sizeof groupRaw) {
                    prompt.show(kInvalidFormat, Icon::Error);
                    return 0;
                }
                // The member counts are needed to get past any group, even one that will not be
                // kept, so they are read through a temporary group first.
                FavouriteGroup probe;
                probe.load(groupRaw);
                const std::size_t tvCount = probe.tvCount(), radioCount = probe.radioCount();
                std::uint8_t pad[2];
                // Both member lists share one padding: 3 TV and 2 radio members make 5 entries or
                // 10 bytes, followed by 2 more. The order of the conditions is the order of the
                // data in the file.
                if (!readMembers(in, tvCount, tvRaw) || !readMembers(in, radioCount, radioRaw) ||
                    ((tvCount + radioCount) % 2 == 1 && in.read(pad, sizeof pad) != sizeof pad)) {
                    prompt.show(kInvalidFormat, Icon::Error);
                    return 0;
                }
                if (g >= kFavouriteGroups) {
                    ++losses.groupsBeyondEight;
                    continue;
                }
                FavouriteGroup& group = sdb.favourites[g];
                group.load(groupRaw);
                // Group g owns bit g of the favourite mask, so group 3 uses the value 8. The TV
                // and the radio half share that bit.
                const std::uint32_t bit = 1u << g;
                adoptMembers(group.tvMembers, tvRaw, serviceIndex, kMaxTvMembers, sdb, bit, losses);
                adoptMembers(group.radioMembers, radioRaw, serviceIndex, kMaxRadioMembers, sdb, bit,
                             losses);
                // Comes after both lists are final, since adoptMembers may have shortened either
                // of them.
                group.syncCounts();
            }
            // The group nodes are already in the tree, so they only get the names just read. A
            // folder that is not found is passed over, and the remainder keeps the index within
            // the eight groups.
            Node* root = sdbRootAt(db, position);
            for (NodeKind kind : {NodeKind::TvFavourites, NodeKind::RadioFavourites}) {
                Node* folder = sdbFolder(root, kind);
                for (std::size_t g = 0; folder && g < folder->childCount(); ++g) {
                    const FavouriteGroup& group = sdb.favourites[g % kFavouriteGroups];
                    db.tree.setLabel(folder->child(g), kind == NodeKind::TvFavourites
                                                           ? group.tvName()
                                                           : group.radioName());
                }
            }
        }
    }

    // 8. Tree nodes, and each service's place within its satellite.
    for (std::uint32_t n = 1; n <= sdb.lnbCount; ++n)
        if (!addLnbNode(db, prompt, slot, position, n, sdb.lnbs[n - 1], Place::last()))
            return 0;
    // Nodes count from 1 while the arrays count from 0, hence the s - 1 and c - 1 below. The
    // satellite's node must exist first, as its carriers are added beneath it.
    for (std::uint32_t s = 1; s <= sdb.satelliteCount(); ++s) {
        SatelliteRecord& sat = *sdb.satellites[s - 1];
        Node* satNode = addSatelliteNode(db, prompt, slot, position, s, sat, Place::last());
        if (!satNode)
            return 0;
        for (std::uint32_t c = 1; c <= sat.carrierList.size(); ++c) {
            CarrierRecord& carrier = *sat.carrierList[c - 1];
            if (!addCarrierNode(db, prompt, slot, c, carrier, satNode, Place::last()))
                return 0;
            // The place is that of the carrier within its satellite, not within the SDB, and
            // counts from 0: services of a satellite's third carrier get 2.
            for (ServiceRecord* service : carrier.serviceList)
                service->carrierPosition = static_cast<std::uint16_t>(c - 1);
        }
    }

    // Reported once, after everything has succeeded, so the user does not get a message for each
    // record. The SDB stays open and the result is still 1.
    const std::string lost = losses.describe();
    if (!lost.empty()) {
        const Node* root = sdbRootAt(db, position);
        prompt.show(formatText("Some records of %s could not be used and were left out:",
                               root ? root->label().c_str() : "the SDB") +
                        lost,
                    Icon::Warning);
    }
    return 1;
}

} // namespace vexo::database
