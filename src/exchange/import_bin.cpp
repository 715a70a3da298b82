/*
 * Turns the three intermediate files of an import run into one SDB image. Each record passes from
 * a RecordReader through a toSatellite, toCarrier or toService conversion and out through
 * ImageWriter, so memory use does not depend on the length of the list. The image is written front
 * to back without seeking: header, LNBs, satellites, carriers, services, then the OSL table. A
 * block header holds its record count and comes before the records, so the counts are taken from
 * the file sizes up front. Parsers reach this through finishImportRun.
 */
#include "exchange/import_bin.h"

#include "database/text_format.h"

#include "database/bin_format.h"
#include "database/database.h"
#include "database/file_source.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vexo::exchange {

namespace {

using database::setBits;
using database::storeU16;

// Appends to the image; the stream buffers, the image is never held whole.
class ImageWriter {
  public:
    explicit ImageWriter(std::FILE* f) : file_(f) {}
    void bytes(const std::uint8_t* p, std::size_t n) {
        // A null file turns the write into a no-op, and the fclose in buildImportBin is guarded in
        // the same way.
        if (file_)
            std::fwrite(p, 1, n, file_);
    }
    template <std::size_t N> void bytes(const std::array<std::uint8_t, N>& a) {
        bytes(a.data(), a.size());
    }
    // Layout: name and NUL from byte 0, record size at 8, count at 12, and 0xFF in the bytes not
    // set. A name may have at most 7 characters: "Satelli" and its NUL fill bytes 0 to 7 exactly,
    // and a longer one would be overwritten by the record size.
    void blockHeader(const char* name, std::uint16_t recordSize, std::uint16_t count) {
        std::array<std::uint8_t, database::binfmt::kBlockHeaderSize> h{};
        h.fill(0xFF);
        const std::size_t len = std::strlen(name);
        std::memcpy(h.data(), name, len);
        h[len] = 0;
        storeU16(h.data() + 8, recordSize);
        storeU16(h.data() + 12, count);
        bytes(h);
    }

  private:
    std::FILE* file_;
};

// The records of one intermediate file, read one at a time.
template <class Record> class RecordReader {
  public:
    explicit RecordReader(const std::filesystem::path& path) {
        // The division drops an incomplete record at the end: 60 bytes of 28-byte satellites count
        // as 2. A file that does not open leaves the count at 0.
        if (in_.open(path))
            count_ = in_.size() / Record::kFileSize;
    }
    std::uint64_t count() const { return count_; }
    // Reads on from where the last call stopped and does not check for the end, so callers must
    // call it no more than count() times.
    Record next() {
        std::array<std::uint8_t, Record::kFileSize> raw{};
        in_.read(raw.data(), raw.size());
        Record r;
        r.load(raw.data());
        return r;
    }

  private:
    database::FileSource in_;
    std::uint64_t count_ = 0;
};

// Fields are copied one by one because the intermediate record also carries the marker and the
// wizard's selection and filter bits, which do not belong in the image. The setBits call fills the
// 18 bits from bit 14 to the end of the word (14 + 18 = 32) with ones.
database::SatelliteRecord toSatellite(const ImportSatelliteRecord& in) {
    database::SatelliteRecord out;
    out.setCarrierCount(in.carrierCount());
    out.setLnbIndex(0);
    out.setPosition(in.position());
    out.setNotFactoryDefault(1);
    out.setEast(in.east());
    out.setAngle(in.angle());
    setBits(out.w[1], 14, 18, 0x3FFFF);
    out.nameField = in.nameField;
    // Whatever follows the name's NUL is written as 0xFF, as the receiver's own images have it.
    auto nul = std::find(out.nameField.begin(), out.nameField.end(), '\0');
    // A name that fills the field has no NUL and stays as it is.
    if (nul != out.nameField.end())
        std::fill(nul + 1, out.nameField.end(), static_cast<char>(0xFF));
    return out;
}

// The first two words are taken over whole: symbol rate, LNB index, first service and service
// count. The third is rebuilt from its fields, since the intermediate one also holds the marker
// and the wizard's bits.
database::CarrierRecord toCarrier(const ImportCarrierRecord& in) {
    database::CarrierRecord out;
    out.w[0] = in.w[0];
    out.w[1] = in.w[1];
    out.setSatelliteIndex(in.satelliteIndex());
    out.setPolarization(in.polarization());
    out.setFec(in.fec());
    out.setNotFactoryDefault(1);
    setBits(out.w[2], 16, 16, 0xFFFF);
    out.nameField = in.nameField;
    out.frequency = in.frequency;
    return out;
}

// The intermediate record keeps the audio PID, PCR PID, free-to-air bit and service type in its
// trailing word w7, so each value is moved by its accessor instead of copying words.
database::ServiceRecord toService(const ImportServiceRecord& in) {
    database::ServiceRecord out;
    out.setProgramNumber(in.programNumber());
    out.setCarrierIndex(in.carrierIndex());
    out.setVideoPid(in.videoPid());
    out.setAudioPid(in.audioPid());
    out.setReceiverFlags(0xF);
    out.setPcrPid(in.pcrPid());
    out.setServiceType(in.serviceType());
    out.setFreeToAir(in.freeToAir());
    out.setFavouriteMask(0);
    out.setUnlocked(1);
    out.setNotFactoryDefault(1);
    out.setNameFlag(0);
    out.setPidFlag(0);
    setBits(out.w[2], 29, 3, 0x7);
    out.nameField = in.nameField;
    return out;
}

template <class Record> void writeRecord(ImageWriter& out, const Record& r) {
    std::array<std::uint8_t, Record::kFileSize> raw{};
    r.store(raw.data());
    out.bytes(raw);
}

} // namespace

int buildImportBin(const ImportRun& run, const database::DefaultRecords& defaults) {
    // The parsers' writers must be closed by now: records still in an ImportFileWriter's buffer
    // are not in the file, and the counts are fixed here from the file sizes.
    RecordReader<ImportSatelliteRecord> satellites(run.satelliteFile());
    RecordReader<ImportCarrierRecord> carriers(run.carrierFile());
    RecordReader<ImportServiceRecord> services(run.serviceFile());

    std::FILE* file = database::openFile(run.importBinFile(), "wb");
    ImageWriter out(file);

    std::array<std::uint8_t, database::binfmt::kImageHeaderSize> header{};
    // The fill comes first, so that header bytes not set below stay 0xFF.
    header.fill(0xFF);
    header[0] = database::binfmt::kMagic0;
    header[1] = database::binfmt::kMagic1;
    header[2] = 2;
    header[3] = 0;
    header[4] = 0;
    storeU16(header.data() + database::binfmt::kImgFormatVersion,
             database::binfmt::kFormatWithoutFavourites);
    std::memcpy(header.data() + database::binfmt::kImgInitials,
                database::kDefaultUserInitials.data(), 3);
    header[database::binfmt::kImgVersionMajor] = 1;
    header[database::binfmt::kImgVersionMinor] = 0;
    out.bytes(header);

    out.blockHeader("lnb", database::LnbRecord::kFileSize, database::kMaxLnbs);
    // Every LNB slot gets the same default record; toSatellite gives each satellite LNB index 0.
    for (std::size_t i = 0; i < database::kMaxLnbs; ++i)
        writeRecord(out, defaults.lnb);

    // The parsers keep every count within the SDB's limits, so each fits its 16-bit field.
    out.blockHeader("Satelli", database::SatelliteRecord::kFileSize,
                    static_cast<std::uint16_t>(satellites.count()));
    for (std::uint64_t i = 0; i < satellites.count(); ++i)
        writeRecord(out, toSatellite(satellites.next()));

    out.blockHeader("Carrier", database::CarrierRecord::kFileSize,
                    static_cast<std::uint16_t>(carriers.count()));
    for (std::uint64_t i = 0; i < carriers.count(); ++i)
        writeRecord(out, toCarrier(carriers.next()));

    const auto serviceCount = static_cast<std::uint16_t>(services.count());
    out.blockHeader("Service", database::ServiceRecord::kFileSize, serviceCount);
    for (std::uint64_t i = 0; i < services.count(); ++i)
        writeRecord(out, toService(services.next()));

    out.blockHeader("OSL", 2, serviceCount);
    // Entry i holds i, so the table lists the services in file order: three services give 0, 1, 2.
    for (std::uint16_t i = 0; i < serviceCount; ++i) {
        std::array<std::uint8_t, 2> entry{};
        storeU16(entry.data(), i);
        out.bytes(entry);
    }
    if (file)
        std::fclose(file);
    return 1;
}

void finishImportRun(const ImportRun& run, const database::DefaultRecords& defaults,
                     platform::Prompt& owner, std::uint64_t stoppedAt, std::uint64_t total) {
    // A cut list is still a valid import, so the warning does not stop the build. The casts match
    // %llu, because uint64_t is a different type on some platforms.
    if (stoppedAt != 0)
        owner.show(database::formatText(kListCutMessage, static_cast<unsigned long long>(stoppedAt),
                                        static_cast<unsigned long long>(total)),
                   platform::Icon::Warning);
    if (!run.filterMode)
        buildImportBin(run, defaults);
}

} // namespace vexo::exchange
