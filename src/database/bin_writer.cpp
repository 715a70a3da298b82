/*
 * Serialises databases held in memory into little-endian binary images and wraps chosen ones in a
 * container file. ByteSink appends bytes to a buffer, and the block helpers use it to lay out the
 * LNB, satellite, carrier, service, order and favourite blocks in sequence. Two builders produce
 * an SDB image: one covers the whole SDB and renumbers its records in place, the other works on
 * copies for a subset of satellites. writeBinFile puts such images and an optional UBI block
 * behind a header and directory, compressing parts or the whole payload as flagged, and touches
 * the disk only once everything is in memory.
 */
#include "database/bin_writer.h"

#include "database/bin_format.h"
#include "database/compression.h"
#include "database/file_source.h"
#include "database/text_format.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>

namespace vexo::database {

namespace fs = std::filesystem;
using platform::Icon;
using platform::Owner;
using platform::Prompt;

namespace {

// Marks a service that no carrier lists. It lies far above any 16-bit file index, so it cannot be
// mistaken for a real one.
constexpr std::uint32_t kUnwritten = std::numeric_limits<std::uint32_t>::max();

// Appends to a buffer owned by the caller, which must outlive the sink. Multi-byte values go out
// low byte first whatever the host order: u16(0x1234) gives 34 12.
class ByteSink {
  public:
    explicit ByteSink(ImageBytes& out) : out_(out) {}
    // The cast keeps the low eight bits, which lets u16 and u32 pass shifted values without
    // masking them.
    void u8(std::uint32_t v) { out_.push_back(static_cast<std::uint8_t>(v)); }
    void u16(std::uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    // Writes exactly `size` bytes: a longer string is cut, a shorter one is padded with zeros.
    // "ab" with size 4 gives 61 62 00 00, while a string that fills the field gets no terminator.
    void text(std::string_view s, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    }
    template <typename Record> void record(const Record& r) {
        const std::size_t at = out_.size();
        // The buffer grows before the pointer is formed, because resize may move the storage. The
        // record then writes its kFileSize bytes straight into the new space.
        out_.resize(at + Record::kFileSize);
        r.store(out_.data() + at);
    }
    void blockHeader(std::string_view name, std::uint32_t recordSize, std::size_t count,
                     std::uint32_t marker = 0xFFFF) {
        text(name, binfmt::kBlockNameSize);
        u16(recordSize);
        u16(marker);
        // The count occupies 16 bits, so larger values lose their upper part.
        u16(static_cast<std::uint32_t>(count));
        u16(marker);
    }
    std::size_t size() const { return out_.size(); }

  private:
    ImageBytes& out_;
};

void imageHeader(ByteSink& w, const Database& db, std::uint16_t formatVersion) {
    w.u8(binfmt::kMagic0);
    w.u8(binfmt::kMagic1);
    w.u8(2);
    w.u8(0);
    w.u16(0);
    w.u16(formatVersion);
    for (int i = 0; i < 8; ++i)
        w.u8(0);
    w.text(std::string_view(db.userInitials.data(), 3), 3);
    w.u8(0);
    w.u8(db.sdbVersionMajor);
    w.u8(db.sdbVersionMinor);
    w.u8(0xFF);
    w.u8(0);
}

// Writes kMaxLnbs records however many the SDB has, with defaults taking the slots from lnbCount
// on.
void lnbBlock(ByteSink& w, const StaticDatabase& sdb, const DefaultRecords& defaults) {
    w.blockHeader("lnb", LnbRecord::kFileSize, kMaxLnbs);
    for (std::size_t i = 0; i < kMaxLnbs; ++i)
        w.record(i < sdb.lnbCount ? sdb.lnbs[i] : defaults.lnb);
}

// The satellites given, then filler entries up to the 85 the receiver expects.
void satelliteBlock(ByteSink& w, const std::vector<const SatelliteRecord*>& satellites,
                    const DefaultRecords& defaults) {
    w.blockHeader("Satelli", SatelliteRecord::kFileSize, kMaxSatellites);
    for (const SatelliteRecord* sat : satellites) {
        // The carrier count is set on a copy, so the satellite in memory stays as it was and the
        // file still agrees with carrierList.
        SatelliteRecord copy = *sat;
        copy.setCarrierCount(static_cast<std::uint32_t>(sat->carrierList.size()));
        w.record(copy);
    }
    // Fillers are numbered from 1 whatever comes before them: with 3 real satellites and room for
    // 85 they run from "NewSat 1" to "NewSat 82".
    for (std::size_t k = 1; satellites.size() + k <= kMaxSatellites; ++k) {
        SatelliteRecord filler = defaults.satellite;
        filler.setCarrierCount(0);
        filler.setName(formatText("NewSat %d", int(k)));
        w.record(filler);
    }
}

void orderBlock(ByteSink& w, const std::vector<std::uint16_t>& order) {
    w.blockHeader("OSL", 2, order.size());
    for (std::uint16_t v : order)
        w.u16(v);
    // Padding to a multiple of four bytes. The header count leaves it out: three entries are
    // announced as 3 but take 6 + 2 bytes.
    if (order.size() % 2 == 1)
        w.u16(0xFFFF);
}

// Translates a service's index in memory to its index in the file. An index outside the table and
// a service that was not written both give 0xFFFF.
std::uint16_t fileIndexOr(const std::vector<std::uint32_t>& newIndex, std::uint16_t old) {
    return old < newIndex.size() && newIndex[old] != kUnwritten
               ? static_cast<std::uint16_t>(newIndex[old])
               : std::uint16_t{0xFFFF};
}

void favouriteBlock(ByteSink& w, const StaticDatabase& sdb,
                    const std::vector<std::uint32_t>& newIndex) {
    w.blockHeader("FGLblk", 0, kFavouriteGroups);
    for (const FavouriteGroup& group : sdb.favourites) {
        // Only the record words and name fields are copied; the member lists are read from the
        // original group. The counts can then be refreshed without changing the SDB.
        FavouriteGroup copy;
        copy.w = group.w;
        copy.tvNameField = group.tvNameField;
        copy.radioNameField = group.radioNameField;
        // The counts come from the full lists, including members that end up as 0xFFFF, so they
        // match the number of words that follow the record.
        setBits(copy.w[0], 4, 12, static_cast<std::uint32_t>(group.tvMembers.size()));
        setBits(copy.w[0], 16, 12, static_cast<std::uint32_t>(group.radioMembers.size()));
        w.record(copy);
        // A member naming no written service is written as 0xFFFF.
        for (std::uint16_t m : group.tvMembers)
            w.u16(fileIndexOr(newIndex, m));
        for (std::uint16_t m : group.radioMembers)
            w.u16(fileIndexOr(newIndex, m));
        // TV and radio members are padded together, not separately: 2 TV and 1 radio make three
        // words, so one more is added.
        if ((group.tvMembers.size() + group.radioMembers.size()) % 2 == 1)
            w.u16(0xFFFF);
    }
}

// The UBI names are the labels of their nodes, in table order.
std::string ubiName(const Database& db, std::size_t i) {
    const Node* box = boxInfosRoot(db);
    const Node* node = box ? box->child(i) : nullptr;
    std::string name = node ? node->label() : formatText("UBI%d", int(i + 1));
    if (name.size() > kUbiNameLength)
        name.resize(kUbiNameLength);
    return name;
}

// Compresses `bytes` in place; false after the wrapper told the user it failed.
bool compressInPlace(Prompt& prompt, ImageBytes& bytes) {
    // compressBound gives the worst-case output size, so data that does not shrink still fits.
    // `bytes` is replaced only after success.
    ImageBytes packed(compressBound(bytes.size()));
    const std::size_t length = compressBuffer(prompt, bytes.size(), bytes.data(), packed.data(),
                                              kDefaultCompressionLevel, {});
    if (length == 0)
        return false;
    packed.resize(length);
    bytes = std::move(packed);
    return true;
}

} // namespace

BinSelection BinSelection::everything(const Database& db) {
    // The flags in `sdbs` follow the tree order of the SDB roots, those in `ubis` the table order;
    // writeBinFile reads both the same way.
    BinSelection s;
    s.sdbs.assign(sdbRootsInTreeOrder(db).size(), true);
    s.ubis.assign(db.ubiCount(), true);
    return s;
}

BinSelection BinSelection::oneSdb(const Database& db, std::uint32_t position) {
    BinSelection s;
    s.sdbs.assign(sdbRootsInTreeOrder(db).size(), false);
    // Positions count from 1, so position 1 sets flag 0. Zero or a position past the last SDB
    // selects nothing, and `ubis` stays empty, so no UBI is written either.
    if (position >= 1 && position <= s.sdbs.size())
        s.sdbs[position - 1] = true;
    return s;
}

BinSelection BinSelection::someSatellites(const Database& db, std::uint32_t position,
                                          std::vector<std::uint16_t> satellites) {
    BinSelection s = oneSdb(db, position);
    s.mode = Mode::Satellites;
    s.satellites = std::move(satellites);
    return s;
}

// Writes the whole SDB and stores the new carrier, satellite and service positions in the records
// in memory too, which is why `sdb` is not const. Those changes remain even if saving fails later.
ImageBytes buildSdbImage(const Database& db, StaticDatabase& sdb) {
    ImageBytes out;
    // Only a starting capacity; the buffer still grows if the image needs more.
    out.reserve(512 + 28 * kMaxSatellites + 36 * sdb.carrierCount() + 34 * sdb.serviceCount());
    ByteSink w(out);
    imageHeader(w, db, binfmt::kFormatWithFavourites);
    lnbBlock(w, sdb, db.defaults);

    std::vector<const SatelliteRecord*> satellites;
    // Carriers point to their satellite by address, so this map turns the pointer into the
    // position used in the file.
    std::unordered_map<const SatelliteRecord*, std::uint32_t> satelliteIndex;
    for (const auto& sat : sdb.satellites) {
        satelliteIndex.emplace(sat.get(), static_cast<std::uint32_t>(satellites.size()));
        satellites.push_back(sat.get());
    }
    satelliteBlock(w, satellites, db.defaults);

    // Carriers in their order, each told where its satellite and its services stand in the file.
    w.blockHeader("Carrier", CarrierRecord::kFileSize, sdb.carrierCount());
    std::uint32_t firstService = 0;
    for (const auto& carrier : sdb.carriers) {
        const SatelliteRecord* sat = carrier->satellite;
        const auto found = satelliteIndex.find(sat);
        carrier->setLnbIndex(sat ? sat->lnbIndex() : 0);
        carrier->setSatelliteIndex(found != satelliteIndex.end() ? found->second : 0);
        // A running total, valid because the services are written below in this same carrier
        // order. Carriers with 3, 0 and 2 services start at 0, 3 and 3.
        carrier->setFirstService(firstService);
        carrier->setServiceCount(static_cast<std::uint32_t>(carrier->serviceList.size()));
        firstService += static_cast<std::uint32_t>(carrier->serviceList.size());
        w.record(*carrier);
    }

    // Services in carrier order get their file index; the order list and the groups follow it.
    std::unordered_map<const ServiceRecord*, std::uint32_t> oldIndex;
    oldIndex.reserve(sdb.serviceCount());
    for (std::size_t i = 0; i < sdb.services.size(); ++i)
        oldIndex.emplace(sdb.services[i].get(), static_cast<std::uint32_t>(i));
    // Indexed by position in sdb.services. If carrier 0 lists service 2, carrier 1 lists service 0
    // and none lists service 1, this becomes {1, kUnwritten, 0}.
    std::vector<std::uint32_t> newIndex(sdb.serviceCount(), kUnwritten);
    std::vector<ServiceRecord*> written;
    written.reserve(sdb.serviceCount());
    for (std::size_t c = 0; c < sdb.carriers.size(); ++c)
        for (ServiceRecord* service : sdb.carriers[c]->serviceList) {
            service->setCarrierIndex(static_cast<std::uint32_t>(c));
            if (const auto it = oldIndex.find(service); it != oldIndex.end())
                newIndex[it->second] = static_cast<std::uint32_t>(written.size());
            written.push_back(service);
        }
    w.blockHeader("Service", ServiceRecord::kFileSize, written.size());
    for (const ServiceRecord* service : written)
        w.record(*service);

    // The order list holds every written service once, whatever the list in memory lacks.
    std::vector<std::uint16_t> order;
    order.reserve(written.size());
    std::vector<bool> listed(written.size(), false);
    for (std::uint16_t old : sdb.serviceOrder) {
        const std::uint16_t n = fileIndexOr(newIndex, old);
        // An unwritten service arrives as 0xFFFF and fails the range test; `listed` drops repeats.
        // With the table {1, kUnwritten, 0}, a stored order of 0, 1, 2, 0 becomes 1, 0.
        if (n < written.size() && !listed[n]) {
            listed[n] = true;
            order.push_back(n);
        }
    }
    for (std::size_t n = 0; n < written.size(); ++n)
        if (!listed[n])
            order.push_back(static_cast<std::uint16_t>(n));
    orderBlock(w, order);

    favouriteBlock(w, sdb, newIndex);
    return out;
}

// Builds an image of the listed satellites with their carriers and services, renumbered from 0 in
// list order: for {4, 1}, satellite 4 becomes 0 and satellite 1 becomes 1. Every change is made on
// copies, so the SDB is untouched. No favourite block follows, and the format version in the
// header says so.
ImageBytes buildSelectedSatellites(const Database& db, const StaticDatabase& sdb,
                                   const std::vector<std::uint16_t>& list) {
    std::vector<const SatelliteRecord*> satellites;
    // Indices past the end are skipped, and satellites beyond kMaxSatellites are dropped so the
    // fixed-size block cannot overflow.
    for (std::uint16_t i : list)
        if (i < sdb.satelliteCount() && satellites.size() < kMaxSatellites)
            satellites.push_back(sdb.satellites[i].get());

    ImageBytes out;
    ByteSink w(out);
    imageHeader(w, db, binfmt::kFormatWithoutFavourites);
    lnbBlock(w, sdb, db.defaults);
    satelliteBlock(w, satellites, db.defaults);

    std::size_t carrierCount = 0;
    for (const SatelliteRecord* sat : satellites)
        carrierCount += sat->carrierList.size();
    w.blockHeader("Carrier", CarrierRecord::kFileSize, carrierCount);
    std::uint32_t firstService = 0;
    for (std::size_t s = 0; s < satellites.size(); ++s)
        for (const CarrierRecord* carrier : satellites[s]->carrierList) {
            CarrierRecord copy = *carrier;
            copy.setSatelliteIndex(static_cast<std::uint32_t>(s));
            copy.setLnbIndex(satellites[s]->lnbIndex());
            copy.setFirstService(firstService);
            copy.setServiceCount(static_cast<std::uint32_t>(carrier->serviceList.size()));
            firstService += static_cast<std::uint32_t>(carrier->serviceList.size());
            w.record(copy);
        }

    // After the carrier loop, firstService equals the total number of services and so serves as
    // the count here.
    w.blockHeader("Service", ServiceRecord::kFileSize, firstService);
    std::uint32_t carrierIndex = 0;
    // Must visit satellites and carriers in the same order as the carrier loop above, otherwise
    // carrierIndex and the stored first-service values would point to the wrong records.
    for (const SatelliteRecord* sat : satellites)
        for (const CarrierRecord* carrier : sat->carrierList) {
            for (const ServiceRecord* service : carrier->serviceList) {
                ServiceRecord copy = *service;
                copy.setCarrierIndex(carrierIndex);
                w.record(copy);
            }
            // Advances for carriers without services too, since they also occupy a record.
            ++carrierIndex;
        }

    std::vector<std::uint16_t> order(firstService);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint16_t>(i);
    orderBlock(w, order);
    return out;
}

namespace {

// Returns the number of bytes written, or 0 after showing an error. The image goes out bare, with
// no container header and no compression.
std::size_t writeImageFile(Prompt& prompt, const fs::path& path, const ImageBytes& image) {
    if (!writeWholeFile(path, image.data(), image.size())) {
        prompt.show("Can not create file.", Icon::Error);
        return 0;
    }
    return image.size();
}

} // namespace

std::size_t writeSdbImage(const Database& db, StaticDatabase& sdb, Prompt& prompt,
                          const fs::path& path) {
    return writeImageFile(prompt, path, buildSdbImage(db, sdb));
}

std::size_t writeSelectedSatellites(const Database& db, const StaticDatabase& sdb, Prompt& prompt,
                                    const fs::path& path,
                                    const std::vector<std::uint16_t>& satellites) {
    return writeImageFile(prompt, path, buildSelectedSatellites(db, sdb, satellites));
}

// Assembles the container in memory: header, directory, SDB images, then one block for all UBIs.
// Returns 1 on success; a failed compression returns 0 before `path` is touched.
int writeBinFile(Database& db, Prompt& prompt, const fs::path& path,
                 const BinSelection& selection) {
    using namespace binfmt;
    const std::vector<Node*> roots = sdbRootsInTreeOrder(db);
    std::vector<Node*> chosen;
    // Flags and roots are matched by index and the shorter list ends the loop, so a root without a
    // flag is not chosen.
    for (std::size_t i = 0; i < roots.size() && i < selection.sdbs.size(); ++i)
        if (selection.sdbs[i])
            chosen.push_back(roots[i]);
    std::vector<std::size_t> ubis;
    for (std::size_t i = 0; i < db.ubiCount() && i < selection.ubis.size(); ++i)
        if (selection.ubis[i])
            ubis.push_back(i);
    const bool bySatellite = selection.mode == BinSelection::Mode::Satellites;

    ImageBytes file;
    ByteSink w(file);
    w.u8(kMagic0);
    w.u8(kMagic1);
    w.u8(db.sdbVersionMajor);
    w.u8(db.sdbVersionMinor);
    w.u8(kContainerMarker);
    w.u8(0);
    w.u8(0);
    w.u8(0xFF);
    w.text(std::string_view(db.userInitials.data(), 3), 3);
    w.u8(db.compressWholeFile ? 1 : 0);
    // The two sizes are not known yet; they are filled in at the end through kHdrPayloadSize and
    // kHdrStoredSize.
    w.u32(0xFFFFFFFF);
    w.u32(0xFFFFFFFF);
    w.u16(static_cast<std::uint32_t>(chosen.size()));
    w.u16(static_cast<std::uint32_t>(ubis.size()));
    const std::size_t directory = w.size();
    // Reserved before any image is appended, because entry offsets are taken from file.size().
    // Each SDB gets an entry and all UBIs share one: 2 SDBs and 3 UBIs need 3 entries.
    file.resize(directory + kDirectoryEntrySize * (chosen.size() + (ubis.empty() ? 0 : 1)), 0);

    // Computes the address anew on each call, since appending an image may move the buffer. A
    // pointer obtained here must not be used after the next insert.
    auto entryAt = [&](std::size_t k) { return file.data() + directory + kDirectoryEntrySize * k; };
    auto fillEntry = [&](std::size_t k, std::string_view name, bool compressed, std::size_t size,
                         std::size_t stored, std::size_t offset) {
        std::uint8_t* e = entryAt(k);
        for (std::size_t c = 0; c < kEntryNameSize; ++c)
            e[kEntryName + c] = c < name.size() ? static_cast<std::uint8_t>(name[c]) : 0;
        e[kEntryCompressed] = compressed ? 1 : 0;
        storeU32(e + kEntryImageSize, static_cast<std::uint32_t>(size));
        storeU32(e + kEntryStoredSize, static_cast<std::uint32_t>(stored));
        storeU32(e + kEntryOffset, static_cast<std::uint32_t>(offset));
    };

    for (std::size_t k = 0; k < chosen.size(); ++k) {
        StaticDatabase& sdb = db.sdbSlots[chosen[k]->tag().sdbSlot];
        ImageBytes image = bySatellite ? buildSelectedSatellites(db, sdb, selection.satellites)
                                       : buildSdbImage(db, sdb);
        // The entry counts what the image holds: with chosen satellites, only their carriers.
        std::size_t carriers = sdb.carrierCount(), services = sdb.serviceCount();
        if (bySatellite) {
            carriers = services = 0;
            for (std::uint16_t i : selection.satellites)
                if (i < sdb.satelliteCount())
                    for (const CarrierRecord* c : sdb.satellites[i]->carrierList) {
                        ++carriers;
                        services += c->serviceList.size();
                    }
        }
        // Taken before compression, so the entry can hold both the original and the stored size.
        const std::size_t size = image.size();
        if (sdb.compressOnSave && !compressInPlace(prompt, image))
            return 0;
        std::string name = chosen[k]->label();
        if (name.size() > kSdbNameLength)
            name.resize(kSdbNameLength);
        // The image is not appended yet, so file.size() is exactly where it will begin.
        fillEntry(k, name, sdb.compressOnSave != 0, size, image.size(), file.size());
        std::uint8_t* e = entryAt(k);
        storeU16(e + kEntryLnbCount, kMaxLnbs);
        storeU16(e + kEntrySatelliteCount, kMaxSatellites);
        storeU16(e + kEntryCarrierCount, static_cast<std::uint16_t>(carriers));
        storeU16(e + kEntryServiceCount, static_cast<std::uint16_t>(services));
        file.insert(file.end(), image.begin(), image.end());
    }

    if (!ubis.empty()) {
        ImageBytes block;
        ByteSink b(block);
        b.blockHeader(kUbiBlockName, UserBoxInfo::kFileSize, ubis.size(), 0x00FF);
        for (std::size_t i : ubis) {
            b.text(ubiName(db, i), UserBoxInfo::kNameSize);
            b.record(*db.ubiTable[i]);
        }
        const std::size_t size = block.size();
        if (db.ubiCompressOnSave && !compressInPlace(prompt, block))
            return 0;
        // The UBI entry comes after the SDB entries. The LNB, satellite, carrier and service
        // counts are not set for it.
        fillEntry(chosen.size(), kUbiEntryName, db.ubiCompressOnSave != 0, size, block.size(),
                  file.size());
        file.insert(file.end(), block.begin(), block.end());
    }

    // Measured before whole-file compression. The directory is part of this payload, and its
    // offsets refer to the uncompressed layout.
    const std::size_t payload = file.size() - kContainerHeaderSize;
    storeU32(file.data() + kHdrPayloadSize, static_cast<std::uint32_t>(payload));
    if (db.compressWholeFile) {
        // The header stays uncompressed, so the compression flag and both sizes can be read before
        // unpacking the rest.
        ImageBytes body(file.begin() + kContainerHeaderSize, file.end());
        if (!compressInPlace(prompt, body))
            return 0;
        file.resize(kContainerHeaderSize);
        file.insert(file.end(), body.begin(), body.end());
    }
    // Without whole-file compression this equals the payload size stored above.
    storeU32(file.data() + kHdrStoredSize,
             static_cast<std::uint32_t>(file.size() - kContainerHeaderSize));

    if (!replaceFile(path, file.data(), file.size())) {
        prompt.show(formatText("Could not creat file \"%s\".", path.string().c_str()), Icon::Error,
                    {}, Owner::None);
        return 0;
    }
    return 1;
}

int checkBinSizeLimit(Prompt& prompt, const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // The size lookup's error is tested first, because `size` means nothing when it failed and the
    // second call reuses `ec`.
    if (ec || !fs::is_regular_file(path, ec)) {
        prompt.show("Error No: -11 \n Save as BIN File", Icon::Error);
        return 0;
    }
    // A file of exactly kMaxBinFileSize bytes still passes.
    if (size > kMaxBinFileSize) {
        prompt.show("File size exceeds the limit. Can not continue.", Icon::Error);
        return 0;
    }
    return 1;
}

// Flips the flag that writeBinFile consults on the next save and updates the node's image to
// match; nothing is compressed here. The box node holds one flag for all UBIs, an SDB node the
// flag of its own slot. A null node or one of another kind is ignored.
void toggleCompressOnSave(Database& db, Node* node) {
    if (!node)
        return;
    std::uint32_t* flag = nullptr;
    if (node->tag().kind == NodeKind::BoxInfos)
        flag = &db.ubiCompressOnSave;
    else if (node->tag().kind == NodeKind::Sdb)
        flag = &db.sdbSlots[node->tag().sdbSlot].compressOnSave;
    if (!flag)
        return;
    *flag = *flag ? 0 : 1;
    db.tree.setImage(node, *flag ? NodeImage::Compressed : NodeImage::Normal);
}

} // namespace vexo::database
